/*
 * Evaluates Scheme text in a booted interpreter and compares the outcome with the C++ tables that
 * describe the built-in procedures. The registry is checked row by row for name, arity and
 * summary; the prelude is checked through its globals, its procedures and their docstrings. In
 * between come the text forms made by coerce->string and alist->tembrel-def. The interpreter is
 * booted in the suite's setup and not reset between tests, so a definition or changed global stays
 * visible to later expressions.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "guile/expGuile.h"
#include "library/expr.h"
#include "run/tembrel.h"

#include "test_support.h"

namespace {

class Registry : public ::testing::Test {
protected:
    static void SetUpTestSuite() { boot_scheme_for_tests(); }
    static SCM value(const char *text) { return tb_scm_c_eval_string_from_file_line(text, "t.tpl", 1); }
    // Gives the written form, so a string result keeps its quotes and escapes while a symbol is
    // bare. Tests that need the string's own bytes call tb_scm_to_text on value() instead.
    static std::string shown(const char *text)
    {
        return tb_scm_to_text(scm_object_to_string(value(text), SCM_UNDEFINED));
    }
};

TEST_F(Registry, EveryRowIsRegisteredOnceWithItsArity)
{
    std::set<std::string> names;
    for (const tb_scm_proc_t &p : tb_scm_registry()) {
        EXPECT_TRUE(names.insert(p.name).second) << "duplicate " << p.name;
        // Compares addresses: the lookup must return the registry's own row, which is why the loop
        // binds p by reference.
        EXPECT_EQ(tb_scm_find_proc(p.name), &p);
        std::string arity = "(procedure-minimum-arity " + std::string(p.name) + ")";
        // Guile reports arity as a list of required, optional and rest, so a row with req 1, opt 2
        // and no rest must show as "(1 2 #f)".
        std::string expected = "(" + std::to_string(p.req) + " " + std::to_string(p.opt) +
                               (p.rest ? " #t)" : " #f)");
        EXPECT_EQ(shown(arity.c_str()), expected) << p.name;
    }
    EXPECT_EQ(tb_scm_find_proc("no-such-procedure"), nullptr);
    EXPECT_NE(tb_scm_find_proc("emit"), nullptr);
}

TEST_F(Registry, PreludeDefinesTheTemplateLanguageGlobals)
{
    struct {
        // Row order matters: shell-cleanup is read as empty before the add-cleanup row appends to
        // it. Each call there adds a newline, the text and a newline, hence the blank line between
        // the two commands.
        const char *text, *shown;
    } const cases[] = {
        {"tembrel-version", "\"5.18.2\""},
        {"shell-cleanup", "\"\""},
        {"(list tmp-dir header-file header-guard)", "(\"\" \"\" \"\")"},
        {"c-file-line-fmt", "\"#line %2$d \\\"%1$s\\\"\\n\""},
        {"(list (identifier? \"s\") (identifier? 'y) (identifier? 3))", "(#t #t #f)"},
        {"(normalize-identifier \"ab\")", "ab"},
        {"(defined-as string? tembrel-version)", "#t"},
        {"(defined-as number? tembrel-version)", "#f"},
        {"(defined-as string? no-such-variable-here)", "#f"},
        {"(begin (add-cleanup \"rm x\") (add-cleanup \"rm y\") shell-cleanup)", "\"\\nrm x\\n\\nrm y\\n\""},
        {"(every string? '(\"a\" \"b\"))", "#t"},
    };
    for (auto c : cases)
        EXPECT_EQ(shown(c.text), c.shown) << c.text;
}

TEST_F(Registry, PreludeProceduresAppearOnFirstUseWithoutNoise)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(shown("(list (defined? 'stack-join) (procedure? gperf-code) (procedure? stack-catch))"),
              "(#t #t #t)");
    EXPECT_EQ(shown("(identifier? 'sym)"), "#t");
    EXPECT_EQ(shown("(remove-if number? '(1 a 2 b))"), "(a b)");
    // A template's own define must win over the prelude and print no warning, which the stderr
    // check below would catch.
    EXPECT_EQ(shown("(begin (define (string-table-size n) 'mine) (string-table-size 1))"), "mine");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Registry, CoerceToStringByKind)
{
    struct {
        // Results are compared as raw bytes, so the quotes expected for "ab" are part of the
        // coerced string itself. List elements run together without a separator: (1 x) gives 1x.
        const char *text, *result;
    } const cases[] = {
        {"(coerce->string \"ab\")", "\"ab\""},
        {"(coerce->string #t)", "#t"},
        {"(coerce->string #\\z)", "z"},
        {"(coerce->string 12)", "12"},
        {"(coerce->string 'sym)", "sym"},
        {"(coerce->string (list 1 'x))", "1x"},
        {"(coerce->string '())", ""},
    };
    for (auto c : cases)
        EXPECT_EQ(tb_scm_to_text(value(c.text)), c.result) << c.text;
    EXPECT_THROW(value("(coerce->string (vector 1))"), tb_scheme_error);
}

TEST_F(Registry, AlistBecomesDefinitionsText)
{
    struct {
        // A value that is a list holding an alist becomes a braced block, while a list of plain
        // values is written end to end, as in "p"q.
        const char *text, *result;
    } const cases[] = {
        {"(alist->tembrel-def '((a . \"x\") (\"b\" . 2)))", "a = \"x\";\nb = 2;\n"},
        {"(alist->tembrel-def '((a . \"x\")) #t)", "{\na = \"x\";\n}"},
        {"(alist->tembrel-def '((blk ((n . 1) (m . \"v\")))))", "blk = {\nn = 1;\nm = \"v\";\n};\n"},
        {"(alist->tembrel-def '((l \"p\" q)))", "l = \"p\"q;\n"},
    };
    for (auto c : cases)
        EXPECT_EQ(tb_scm_to_text(value(c.text)), c.result) << c.text;
}

}  // namespace

namespace {

TEST_F(Registry, ProceduresCarryTheirSummaryAsDocstring)
{
    for (const tb_scm_proc_t &p : tb_scm_registry()) {
        std::string doc = "(procedure-documentation " + std::string(p.name) + ")";
        EXPECT_EQ(tb_scm_to_text(value(doc.c_str())), p.summary) << p.name;
    }
    // A prelude definition gets its summary when it is made; a procedure
    // imported from Guile keeps Guile's own text.
    for (const char *name : {"stack-join", "string-table-add", "html-escape-encode"}) {
        const tb_scm_lazy_def_t *def = nullptr;
        for (const tb_scm_lazy_def_t &d : tb_scm_prelude_procs())
            if (std::string(d.name) == name)
                def = &d;
        // Must stop the test here, since def is dereferenced below.
        ASSERT_NE(def, nullptr) << name;
        std::string doc = "(procedure-documentation " + std::string(name) + ")";
        EXPECT_EQ(tb_scm_to_text(value(doc.c_str())), def->summary) << name;
    }
    EXPECT_NE(shown("(procedure-documentation uniq)"), "#f");
}

}  // namespace
