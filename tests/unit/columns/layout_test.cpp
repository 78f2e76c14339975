/*
 * Runs the column layout from input bytes to output bytes and compares whole results, so padding,
 * indents and endings are checked together. run_columns drives the stages in order: prepare the
 * state, read the entries, settle the shape from the widest entry read, sort if asked, then write.
 * The table tests describe a case as a change to default settings, and check_cases starts each
 * case from fresh ones. The arena, prefix and shape tests call single pieces directly.
 */
#include "layout.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using setup_fn = std::function<void(col_settings_t&)>;

// Runs the whole layout on `input` as the program does after its options.
std::string run_columns(const col_settings_t& cfg, const std::string& input)
{
    col_state_t st;
    col_prepare(cfg, st);
    // The stream reads the string's own bytes, so input must outlive it; mode "r" does not write,
    // hence the cast. Passing the size lets NUL bytes reach the reader.
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    EXPECT_NE(in, nullptr);
    read_status_t status = read_entries(cfg, st, in);
    std::fclose(in);
    if (status != read_status_t::READ_OK)
        return "<no input>";
    settle_layout(cfg, st);
    if (cfg.cs_sort)
        sort_entries(st);

    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* out = open_memstream(&buf, &len);
    {
        col_sink_t sink(out);
        write_entries(cfg, st, sink);
        EXPECT_TRUE(sink.flush());
    }
    // open_memstream makes buf and len valid only after a flush or close, so they are read after
    // this. The caller then owns the buffer and frees it; copying by len keeps NUL bytes.
    std::fclose(out);
    std::string result(buf, len);
    std::free(buf);
    return result;
}

struct layout_case_t {
    const char* name;
    setup_fn setup;
    std::string input;
    std::string expected;
};

void check_cases(const std::vector<layout_case_t>& cases)
{
    for (const auto& c : cases) {
        col_settings_t cfg;
        if (c.setup)
            c.setup(cfg);
        EXPECT_EQ(run_columns(cfg, c.input), c.expected) << "case " << c.name;
    }
}

const std::string greek = "alpha\nbeta\ngamma\ndelta\n";

TEST(Layout, RowOrder)
{
    // With W the line width and M the longest entry plus one blank, W / M columns fit and the
    // pitch is (W - M) / (columns - 1). At width 20 and longest entry 5, M is 6, so there are 3
    // columns at pitch 14 / 2 = 7, starting at bytes 0, 7 and 14.
    check_cases({
        {"pitch 7, last partial row", [](col_settings_t& c) { c.cs_width = 20; }, greek,
         "alpha  beta   gamma\ndelta\n"},
        {"unequal widths padded to the widest", [](col_settings_t& c) { c.cs_width = 20; },
         "a\nlonger\nbb\nccc\ndd\n", "a            longer\nbb           ccc\ndd\n"},
        {"everything on one row", nullptr, greek, "alpha beta  gamma delta\n"},
        {"one entry with ending", [](col_settings_t& c) { c.cs_ending = "."; }, "only\n",
         "only.\n"},
        {"one column", [](col_settings_t& c) { c.cs_columns = 1; }, greek,
         "alpha\nbeta\ngamma\ndelta\n"},
        {"entry wider than the line", [](col_settings_t& c) { c.cs_width = 16; },
         std::string(30, 'x') + "\nb\n", std::string(30, 'x') + "\nb\n"},
        {"line and final endings",
         [](col_settings_t& c) {
             c.cs_width = 22;
             // These two bytes come off the width, leaving 20 and so pitch 7 as in the first case;
             // the full 22 would give 16 / 2 = 8.
             c.cs_line_separation = " \\";
             c.cs_ending = ";";
         },
         greek, "alpha  beta   gamma \\\ndelta;\n"},
        {"separation on all but the last",
         [](col_settings_t& c) {
             c.cs_width = 20;
             c.cs_separation = ",";
         },
         greek, "alpha,       beta,\ngamma,       delta\n"},
    });
}

