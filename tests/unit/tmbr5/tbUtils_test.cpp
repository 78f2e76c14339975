/*
 * Exercises the low-level text helpers: scanners for quoted strings, Scheme expressions and macro
 * arguments, then newline counting, formatting, allocation and define lookup. Most scanner tests
 * walk a table of inputs and compare the returned pointer with an expected offset, remainder or
 * end, so a scanner that stops one character early or late fails. The quote cases are the only
 * parameterised ones and run two scanners over the same text, which must agree on where it ends.
 * The define lookup test is the one that changes process-wide state, namely the option state and
 * the environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "run/opts.h"
#include "run/tembrel.h"

namespace {

// ------------------------------------------------------------ quoted strings

struct quote_case {
    // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char *name;
    std::string text;     // starts at the opening quote
    std::string cooked;   // what span_quote leaves at the start
    // Counts source characters before cooking, closing quote included: "abc" in quotes gives 5.
    // Without a closing quote it is the offset of the terminating NUL.
    size_t after;         // offset span_quote and skip_quote return
};

class QuoteScan : public ::testing::TestWithParam<quote_case> {};

TEST_P(QuoteScan, CooksInPlaceAndSkipsToTheSamePlace)
{
    const quote_case &c = GetParam();
    std::string buf = c.text;
    // Has to run before span_quote, which rewrites the buffer both of them scan.
    const char *skipped = skip_quote(buf.c_str());
    EXPECT_EQ(static_cast<size_t>(skipped - buf.c_str()), c.after) << "skip_quote";

    char *after = span_quote(buf.data());
    EXPECT_EQ(static_cast<size_t>(after - buf.data()), c.after) << "span_quote";
    // Going through c_str() cuts the comparison at the NUL span_quote writes; buf itself keeps its
    // old length and still holds leftover source bytes behind it.
    EXPECT_EQ(std::string(buf.c_str()), c.cooked);
}

// Between apostrophes a backslash is dropped only before an apostrophe, a hash or another
// backslash, so \n stays two characters there. The other quotes decode escapes: \101 and \x42 take
// four characters each, which with the two quotes makes the offset 10 for the result AB.
INSTANTIATE_TEST_SUITE_P(
    Strings, QuoteScan,
    ::testing::Values(
        quote_case{"plain_double", "\"abc\" rest", "abc", 5},
        quote_case{"apostrophe_escapes_quote", "'a\\'b'", "a'b", 6},
        quote_case{"apostrophe_keeps_other_backslash", "'a\\nb'", "a\\nb", 6},
        quote_case{"apostrophe_escapes_hash_and_backslash", "'\\#\\\\'", "#\\", 6},
        quote_case{"double_decodes_newline", "\"a\\nb\"", "a\nb", 6},
        quote_case{"double_joins_backslash_newline", "\"a\\\nb\"", "ab", 6},
        quote_case{"double_octal_and_hex", "\"\\101\\x42\"", "AB", 10},
        quote_case{"escaped_quote_does_not_close", "\"a\\\"b\" x", "a\"b", 6},
        quote_case{"any_character_quotes", "|a b| c", "a b", 5},
        quote_case{"backquote_decodes_escapes", "`echo\\t`", "echo\t", 8},
        quote_case{"unterminated_ends_at_nul", "\"abc", "abc", 4},
        quote_case{"backslash_at_end_of_text", "\"ab\\", "ab", 4},
        quote_case{"empty", "''", "", 2}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------- Scheme scanning

TEST(SkipScheme, StringsHideParenthesesAndNestingCounts)
{
    const char *txt = "(foo \")\" (bar (baz))) tail";
    const char *end = txt + std::strlen(txt);
    EXPECT_STREQ(skip_scheme(txt, end), " tail");
}

TEST(SkipScheme, ApostropheIsTheSchemeQuote)
{
    const char *txt = "(list 'a '(b c)) x";
    EXPECT_STREQ(skip_scheme(txt, txt + std::strlen(txt)), " x");
}

TEST(SkipScheme, UnclosedExpressionsReturnTheEnd)
{
    struct {
        const char *txt;
        size_t len;  // 0: whole text
    } const cases[] = {
        {"(foo (bar)", 0},
        {"(foo \"unterminated ) string", 0},
        {"(a b) c", 3},  // the closing parenthesis lies beyond the end
    };
    for (auto c : cases) {
        const char *end = c.txt + (c.len != 0 ? c.len : std::strlen(c.txt));
        // Compares pointers, not text: the result must be exactly the end passed in. With length
        // 3, "(a b) c" is cut before its closing parenthesis, so the scan stops at offset 3.
        EXPECT_EQ(skip_scheme(c.txt, end), end) << c.txt;
    }
}

// ------------------------------------------------------- macro arguments

TEST(SkipExpr, StepsOverOneArgument)
{
    struct {
        const char *txt;
        const char *rest;  // what follows the argument
    } const cases[] = {
        {"  \t; a comment\n  (foo (bar)) word", " word"},
        {"first second", " second"},
        {"  \"quoted ) text\" next", " next"},
        {"'it''s' x", "'s' x"},
        {"`echo hi` more", " more"},
        {"(a \"(\" b) c", " c"},
        {"lone", ""},
    };
    // The remainder keeps its leading blank, because the scan stops right behind the argument. In
    // 'it''s' the second apostrophe already closes the string; doubling does not escape it.
    for (auto c : cases)
        EXPECT_STREQ(skip_expr(c.txt, std::strlen(c.txt)), c.rest) << c.txt;
}

TEST(SkipExpr, NeverPassesTheLength)
{
    struct {
        const char *txt;
        size_t len;
    } const cases[] = {
        {"   ", 3},                 // only white space
        {"; comment without end", 21},
        {"abcdef ghi", 3},          // word longer than the length
        {"\"abcdef\" x", 4},        // string running past the length
        {"(abc) d", 2},
    };
    // The length is a hard limit even inside a token: "abcdef ghi" with length 3 must stop at the
    // d.
    for (auto c : cases)
        EXPECT_EQ(skip_expr(c.txt, c.len), c.txt + c.len) << c.txt;
}

TEST(CountNl, CountsEveryNewline)
{
    EXPECT_EQ(count_nl(""), 0);
    EXPECT_EQ(count_nl("no newline"), 0);
    EXPECT_EQ(count_nl("\n\na\nb"), 3);
}

// ---------------------------------------------------------------- formatting

TEST(Aprf, FormatsIntoNewStringsWithPositionalArguments)
{
    // Argument 2 is used twice and argument 1 once, which gives x-7-x. The result is a heap string
    // that the caller frees.
    char *txt = aprf("%2$s-%1$d-%2$s", 7, "x");
    EXPECT_STREQ(txt, "x-7-x");
    std::free(txt);
    EXPECT_EQ(aprf_str("%s=%03d", "n", 5), "n=005");
}

TEST(CxAlloc, AllocatesAndCopies)
{
    char *copy = cx_strdup("text");
    EXPECT_STREQ(copy, "text");
    // The block may move, so the old pointer is replaced by the result.
    copy = static_cast<char *>(cx_realloc(copy, 100));
    EXPECT_STREQ(copy, "text");
    std::free(copy);
    std::free(cx_malloc(0));
}

// ------------------------------------------------------------ define lookup

TEST(GetDefineStr, DefineValuesThenEnvironment)
{
    optionSaveState(&tembrelOptions);
    // NAME is given twice to show that the first value wins, and NAMELONG shares its beginning to
    // show that whole names are compared.
    opt_add_define("NAME=first");
    opt_add_define("NAME=second");
    opt_add_define("BARE");
    opt_add_define("NAMELONG=x");
    setenv("TB_ONLY_IN_ENV", "env", 1);

    EXPECT_STREQ(get_define_str("NAME", 0), "first");
    EXPECT_STREQ(get_define_str("BARE", 0), "");
    EXPECT_STREQ(get_define_str("NAMELONG", 0), "x");
    EXPECT_EQ(get_define_str("NAM", 1), nullptr);
    EXPECT_EQ(get_define_str("name", 0), nullptr);  // case matters
    // The second argument decides whether the environment is consulted after the defines: the same
    // name gives null with 0 and "env" with 1.
    EXPECT_EQ(get_define_str("TB_ONLY_IN_ENV", 0), nullptr);
    EXPECT_STREQ(get_define_str("TB_ONLY_IN_ENV", 1), "env");
    unsetenv("TB_ONLY_IN_ENV");
}

}  // namespace
