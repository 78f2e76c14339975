// printf-family procedures: values of every kind in a format, formats
// that do not fit their values, the conversion count and the hidden mail
// link.
#include "library/expPrint.h"

#include <gtest/gtest.h>

#include <string>

#include "guile/expGuile.h"
#include "run/tembrel.h"
#include "test_support.h"

namespace {

class Printf : public testing::Test {
protected:
    static void SetUpTestSuite() { boot_scheme_for_tests(); }

    static SCM eval(const std::string &text) { return tb_scm_c_eval_string_from_file_line(text.c_str(), "p.tpl", 4); }
    static std::string text_of(const std::string &expr) { return tb_scm_to_text(eval(expr)); }

    // For errors raised in Scheme, which a template can catch. Failures that end the run go
    // through fatal_error_of instead, and the tests keep the two kinds apart.
    static std::string scheme_error_of(const std::string &expr)
    {
        return tpl_test::scheme_error_message([&] { eval(expr); });
    }

    static std::string fatal_error_of(const std::string &expr)
    {
        return tpl_test::fatal_message([&] { eval(expr); });
    }
};

TEST_F(Printf, FormatsValuesOfEveryKind)
{
    // Numbers are converted to what the conversion asks for: 1/4 prints as 0.25 with %g, 3.0 as 3
    // with %d, and 2 as 2.0 with %.1f. Without values sprintf does not format at all, so "%%d
    // stays" keeps both percent signs, whereas printf reduces "%%" to one even then. Bytes such as
    // \xe9 must pass through unchanged.
    struct {
        const char *expr, *text;
    } const cases[] = {
        {"(sprintf \"%s-%d\" \"a\" 5)", "a-5"},
        {"(sprintf \"%s %s\" #t #f)", "#t #f"},
        {"(sprintf \"%s|%5s|%-4s|\" 'sym \"r\" \"l\")", "sym|    r|l   |"},
        {"(sprintf \"%c%c\" #\\A #\\z)", "Az"},
        {"(sprintf \"%s %s %s\" '(1 2) '() #(1))", ".. ... ..."},
        {"(sprintf \"%s\" car)", "(*)()"},
        {"(sprintf \"%s\" (if #f #f))", "? Say, what ?"},
        {"(sprintf \"%d %u %x %o %05d\" -3 7 255 8 42)", "-3 7 ff 10 00042"},
        {"(sprintf \"%ld\" 9000000000)", "9000000000"},
        {"(sprintf \"%5.2f|%g|%d|%.1f\" 2.5 1/4 3.0 2)", " 2.50|0.25|3|2.0"},
        {"(sprintf \"%2$s %1$s %2$s\" \"a\" \"b\")", "b a b"},
        {"(sprintf \"%*d|%.*s\" 4 7 2 \"abc\")", "   7|ab"},
        {"(sprintf \"100%% %s\" \"sure\")", "100% sure"},
        {"(sprintf \"%%d stays\")", "%%d stays"},
        {"(sprintf \"\\xe9t\\xe9 %s\" \"\\xe0\")", "\xe9t\xe9 \xe0"},
        {"(with-output-to-string (lambda () (printf \"%%\")))", "%"},
        {"(with-output-to-string (lambda () (printf \"%s=%d\" 'x 1)))", "x=1"},
        {"(call-with-output-string (lambda (p) (fprintf p \"%d-%s\" 1 \"x\")))", "1-x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text_of(c.expr), c.text) << c.expr;
}

TEST_F(Printf, SprintfWithoutValuesYieldsTheFormatItself)
{
    // eq? compares identity, so this demands the very same string object and not an equal copy.
    EXPECT_TRUE(scm_is_true(eval("(let ((f \"%s %%\")) (eq? f (sprintf f)))")));
}

TEST_F(Printf, FormatThatDoesNotFitIsASchemeErrorNamingTheCall)
{
    // Each message names the procedure, the template position and, for a mismatch, the conversion
    // by number. 2^70 does not fit a 64-bit integer and the square root of -4 is not real, so both
    // are reported as out of range. "%n" is refused because it would store through a pointer
    // instead of printing.
    struct {
        const char *expr, *message;
    } const cases[] = {
        {"(sprintf \"%s\" 5)",
         "In procedure sprintf: Bad args to sprintf in p.tpl line 4: conversion 1 (`%s'): "},
        {"(sprintf \"%d %d\" 1)", "Bad args to sprintf in p.tpl line 4: conversion 2 (`%d'): no argument 2"},
        {"(sprintf \"%d\" \"text\")", "Bad args to sprintf in p.tpl line 4: conversion 1 (`%d')"},
        {"(sprintf \"%n\" 1)", "Bad args to sprintf in p.tpl line 4: conversion 1"},
        {"(sprintf \"%d\" (expt 2 70))",
         "Bad args to sprintf in p.tpl line 4: argument 1 is out of range: 1180591620717411303424"},
        {"(sprintf \"%d\" (sqrt -4))", "Bad args to sprintf in p.tpl line 4: argument 1 is out of range: 0.0+2.0i"},
        {"(printf \"%s\" 1)", "In procedure printf: Bad args to printf in p.tpl line 4"},
        {"(fprintf (current-output-port) \"%s\" 1)", "In procedure fprintf: Bad args to fprintf in p.tpl line 4"},
        {"(tb-fprintf 0 \"%s\" 1)", "In procedure tb-fprintf: Bad args to tb-fprintf in p.tpl line 4"},
        {"(fprintf \"not a port\" \"%s\" 1)", "Wrong type argument in position 1 (expecting output port)"},
    };
    for (const auto &c : cases) {
        std::string msg = scheme_error_of(c.expr);
        EXPECT_NE(msg.find(c.message), std::string::npos) << c.expr << ": " << msg;
    }
    // Catching the error inside the template proves that the run goes on after it.
    EXPECT_EQ(text_of("(catch #t (lambda () (sprintf \"%s\" 1)) (lambda _ \"caught\"))"), "caught");
}

TEST_F(Printf, RunEndingFailures)
{
    // Wrong argument types and an oversized result end the run instead of raising a Scheme error.
    // The last string has 1048576 characters, which is the 0x00100000 in its message.
    struct {
        const char *expr, *message;
    } const cases[] = {
        {"(sprintf 5)", "ERROR: format is not a string\n"},
        {"(printf 'fmt)", "ERROR: format is not a string\n"},
        {"(format-arg-count 5)", "ERROR: format is not a string\n"},
        {"(hide-email 1 \"ab\")", "ERROR: fmt is not a string\n"},
        {"(hide-email \"Mail\" 'ab)", "ERROR: eaddr is not a string\n"},
        {"(sprintf \"%s\" (make-string 1048576 #\\x))", "asprintfv returned 0x00100000\n"},
    };
    for (const auto &c : cases) {
        std::string msg = fatal_error_of(c.expr);
        EXPECT_NE(msg.find(c.message), std::string::npos) << c.expr << ": " << msg;
    }
}

TEST_F(Printf, FormatArgCount)
{
    // A "%%" pair counts as nothing, so "%%%d" has one conversion left. A single "%" at the end
    // still counts as one. The result is the number of conversions, not of values: "%*d" gives 1
    // although it takes a width as well.
    struct {
        const char *fmt;
        int count;
    } const cases[] = {
        {"", 0},        {"plain", 0},       {"%%", 0},          {"%s %d", 2},
        {"%-08.3f", 1}, {"%*d", 1},         {"%", 1},           {"a %% b %", 1},
        {"%%%d", 1},    {"%1$s %2$s", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scm_to_int(eval(std::string("(format-arg-count \"") + c.fmt + "\")")), c.count) << c.fmt;
}

TEST_F(Printf, HideEmailWritesTheAddressAsEntities)
{
    // The part of the output that does not depend on the arguments. The scheme of the link is
    // split over two script variables and partly written as entities, so it never stands in the
    // page as one plain word.
    const std::string head = "<script language=\"JavaScript\" type=\"text/javascript\">\n<!--\n"
                             "var one = 'm&#97;';\nvar two = 'i&#108;t';\n"
                             "document.write('<a href=\"' + one + two );\ndocument.write('&#111;:";
    EXPECT_EQ(text_of("(hide-email \"Mail\" \"ab\")"),
              head + "&#97;&#98;');\ndocument.write('\" >Mail</a>');\n//-->\n</script>");

    // \xc3\xa9 is the UTF-8 form of code point 233, and the lone byte \xe9 has the value 233 too,
    // so both give &#233;. \xc0\xaf is an overlong form that UTF-8 forbids, so its bytes are
    // written singly as 192 and 175. In the link text the quote, the backslash, "</" and the
    // newline are escaped, as each could end the script string or the script element early.
    struct {
        const char *display, *addr, *entities, *shown;
    } const cases[] = {
        // UTF-8 by code point; a byte that is not part of UTF-8 by its value.
        {"x", "\\xc3\\xa9@\\xe9", "&#233;&#64;&#233;", "x"},
        {"x", "\\xf0\\x9f\\x98\\x80", "&#128512;", "x"},
        {"x", "\\xc0\\xaf", "&#192;&#175;", "x"},
        // The link text stays inside its script string.
        {"Joe's \\\\ </a>\\nnext", "a", "&#97;", "Joe\\'s \\\\ <\\/a>\\nnext"},
    };
    for (const auto &c : cases) {
        std::string got = text_of(std::string("(hide-email \"") + c.display + "\" \"" + c.addr + "\")");
        EXPECT_EQ(got, head + c.entities + "');\ndocument.write('\" >" + c.shown + "</a>');\n//-->\n</script>")
            << c.addr;
    }
}

}  // namespace
