// Whole-file reads and finding marked regions.
#include "library/expExtract.h"

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "run/tbTime.h"
#include "output/sourceFile.h"
#include "run/tembrel.h"
#include "test_support.h"

namespace {

TEST(MarkedRegion, FromStartMarkThroughTheFollowingEndMark)
{
    // A null `region` stands for "no match", so that row takes the EXPECT_FALSE branch below. In
    // the third row the search for the end mark starts after the start mark, so the earlier `<E>`
    // does not count.
    const struct {
        const char *what, *text;
        const char *region;  // null: none
    } cases[] = {
        {"both marks", "x <S> a <E> y", "<S> a <E>"},
        {"first of several", "<S>1<E><S>2<E>", "<S>1<E>"},
        {"end mark before the start mark only", "<E> <S> x", nullptr},
        {"end mark must follow the whole start mark", "<S<E>>", nullptr},
        {"no start mark", "a <E>", nullptr},
        {"empty text", "", nullptr},
    };
    for (const auto &c : cases) {
        // The result is optional. `value_or` turns a missing region into "(none)", so a failure
        // prints as a plain text mismatch instead of reading an empty optional.
        auto region = find_marked_region(c.text, "<S>", "<E>");
        if (c.region == nullptr)
            EXPECT_FALSE(region) << c.what;
        else
            EXPECT_EQ(region.value_or("(none)"), c.region) << c.what;
    }
}

std::string loaded(const char *name)
{
    size_t len = 0;
    char *text = load_file(name, &len);
    if (text == nullptr)
        return "(null)";
    // Built from pointer and length so that NUL bytes inside the file survive. The terminator at
    // `text[len]` is not counted in `len`, and the buffer is released with `free`.
    std::string s(text, len);
    EXPECT_EQ(text[len], '\0');
    std::free(text);
    return s;
}

TEST(LoadFile, ReadsEveryByteAndDatesTheOutputs)
{
    auto dir = tpl_test::enter_work_dir();
    // The explicit length 5 is needed because the literal holds a NUL at index 1; without it the
    // string would stop after "a".
    const std::string bytes("a\0b\n\xff", 5);
    std::ofstream("f.bin", std::ios::binary) << bytes;
    // Both times are set by hand, so the file's date is known exactly: it lies above the first
    // `outfile_time` (1000) and below the second (2100000000).
    const struct utimbuf stamp = {2000000000, 2000000000};
    ASSERT_EQ(utime("f.bin", &stamp), 0);

    outfile_time = {1000, 0};
    EXPECT_EQ(loaded("f.bin"), bytes);
    EXPECT_EQ(outfile_time.tv_sec, 2000000000);
    outfile_time = {2100000000, 0};
    loaded("f.bin");
    EXPECT_EQ(outfile_time.tv_sec, 2100000000) << "never lowered";
    outfile_time = {0, 0};

    std::ofstream("empty", std::ios::binary);
    EXPECT_EQ(loaded("empty"), "");
    EXPECT_EQ(loaded("missing"), "(null)");
}

TEST(LoadFile, FailedReadEndsTheRun)
{
    auto dir = tpl_test::enter_work_dir();
    mkdir("d", 0755);
    std::string msg = tpl_test::fatal_message([] { loaded("d"); });
    // The number of bytes is left out of both searches because the size reported for a directory
    // depends on the file system.
    EXPECT_NE(msg.find("Error 21 (Is a directory) reading "), std::string::npos) << msg;
    EXPECT_NE(msg.find(" bytes of d\nread failure\n"), std::string::npos) << msg;
    outfile_time = {0, 0};
    processing_state = PROC_STATE_INIT;
}

}  // namespace