TEST(Layout, ColumnOrder)
{
    auto by_columns = [](long width) {
        return [width](col_settings_t& c) {
            c.cs_width = width;
            c.cs_by_columns = true;
        };
    };
    // Three columns would fit, but 4 entries then take 2 rows, and 2 rows fill only 2 columns. The
    // shape shrinks to those and the pitch drops from 7 to M, which is 6.
    check_cases({
        {"shape settles at two columns padded to M", by_columns(20), greek,
         "alpha gamma\nbeta  delta\n"},
        {"last column shorter",
         [](col_settings_t& c) {
             c.cs_width = 20;
             c.cs_by_columns = true;
             c.cs_columns = 3;
         },
         "a\nb\nc\nd\ne\nf\ng\n", "a        d        g\nb        e\nc        f\n"},
        {"small entries settle at one row", by_columns(20), "a\nb\nc\nd\ne\n", "a b c d e\n"},
        {"fewer entries than columns", by_columns(79), "a\nbb\n", "a  bb\n"},
        {"separation cut from the final row's last entry",
         [](col_settings_t& c) {
             c.cs_width = 20;
             c.cs_by_columns = true;
             c.cs_columns = 3;
             // The 5 entries run down 2 rows, so the last one written is d, although e is last in
             // the input. Hence d loses its comma and e keeps it.
             c.cs_separation = ",";
         },
         "a\nb\nc\nd\ne\n", "a,      c,      e,\nb,      d\n"},
        {"line separation and ending",
         [](col_settings_t& c) {
             c.cs_width = 20;
             c.cs_by_columns = true;
             c.cs_line_separation = "+";
             c.cs_ending = "$";
         },
         greek, "alpha gamma+\nbeta  delta$\n"},
        {"first indent takes no part",
         [](col_settings_t& c) {
             c.cs_width = 24;
             c.cs_by_columns = true;
             c.cs_indent = "2";
             // With several columns this text is not written, and even the first row starts with
             // the plain indent. The next case has one column and does use its first indent,
             // padded to the indent's width.
             c.cs_first_indent = "xxxxxxxx";
         },
         greek, "  alpha gamma\n  beta  delta\n"},
        {"one column from the start uses the first prefix",
         [](col_settings_t& c) {
             c.cs_by_columns = true;
             c.cs_columns = 1;
             c.cs_indent = "4";
             c.cs_first_indent = "1.";
         },
         "a\nb\n", "1.  a\n    b\n"},
    });
}

TEST(Layout, Prefixes)
{
    check_cases({
        {"numeric indent is blanks",
         [](col_settings_t& c) {
             c.cs_width = 24;
             c.cs_indent = "4";
         },
         greek, "    alpha  beta   gamma\n    delta\n"},
        {"number not below W is text", [](col_settings_t& c) { c.cs_indent = "100"; }, "a\nb\n",
         "100a b\n"},
        {"first indent wider stands alone",
         [](col_settings_t& c) {
             c.cs_width = 24;
             c.cs_indent = "2";
             // At 5 bytes this does not fit within the indent of 2, so it takes its own line,
             // which also gets the line separation.
             c.cs_first_indent = "List:";
             c.cs_line_separation = "\\";
         },
         greek, "List:\\\n  alpha  beta   gamma\\\n  delta\n"},
        {"first indent narrower is padded",
         [](col_settings_t& c) {
             c.cs_width = 24;
             c.cs_indent = "4";
             c.cs_first_indent = "*";
         },
         greek, "*   alpha  beta   gamma\n    delta\n"},
        {"W floor of 16 after the prefix",
         [](col_settings_t& c) {
             c.cs_width = 16;
             // Taking 10 from 16 would leave 6 bytes, so the floor puts W back to 16. With M at 8
             // two columns fit, and the first line reaches 25 bytes.
             c.cs_indent = "10";
         },
         "aaaaaaa\nbbbbbbb\ncc\n", "          aaaaaaa bbbbbbb\n          cc\n"},
    });
}

TEST(Layout, Sorting)
{
    check_cases({
        {"bytes order upper case first", [](col_settings_t& c) { c.cs_sort = true; },
         "b\nB\na\nA\n\xc3\xa9\n", "A  B  a  b  \xc3\xa9\n"},
        {"separation takes part in the order",
         [](col_settings_t& c) {
             c.cs_sort = true;
             // Entries are compared with the separation attached: after "ab" it is '~' against
             // 'c', and 'c' is lower, so abc comes first. The bare texts would sort the other way.
             c.cs_separation = "~";
         },
         "ab\nabc\n", "abc~ ab\n"},
        {"long common heads",
         [](col_settings_t& c) {
             // Equal heads of 8 and 16 bytes put the deciding byte beyond them. A shorter entry
             // sorts before its own extension, 0xff sorts last because bytes compare as unsigned,
             // and duplicates are kept.
             c.cs_sort = true;
             c.cs_columns = 1;
         },
         "abcdefghijklmnopq\nabcdefghZ\nabcdefgh\xff\nabcdefghijklmnopA\nabcdefgh\nab\n"
         "abcdefghijklmnop\nabcdefghA\nabcdefghijklmnopq\n",
         "ab\nabcdefgh\nabcdefghA\nabcdefghZ\nabcdefghijklmnop\nabcdefghijklmnopA\n"
         "abcdefghijklmnopq\nabcdefghijklmnopq\nabcdefgh\xff\n"},
        {"NUL bytes order as bytes", [](col_settings_t& c) { c.cs_sort = true; },
         std::string("a\0b\na\0\na\n", 9), std::string("a   a\0  a\0b\n", 12)},
    });
}

