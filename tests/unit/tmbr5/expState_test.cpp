// State queries: what each returns for a missing name, a text value and a
// block value; get inside FOR loops and invocations; match-value? over
// twins and blocks; file and line texts with checked formats; version
// numbers; traces; argument errors.
#include "library/expState.h"

#include <gtest/gtest.h>

#include <string>

#include "run/tembrel.h"
#include "test_support.h"

namespace {

using loops_test::render;
using loops_test::run_template;

// Line 1 of the definitions is their header, so `name` is on line 2.
const char defs[] =
    "name = \"hello-world\";\n"
    "Title = 'Big-Name.x';\n"
    "list[2] = a; list[5] = bb; list[9] = ccc;\n"
    "blk = { x = member; };\n"
    "mixed = ab; mixed = { y = 1; }; mixed = cde;\n"
    "a = { b = one; }; a = { c = 2; }; a = { b = three; };\n"
    "top = T;\n";

// An expression and the text it must leave in the output when it stands alone in a template.
struct query_case {
    const char *expr;
    const char *shown;
};

// Renders every expression in a template of its own with the same definitions, so that a scope or
// variable left over from one case cannot influence the next.
void expect_all(const char *definitions, const std::initializer_list<query_case> &cases)
{
    for (const query_case &c : cases)
        EXPECT_EQ(render(definitions, std::string("[+ ") + c.expr + " +]"), c.shown) << c.expr;
}

TEST(StateQueries, GetAndNames)
{
    // Without an index the first twin is taken, [$] takes the last, and an index is the number
    // given in the definitions, not a position. Names match in any case of letters. A block has no
    // text, so it gives the alternative like a missing name does, and an alternative that is not a
    // string counts as empty. The last four rows map the value, not the name: Big-Name.x becomes
    // BIG_NAME_X.
    expect_all(defs, {
                         {"(get \"name\")", "hello-world"},
                         {"(get \"list\")", "a"},
                         {"(get \"list[5]\")", "bb"},
                         {"(get \"list[$]\")", "ccc"},
                         {"(get \"blk.x\")", "member"},
                         {"(get \"a.b\")", "one"},
                         {"(get \"a[2].b\")", "three"},
                         {"(get \"NAME\")", "hello-world"},
                         {"(get \"blk\")", ""},
                         {"(get \"blk\" \"alt\")", "alt"},
                         {"(get \"nope\" \"alt\")", "alt"},
                         {"(get \"nope\" 5)", ""},
                         {"(get 5 \"alt\")", "alt"},
                         {"(get-c-name \"name\")", "hello_world"},
                         {"(get-up-name \"title\")", "BIG_NAME_X"},
                         {"(get-down-name \"title\")", "big_name_x"},
                         {"(get-c-name \"nope\")", ""},
                     });
}

TEST(StateQueries, ExistenceCountsLengthsAndLimits)
{
    // exist? is true for blocks as well as texts. "a.b" counts 2 because only two of the three a
    // blocks have a member b. len adds up all twins: list gives 1 + 2 + 3 = 6, and mixed gives 2 +
    // 1 + 3 = 6 since a block counts as 1. The limits are the lowest and highest index present, 2
    // and 9 for list, and 0 for a missing name.
    expect_all(defs, {
                         {"(object->string (list (exist? \"name\") (exist? \"blk\") (exist? \"nope\")))", "(#t #t #f)"},
                         {"(object->string (list (exist? \"blk.x\") (exist? \"list[3]\")))", "(#t #f)"},
                         {"(count \"list\")", "3"},
                         {"(count \"list[5]\")", "1"},
                         {"(count \"a.b\")", "2"},
                         {"(count \"nope\")", "0"},
                         {"(len \"list\")", "6"},
                         {"(len \"mixed\")", "6"},
                         {"(len \"blk\")", "1"},
                         {"(len \"nope\")", "0"},
                         {"(low-lim \"list\")", "2"},
                         {"(high-lim \"list\")", "9"},
                         {"(low-lim \"list[5]\")", "5"},
                         {"(high-lim \"list[5]\")", "5"},
                         {"(high-lim \"name\")", "0"},
                         {"(high-lim \"nope\")", "0"},
                         {"(low-lim \"nope\")", "0"},
                     });
}

TEST(StateQueries, MatchValueOverTwinsAndBlocks)
{
    // The search tries the twins in turn and returns the predicate's own value, not just #t: in
    // mixed, "ab" fails, the block is passed over and "cde" yields "<cde>". An index narrows the
    // search to one twin, so list[5] never sees "ccc". A predicate that is no procedure, or a name
    // that is no string, gives an undefined value and no error.
    expect_all(defs, {
                         {"(object->string (match-value? string=? \"list\" \"bb\"))", "#t"},
                         {"(object->string (match-value? string=? \"list\" \"zz\"))", "#f"},
                         {"(object->string (match-value? string=? \"list[5]\" \"ccc\"))", "#f"},
                         {"(object->string (match-value? string=? \"a.b\" \"three\"))", "#t"},
                         {"(object->string (match-value? string=? \"a[0].b\" \"three\"))", "#f"},
                         {"(object->string (match-value? string=? \"a[2].b\" \"three\"))", "#t"},
                         {"(object->string (match-value? string=? \"blk\" \"member\"))", "#f"},
                         {"(object->string (match-value? string=? \"name.x\" \"x\"))", "#f"},
                         {"(object->string (match-value? string=? \"nope\" \"x\"))", "#f"},
                         {"(match-value? (lambda (v t) (and (string=? v t) (string-append \"<\" v \">\"))) "
                          "\"mixed\" \"cde\")",
                          "<cde>"},
                         {"(object->string (match-value? 1 \"list\" \"a\"))", "#<undefined>"},
                         {"(object->string (match-value? string=? 'list \"a\"))", "#<undefined>"},
                         // The block scope ends with the search.
                         {"(begin (match-value? string=? \"blk.x\" \"member\") (get \"x\" \"outside\"))", "outside"},
                         // The predicate runs inside the block it searches.
                         {"(object->string (match-value? (lambda (v t) (exist? \"b\")) \"a.c\" #f))", "#f"},
                         {"(object->string (match-value? (lambda (v t) (exist? \"c\")) \"a.c\" #f))", "#t"},
                     });
}

TEST(StateQueries, GetFollowsTheScopesOfForLoops)
{
    // The second blk lacks v and in, which shows whether anything leaks over from the first round.
    const char *loop_defs = "top = T;\n"
                            "blk = { n = one; v = 1; in = { deep = d1; }; };\n"
                            "blk = { n = two; };\n";
    // Inside a loop the members of the current block come first and outer names stay visible, so
    // top gives T. A leading dot limits the search to the current scope, hence the "-". The inner
    // loop runs once, since the second blk has no in, and it still sees n of the block around it.
    // In the IN form x holds one value per round and is gone after the loop.
    struct {
        const char *body, *out;
    } const cases[] = {
        {"[+ FOR blk +][+ (get \"n\") +]:[+ (get \"top\") +]:[+ (get \".top\" \"-\") +]:[+ (get \"v\" \"none\") +]|"
         "[+ ENDFOR +][+ (get \"n\" \"gone\") +]",
         "one:T:-:1|two:T:-:none|gone"},
        {"[+ FOR blk +][+ FOR in +][+ (get \"deep\") +]<[+ (get \"n\") +]>[+ ENDFOR +][+ ENDFOR +]", "d1<one>"},
        {"[+ FOR x IN p q +][+ (get \"x\") +][+ (count \"x\") +],[+ ENDFOR +][+ (get \"x\" \"-\") +]", "p1,q1,-"},
        {"[+ FOR blk +][+ (object->string (list (exist? \"v\") (count \"n\") (len \"n\"))) +][+ ENDFOR +]",
         "(#t 1 3)(#f 1 3)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(render(loop_defs, c.body), c.out) << c.body;
}

TEST(StateQueries, GetFollowsTheScopesOfInvocations)
{
    // The template runs show both outside and inside a loop over these two blocks, so the same
    // macro is seen with different surroundings.
    const char *defs_text = "top = T;\nblk = { n = one; };\nblk = { n = two; };\n";
    // Arguments form a scope above the caller's: without any, show finds n of the current block,
    // and n=mine hides that for one call only. Argument expressions are evaluated before the macro
    // sees them. Repeating an argument makes twins, so v=ab v=cde gives count 2, length 2 + 3 = 5,
    // and "cde" at index 1.
    struct {
        const char *body, *out;
    } const cases[] = {
        {"[+ DEFINE show +][+ (get \"arg\") +]/[+ (get \"top\") +][+ ENDDEF +]"
         "[+ INVOKE show arg=val +]|[+ show arg=(string-append \"x\" \"y\") +]|[+ (get \"arg\" \"none\") +]",
         "val/T|xy/T|none"},
        {"[+ DEFINE show +][+ (get \"n\" \"-\") +][+ ENDDEF +][+ FOR blk +][+ show +],[+ show n=mine +];[+ ENDFOR +]",
         "one,mine;two,mine;"},
        {"[+ DEFINE many +][+ (count \"v\") +]:[+ (len \"v\") +]:[+ (get \"v[1]\") +][+ ENDDEF +]"
         "[+ many v=ab v=cde +]",
         "2:5:cde"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(render(defs_text, c.body), c.out) << c.body;
}

// ---------------------------------------------------------- files and lines

TEST(StateQueries, FilesLinesAndRunState)
{
    tpl_fname = "t";
    expect_all(defs, {
                         {"(def-file)", "t.def"},
                         {"(def-file-line \"name\")", "from t.def line 2"},
                         {"(def-file-line \"list[9]\" \"%2$d:%1$s\")", "4:t.def"},
                         {"(def-file-line \"blk.x\" c-file-line-fmt)", "#line 5 \"t.def\"\n"},
                         {"(object->string (def-file-line \"nope\"))", "#<undefined>"},
                         {"(def-file-line \"name\" 5)", "from t.def line 2"},
                         {"(tpl-file)", "t"},
                         {"(tpl-file #t)", "t.tpl"},
                         {"(tpl-file \"yes\")", "t"},
                         {"(tpl-file-line)", "from t.tpl line 2"},
                         {"(tpl-file-next-line)", "# 3 \"t.tpl\""},
                         {"(tpl-file-line \"%1$s %1$s %2$d %2$d %%\")", "t.tpl t.tpl 2 2 %"},
                         {"(tpl-file-next-line \"%s:%05d\")", "t.tpl:00003"},
                         {"(string-length (tpl-file-line \"%1$-4000s|%2$4095d\"))", "8096"},
                         {"(suffix)", "txt"},
                         {"(base-name)", "out"},
                     });
    // Resets the global, so that later tests in this process do not see the name "t".
    tpl_fname = nullptr;
    EXPECT_EQ(render("", "[+ DEFINE m +]x[+ ENDDEF +]"
                         "[+ (object->string (list (tb-function? \"m\") (tb-function? \"n\"))) +]"),
              "(#t #f)");
}

TEST(StateQueries, FileLineFormatsThatDoNotFitAreErrors)
{
    // The values on offer are one string and one number, in that order. The formats ask for a
    // wrong type, a third value, a mix of numbered and plain conversions, "%n", or an excessive
    // width.
    for (const char *expr :
         {"(tpl-file-line \"%s:%s\")", "(tpl-file-next-line \"%d\")", "(def-file-line \"name\" \"%n\")",
          "(tpl-file-line \"%1$s %s\")", "(tpl-file-line \"%3$s\")", "(tpl-file-line \"%s %d %s\")",
          "(tpl-file-line \"%99999999d\")"}) {
        loops_test::run_result res = run_template(defs, std::string("x\n[+ ") + expr + " +]");
        // Cuts the procedure name out of the expression, from after the parenthesis up to the
        // first blank. For "(tpl-file-line ..." the blank is at index 14, so 13 characters are
        // taken.
        const std::string proc = std::string(expr).substr(1, std::string(expr).find(' ') - 1);
        EXPECT_NE(res.failure.find("In procedure " + proc + ": bad format"), std::string::npos) << res.failure;
        EXPECT_NE(res.failure.find("t.tpl line 3"), std::string::npos) << res.failure;
    }
}

// ---------------------------------------------------------------- versions

TEST(VersionNumbers, FieldsOfVersionTexts)
{
    // A version is packed into four fields of 16 bits, the first one highest: 5.18.2 gives 0005
    // 0012 0002 0000. Components are read as C numbers, so 010 is 8 and 0x1F is 31, and 65537
    // keeps its low 16 bits, 1. "pre" lowers the component before it by one and puts a marker in
    // the next field: 1.2pre3 gives 0001 0001 C003. Text without a leading number gives 0.
    struct {
        const char *text;
        ver_type_t value;
    } const cases[] = {
        {"5.18.2", 0x0005001200020000ULL},
        {"1.2pre3", 0x00010001C0030000ULL},
        {"1.2pre", 0x00010001C0000000ULL},
        {"1.2.3pre4", 0x000100020002C000ULL},
        {"010.0x1F", 0x0008001F00000000ULL},
        {" 3", 0x0003000000000000ULL},
        {"65537", 0x0001000000000000ULL},
        {"", 0},
        {"v1.2", 0},
        // No field left for the marker: it must not shift out the first one.
        {"1.2.3.4pre", 0x0001000200030004ULL},
        // A zero component cannot count lower.
        {"0pre", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(str2int_ver(c.text), c.value) << c.text;
}

TEST(VersionNumbers, CompareOrdersPairs)
{
    // Fields compare as numbers, so 1.10 is newer than 1.9. Reading stops at text that is not a
    // number, and a fifth component has no field, so such pairs are equal. A "pre" version sorts
    // just below its release and above everything before it: 1.2pre3 lies between 1.1 and 1.2. For
    // 1.0pre the zero cannot be lowered alone, so the first field goes down as well, which still
    // leaves it above 0.9.
    struct {
        const char *a, *b;
        int order;
    } const cases[] = {
        {"1.10", "1.9", 1},     {"1.9", "1.10", -1},       {"010", "8", 0},         {"2.x", "2", 0},
        {"1.2.3.4.5", "1.2.3.4", 0}, {"1-2.3", "1", 0},    {"1.2pre3", "1.1", 1},   {"1.2pre3", "1.2", -1},
        {"1.2pre", "1.2pre1", -1}, {"5.18.2", "5.18.10", -1}, {"5.18.2", "5.18.2", 0}, {"1.0pre", "1.0", -1},
        {"1.0pre", "0.9", 1},   {"1.2.3.4pre", "1.9", -1}, {"0pre", "0.1", -1},     {"0x10", "16", 0},
    };
    for (const auto &c : cases) {
        // The template's procedure gets both versions as plain integers, and its symbol shows
        // which of the three comparisons held. Swapped arguments would turn "older" into "newer".
        std::string expr = std::string("[+ (version-compare (lambda (a b) (cond ((< a b) 'older) ((> a b) 'newer)"
                                       " (else 'same))) \"") +
                           c.a + "\" \"" + c.b + "\") +]";
        EXPECT_EQ(render("", expr), c.order < 0 ? "older" : c.order > 0 ? "newer" : "same") << c.a << " vs " << c.b;
    }
    // Shows the raw integers: version 1 is 1 * 2^48, and 2.1 is 2 * 2^48 + 1 * 2^32.
    EXPECT_EQ(render("", "[+ (object->string (version-compare list \"1\" \"2.1\")) +]"),
              "(281474976710656 562954248388608)");
    // An error of the procedure stays a Scheme error that a template can catch.
    EXPECT_EQ(render("", "[+ (catch #t (lambda () (version-compare car \"1\" \"2\")) (lambda (k . a) \"caught\")) +]"),
              "caught");
}

// ------------------------------------------------------ traces and errors

TEST(StateQueries, Traces)
{
    // Each trace is wanted at the level given beside it. The failed search in "a.b" writes one
    // line for each a block that has a member b, so two lines for three blocks. The version trace
    // shows the packed value as 16 hex digits in front of its text.
    struct {
        const char *body;
        int level;
        const char *trace;
    } const cases[] = {
        {"[+ (get \"nope\") +]", TRACE_EXPRESSIONS, "'get nope' retrieved in t.tpl line 2\n"},
        {"[+ (get \"blk\") +]", TRACE_EXPRESSIONS, "'get blk' retrieved in t.tpl line 2\n"},
        {"[+ (get 5) +]", TRACE_DEBUG_MESSAGE, "'get' invoked with no name in t.tpl line 2\n"},
        {"[+ (match-value? string=? \"list\" \"bb\") +]", TRACE_EXPRESSIONS,
         "searching for `bb' in \"list\" -- SUCCESS\n"},
        {"[+ (match-value? string=? \"a.b\" \"zz\") +]", TRACE_EXPRESSIONS,
         "searching for `zz' in \"a.b\" --  in \"b\" -- failed\n in \"b\" -- failed\n"},
        // A test value of any kind only shows in the trace.
        {"[+ (match-value? (lambda (v t) #f) \"list\" 5) +]", TRACE_EXPRESSIONS,
         "searching for `5' in \"list\" -- failed\n"},
        {"[+ (version-compare < \"1.2\" \"1\") +]", TRACE_EXPRESSIONS, "0x0001000200000000 <<== '1.2'\n"},
    };
    for (const auto &c : cases) {
        loops_test::run_result res = run_template(defs, c.body, c.level);
        EXPECT_EQ(res.failure, "") << c.body;
        // Looks for the trace anywhere in the error output, because other messages may be written
        // at the same level.
        EXPECT_NE(res.err.find(c.trace), std::string::npos) << c.body << "\n" << res.err;
    }
    // Without a trace level the same kind of calls must write nothing at all, even for a missing
    // name or a name that is not a string.
    loops_test::run_result quiet = run_template(defs, "[+ (get \"nope\") +][+ (get 5) +]");
    EXPECT_EQ(quiet.err, "");
}

TEST(StateQueries, CNamesOfValuesNeedPrintableText)
{
    // The byte \xe9 is no printable ASCII character, so no C name can be made from the value. The
    // failure must be a Scheme error that still carries the template position.
    loops_test::run_result res = run_template("bad = \"caf\xe9\";\n", "[+ (get-up-name \"bad\") +]");
    EXPECT_NE(res.failure.find("In procedure tb_scm_string_to_c_name_x: cannot map unprintable chars to C name chars"),
              std::string::npos)
        << res.failure;
    EXPECT_NE(res.failure.find("t.tpl line 2"), std::string::npos) << res.failure;
}

TEST(StateQueries, NonStringsEndTheRunNamingTheirRole)
{
    // The message names the role of the wrong argument, such as "tb value", and not the procedure
    // that was called. That text is part of what users see, so a changed role shows up here.
    struct {
        const char *expr, *role;
    } const cases[] = {
        {"(exist? 1)", "tb object"},        {"(count '(\"a\"))", "tb object"}, {"(len 1)", "tb value"},
        {"(high-lim 'list)", "tb value"},  {"(low-lim #t)", "tb value"},     {"(def-file-line 1)", "tb value"},
        {"(tb-function? 1)", "tb user macro"}, {"(set-option 1)", "opt + arg"}, {"(version-compare < \"1\" 2)", "ver"},
    };
    for (const auto &c : cases) {
        loops_test::run_result res = run_template(defs, std::string("[+ ") + c.expr + " +]");
        // "fatal" means that the run was ended. A Scheme error would leave its own message in this
        // field, as the format tests above expect.
        EXPECT_EQ(res.failure, "fatal") << c.expr;
        EXPECT_EQ(res.err, std::string("Error in template t.tpl, line 2\n\tERROR: ") + c.role + " is not a string\n")
            << c.expr;
    }
}

}  // namespace
