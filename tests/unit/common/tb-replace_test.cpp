/*
 * Checks two helpers for output files: one decides whether a path may be replaced by a new file,
 * the other overwrites what is already there and creates nothing. Each test works in a fresh
 * temporary directory held by the fixture, with /dev/null and /dev/full as targets that are not
 * regular files.
 */
#include "tb-replace.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class Replace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the X characters in place, so the template must be a writable array.
        char tmpl[] = "/tmp/tb-replace-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const char *name) const { return dir_ + "/" + name; }
    void write(const char *name, const char *text) const { std::ofstream(path(name)) << text; }
    std::string read(const char *name) const
    {
        std::ifstream in(path(name));
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::string dir_;
};

TEST_F(Replace, OnlyAbsentNamesRegularFilesAndLinksAreReplaceable)
{
    write("file", "x");
    // A relative target is resolved from the link's own directory, so this names the file just
    // written.
    ASSERT_EQ(symlink("file", path("link").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", path("link-to-device").c_str()), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(path("dir").c_str(), 0700), 0);
    struct {
        std::string path;
        bool replaceable;
    } const cases[] = {
        {path("absent"), true},     {path("file"), true},  {path("link"), true},
        {path("link-to-device"), true},  // the link is replaced, never the device
        {path("fifo"), false},      {path("dir"), false},  {"/dev/null", false},
        {path("file/below"), false},  // not a directory: nothing can be made there
    };
    for (const auto &c : cases)
        EXPECT_EQ(tb_is_replaceable(c.path.c_str()), c.replaceable) << c.path;
}

TEST_F(Replace, WritesInPlaceWithoutCreating)
{
    write("file", "old contents");
    // Without truncation the three bytes would replace only "old" and leave "new contents".
    EXPECT_TRUE(tb_write_in_place(path("file").c_str(), "new", 3));
    EXPECT_EQ(read("file"), "new");
    EXPECT_TRUE(tb_write_in_place("/dev/null", "x", 1));

    errno = 0;
    EXPECT_FALSE(tb_write_in_place(path("absent").c_str(), "x", 1));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(access(path("absent").c_str(), F_OK), 0);

    errno = 0;
    // /dev/full can be opened but fails writes with ENOSPC, so the error has to come from the
    // writing step.
    EXPECT_FALSE(tb_write_in_place("/dev/full", "x", 1));
    EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
