// Attribute emission: decoration stripping, the output forms, and quoting
// that tembrel's string cooker reads back byte for byte.
#include "hxemit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "carvex.h"
#include "hxrun.h"
#include "hxsettings.h"

namespace {

struct text_case {
    const char *label;
    std::string input;
    std::string expected;
};


// Takes one attribute as name, colon and value, and returns the text emitDefinition appends for
// it; how the value is split depends on the current hx_settings.
std::string emit(const std::string &attr)
{
    std::string out;
    emitDefinition(attr, out);
    return out;
}

// Makes opts a list attribute and exmp a subblock with members a, b and c. hx_settings is global,
// so TearDown restores the defaults for tests that run later in the same process.
class EmitterSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        hx_settings = block_settings_t{};
        hx_settings.bs_listattrs = {"opts"};
        hx_settings.bs_subblocks = {{"exmp", {"a", "b", "c"}}};
    }
    void TearDown() override { hx_settings = block_settings_t{}; }
};

TEST(CompressDef, StripsCommentDecoration)
{
    // A newline inside the value is kept while the blanks and stars after it are removed. A line
    // without a star loses its text but not its newline, which leaves an empty line between a and
    // c. Several blank comment lines in a row shrink to one empty line. A newline before the first
    // text survives, and emitDefinition then starts the value on its own line.
    const text_case cases[] = {
        {"one line", " a sample", "a sample"},
        {"final newline dropped", " yes\n", "yes"},
        {"empty", "", ""},
        {"only decoration", "   \n *  \n *\n", ""},
        {"value on following lines", "\n *   first\n *\n *\n *   second", "\nfirst\n\nsecond"},
        {"blanks before a line end", " a \t \n * b", "a\nb"},
        {"several stars", " a\n **** b", "a\nb"},
        {"line without a star is dropped", " a\n   no star\n * c", "a\n\nc"},
        {"trailing blank comment lines", " a\n *\n *\n", "a"},
        {"indentation after star kept out", " a\n *      b", "a\nb"},
        {"carriage return is white space", " a\r\n", "a"},
        {"inner text kept", " x = 'y' \\ \"z\"", "x = 'y' \\ \"z\""},
        {"non-ascii bytes kept", " caf\xc3\xa9\n * \xe6\x97\xa5", "caf\xc3\xa9\n\xe6\x97\xa5"},
    };
    for (const text_case &tc : cases)
        EXPECT_EQ(compress_def(tc.input), tc.expected) << tc.label;
}

TEST_F(EmitterSettings, PlainAndLiteralValues)
{
    // A value is copied unchanged only if it is one complete quoted string or brace block;
    // anything else is put in single quotes with apostrophes and backslashes escaped. In the hash
    // cases the string is closed after the newline and reopened before the hash, so no output line
    // of the value begins with a hash and looks like a directive.
    const text_case cases[] = {
        {"plain", "what: a sample", "    what = 'a sample';\n"},
        {"apostrophe escaped", "title: it's", "    title = 'it\\'s';\n"},
        {"backslash doubled", "path: a\\b", "    path = 'a\\\\b';\n"},
        {"trailing backslash", "t: a\\", "    t = 'a\\\\';\n"},
        {"empty", "empty:", "    empty;\n"},
        {"blank value", "empty:   ", "    empty;\n"},
        {"double-quoted copied", "text: \"already quoted\"", "    text = \"already quoted\";\n"},
        {"single-quoted copied", "text: 'it\\'s'", "    text = 'it\\'s';\n"},
        {"brace block copied", "blk: { a = 1; b = '}'; }", "    blk = { a = 1; b = '}'; };\n"},
        {"multi-line plain", "doc:\n *   first\n *\n *\n *   second",
         "    doc =\n'first\n\nsecond';\n"},
        {"multi-line literal", "doc:\n * \"x\"", "    doc =\n\"x\";\n"},
        {"name characters", "Name-X^y_1: v", "    Name-X^y_1 = 'v';\n"},
        {"unterminated quote is plain", "q: \"open", "    q = '\"open';\n"},
        {"text after the quote is plain", "q: \"a\" ; x = `id`", "    q = '\"a\" ; x = `id`';\n"},
        {"escaped closing quote is plain", "q: \"a\\\"", "    q = '\"a\\\\\"';\n"},
        {"quote closing early is plain", "q: 'a' 'b'", "    q = '\\'a\\' \\'b\\'';\n"},
        {"unbalanced brace is plain", "q: { a = 1;", "    q = '{ a = 1;';\n"},
        {"brace closing early is plain", "q: {a} x = 1", "    q = '{a} x = 1';\n"},
        {"comment end text", "x: has */ and =*/ text", "    x = 'has */ and =*/ text';\n"},
        {"line starting with a hash", "doc: use\n * #endif\n *\n * #else",
         "    doc = 'use\n' '#endif\n\n' '#else';\n"},
        {"hash line in a literal", "doc: \"a\n * #if x\"", "    doc = \"a\n\" \"#if x\";\n"},
        {"hash inside a line", "doc: a # b\n * c#", "    doc = 'a # b\nc#';\n"},
    };
    for (const text_case &tc : cases)
        EXPECT_EQ(emit(tc.input), tc.expected) << tc.label;
}

