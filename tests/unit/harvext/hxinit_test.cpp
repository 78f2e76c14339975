// Option conversions that do not need the option state: subblock
// specifications and the text of option comments.
#include "hxinit.h"

#include <gtest/gtest.h>

#include <string>

#include "hxrun.h"
#include "hxsettings.h"
#include "opts.h"

namespace {

TEST(FixupSubblock, ParsesNameAndMembers)
{
    struct subblock_case {
        const char *text;
        const char *name;
        std::vector<std::string> members;
    };
    // Members may be separated by commas, blanks or newlines, and blanks around the equals sign do
    // not become part of the name.
    const subblock_case cases[] = {
        {"exmp=a, b c", "exmp", {"a", "b", "c"}},
        {"exmp = a , b c", "exmp", {"a", "b", "c"}},
        {"exmp\t=\ta,b,c", "exmp", {"a", "b", "c"}},
        {"opt=name-x, val_y ,Z^w", "opt", {"name-x", "val_y", "Z^w"}},
        {"x=\n  one,\n  two\n", "x", {"one", "two"}},
    };
    for (const subblock_case &sc : cases) {
        subblock_spec_t spec = fixupSubblockString(sc.text);
        EXPECT_EQ(spec.sb_name, sc.name) << sc.text;
        EXPECT_EQ(spec.sb_members, sc.members) << sc.text;
    }
}

TEST(FixupSubblock, MalformedValues)
{
    // Without an equals sign the message quotes the whole text; once one is found, it shows only
    // the name.
    EXPECT_EXIT(fixupSubblockString("exmp a b"), ::testing::ExitedWithCode(1),
                "ERROR:  block attr must have name list:\n\texmp a b\n");
    EXPECT_EXIT(fixupSubblockString("exmp =  "), ::testing::ExitedWithCode(1),
                "ERROR:  block attr must have name list:\n\texmp\n");
    EXPECT_EXIT(fixupSubblockString("exmp = a, 2b"), ::testing::ExitedWithCode(1),
                "ERROR:  attribute names must start with an alphabetic character:\n\texmp\n");
}

TEST(CompressOptionText, DropsDecorationAfterNewlines)
{
    EXPECT_EQ(compressOptionText("subblock=exmp=a,b"), "subblock=exmp=a,b");
    // Unlike in compress_def, the star itself stays: only the blanks between the newline and the
    // star go. A line without a star is reduced to its newline.
    EXPECT_EQ(compressOptionText("subblock=exmp=a,\n   * b,\n * c"), "subblock=exmp=a,\n* b,\n* c");
    EXPECT_EQ(compressOptionText("listattr opts\n   no star"), "listattr opts\n");
}

TEST(EmbeddedOptions, OptionCommentsChangeTheSettings)
{
    processEmbeddedOptions("int a; /*=--subblock=exmp=a, b=*/\n"
                           "/*=--listattr=opts=*/ /*=--srcfile=*/\n"
                           "/*=struct x\n * v: 1\n=*/\n"
                           "/*=--linenum=where");
    ASSERT_EQ(hx_settings.bs_subblocks.size(), 1u);
    EXPECT_EQ(hx_settings.bs_subblocks[0].sb_name, "exmp");
    EXPECT_EQ(hx_settings.bs_subblocks[0].sb_members, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(hx_settings.bs_listattrs, std::vector<std::string>{"opts"});
    EXPECT_EQ(hx_settings.bs_srcfile_attr, "srcfile");
    EXPECT_EQ(hx_settings.bs_linenum_attr, "") << "an option comment without its end is ignored";
    // No fixture resets the global settings here, so the test puts back the defaults itself.
    hx_settings = block_settings_t{};
}

} // namespace