TEST(Layout, Fill)
{
    auto fill = [](long width) {
        return [width](col_settings_t& c) {
            c.cs_width = width;
            c.cs_fill = true;
        };
    };
    check_cases({
        {"wraps at the width", fill(20), "one two three four five six seven\n",
         "one two three four\nfive six seven\n"},
        {"lines join into one paragraph", fill(30), "one two\nthree\n", "one two three\n"},
        {"blank lines break paragraphs", fill(30), "one\n\ntwo\n\n\nthree\n",
         "one\n\ntwo\n\n\nthree\n"},
        {"two blanks after a period", fill(30), "End. Next one.\nLast\n",
         "End.  Next one.  Last\n"},
        {"word longer than the line", fill(16), "a " + std::string(20, 'w') + " b\n",
         "a\n" + std::string(20, 'w') + "\nb\n"},
        {"sort drops paragraph breaks",
         [](col_settings_t& c) {
             c.cs_fill = true;
             // Sorted entries no longer have their input neighbours, so the blank line between
             // them marks no paragraph and is not written.
             c.cs_sort = true;
         },
         "b\n\na\n", "a b\n"},
        {"separation turns a blank line into a word",
         [](col_settings_t& c) {
             c.cs_fill = true;
             c.cs_separation = ";";
         },
         "a\n\nb\n", "a; ; b\n"},
        {"indent on every line, first indent first",
         [](col_settings_t& c) {
             c.cs_width = 20;
             c.cs_fill = true;
             c.cs_indent = "2";
             // The indent of 2 leaves 18 bytes, exactly the length of "one two three four". The
             // blank line between paragraphs gets no indent.
             c.cs_first_indent = "-";
         },
         "one two three four five\n\nsix\n", "- one two three four\n  five\n\n  six\n"},
        {"line separation ends every line but the last",
         [](col_settings_t& c) {
             c.cs_width = 20;
             c.cs_fill = true;
             c.cs_line_separation = " \\";
             c.cs_ending = "!";
         },
         "one two three four five\n\nsix\n", "one two three four \\\nfive \\\n \\\nsix!\n"},
        {"entry wider than the line keeps W", fill(16), std::string(20, 'x') + " y z\n",
         std::string(20, 'x') + "\ny z\n"},
    });
}

TEST(Layout, Input)
{
    const std::string long_line(10000, 'L');
    check_cases({
        {"empty input", nullptr, "", "<no input>"},
        {"blank lines only", nullptr, "\n  \n\t\n", "<no input>"},
        {"blank lines only in fill mode", [](col_settings_t& c) { c.cs_fill = true; }, "\n\n",
         "\n\n\n"},
        {"trailing white space and CR removed", nullptr, "a \t\r\nb\x0b\x0c\n", "a b\n"},
        {"leading white space kept", nullptr, "  a\nb\n", "  a b\n"},
        {"last line without newline", nullptr, "a\nb", "a b\n"},
        {"a long line is one entry", nullptr, long_line + "\nb\n", long_line + "\nb\n"},
        {"tabs and bytes above 127 count one each", [](col_settings_t& c) { c.cs_width = 16; },
         "a\tb\n\xc3\xa9\xc3\xa9\nx\n", "a\tb  \xc3\xa9\xc3\xa9 x\n"},
        {"NUL bytes pass through", nullptr, std::string("a\0b\nc\n", 6), std::string("a\0b c\n", 6)},
    });
}

TEST(Layout, ArenaRoomIsAnAddressBeforeAnyText)
{
    entry_arena_t arena;
    EXPECT_NE(arena.reserve(0), nullptr);
    EXPECT_EQ(arena.open_length(), 0u);
}