TEST_F(EmitterSettings, ListValues)
{
    const text_case cases[] = {
        {"comma list", "opts: a, b ,c", "    opts = 'a','b','c';\n"},
        {"empty element", "opts: a,,b", "    opts = 'a','','b';\n"},
        {"own separator", "opts: ;x;y z", "    opts = 'x','y z';\n"},
        {"no element", "opts:", "    opts;\n"},
        {"trailing separator", "opts: a,b,", "    opts = 'a','b';\n"},
        {"quoted element kept whole", "opts: \"q, r\", s", "    opts = \"q, r\",'s';\n"},
        {"unterminated element closed", "opts: 'open", "    opts = 'open';\n"},
        {"lone backslash before the added quote", "opts: 'ab\\", "    opts = 'ab\\\\';\n"},
        {"escaped backslash before the added quote", "opts: 'ab\\\\", "    opts = 'ab\\\\';\n"},
        {"plain elements escaped", "opts: it's, a\\b", "    opts = 'it\\'s','a\\\\b';\n"},
        {"elements over lines", "opts:\n * a,\n * b", "    opts = 'a','b';\n"},
        {"hash lines in elements", "opts: 'a\n * #x', b\n * #y",
         "    opts = 'a\n' '#x','b\n' '#y';\n"},
    };
    for (const text_case &tc : cases)
        EXPECT_EQ(emit(tc.input), tc.expected) << tc.label;
}

TEST_F(EmitterSettings, SubblockValues)
{
    // Elements go to a, b and c by position. An empty first element still leaves a bare a, whereas
    // a later empty one drops its member: "x, , z" yields a and c. In "; ;z" the first semicolon
    // sets the separator, the blank goes to a and z to b.
    const text_case cases[] = {
        {"skipped member", "exmp: x, , z", "    exmp = {\n        a = 'x';\n        c = 'z';\n    };\n"},
        {"no element", "exmp:", "    exmp = {\n        a;\n    };\n"},
        {"quoted element", "exmp: \"q, r\", s",
         "    exmp = {\n        a = \"q, r\";\n        b = 's';\n    };\n"},
        {"extra elements ignored", "exmp: 1,2,3,4",
         "    exmp = {\n        a = '1';\n        b = '2';\n        c = '3';\n    };\n"},
        {"fewer elements", "exmp: 1", "    exmp = {\n        a = '1';\n    };\n"},
        {"escaped element", "exmp: it's\\", "    exmp = {\n        a = 'it\\'s\\\\';\n    };\n"},
        {"blank then separator keeps the bare member", "exmp: ; ;z",
         "    exmp = {\n        a;\n        b = 'z';\n    };\n"},
    };
    for (const text_case &tc : cases)
        EXPECT_EQ(emit(tc.input), tc.expected) << tc.label;
}

TEST_F(EmitterSettings, NameMatchIsExact)
{
    // A name that differs in case, or merely starts with a configured name, is an ordinary
    // attribute, so the comma stays inside one string.
    EXPECT_EQ(emit("Opts: a, b"), "    Opts = 'a, b';\n");
    EXPECT_EQ(emit("exmpl: x"), "    exmpl = 'x';\n");
}

TEST(EmitDefinition, NameLengthLimit)
{
    std::string longest(HX_MAX_ATTR_NAME, 'n');
    EXPECT_EQ(emit(longest + ": v"), "    " + longest + " = 'v';\n");
    // One byte over the limit ends the process with status 1; EXPECT_EXIT makes the call in a
    // child process, so the test program survives.
    EXPECT_EXIT(emit(longest + "n: v"), ::testing::ExitedWithCode(1),
                "error:  names are constrained to 256 bytes");
}

TEST(Quoting, CookerReadsBackEveryByte)
{
    const std::string values[] = {
        "",
        "plain",
        "it's",
        "\\",
        "a\\",
        "\\'",
        "''",
        "\\\\'\\",
        "line one\nline two\n",
        "tab\there\r\n",
        "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xff\x80",
        "\"double\" `back`",
        "=*/ */ /*= //",
        "semi; colon, = { }",
        "$(< /etc/passwd) #include x",
        "\n#endif\n#else\n\n#",
        std::string("\x01\x7f", 2),
    };
    for (const std::string &value : values) {
        std::string quoted;
        hx_append_quoted(quoted, value);
        // The cooker must stop on the semicolon and leave it in place, even when the quoted text
        // consists of several adjacent strings.
        std::string buffer = quoted + ";";
        int lines = 0;
        char *after = cx_string_cook(buffer.data(), &lines);
        ASSERT_NE(after, nullptr) << quoted;
        // Cooking happens in place, so the result is read from the start of the buffer up to its
        // NUL; a value containing a NUL byte could not be compared this way.
        EXPECT_EQ(std::string(buffer.c_str()), value) << quoted;
        EXPECT_EQ(*after, ';') << quoted;
        // Newlines are counted across all the adjacent strings; the value with #endif contains
        // four.
        EXPECT_EQ(lines, std::count(value.begin(), value.end(), '\n')) << quoted;
    }
}

TEST(Quoting, CompleteLiterals)
{
    struct literal_case {
        const char *value;
        bool complete;
    };
    // The delimiter that closes the literal must be its last byte. Braces inside quotes do not
    // count: { a = '}'; } is complete, but in { a = '}; } the open apostrophe swallows the final
    // brace.
    const literal_case cases[] = {
        {"\"a\"", true},          {"'a'", true},           {"\"a\\\"b\"", true},
        {"'it\\'s'", true},       {"{}", true},            {"{ a = { b; }; }", true},
        {"{ a = '}'; }", true},   {"{ a = \"{\"; }", true}, {"\"a", false},
        {"\"a\\\"", false},       {"\"a\" \"b\"", false},  {"'a'x", false},
        {"{", false},             {"{ a; } }", false},     {"{ a = '}; }", false},
        {"{a}{b}", false},        {"plain", false},        {"", false},
    };
    for (const literal_case &lc : cases)
        EXPECT_EQ(hx_is_complete_literal(lc.value), lc.complete) << lc.value;
}

} // namespace
