/*
 * Checks that tb_scheme_nests_deeper counts real list nesting in Scheme text against a limit,
 * ignoring brackets in strings, character names and comments.
 */
#include "guile/scmDepth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Gives depth openings followed by as many closings: nested(3) is "((()))".
std::string nested(int depth, char open = '(', char close = ')')
{
    return std::string(depth, open) + std::string(depth, close);
}

struct depth_case {
    const char *what;
    std::string text;
    bool deeper_than_3;
};

TEST(SchemeDepth, CountsOnlyListsThatNest)
{
    // The limit is 3 throughout, so nested(3) is the deepest text that passes. The sibling row has
    // seven brackets in sum but reaches only level three.
    const depth_case cases[] = {
        {"three levels", nested(3), false},
        {"four levels", nested(4), true},
        {"siblings stay shallow", "(a (b) (c) (d (e)))", false},
        {"brackets and braces count", "([{(x)}])", true},
        {"parentheses in a string", "(display \"((((((\")", false},
        {"an escaped quote keeps the string open", "(f \"\\\"((((\")", false},
        {"character names", "(list #\\( #\\( #\\( #\\()", false},
        {"a line comment", "(a ; ((((((\n b)", false},
        {"a block comment", "(a #| (((((( |# b)", false},
        {"a Guile block comment", "#! ((((( !# (x)", false},
        {"lists after a comment still count", "; ((\n" + nested(4), true},
        {"closing too often does not go negative", ")))) " + nested(3), false},
        {"an unterminated string ends the text", "(a \"((((", false},
    };
    for (const depth_case &c : cases)
        EXPECT_EQ(tb_scheme_nests_deeper(c.text, 3), c.deeper_than_3) << c.what;
}

TEST(SchemeDepth, TheLimitItselfIsAccepted)
{
    EXPECT_FALSE(tb_scheme_nests_deeper(nested(MAX_SCHEME_DEPTH), MAX_SCHEME_DEPTH));
    EXPECT_TRUE(tb_scheme_nests_deeper(nested(MAX_SCHEME_DEPTH + 1), MAX_SCHEME_DEPTH));
    // Openings alone are enough to exceed the limit; the text need not be balanced.
    EXPECT_TRUE(tb_scheme_nests_deeper(std::string(100000, '('), MAX_SCHEME_DEPTH));
}

}  // namespace