TEST(Layout, FormatOption)
{
    auto with_format = [](const char* text) {
        return [text](col_settings_t& c) {
            std::string error;
            c.cs_format = parse_entry_format(text, error);
            c.cs_width = 30;
        };
    };
    check_cases({
        {"formatted length sets the width", with_format("[%s]"), "a\nbbb\nc\n",
         "[a]   [bbb] [c]\n"},
        {"precision cuts the stored text", with_format("%.2s"), "abcdef\nxyz\n", "ab xy\n"},
        {"long formatted line kept whole", with_format("<%s>"), std::string(5000, 'x') + "\n",
         "<" + std::string(5000, 'x') + ">\n"},
        {"blank first line formatted to nothing in fill mode",
         [](col_settings_t& c) {
             std::string error;
             // This cuts both lines to nothing, and an entry formatted to nothing counts as a
             // blank line, so the result equals that of two blank input lines in fill mode.
             c.cs_format = parse_entry_format("%.0s", error);
             c.cs_fill = true;
         },
         "\nab\n", "\n\n\n"},
    });
}

TEST(Layout, PrefixWidth)
{
    // A positive number below line_width, in decimal, hex or octal C notation, becomes that many
    // blanks; other text is kept and measured. The width is the column reached at the end: with
    // stops of 4, "ab\tc" goes 2, 4, 5. Both \r and \n return to column 0, and \a adds nothing.
    struct {
        const char* text;
        long line_width;
        // Tab widths of zero or less count as 1, and a column that would pass LONG_MAX stays there
        // instead of overflowing.
        long tab_width;
        const char* prefix;
        long width;
    } cases[] = {
        {"4", 79, 8, "    ", 4},
        {"0x6", 79, 8, "      ", 6},
        {"010", 79, 8, "        ", 8},
        {"", 79, 8, "", 0},
        {"100", 79, 8, "100", 3},
        {"79", 79, 8, "79", 2},
        {"-3", 79, 8, "-3", 2},
        {"4x", 79, 8, "4x", 2},
        {"\tx", 79, 8, "\tx", 9},
        {"ab\tc", 79, 4, "ab\tc", 5},
        {"a\ab", 79, 8, "a\ab", 2},
        {"abc\rde", 79, 8, "abc\rde", 2},
        {"ab\nc", 79, 8, "ab\nc", 1},
        {"\t", 79, 0, "\t", 1},
        {"\t", 79, -5, "\t", 1},
        {"\t\t", 79, LONG_MAX, "\t\t", LONG_MAX},
        {"\t\tx", 79, LONG_MAX - 1, "\t\tx", LONG_MAX},
    };
    for (const auto& c : cases) {
        prefix_t got = pad_indentation(c.text, c.line_width, c.tab_width);
        EXPECT_EQ(got.px_text, c.prefix) << "text '" << c.text << "'";
        EXPECT_EQ(got.px_width, c.width) << "text '" << c.text << "'";
    }
}

TEST(Layout, Shape)
{
    struct {
        const char* name;
        long W, M, C, S, spread;
        // One column needs no pitch, so want_S is 0. An S below M is raised to M, and at most (W -
        // M) / S + 1 columns fit: asking for 5 at pitch 20 gives 69 / 20 + 1 = 4.
        long want_W, want_C, want_S;
    } cases[] = {
        {"default width, longest 9", 79, 10, 0, 0, 0, 79, 7, 11},
        {"width 20, longest 5", 20, 6, 0, 0, 0, 20, 3, 7},
        {"entry wider than W", 20, 30, 0, 0, 0, 30, 1, 0},
        {"too many columns asked", 79, 6, 2048, 0, 0, 79, 13, 6},
        {"columns that fit", 79, 6, 3, 0, 0, 79, 3, 36},
        {"col-width below M", 79, 10, 0, 5, 0, 79, 7, 10},
        {"col-width and columns that fit", 79, 10, 3, 20, 0, 79, 3, 20},
        {"col-width and too many columns", 79, 10, 5, 20, 0, 79, 4, 20},
        {"spread caps the pitch", 79, 10, 0, 0, 2, 79, 7, 11},
        {"spread of one", 79, 10, 0, 0, 1, 79, 7, 10},
        {"one column asked", 79, 10, 1, 0, 0, 79, 1, 0},
    };
    for (const auto& c : cases) {
        col_settings_t cfg;
        // A nonzero spread keeps the pitch below M + spread: where M is 10 and the even pitch 11,
        // a spread of 2 changes nothing and 1 cuts it to 10.
        cfg.cs_spread = c.spread;
        col_state_t st;
        st.lineWidth = c.W;
        st.maxEntryWidth = c.M;
        st.columnCt = c.C;
        st.columnSz = c.S;
        settle_layout(cfg, st);
        EXPECT_EQ(st.lineWidth, c.want_W) << c.name;
        EXPECT_EQ(st.columnCt, c.want_C) << c.name;
        EXPECT_EQ(st.columnSz, c.want_S) << c.name;
    }
}

} // namespace
