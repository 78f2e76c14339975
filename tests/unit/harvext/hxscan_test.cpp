// Comment scanning and block building, from source text to block texts.
#include "hxscan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "hxinit.h"
#include "hxorder.h"
#include "hxrun.h"
#include "hxsettings.h"

namespace {

// The scanner works on globals: found_blocks collects the results, hx_settings steers the output
// and the compiled expressions select the markers. SetUp brings them to a known state, including a
// pattern changed by an earlier test.
class ScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        use_pattern(nullptr);
        found_blocks.clear();
        hx_settings = block_settings_t{};
        ordering_text.reset();
    }
    void TearDown() override
    {
        found_blocks.clear();
        hx_settings = block_settings_t{};
    }

    // Replaces the marker pattern; a null pointer selects the default. The static flag records
    // whether define_re and attrib_re hold compiled expressions: they must be freed before
    // recompiling, but regfree on an expression that was not compiled is undefined.
    static void use_pattern(const char *defs_to_get)
    {
        static bool compiled = false;
        if (compiled) {
            regfree(&define_re);
            regfree(&attrib_re);
        }
        set_define_re(defs_to_get);
        compiled = true;
    }

    // Clears the earlier blocks first, so a test can scan several times, and returns a copy that
    // later scans do not change.
    static std::vector<std::string> scan(const std::string &text, const char *fname = "foo.c")
    {
        found_blocks.clear();
        scan_definitions(text, fname);
        return found_blocks;
    }
};

const char foo_c[] = "/*=struct opt_foo\n * what: a sample\n * flag: yes\n=*/\n";
// The #line number is that of the opening marker, not of the first attribute.
const char foo_block[] = "\n#line 1 \"foo.c\"\nstruct = {\n    name    = 'opt_foo';\n"
                         "    what = 'a sample';\n    flag = 'yes';\n};\n";

TEST_F(ScanTest, SourceSnippetsGiveBlocks)
{
    struct snippet_case {
        const char *label;
        std::string source;
        std::vector<std::string> blocks;
    };
    const snippet_case cases[] = {
        {"ordinary definition", foo_c, {foo_block}},
        {"condition",
         "/*=struct opt_foo, ifdef HAVE_FOO\n * what: a sample\n=*/",
         {"\n#line 1 \"foo.c\"\n#ifdef HAVE_FOO\nstruct = {\n    name    = 'opt_foo';\n"
          "    what = 'a sample';\n};\n#endif\n"}},
        {"ifndef with trailing backslash",
         "/*=struct opt_foo, ifndef NO_FOO \\\n * what: x\n=*/",
         {"\n#line 1 \"foo.c\"\n#ifndef NO_FOO\nstruct = {\n    name    = 'opt_foo';\n"
          "    what = 'x';\n};\n#endif\n"}},
        {"word starting with if is no condition",
         "/*=struct opt_foo, iffy\n * what: x\n=*/",
         {"\n#line 1 \"foo.c\"\nstruct = {\n    name    = 'opt_foo';\n    what = 'x';\n};\n"}},
        {"condition word followed by a digit is no condition",
         "/*=struct opt_foo, if0\n * what: x\n=*/",
         {"\n#line 1 \"foo.c\"\nstruct = {\n    name    = 'opt_foo';\n    what = 'x';\n};\n"}},
        {"comma without condition",
         "/*=struct opt_foo, other words\n * what: x\n=*/",
         {"\n#line 1 \"foo.c\"\nstruct = {\n    name    = 'opt_foo';\n    what = 'x';\n};\n"}},
        {"global definition",
         "/*=*\n * version: 1.2\n * doc: it's\n=*/",
         {"\n/* GLOBALDEFS */\n\n#line 1 \"foo.c\"\n    version = '1.2';\n    doc = 'it\\'s';\n"}},
        {"blanks between type and name",
         "/*=struct \t opt_foo   trailing words\n * what: x\n=*/",
         {"\n#line 1 \"foo.c\"\nstruct = {\n    name    = 'opt_foo';\n    what = 'x';\n};\n"}},
        {"indexed type",
         "/*=struct[3] opt_foo\n * what: x\n=*/",
         {"\n#line 1 \"foo.c\"\nstruct[3] = {\n    name    = 'opt_foo';\n    what = 'x';\n};\n"}},
        {"text before the first attribute ignored",
         "/*=struct opt_foo\n * Some prose here.\n *\n * what: x\n=*/",
         {"\n#line 1 \"foo.c\"\nstruct = {\n    name    = 'opt_foo';\n    what = 'x';\n};\n"}},
        {"value over several lines",
         "/*=struct a\n * doc: first\n *   second\n * flag: y\n=*/",
         {"\n#line 1 \"foo.c\"\nstruct = {\n    name    = 'a';\n    doc = 'first\nsecond';\n"
          "    flag = 'y';\n};\n"}},
        {"comment-like text in a value",
         "/*=struct a\n * x: has */ and /*= inside\n=*/",
         {"\n#line 1 \"foo.c\"\nstruct = {\n    name    = 'a';\n    x = 'has */ and /*= inside';\n};\n"}},
        {"upper-case marker and attribute",
         "/*=STRUCT Big\n * WHAT: x\n=*/",
         {"\n#line 1 \"foo.c\"\nSTRUCT = {\n    name    = 'Big';\n    WHAT = 'x';\n};\n"}},
        {"line numbers of later markers",
         "int a;\n\n/*=s one\n * a: 1\n=*/\nint b;\n/*=s two\n * a: 2\n=*/\n",
         {"\n#line 3 \"foo.c\"\ns = {\n    name    = 'one';\n    a = '1';\n};\n",
          "\n#line 7 \"foo.c\"\ns = {\n    name    = 'two';\n    a = '2';\n};\n"}},
        {"no marker", "int main(void) { return 0; }\n/* plain comment */\n", {}},
        {"header needs a name", "/*=struct\n * a: 1\n=*/ /*=s x\n * a: 2\n=*/",
         {"\n#line 3 \"foo.c\"\ns = {\n    name    = 'x';\n    a = '2';\n};\n"}},
    };
    for (const snippet_case &sc : cases)
        EXPECT_EQ(scan(sc.source), sc.blocks) << sc.label;
}

