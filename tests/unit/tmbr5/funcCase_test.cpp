// CASE: classifying selection operators, every selection test, running the
// first matching selection, regular expressions refused at load time, and
// the string-match Scheme operators.
#include "engine/funcCase.h"

#include <gtest/gtest.h>

#include <string>

#include "carvex.h"
#include "engine/funcEval.h"
#include "guile/expGuile.h"
#include "run/tembrel.h"
#include "test_support.h"

namespace {

using namespace loops_test;

// The call returns the operator's code and hands back two results: the regcomp flags and a view of
// the value. White space between operator and value is skipped, but quotes stay in the value, so
// `'two words'` comes back with them. Text after a lone `*` is dropped. The single-tilde forms
// report plain REG_EXTENDED, the same as the double-tilde ones, so only the returned code tells
// that case is to be ignored.
TEST(SelectionOperator, CodesFlagsAndValues)
{
    struct {
        const char *text;
        int code;
        int flags;
        const char *value;
    } const cases[] = {
        {"== v", FTYP_SELECT_COMPARE_FULL, 0, "v"},
        {"*== v", FTYP_SELECT_COMPARE_SKP_START, 0, "v"},
        {"==* v", FTYP_SELECT_COMPARE_SKP_END, 0, "v"},
        {"*==* v", FTYP_SELECT_COMPARE, 0, "v"},
        {"= v", FTYP_SELECT_EQUIVALENT_FULL, 0, "v"},
        {"*= v", FTYP_SELECT_EQUIVALENT_SKP_START, 0, "v"},
        {"=* v", FTYP_SELECT_EQUIVALENT_SKP_END, 0, "v"},
        {"*=* v", FTYP_SELECT_EQUIVALENT, 0, "v"},
        {"~~ v", FTYP_SELECT_MATCH_FULL, REG_EXTENDED, "v"},
        {"*~~ v", FTYP_SELECT_MATCH_SKP_START, REG_EXTENDED, "v"},
        {"~~* v", FTYP_SELECT_MATCH_SKP_END, REG_EXTENDED, "v"},
        {"*~~* v", FTYP_SELECT_MATCH, REG_EXTENDED, "v"},
        {"~ v", FTYP_SELECT_EQV_MATCH_FULL, REG_EXTENDED, "v"},
        {"*~* v", FTYP_SELECT_EQV_MATCH, REG_EXTENDED, "v"},
        {"*", FTYP_SELECT_MATCH_ANYTHING, 0, ""},
        {"* ignored", FTYP_SELECT_MATCH_ANYTHING, 0, ""},
        {"+E", FTYP_SELECT_MATCH_EXISTENCE, 0, ""},
        {"!e", FTYP_SELECT_MATCH_NONEXISTENCE, 0, ""},
        {"==\t\n 'two words'", FTYP_SELECT_COMPARE_FULL, 0, "'two words'"},
        {"==", FTYP_SELECT_COMPARE_FULL, 0, ""},
    };
    for (const auto &c : cases) {
        // Starts at -1, which no row expects, so a call that leaves the flags unset fails even
        // where 0 is wanted.
        int flags = -1;
        std::string_view value;
        EXPECT_EQ(selection_type_complete(c.text, &flags, &value), c.code) << c.text;
        EXPECT_EQ(flags, c.flags) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// An operator has to end at white space or at the end of the text: `==v` and `!E2` are refused
// although they begin like valid ones. A valid prefix does not rescue a longer run of operator
// characters, as `===`, `=** v` and `~~~ v` show.
TEST(SelectionOperator, RejectsWhatIsNoOperator)
{
    tpl_test::reset_engine();
    for (const char *text : {"+Exists", "!", "+", "*x v", "===", "=** v", "~~~ v", "==v", "*=*=", "!E2"}) {
        int flags;
        std::string_view value;
        // The message is compared whole. With no template being loaded it carries no file and
        // line, unlike the same error in the CaseLoad test below.
        std::string msg = tpl_test::fatal_message([&] { selection_type_complete(text, &flags, &value); });
        EXPECT_EQ(msg, "Invalid selection clause\n") << text;
    }
}

// The test functions are called directly, sample first and selection value second. They return 0
// for a match and -1 for a mismatch.
TEST(SelectionTest, EveryOperator)
{
    // Makes `_`, `-` and `^` count as the same character in the Equivalent tests. That is why
    // `Foo_Bar` equals both `foo-bar` and `FOO^BAR` but not `foo bar`.
    option_strequate("_-^");
    // The regular expression rows rest on the leftmost, longest match that regexec reports. For
    // Select_Match_End, `ab` finds bytes 0 to 2 of `abab`, which is not the end, so it fails;
    // `ab$` can only match bytes 2 to 4 and succeeds. For Select_Match_Full, `a|ab` covers the
    // whole of `ab` because the longer alternative wins. The no_def_str rows stand for an
    // undefined value, which the existence tests keep apart from an empty string.
    struct {
        select_test_t *test;
        const char *value;
        int re_flags;  // -1: not a regular expression
        const char *sample;
        bool matches;
    } const cases[] = {
        {Select_Compare_Full, "abc", -1, "abc", true},
        {Select_Compare_Full, "abc", -1, "ABC", false},
        {Select_Compare_Full, "", -1, "", true},
        {Select_Compare_End, "bc", -1, "abc", true},
        {Select_Compare_End, "xabc", -1, "abc", false},
        {Select_Compare_Start, "ab", -1, "abc", true},
        {Select_Compare_Start, "", -1, "abc", true},
        {Select_Compare_Start, "bc", -1, "abc", false},
        {Select_Compare, "b", -1, "abc", true},
        {Select_Compare, "", -1, "abc", true},
        {Select_Compare, "B", -1, "abc", false},
        {Select_Equivalent_Full, "Foo_Bar", -1, "foo-bar", true},
        {Select_Equivalent_Full, "Foo_Bar", -1, "FOO^BAR", true},
        {Select_Equivalent_Full, "Foo_Bar", -1, "foo bar", false},
        {Select_Equivalent_End, "B-C", -1, "xa_b_c", true},
        {Select_Equivalent_End, "xb_c", -1, "b_c", false},
        {Select_Equivalent_Start, "A-b", -1, "a_bc", true},
        {Select_Equivalent_Start, "A-b", -1, "abc", false},
        {Select_Equivalent, "OO", -1, "fOObar", true},
        {Select_Equivalent, "OO", -1, "f0obar", false},
        {Select_Match_Full, "a.c", REG_EXTENDED, "abc", true},
        {Select_Match_Full, "a.c", REG_EXTENDED, "xabc", false},
        {Select_Match_Full, "ABC", REG_EXTENDED | REG_ICASE, "abc", true},
        {Select_Match_Full, "a|ab", REG_EXTENDED, "ab", true},
        {Select_Match_End, "ab", REG_EXTENDED, "abab", false},
        {Select_Match_End, "b+", REG_EXTENDED, "abab", false},
        {Select_Match_End, "ab$", REG_EXTENDED, "abab", true},
        {Select_Match_Start, "ab", REG_EXTENDED, "abab", true},
        {Select_Match_Start, "ba", REG_EXTENDED, "abab", false},
        {Select_Match, "ba", REG_EXTENDED, "abab", true},
        {Select_Match, "^ba", REG_EXTENDED, "abab", false},
        {Select_Match_Always, "", -1, no_def_str, true},
        {Select_Match_Existence, "", -1, "", true},
        {Select_Match_Existence, "", -1, no_def_str, false},
        {Select_Match_NonExistence, "", -1, no_def_str, true},
        {Select_Match_NonExistence, "", -1, "", false},
    };
    for (const auto &c : cases) {
        posix_regex re;
        // Only the Match rows that use a pattern have flags of 0 or more. The assertion stops the
        // test if a pattern does not compile, since running an uncompiled expression would tell
        // nothing about the operator.
        if (c.re_flags >= 0) {
            ASSERT_EQ(re.compile(c.value, c.re_flags), 0) << c.value;
        }
        // Zero means a match, as with strcmp, so the row's bool has to be turned round.
        int expected = c.matches ? 0 : -1;
        EXPECT_EQ(c.test(c.sample, c.value, c.re_flags >= 0 ? &re : nullptr), expected)
            << c.value << " vs " << c.sample;
    }
}

// One value has mixed case and a dash for the equivalence rows; the other is defined but empty, so
// that it can be told apart from the undefined `nope`.
const char DEFS[] = "name = Foo-Bar; empty = '';\n";

// Selections are tried in the order written and the first match ends the search. With the sample
// `Foo-Bar`, `== x` fails, `=* foo` matches the start without regard to case, and the catch-all
// `*` after it is not reached, so the output is `2`. Without a match the block emits nothing.
TEST(CaseBlock, RunsTheFirstMatchingSelection)
{
    // Two rows guard finer points. The value `"\t"` must become a tab before it is folded to upper
    // case; folding first would leave `\T`, which no longer matches the tab in the sample. An
    // undefined sample compares as empty text, so `== ''` matches `nope`, while `!E` still sees
    // that it is undefined.
    const render_case cases[] = {
        {"first match only", "[+ CASE name +][+ == x +]1[+ =* foo +]2[+ * +]3[+ ESAC +]", "2"},
        {"no match", "a[+ CASE name +][+ == x +]1[+ ESAC +]b", "ab"},
        {"quoted value", "[+ CASE name +][+ *== \"-Bar\" +]1[+ ESAC +]", "1"},
        {"contains ignores case", "[+ CASE name +][+ *=* oO-b +]1[+ ESAC +]", "1"},
        {"quoted escapes survive the upper-casing", "[+ CASE (string #\\tab) +][+ *=* \"\\t\" +]1[+ ESAC +]",
         "1"},
        {"single tilde ignores case", "[+ CASE name +][+ ~ foo-bar +]1[+ ESAC +]", "1"},
        {"double tilde does not", "[+ CASE name +][+ ~~ foo-bar +]1[+ * +]2[+ ESAC +]", "2"},
        {"undefined: not existing", "[+ CASE nope +][+ +E +]1[+ !E +]2[+ ESAC +]", "2"},
        {"empty but defined exists", "[+ CASE empty +][+ !E +]1[+ +E +]2[+ ESAC +]", "2"},
        {"empty value matches undefined and empty",
         "[+ CASE nope +][+ == '' +]1[+ ESAC +][+ CASE empty +][+ == \"\" +]2[+ ESAC +]", "12"},
        {"text before the first selection is never emitted",
         "[+ CASE name +]never[+ # note +][+ * +]any[+ ESAC +]", "any"},
        {"nested CASE", "[+ CASE name +][+ =* f +][+ CASE empty +][+ +E +]in[+ ESAC +]![+ * +]x[+ ESAC +]",
         "in!"},
        {"Scheme sample", "[+ CASE (string-append \"ab\" \"c\") +][+ ~~ a.c +]re[+ ESAC +]", "re"},
    };
    for (const render_case &c : cases)
        EXPECT_EQ(render(DEFS, c.body), c.out) << c.what;
}

// The first CASE matches at its second selection and the second CASE has no match, which gives one
// trace line of each kind. The pattern is traced as written, `BAR`, although the comparison
// ignores case.
TEST(CaseBlock, TracesTheSelectionThatMatched)
{
    run_result res = run_template(DEFS, "[+ CASE name +][+ == x +][+ *~* BAR +][+ ESAC +]"
                                        "[+ CASE name +][+ == x +][+ ESAC +]",
                                  TRACE_BLOCK_MACROS);
    // Both lines are searched for as one string, so the failed `== x` of the second CASE may not
    // put a line of its own between them.
    EXPECT_NE(res.err.find("CASE string `Foo-Bar' MATCH_WITHIN matched `BAR'\n"
                           "CASE string `Foo-Bar' did not match\n"),
              std::string::npos)
        << res.err;
}

// Selection operators are accepted only between CASE and ESAC: before the block and after its end
// they are unknown macros again. ESAC directly after CASE is refused too, because a block needs at
// least one selection.
TEST(CaseLoad, MalformedBlocksEndTheRunWithFileAndLine)
{
    const render_case cases[] = {
        {"no sample", "[+ CASE +][+ * +][+ ESAC +]", "Error in template t.tpl, line 2\n\texpressionless CASE\n"},
        {"no ESAC", "[+ CASE name +]\n[+ * +]\n", "Error in template t.tpl, line 2\n\tESAC not found\n"},
        {"ESAC right after CASE", "[+ CASE name +]\n[+ ESAC +]",
         "Error in template t.tpl, line 3\n\tUnknown macro or invalid context in t.tpl line 3:\n\tESAC\n"},
        {"other macro before the first selection", "[+ CASE name +][+ name +][+ * +][+ ESAC +]",
         "Error in template t.tpl, line 2\n\tUnknown macro or invalid context in t.tpl line 2:\n\tUnknown\n"},
        {"selection outside CASE", "[+ == x +]",
         "Error in template t.tpl, line 2\n\tUnknown macro or invalid context in t.tpl line 2:\n\tSELECT:  == x +]\n"},
        {"selection after ESAC", "[+ CASE name +][+ * +][+ ESAC +][+ ~ y +]",
         "Error in template t.tpl, line 2\n\tUnknown macro or invalid context in t.tpl line 2:\n\tSELECT:  ~ y +]\n"},
        {"operator without value", "[+ CASE name +]\n[+ *== +][+ ESAC +]",
         "Error in template t.tpl, line 3\n\tInvalid selection clause\n"},
        {"misspelt existence", "[+ CASE name +][+ +Exists +][+ ESAC +]",
         "Error in template t.tpl, line 2\n\tInvalid selection clause\n"},
        {"bad regular expression", "[+ CASE name +]\n\n[+ ~~ a(b +][+ ESAC +]",
         "Invalid regular expression:  error 8 (Unmatched ( or \\():\na(b\n"
         "Error in template t.tpl, line 4\n\tBad regular expression\n"},
    };
    for (const render_case &c : cases)
        EXPECT_EQ(failure_of(DEFS, c.body), c.out) << c.what;
}

// Returns the result in its written form, so a boolean comes back as `#t` or `#f`.
std::string scheme(const char *expr)
{
    SCM v = tb_scm_c_eval_string_from_file_line(expr, "t.scm", 1);
    return tb_scm_to_text(scm_object_to_string(v, SCM_UNDEFINED));
}

// The text comes first and the pattern second, as in the direct calls above. `=` also takes
// operands that are not strings: numbers compare by value, so 1 equals 1.0, the same symbol equals
// itself, a symbol and a string differ without an error, and two separately built lists are
// unequal even with the same contents.
TEST(StringMatchOperators, EveryOperatorFromScheme)
{
    boot_scheme_for_tests();
    // The rows that treat `-` and `_` as equal, such as `(= "a-b" "A_B")`, depend on this setting.
    option_strequate("_-^");
    struct {
        const char *expr;
        const char *result;
    } const cases[] = {
        {"(== \"abc\" \"abc\")", "#t"},     {"(== \"abc\" \"ab\")", "#f"},
        {"(*== \"abc\" \"bc\")", "#t"},     {"(*== \"c\" \"bc\")", "#f"},
        {"(==* \"abc\" \"ab\")", "#t"},     {"(==* \"abc\" \"b\")", "#f"},
        {"(*==* \"abc\" \"b\")", "#t"},     {"(*==* \"abc\" \"B\")", "#f"},
        {"(= \"a-b\" \"A_B\")", "#t"},      {"(= 1 1.0)", "#t"},
        {"(= 1 2)", "#f"},                  {"(= 'a \"a\")", "#f"},
        {"(= 'a 'a)", "#t"},                {"(= '(1) '(1))", "#f"},
        {"(*= \"x-foo\" \"_FOO\")", "#t"},  {"(=* \"Foo-x\" \"foo_\")", "#t"},
        {"(*=* \"fOObar\" \"oob\")", "#t"}, {"(*=* \"fOObar\" \"x\")", "#f"},
        {"(~~ \"abc\" \"a.c\")", "#t"},     {"(~~ \"xabc\" \"a.c\")", "#f"},
        {"(~ \"abc\" \"A.C\")", "#t"},      {"(*~~ \"abab\" \"ab\")", "#f"},
        {"(*~ \"abAB\" \"ab$\")", "#t"},    {"(~~* \"abab\" \"ab\")", "#t"},
        {"(~* \"ABab\" \"ab\")", "#t"},     {"(*~~* \"xaby\" \"ab\")", "#t"},
        {"(*~* \"xABy\" \"ab\")", "#t"},    {"(*~~* \"xABy\" \"ab\")", "#f"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scheme(c.expr), c.result) << c.expr;
}

// The string-only operators name the operand at fault: the text in the first row, the pattern in
// the next two. The last row has two good strings but a pattern that does not compile, and it ends
// in a fatal error instead of a false result.
TEST(StringMatchOperators, RefuseNonStringsAndBadPatterns)
{
    boot_scheme_for_tests();
    tpl_test::reset_engine();
    struct {
        const char *expr;
        const char *report;
    } const cases[] = {
        {"(== 1 \"a\")", "ERROR: text to match is not a string\n"},
        {"(~~ \"a\" 'b)", "ERROR: match expr is not a string\n"},
        {"(*=* \"a\" 2)", "ERROR: search is not a string\n"},
        {"(*~* \"a\" \"a(b\")", "Invalid regular expression:  error 8 (Unmatched ( or \\():\na(b\n"
                               "Bad regular expression\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tpl_test::fatal_message([&] { scheme(c.expr); }), c.report) << c.expr;
}

}  // namespace
