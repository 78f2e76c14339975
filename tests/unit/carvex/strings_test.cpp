// String services: equivalence, cooking, quoting, paragraphs, durations.
#include "carvex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reduces a comparison result to -1, 0 or 1, so the tests rely on its sign and not on its size.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

// option_strequate changes state that outlasts the call. Clearing it after each test keeps one
// test's class from altering the comparisons of the next.
class Equivalence : public ::testing::Test {
protected:
    void TearDown() override { option_strequate(""); }
};

TEST_F(Equivalence, CaseIsIgnoredAndEquatedCharactersAreEqual)
{
    option_strequate("_-^");
    struct Case {
        const char *a, *b;
        int sign;
    };
    // The dot is not in the class, so it is compared as itself: '.' is 46 and '_' is 95 in ASCII,
    // which gives -1.
    const Case cases[] = {
        {"Base-Name", "base_name", 0},
        {"a^b", "A-B", 0},
        {"abc", "abd", -1},
        {"abd", "abc", 1},
        {"ab", "abc", -1},
        {"", "", 0},
        {"a.b", "a_b", sign('.' - '_')},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sign(option_streqvcmp(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    // Thirteen characters reach just past the colon, so the " x" after it is not compared.
    EXPECT_EQ(option_strneqvcmp("Content-Type: x", "content_type:", 13), 0);
    // With a length of 5 the end of "fals" meets the "e" of "false"; with 4 the comparison stops
    // before it.
    EXPECT_NE(option_strneqvcmp("false", "fals", 5), 0);
    EXPECT_EQ(option_strneqvcmp("fals", "false", 4), 0);
    EXPECT_EQ(option_strneqvcmp("x", "y", 0), 0);
}

TEST_F(Equivalence, EachCallReplacesTheClass)
{
    option_strequate("-.");
    EXPECT_EQ(option_streqvcmp("a-b", "a.b"), 0);
    option_strequate("_-^");
    EXPECT_NE(option_streqvcmp("a-b", "a.b"), 0);
    option_strequate("");
    EXPECT_NE(option_streqvcmp("a-b", "a_b"), 0);
    // Ignoring case does not depend on the class and still holds when it is empty.
    EXPECT_EQ(option_streqvcmp("ABC", "abc"), 0);
}

TEST_F(Equivalence, TransformWritesTheCanonicalForm)
{
    option_strequate("_-^");
    char text[] = "Set-Up^Now_\xC3\x89";
    // Source and destination may be the same buffer. The two bytes of the UTF-8 letter pass
    // through unchanged.
    option_strtransform(text, text);
    EXPECT_STREQ(text, "set_up_now_\xC3\x89");
    char out[16];
    option_strequate("-^");  // no "_" in the class: its first character stands for it
    option_strtransform(out, "A^B");
    EXPECT_STREQ(out, "a-b");
}

struct CookCase {
    const char *input;     // starts at the opening quote
    const char *value;     // null: unterminated
    const char *rest;      // text after the closing quote
    // Newlines to add to the caller's count: those inside the string and those between pieces that
    // are joined.
    int lines;
};

TEST(StringCook, DecodesQuotedStringsInPlace)
{
    // An octal escape takes at most three digits, so \0777 is the character \077 followed by a
    // plain 7. Single quotes decode only \' and \\, which is why \n stays two characters there.
    const CookCase cases[] = {
        {"\"plain\" rest", "plain", " rest", 0},
        {"\"tab\\there\\n\\x41\\101\\0777\"", "tab\there\nAA\0777", "", 0},
        {"\"joined\\\nline\"", "joinedline", "", 1},
        {"\"two\nlines\"", "two\nlines", "", 1},
        {"\"adj\" \n \"acent\";", "adjacent", ";", 1},
        {"'it\\'s \\\\ \\n'", "it's \\ \\n", "", 0},
        {"'one'  'two' x", "onetwo", " x", 0},
        {"\"last\"\n\n;", "last", "\n\n;", 0},  // the lines after it are the caller's
        {"`echo \\$HOME`", "echo $HOME", "", 0},
        {"\"q \\\" inside\"", "q \" inside", "", 0},
        {"\"unterminated", nullptr, nullptr, 0},
        {"\"ends in backslash\\", nullptr, nullptr, 0},
        {"'single unterminated\\'", nullptr, nullptr, 0},
    };
    for (const CookCase &c : cases) {
        std::string buf(c.input);
        buf.push_back('\0');
        buf.append("SENTINEL");  // anything read past the terminator would show here
        // Starting at 10 shows that the call adds to the counter instead of setting it.
        int lines = 10;
        char *after = cx_string_cook(buf.data(), &lines);
        if (c.value == nullptr) {
            EXPECT_EQ(after, nullptr) << c.input;
            continue;
        }
        ASSERT_NE(after, nullptr) << c.input;
        // Going through data() cuts the string at the terminator the call wrote; buf itself keeps
        // its old length.
        EXPECT_EQ(std::string(buf.data()), std::string(c.value)) << c.input;
        EXPECT_STREQ(after, c.rest) << c.input;
        EXPECT_EQ(lines, 10 + c.lines) << c.input;
    }
}

TEST(StringCook, EscapeCharacter)
{
    struct Case {
        const char *input;  // text after the backslash
        char out;
        unsigned used;
    };
    // The count covers the characters used after the backslash. Octal 400 is 256, so only "40" is
    // taken and the last 0 is left for the caller. "\r\n" is one line end of two characters.
    const Case cases[] = {
        {"", '\0', 0},
        {"\n", 0x7F, 1},
        {"\r\nx", 0x7F, 2},
        {"n", '\n', 1},
        {"a", '\a', 1},
        {"q", 'q', 1},
        {"x4g", 0x04, 2},
        {"xg", 'x', 1},
        {"1234", 0123, 3},
        {"400", 040, 2},   // three octal digits would pass 255
        {"08", '\0', 1},
    };
    for (const Case &c : cases) {
        // The initial '?' is expected in no case, so an output left unwritten would show.
        char out = '?';
        EXPECT_EQ(cx_string_cook_escape_char(c.input, &out, 0x7F), c.used) << c.input;
        EXPECT_EQ(out, c.out) << c.input;
    }
}

TEST(QuoteString, WritesAValidCLiteral)
{
    struct Case {
        const char *text;
        const char *nl;
        const char *expected;
    };
    // The nl text replaces only the last newline of a run, and only when more text follows; the
    // others become a plain \n. The second of two question marks is escaped so that no trigraph
    // forms.
    const Case cases[] = {
        {"plain", "\\n", "\"plain\""},
        {"a\nb\n", "\\n\"\n       \"", "\"a\\n\"\n       \"b\\n\""},
        {"a\nb", "\\n\\\n", "\"a\\n\\\nb\""},
        {"a\n\n\nb\n\n", "\\n\\\n", "\"a\\n\\n\\n\\\nb\\n\\n\""},
        {"q\"b\\t\tz", "\\n", "\"q\\\"b\\\\t\\tz\""},
        {"\x01\x7F\xC3\xA9", "\\n", "\"\\001\\177\xC3\xA9\""},
        {"what?\?!", "\\n", "\"what?\\?!\""},
        {"", "\\n", "\"\""},
    };
    for (const Case &c : cases) {
        char *quoted = optionQuoteString(c.text, c.nl);
        EXPECT_STREQ(quoted, c.expected) << c.text;
        // The caller owns the returned string and releases it with free.
        free(quoted);
    }
}

std::string paragraphs(const char *text, bool plain)
{
    char *out = nullptr;
    size_t size = 0;
    FILE *mem = open_memstream(&out, &size);
    optionPrintParagraphs(text, plain, mem);
    // Closing the stream brings the buffer and size up to date; they must not be read before that.
    fclose(mem);
    std::string result(out, size);
    free(out);
    return result;
}

TEST(Paragraphs, SplitAtBlankLines)
{
    // A line holding only spaces separates paragraphs like an empty one, and a run of such lines
    // counts once. The leading blank line yields no paragraph.
    const char *text = "\nFirst line\nsecond line\n  \n\nNext \"one\"";
    EXPECT_EQ(paragraphs(text, true), "First line\nsecond line\n\nNext \"one\"\n");
    EXPECT_EQ(paragraphs(text, false), "_(\"First line\\n\"\n  \"second line\\n\")\n\n_(\"Next \\\"one\\\"\\n\")\n");
    EXPECT_EQ(paragraphs("", false), "");
}

TEST(Duration, AcceptedForms)
{
    struct Case {
        const char *text;
        time_t seconds;
    };
    // 1d2h3m4s is 86400 + 7200 + 180 + 4 = 93784. Units must go from large to small, so 3m2h is
    // refused. In the last case the digits fit in 64 bits, but the product with 86400 does not.
    const Case cases[] = {
        {"90", 90},
        {" 90 ", 90},
        {"1:30", 90},
        {"1:02:03", 3723},
        {"1d2h3m4s", 93784},
        {"2h 30m", 9000},
        {"45s", 45},
        {"1:60", CX_BAD_TIME},
        {"3m2h", CX_BAD_TIME},
        {"12x", CX_BAD_TIME},
        {"", CX_BAD_TIME},
        {"h", CX_BAD_TIME},
        {"99999999999999999999", CX_BAD_TIME},
        {"9999999999999999d", CX_BAD_TIME},
    };
    for (const Case &c : cases)
        EXPECT_EQ(option_parse_duration(c.text), c.seconds) << c.text;
}

} // namespace
