// String functions: C literals checked by compiling them, shell words checked
// by running them, substitution, translation, case, C names, prefixes,
// lists, numeric folds, argument errors, and arguments left unchanged by
// every function whose name has no "!".
#include "library/expString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "guile/expGuile.h"
#include "run/tembrel.h"
#include "test_support.h"

namespace {

class StringFunctions : public testing::Test {
protected:
    static void SetUpTestSuite() { boot_scheme_for_tests(); }
    void SetUp() override { processing_state = PROC_STATE_INIT; }
    void TearDown() override { processing_state = PROC_STATE_INIT; }
};

SCM eval(const std::string &text) { return tb_scm_c_eval_string_from_file_line(text.c_str(), "t.tpl", 7); }

// The written form of the value of `text`.
std::string written(const std::string &text) { return tb_scm_to_text(scm_object_to_string(eval(text), SCM_UNDEFINED)); }

// The bytes of a string result of (proc arg ...), each argument given as bytes.
std::string call(const char *proc, const std::vector<std::string> &args)
{
    SCM list = SCM_EOL;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        list = scm_cons(tb_scm_from_text(*it), list);
    SCM result = tb_scm_apply(eval(proc), list);
    EXPECT_TRUE(scm_is_string(result)) << proc;
    return scm_is_string(result) ? tb_scm_to_text(result) : "";
}

std::string call1(const char *proc, const std::string &arg) { return call(proc, std::vector<std::string>{arg}); }

std::string scheme_error_of(const std::string &text)
{
    return tpl_test::scheme_error_message([&] { eval(text); });
}

std::string fatal_of(const std::string &text)
{
    return tpl_test::fatal_message([&] { eval(text); });
}

// Output and exit status of a shell command line.
struct command_result {
    std::string out;
    int status;
};

command_result run_command(const std::string &cmd)
{
    command_result res{"", -1};
    FILE *fp = popen(cmd.c_str(), "r");
    if (fp == nullptr)
        return res;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, fp)) > 0;)
        res.out.append(buf, n);
    res.status = pclose(fp);
    return res;
}

struct sample_t {
    const char *name;
    std::string text;
};

// Texts that are hard to quote. None holds a NUL: a shell word cannot.
const std::vector<sample_t> &samples()
{
    static const std::vector<sample_t> table = {
        {"empty", ""},
        {"plain", "hello world"},
        {"double quotes", "say \"hi\" \"\""},
        {"single quotes", "it's 'quoted'"},
        {"leading quotes", "''x"},
        {"only quotes", "'''"},
        {"trailing quote", "x'"},
        {"backslashes", "a\\b\\\\c\\"},
        {"backslash before quotes", "a\\\"b\\'c\\`d"},
        {"newlines", "line1\nline2\n\nline4"},
        {"trailing newline", "x\n"},
        {"only a newline", "\n"},
        {"tabs and controls", "a\tb\rc\x01\x1b\x7f\bd"},
        {"dollars", "cost $5, $HOME and ${X}"},
        {"backquotes", "run `date` now"},
        {"non-ASCII bytes", "\xc3\xa9t\xc3\xa9 \xff\x80\xa0"},
        {"trigraphs", "?\?= ?\?/ ?\?' ?\?\?-"},
        {"octal digits after controls", "\x01" "7\x02" "0"},
        {"shell specials", "a;b|c&d>e<f*g?h[i]~j#k(l)m{n}"},
    };
    return table;
}

// ---------------------------------------------------------------- C strings