TEST_F(ScanTest, DefinitionWithoutAttributes)
{
    testing::internal::CaptureStderr();
    // Type and name are valid, so the block has been begun when the attributes turn out to be
    // missing. It is still stored, with an #error line in place of the closing brace, and the same
    // message goes to stderr.
    std::vector<std::string> blocks = scan("/*=struct opt_foo\n * no attribute here\n=*/");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "error no data for definition in file foo.c line 1\n");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], "\n#line 1 \"foo.c\"\nstruct = {\n    name    = 'opt_foo';\n"
                         "\n#error no data for definition in file foo.c line 1\n");
}

TEST_F(ScanTest, HeaderWithoutTypeNameOrLineEnd)
{
    const char *comments[] = {"struct \n * a: b\n", " foo\n * a: b\n", "struct foo * a: b"};
    for (const char *comment : comments) {
        std::string block;
        testing::internal::CaptureStderr();
        buildDefinition(comment, "foo.c", 4, block);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "error no data for definition in file foo.c line 4\n")
            << comment;
        EXPECT_EQ(block, "") << comment;
    }
}

TEST_F(ScanTest, StarsBetweenTypeAndName)
{
    std::string block;
    buildDefinition("struct ** opt_foo\n * a: b\n", "foo.c", 1, block);
    EXPECT_EQ(block, "\n#line 1 \"foo.c\"\nstruct = {\n    name    = 'opt_foo';\n    a = 'b';\n};\n");
}

TEST_F(ScanTest, UnterminatedDefinitionIsFatal)
{
    // The line reported is that of the opening marker, 2, not the end of the text where the search
    // gave up.
    EXPECT_EXIT(scan("int x;\n/*=struct a\n * b: c\n"), ::testing::ExitedWithCode(1),
                "error:  Error:  definition in foo.c at line 2 has no end");
}

