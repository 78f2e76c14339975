// Banner line trimming and the segments of licence files.
#include "library/expFormat.h"

#include <gtest/gtest.h>

#include <string>

#include "run/tembrel.h"
#include "test_support.h"

namespace {

TEST(TrimTrailingWhite, DropsBlanksBeforeNewlinesOnly)
{
    // Blanks go only when a newline follows, so "a  " keeps its two. A carriage return is not a
    // blank here: "a\r \nb" loses the space and keeps the "\r".
    const struct {
        const char *text, *trimmed;
    } cases[] = {
        {" * \n *\t \n * x", " *\n *\n * x"},
        {"a  ", "a  "},
        {"  \n\n \t\n", "\n\n\n"},
        {"a\r \nb", "a\r\nb"},
        {"", ""},
    };
    for (const auto &c : cases) {
        // Trimming works in place, so each row is copied into a string of its own first.
        std::string text = c.text;
        trim_trailing_white(text);
        EXPECT_EQ(text, c.trimmed) << '"' << c.text << '"';
    }
}

// Three paragraphs: notice, description and name. The line holding only `<PFX>` is not blank, so
// it stays inside the description, while the extra newline and the indentation before "desc one"
// belong to neither segment's result.
const char THREE[] = "<PFX>notice\n<PFX>more\n\n\n  <PFX>desc one  \n<PFX>\n<PFX>desc two \n\n  the name \n";
const char TWO[] = "<PFX>notice\n\n<PFX>desc\n";

TEST(LicenceSegments, CutTheParagraphs)
{
    // `pfx` matters to the full segment, where " * " is trimmed to " *" to make the line between
    // notice and description. The `<PFX>` marks in the text come back unreplaced, as the expected
    // results show.
    const struct {
        const char *what;
        const char *text;
        lic_segment_e_t segment;
        const char *pfx;
        const char *result;
    } cases[] = {
        {"notice keeps its newline", THREE, LSEG_INFO, "", "<PFX>notice\n<PFX>more\n"},
        {"description without surrounding white space", THREE, LSEG_DESC, "",
         "<PFX>desc one  \n<PFX>\n<PFX>desc two"},
        {"full: separator line is the trimmed prefix", THREE, LSEG_FULL, " * ",
         "<PFX>notice\n<PFX>more\n *\n<PFX>desc one  \n<PFX>\n<PFX>desc two"},
        {"name: everything after the second blank line", THREE, LSEG_NAME, "", "  the name \n"},
        {"two paragraphs: description to the end", TWO, LSEG_DESC, "", "<PFX>desc"},
        {"two paragraphs: unknown name", TWO, LSEG_NAME, "", "an unknown license"},
        {"nothing after the blank line", "n\n\n", LSEG_DESC, "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lic_segment(c.text, c.segment, c.pfx, "x.lic"), c.result) << c.what;
}

TEST(LicenceSegments, FileWithoutBlankLineIsInvalid)
{
    processing_state = PROC_STATE_EMITTING;
    std::string msg = tpl_test::fatal_message([] { lic_segment("one\nparagraph\n", LSEG_INFO, "", "dir/x.lic"); });
    // The state is global to the process, so it is put back before the checks and later tests
    // start from the initial state.
    processing_state = PROC_STATE_INIT;
    EXPECT_NE(msg.find("invalid license file: dir/x.lic"), std::string::npos) << msg;
}

}  // namespace