TEST_F(StringFunctions, CStringLayout)
{
    struct {
        const char *proc;
        std::string text, literal;
    } const cases[] = {
        {"c-string", "", "\"\""},
        {"c-string", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"c-string", "a\nb", "\"a\\n\"\n       \"b\""},
        {"c-string", "a\n", "\"a\\n\""},
        {"c-string", "\t\x01", "\"\\t\\001\""},
        {"kr-string", "a\nb", "\"a\\n\\\nb\""},
        {"kr-string", "one", "\"one\""},
        {"kr-string", "a\n\nb", "\"a\\n\\n\\\nb\""},
        {"c-string", "a\n\nb", "\"a\\n\\n\"\n       \"b\""},
        {"kr-string", "\n\n\nx\ny\n\n", "\"\\n\\n\\n\\\nx\\n\\\ny\\n\\n\""},
        {"c-string", "\n\n\nx\ny\n\n", "\"\\n\\n\\n\"\n       \"x\\n\"\n       \"y\\n\\n\""},
        {"c-string", std::string("a\0" "1", 3), "\"a\\000" "1\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(call1(c.proc, c.text), c.literal) << c.proc << " " << c.text;
}

TEST_F(StringFunctions, CStringLiteralsCompileToTheSameBytes)
{
    std::vector<sample_t> table = samples();
    table.push_back({"embedded NULs", std::string("a\0" "7\0\0b", 6)});
    table.push_back({"newline before NUL", std::string("a\n\0b\n", 5)});
    table.push_back({"runs of newlines", "\n\n\nx\ny\n\nz\n\n\n"});
    table.push_back({"newline runs around a NUL", std::string("a\n\n\0\n\nb", 7)});

    std::string program = "#include <stdio.h>\n";
    std::string list;
    for (size_t i = 0; i < table.size(); ++i) {
        for (const char *proc : {"c-string", "kr-string"}) {
            std::string var = std::string(proc[0] == 'c' ? "c" : "k") + std::to_string(i);
            program += "static const char " + var + "[] =\n    " + call1(proc, table[i].text) + ";\n";
            list += "{" + var + ", sizeof " + var + " - 1},\n";
        }
    }
    program += "static const struct { const char *p; size_t n; } v[] = {\n" + list + "};\n"
               "int main(void) {\n"
               "    for (size_t i = 0; i < sizeof v / sizeof v[0]; ++i) {\n"
               "        printf(\"%zu:\", v[i].n);\n"
               "        fwrite(v[i].p, 1, v[i].n, stdout);\n"
               "    }\n"
               "    return 0;\n"
               "}\n";

    // Other test processes may run this test at the same time.
    std::string dir = testing::TempDir() + "c_literals.XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::shared_ptr<void> remove_dir(nullptr, [&dir](void *) { std::system(("rm -rf '" + dir + "'").c_str()); });
    std::string src = dir + "/lit.c", exe = dir + "/lit";
    FILE *fp = fopen(src.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    fwrite(program.data(), 1, program.size(), fp);
    fclose(fp);
    // C11 reads trigraphs: an unescaped "??=" would change the bytes.
    command_result cc = run_command("cc -std=c11 -Wall -Werror -o '" + exe + "' '" + src + "' 2>&1");
    ASSERT_EQ(cc.status, 0) << cc.out << "\n" << program;

    command_result run = run_command("'" + exe + "'");
    ASSERT_EQ(run.status, 0);
    size_t at = 0;
    for (const sample_t &s : table) {
        for (const char *proc : {"c-string", "kr-string"}) {
            size_t colon = run.out.find(':', at);
            ASSERT_NE(colon, std::string::npos) << s.name;
            size_t n = std::stoul(run.out.substr(at, colon - at));
            EXPECT_EQ(run.out.substr(colon + 1, n), s.text) << proc << " of " << s.name;
            at = colon + 1 + n;
        }
    }
}

// ------------------------------------------------------------- shell words

TEST_F(StringFunctions, ShellWordsLayout)
{
    struct {
        const char *proc, *text, *word;
    } const cases[] = {
        {"shell-str", "a\"b", "\"a\\\"b\""},
        {"shell-str", "$HOME `x`", "\"$HOME `x`\""},
        {"shell-str", "a\\$b\\`c\\\"d\\e\\", "\"a\\$b\\`c\\\\\\\"d\\\\e\\\\\""},
        {"sub-shell-str", "say \"hi\" `x`", "`say \"hi\" \\`x\\``"},
        {"sub-shell-str", "a\\\"b\\`c", "`a\\\"b\\\\\\`c`"},
        {"raw-shell-str", "it's", "'it'\\''s'"},
        {"raw-shell-str", "", "''"},
        {"raw-shell-str", "'", "\\'"},
        {"raw-shell-str", "''a", "\\'\\''a'"},
        {"raw-shell-str", "a''", "'a'\\'\\'"},
        {"raw-shell-str", "$HOME", "'$HOME'"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(call1(c.proc, c.text), c.word) << c.proc << " " << c.text;
}

TEST_F(StringFunctions, RawShellWordsReadBackUnchanged)
{
    for (const sample_t &s : samples()) {
        command_result r = run_command("printf %s " + call1("raw-shell-str", s.text));
        EXPECT_EQ(r.status, 0) << s.name;
        EXPECT_EQ(r.out, s.text) << s.name;
    }
}

TEST_F(StringFunctions, DoubleQuotedShellWordsReadBackUnchangedWithoutExpansions)
{
    for (const sample_t &s : samples()) {
        if (s.text.find_first_of("$`") != std::string::npos)
            continue;
        command_result r = run_command("printf %s " + call1("shell-str", s.text));
        EXPECT_EQ(r.status, 0) << s.name;
        EXPECT_EQ(r.out, s.text) << s.name;
    }
}

TEST_F(StringFunctions, DoubleQuotedShellWordsKeepExpansionsAndTheirEscapes)
{
    setenv("TB_STRING_TEST_WORD", "expanded", 1);
    struct {
        const char *text, *read_back;
    } const cases[] = {
        {"a $TB_STRING_TEST_WORD b", "a expanded b"},
        {"\\$TB_STRING_TEST_WORD", "$TB_STRING_TEST_WORD"},
        {"`echo sub`|", "sub|"},
        {"\\`echo sub\\`", "`echo sub`"},
        {"\\\\$TB_STRING_TEST_WORD", "\\$TB_STRING_TEST_WORD"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run_command("printf %s " + call1("shell-str", c.text)).out, c.read_back) << c.text;
    unsetenv("TB_STRING_TEST_WORD");
}

TEST_F(StringFunctions, BackQuotedShellWordsRunTheTextAsGiven)
{
    // The inner command prints the sample; command substitution drops
    // trailing newlines.
    for (const sample_t &s : samples()) {
        std::string inner = "printf %s " + call1("raw-shell-str", s.text);
        command_result r = run_command("x=" + call1("sub-shell-str", inner) + "; printf %s \"$x\"");
        std::string want = s.text;
        while (!want.empty() && want.back() == '\n')
            want.pop_back();
        EXPECT_EQ(r.out, want) << s.name;
    }
}

// ------------------------------------------------------- reshaping strings

TEST_F(StringFunctions, Substitution)
{
    struct {
        const char *expr, *result;
    } const cases[] = {
        {"(string-substitute \"a-b-c\" \"-\" \"::\")", "\"a::b::c\""},
        {"(string-substitute \"aaaa\" \"aa\" \"b\")", "\"bb\""},
        {"(string-substitute \"abc\" \"x\" \"y\")", "\"abc\""},
        {"(string-substitute \"abc\" \"\" \"y\")", "\"abc\""},
        {"(string-substitute \"abc\" \"b\" \"\")", "\"ac\""},
        {"(string-substitute \"abc\" '(\"a\" \"X\") '(\"X\" \"Y\"))", "\"Ybc\""},
        {"(string-substitute \"a<b>&\" '(\"&\" (\"<\" \">\")) '(\"&amp;\" (\"&lt;\" \"&gt;\")))",
         "\"a&lt;b&gt;&amp;\""},
        {"(string-substitute \"abc\" '(\"a\" 5 \"b\") '(\"1\" \"2\" \"3\"))", "\"1bc\""},
        {"(string-substitute \"abc\" '(\"a\" \"b\") '(\"1\"))", "\"1bc\""},
        {"(string-substitute \"abc\" 1 \"x\")", "\"abc\""},
        {"(html-escape-encode \"<&>\")", "\"&lt;&amp;&gt;\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(written(c.expr), c.result) << c.expr;
    EXPECT_EQ(call("string-substitute", {std::string("a\0b\0", 4), std::string("\0", 1), "-"}), "a-b-");
}

TEST_F(StringFunctions, Translation)
{
    struct {
        const char *text, *from, *to, *result;
    } const cases[] = {
        {"Hello, World", "a-z", "A-Z", "HELLO, WORLD"},
        {"abcabd", "abc", "x", "xxxxxd"},
        {"a-b", "-", "_", "a_b"},
        {"hello", "a-z", "A-C", "CCCCC"},
        {"abcdef", "a-f", "0-2", "012222"},
        {"abc", "ab", "", "abc"},
        {"zyx", "x-z", "1-3", "321"},
        {"a+b", "+-", "p", "apb"},
        {"\xe9t\xe9", "\xe9", "e", "ete"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(call("string-tr", {c.text, c.from, c.to}), c.result) << c.text << " " << c.from << " " << c.to;
        EXPECT_EQ(call("string-tr!", {c.text, c.from, c.to}), c.result) << c.text << " " << c.from << " " << c.to;
    }
}

TEST_F(StringFunctions, CaseChangesTouchAsciiLettersOnly)
{
    struct {
        const char *proc, *text, *result;
    } const cases[] = {
        {"string-upcase", "abc xYz 09_", "ABC XYZ 09_"},
        {"string-downcase", "ABC xYz 09_", "abc xyz 09_"},
        {"string-capitalize", "hello WORLD foo-bar", "Hello World Foo-Bar"},
        {"string-capitalize", "2nd ITEM x", "2nd Item X"},
        {"string-upcase", "\xe9t\xe9", "\xe9T\xe9"},
        {"string-downcase", "\xc9T\xc9", "\xc9t\xc9"},
        {"string-capitalize", "\xe9t\xe9", "\xe9T\xe9"},
        {"string->camelcase", "hello_world", "HelloWorld"},
        {"string->camelcase", "HELLO_WORLD", "HelloWorld"},
        {"string->camelcase", "get2ndItem", "Get2Nditem"},
        {"string->camelcase", "", ""},
        {"string->camelcase", "--", ""},
        {"string->camelcase", "a \xe9" "b", "AB"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(call1(c.proc, c.text), c.result) << c.proc << " " << c.text;
        if (std::string(c.proc).find("->") == std::string::npos) {
            EXPECT_EQ(call1((std::string(c.proc) + "!").c_str(), c.text), c.result) << c.proc << "! " << c.text;
        }
    }
    // Characters wider than a byte stay as they are, and so does the argument.
    const char *wide[][2] = {
        {"string-upcase", "(string #\\x3bb #\\A #\\xe9 #\\B)"},
        {"string-downcase", "(string #\\x3bb #\\a #\\xe9 #\\b)"},
        {"string-capitalize", "(string #\\x3bb #\\A #\\xe9 #\\B)"},
    };
    for (auto &w : wide) {
        std::string text = std::string("(let* ((s (string #\\x3bb #\\a #\\xe9 #\\B)) (r (") + w[0] +
                           " s))) (and (equal? r " + w[1] + ") (equal? s (string #\\x3bb #\\a #\\xe9 #\\B))))";
        EXPECT_EQ(written(text), "#t") << text;
    }
}

TEST_F(StringFunctions, CNames)
{
    EXPECT_EQ(call1("string->c-name!", "a-b.c d\te+f"), "a_b_c d\te_f");
    EXPECT_EQ(call1("string->c-name!", "Ok_09"), "Ok_09");
    for (const char *bad : {"a\x01", "\xe9t\xe9", "tail\x7f"}) {
        SCM s = tb_scm_from_text(bad);
        scm_c_define("tb-test-str", s);
        std::string err = scheme_error_of("(string->c-name! tb-test-str)");
        EXPECT_NE(err.find("In procedure tb_scm_string_to_c_name_x: cannot map unprintable chars to C name chars"),
                  std::string::npos)
            << err;
        EXPECT_EQ(tb_scm_to_text(s), bad) << "changed before the error";
    }
    std::string err = scheme_error_of("(string->c-name! 5)");
    EXPECT_NE(err.find("In procedure tb_scm_string_to_c_name_x: Wrong type argument in position 1"), std::string::npos)
        << err;
    EXPECT_NE(err.find("t.tpl line 7"), std::string::npos) << err;
}

TEST_F(StringFunctions, Prefix)
{
    struct {
        const char *pfx, *text, *result;
    } const cases[] = {
        {"# ", "a\n\nb", "# a\n#\n# b"},
        {"# ", "a  \nb\t", "# a\n# b"},
        {"  ", "a\n\nb", "  a\n\n  b"},
        {"> ", "", ">"},
        {"", "a \n b ", "a\n b"},
        {"// ", "x\n", "// x\n//"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(call("prefix", {c.pfx, c.text}), c.result) << c.pfx << "|" << c.text;
}

// ------------------------------------------------------------------ lists

TEST_F(StringFunctions, JoinAndMembership)
{
    struct {
        const char *expr, *result;
    } const cases[] = {
        {"(join \", \" \"a\" '(\"b\" \"c\") \"d\")", "\"a, b, c, d\""},
        {"(join \"-\")", "\"\""},
        {"(join \"\" \"a\" \"b\")", "\"ab\""},
        {"(join \",\" \"a\" '() \"b\")", "\"a,,b\""},
        {"(join \",\" '(\"a\" (\"b\" (\"c\"))))", "\"a,b,c\""},
        {"(in? \"b\" \"a\" \"b\")", "#t"},
        {"(in? \"c\" \"a\" '(\"b\" (\"c\")))", "#t"},
        {"(in? \"ab\" \"a\" \"abc\" 'ab)", "#f"},
        {"(in? \"a\")", "#f"},
        {"(stack-join \"+\" \"no-such-name\")", "\"\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(written(c.expr), c.result) << c.expr;
}

TEST_F(StringFunctions, StackListsTheTextValuesANameSelects)
{
    const char *defs = "list[2] = a; list[5] = bb;\n"
                       "mixed = t; mixed = { x = 1; };\n"
                       "blk = { v = one; }; blk = { w = 2; }; blk = { v = three; };\n";
    struct {
        const char *expr, *shown;
    } const cases[] = {
        {"(object->string (stack \"list\"))", "(\"a\" \"bb\")"},
        {"(object->string (stack \"list[5]\"))", "(\"bb\")"},
        {"(object->string (stack \"blk.v\"))", "(\"one\" \"three\")"},
        {"(object->string (stack \"nope\"))", "()"},
        {"(object->string (stack \"mixed\"))", "#<undefined>"},
        {"(stack-join \", \" \"blk.v\")", "one, three"},
        {"(object->string (in? \"bb\" (stack \"list\")))", "#t"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(loops_test::render(defs, std::string("[+ ") + c.expr + " +]"), c.shown) << c.expr;
}

TEST_F(StringFunctions, NumericFolds)
{
    struct {
        const char *expr, *result;
    } const cases[] = {
        {"(max \"10\" #t #\\A)", "65"},
        {"(min \"10\" #t #\\A)", "1"},
        {"(max 'x '(1) \"-3\")", "-3"},
        {"(max 'x)", "-2147483648"},
        {"(min 'x)", "2147483647"},
        {"(max \"0x10\" \"010\" 9)", "16"},
        {"(min \"0x10\" \"010\" 9)", "8"},
        {"(max #f -4)", "0"},
        {"(sum)", "0"},
        {"(sum 1 \"2\" #\\0)", "51"},
        {"(sum 2147483647 2147483647)", "4294967294"},
        {"(time-string->number \"1:30\")", "90"},
        {"(time-string->number \"1h2m3s\")", "3723"},
        {"(time-string->number \"soon\")", "-1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(written(c.expr), c.result) << c.expr;
}

// ------------------------------------------------------ arguments and errors

TEST_F(StringFunctions, OnlyBangFormsChangeTheirArgument)
{
    struct {
        const char *call;
        bool in_place;
    } const cases[] = {
        {"(string-upcase s)", false},      {"(string-upcase! s)", true},
        {"(string-downcase s)", false},    {"(string-downcase! s)", true},
        {"(string-capitalize s)", false},  {"(string-capitalize! s)", true},
        {"(string-tr s \"a-z\" \"A-Z\")", false}, {"(string-tr! s \"a-z\" \"A-Z\")", true},
        {"(string->c-name! s)", true},     {"(string->camelcase s)", false},
        {"(string-substitute s \"a\" \"b\")", false}, {"(prefix \"> \" s)", false},
        {"(c-string s)", false},           {"(kr-string s)", false},
        {"(shell-str s)", false},          {"(sub-shell-str s)", false},
        {"(raw-shell-str s)", false},      {"(join \"+\" s s)", false},
    };
    for (const auto &c : cases) {
        std::string expr = std::string("(let* ((s (string-copy \"a-Bc d\")) (r ") + c.call +
                           ")) (list (eq? r s) (string=? s \"a-Bc d\")))";
        EXPECT_EQ(written(expr), c.in_place ? "(#t #f)" : "(#f #t)") << c.call;
    }
}

TEST_F(StringFunctions, UnusableArgumentsGiveNothing)
{
    for (const char *expr :
         {"(string-substitute 1 \"a\" \"b\")", "(string->camelcase 'a)", "(string-capitalize 1)",
          "(string-capitalize! 1)", "(string-upcase 1)", "(string-upcase! 1)", "(string-downcase #t)",
          "(string-downcase! #t)", "(join 1 \"a\")", "(join \",\" \"a\" 2)", "(join \",\" \"a\" '(\"b\" 3))",
          "(in? 1 \"a\")", "(mk-gettextable 1)", "(time-string->number 5)", "(max)", "(min)", "(sum #t)",
          "(sum \"1\" 'x)"})
        EXPECT_TRUE(SCM_UNBNDP(eval(expr))) << expr;
}

TEST_F(StringFunctions, NonStringsEndTheRunNamingTheirRole)
{
    struct {
        const char *expr, *role;
    } const cases[] = {
        {"(c-string 5)", "cstr"},
        {"(kr-string 'a)", "krstr"},
        {"(shell-str 1)", "TB Object"},
        {"(sub-shell-str '())", "TB Object"},
        {"(raw-shell-str #t)", "TB Object"},
        {"(string-substitute \"a\" \"a\" 2)", "repl text"},
        {"(string-substitute \"ab\" '(\"a\" \"b\") '(\"x\" 2))", "repl text"},
        {"(string-tr \"a\" 1 \"b\")", "str"},
        {"(string-tr! (string-copy \"a\") \"a\" 'b)", "str"},
        {"(prefix 1 \"a\")", "pfx"},
        {"(prefix \"a\" 1)", "txt"},
        {"(stack 1)", "TB Object"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fatal_of(c.expr), std::string("ERROR: ") + c.role + " is not a string\n") << c.expr;
}

TEST_F(StringFunctions, WrongKindsAreSchemeErrorsNamingTheProcedureAndPlace)
{
    struct {
        const char *expr, *text;
    } const cases[] = {
        {"(string-tr! 5 \"a\" \"b\")", "In procedure string-tr!: Wrong type argument in position 1"},
        {"(string-tr '(1) \"a\" \"b\")", "In procedure string-tr: Wrong type argument in position 1"},
        {"(max 1 2.5)", "In procedure max: Wrong type argument in position 2"},
        {"(sum 1/2)", "In procedure sum: Wrong type argument in position 1"},
        {"(sum 5000000000)", "In procedure sum: Value out of range -2147483648 to 2147483647: 5000000000"},
        {"(min \"99999999999\")", "In procedure min: Value out of range"},
    };
    for (const auto &c : cases) {
        std::string err = scheme_error_of(c.expr);
        EXPECT_NE(err.find(c.text), std::string::npos) << c.expr << "\n" << err;
        EXPECT_NE(err.find("t.tpl line 7"), std::string::npos) << err;
    }
}

}  // namespace
