// Directive names through the perfect hash, and directive lines read in
// place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "defs/defDirect.h"
#include "defs/defLoad.h"
#include "defs/directive.h"
#include "run/tembrel.h"

namespace {

TEST(DirectiveNames, EveryNameFindsItsDirective)
{
    for (int id = DIR_INVALID + 1; id < DIR_COUNT; id++) {
        const char *name = directive_name(id);
        EXPECT_EQ(find_directive(name), id) << name;
        // The lookup must stop at the blank, because it is given the rest of the line and not a
        // separate word.
        EXPECT_EQ(find_directive((std::string(name) + " arg").c_str()), id) << name;
        EXPECT_EQ(directive_name_len(static_cast<directive_enum_t>(id)), static_cast<int>(std::strlen(name)));
    }
}

TEST(DirectiveNames, NearMissesAreNoDirective)
{
    struct near_miss {
        const char *text;
        directive_enum_t want;
    } cases[] = {
        {"includes x", DIR_INVALID},  // longer name
        {"includ", DIR_INVALID},      // shorter name
        {"Include", DIR_INVALID},     // case matters
        {"if_x", DIR_IF},             // "_" is not part of a name
        {"if2", DIR_INVALID},         // a digit continues the word
        {"ifdefx", DIR_INVALID},
        {"e", DIR_INVALID},
        {"endshells", DIR_INVALID},   // nine letters
        {"sell", DIR_INVALID},        // hashes to an occupied slot, other name
        {"", DIR_INVALID},
        {"\xe9if", DIR_INVALID},
    };
    // What ends a name decides these rows: "_" ends it, so "if_x" is found as "if", while a digit
    // belongs to the word and "if2" is unknown. The last row starts with a byte above 0x7f, which
    // is negative where char is signed.
    for (const near_miss &c : cases)
        EXPECT_EQ(find_directive(c.text), c.want) << c.text;
    EXPECT_STREQ(directive_name(DIR_INVALID), "* UNDEFINED *");
    EXPECT_STREQ(directive_name(DIR_COUNT), "* UNDEFINED *");
    EXPECT_STREQ(directive_name(-1), "* UNDEFINED *");
}

class DirectiveLines : public ::testing::Test {
protected:
    void SetUp() override { reset_def_tree(); }
    void TearDown() override { reset_def_tree(); }

    // Processes the directive at the start of `text` (after its "#");
    // returns the text where scanning continues.
    std::string process(const std::string &text, std::string *warning = nullptr)
    {
        // Each call gets a new context, so line counts start from 5 again and do not add up.
        base_ctx = cctx = new_scan_ctx("d.def", text.data(), text.size(), 5);
        testing::internal::CaptureStderr();
        char *next = processDirective(cctx->scx_data);
        std::string err = testing::internal::GetCapturedStderr();
        if (warning != nullptr)
            *warning = err;
        // Copies the remaining text up to its NUL, so callers compare a string of their own.
        return next;
    }
};

TEST_F(DirectiveLines, LinesAndContinuations)
{
    EXPECT_EQ(process("ident x\nrest"), "rest");
    EXPECT_EQ(cctx->scx_line, 6);
    EXPECT_EQ(process("pragma a \\\n b \\\n c\nrest"), "rest");
    // Continued lines are counted as well: three newlines take the counter from 5 to 8. With
    // carriage returns the backslash still continues the line, and two newlines give 7.
    EXPECT_EQ(cctx->scx_line, 8);
    EXPECT_EQ(process("pragma a \\\r\n b\r\nrest"), "rest");
    EXPECT_EQ(cctx->scx_line, 7);
    EXPECT_EQ(process("!/usr/bin/env whatever\nrest"), "rest");
    // With no newline the directive runs to the end of the text and nothing remains to be scanned.
    EXPECT_EQ(process("let x"), "");
}

TEST_F(DirectiveLines, UnknownDirectivesWarn)
{
    std::string warning;
    EXPECT_EQ(process(" 42 is no name\nrest", &warning), "rest");
    EXPECT_EQ(warning, "WARNING:  in d.def on line 5 unknown directive:\n\t#42 is no name\n");
    EXPECT_EQ(process("includes \\\nfile\nrest", &warning), "rest");
    // The warning names the line where the directive began, though it continues on the next.
    // Backslash and newline each show as a blank, which with the blank already there makes three.
    EXPECT_EQ(warning, "WARNING:  in d.def on line 5 unknown directive:\n\t#includes   file\n");
    EXPECT_EQ(process("unknown-directive-with-a-long-name \r\nrest", &warning), "rest");
    // The text shown is cut to 31 characters, so it ends inside "name".
    EXPECT_EQ(warning, "WARNING:  in d.def on line 5 unknown directive:\n\t#unknown-directive-with-a-long-n\n");
}

}  // namespace