TEST_F(ScanTest, InsertedAttributes)
{
    // The definition's own attributes come first, then the common ones, then file name and line.
    // Common assignments are copied as written, without added quotes, whereas the file name is
    // escaped as a value yet keeps its apostrophe in the #line directive.
    hx_settings.bs_common_assigns = {"kind = common", "flag"};
    hx_settings.bs_srcfile_attr = "srcfile";
    hx_settings.bs_linenum_attr = "line";
    std::vector<std::string> blocks = scan("\n/*=s a, if X\n * v: 1\n=*/", "it's.c");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], "\n#line 2 \"it's.c\"\n#if X\ns = {\n    name    = 'a';\n    v = '1';\n"
                         "    kind = common;\n    flag;\n    srcfile = 'it\\'s.c';\n"
                         "    line = '2';\n};\n#endif\n");
}

TEST_F(ScanTest, FileNameCannotEndTheLineDirective)
{
    std::string out;
    // A quote would close the file name early and a newline would end the directive, so both
    // become question marks.
    append_line_id(out, 7, "a\"b\nc.c");
    EXPECT_EQ(out, "\n#line 7 \"a?b?c.c\"\n");
}

TEST_F(ScanTest, MarkerPatterns)
{
    const char source[] = "/*=STRUCT a\n * v: 1\n=*/\n/*=enum b\n * v: 2\n=*/\n";
    // A bare word is inserted into the standard marker, giving /\*=(struct), and matches without
    // regard to case. The enum text below already begins with the marker and is used as the whole
    // pattern.
    use_pattern("struct");
    std::vector<std::string> blocks = scan(source);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_NE(blocks[0].find("STRUCT = {"), std::string::npos);

    use_pattern("/\\*=(enum)");
    blocks = scan(source);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_NE(blocks[0].find("enum = {"), std::string::npos);

    use_pattern("");
    EXPECT_EQ(scan(source).size(), 2u);
}

TEST_F(ScanTest, MarkerWithoutEntryTypeWarns)
{
    use_pattern("/\\*=(x)?");
    testing::internal::CaptureStderr();
    std::vector<std::string> blocks = scan("\n\n/*=yes, this is not a definition at all\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: entry type not found on line 3 in foo.c:\n"
              "\t/*=yes, this is not a definiti\n");
    EXPECT_TRUE(blocks.empty());
}

TEST_F(ScanTest, BadPatternIsFatal)
{
    // The parenthesis is wrapped into /\*=((), which is unbalanced and cannot compile.
    EXPECT_EXIT(set_define_re("("), ::testing::ExitedWithCode(1),
                "Regex error [0-9]+ \\(.*\\):  Cannot compile reg expr:\n\t/\\\\\\*=\\(\\(\\)");
}

class LoadFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/hxscanXXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    std::string write(const char *name, const std::string &text)
    {
        std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    std::string dir;
};

TEST_F(LoadFileTest, ReadsRegularFiles)
{
    std::string path = write("ok.c", foo_c);
    std::optional<std::string> text = loadFile(path.c_str());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, foo_c);
    // A missing file gives an empty optional; processFile turns the same case into a fatal error
    // in the last test.
    EXPECT_FALSE(loadFile((dir + "/missing.c").c_str()));
}

TEST_F(LoadFileTest, TextEndsAtItsFirstNul)
{
    // 18 bytes of definition, one NUL and 7 more bytes make 26; the length is passed because the
    // constructor without it would stop at the NUL.
    std::string path = write("nul.c", std::string("/*=s a\n * v: 1\n=*/\0/*=s b\n", 26));
    EXPECT_EQ(*loadFile(path.c_str()), "/*=s a\n * v: 1\n=*/");
}

TEST_F(LoadFileTest, RejectedFiles)
{
    // Seven bytes up to and including the newline and three for the end marker make the 10 in the
    // message.
    std::string small = write("small.c", "/*=s a\n=*/");
    EXPECT_EXIT(loadFile(small.c_str()), ::testing::ExitedWithCode(1),
                "Error file .*small.c only contains 10 bytes.\n\tit cannot contain tembrel "
                "definitions");
    EXPECT_EXIT(loadFile(dir.c_str()), ::testing::ExitedWithCode(1),
                "error file .* is not a regular file");
    EXPECT_EXIT(processFile((dir + "/missing.c").c_str()), ::testing::ExitedWithCode(1),
                "fserr 2 \\(No such file or directory\\):  read opening .*missing.c");
}

} // namespace
