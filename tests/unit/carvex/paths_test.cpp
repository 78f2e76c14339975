// Path expansion and whole-file text.
#include "test_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>

namespace {

// Checks how a path with a leading $ form is expanded into a caller's buffer, and how a file is
// brought into memory as NUL-terminated text. The fixture supplies home_ and work_, and the tests
// create their files by relative name in the working directory. Failures must be reported through
// the return value and, for text, through the tmap_info_t record.
class Paths : public CarvexTest {};

TEST_F(Paths, MakePathExpansions)
{
    cx_options_t opts = make_test_options();
    process(opts, {});  // records "$@"
    setenv("TESTPROG_DIR_VAR", "/var/x", 1);
    struct Case {
        const char *path;
        const char *prog;
        const char *expected;  // null: fails
    };
    // "$$" stands for the directory of the program: "/opt/tb/bin/testprog" gives "/opt/tb/bin",
    // and the ".." after it stays unresolved.
    const Case cases[] = {
        {"plain/path", nullptr, "plain/path"},
        {"$HOME/sub", nullptr, nullptr},  // filled in below
        {"$$/../share/testprog", "/opt/tb/bin/testprog", "/opt/tb/bin/../share/testprog"},
        {"$$", "/testprog", "/"},
        {"$@/tpl", nullptr, "/usr/share/testprog/tpl"},
        {"$TESTPROG_DIR_VAR/y", nullptr, "/var/x/y"},
        {"$TESTPROG_UNSET_VAR/y", nullptr, nullptr},
        {"$", nullptr, nullptr},
        {"$$/x", "", nullptr},
    };
    for (const Case &c : cases) {
        char buf[1024];
        bool ok = optionMakePath(buf, sizeof buf, c.path, c.prog);
        // home_ is known only at run time, so the $HOME row gets its expectation here; an empty
        // expectation means the call must fail.
        std::string expected = c.path == std::string("$HOME/sub") ? home_ + "/sub" : c.expected ? c.expected : "";
        if (expected.empty()) {
            EXPECT_FALSE(ok) << c.path;
        } else {
            ASSERT_TRUE(ok) << c.path;
            EXPECT_EQ(std::string(buf), expected) << c.path;
        }
    }
}

TEST_F(Paths, MakePathFindsTheProgramOnThePath)
{
    ASSERT_EQ(mkdir("bin", 0755), 0);
    write_file("bin/testprog-tool", "#!/bin/sh\n");
    ASSERT_EQ(chmod("bin/testprog-tool", 0755), 0);
    std::string saved = getenv("PATH") != nullptr ? getenv("PATH") : "";
    setenv("PATH", (work_ + "/bin").c_str(), 1);
    char buf[1024];
    bool found = optionMakePath(buf, sizeof buf, "$$/lib", "testprog-tool");
    // Uses the second half of buf so the first result survives until it is compared below.
    bool missing = optionMakePath(buf + 512, 512, "$$/lib", "no-such-tool");
    // PATH is restored before the assertions, because a failing ASSERT returns from the test at
    // once.
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(buf), work_ + "/bin/lib");
    EXPECT_FALSE(missing);
}

TEST_F(Paths, MakePathNeverOverflowsTheBuffer)
{
    char buf[8];
    // Seven characters and the NUL fill the 8 bytes exactly; one more character must be refused.
    EXPECT_TRUE(optionMakePath(buf, sizeof buf, "1234567", nullptr));
    EXPECT_FALSE(optionMakePath(buf, sizeof buf, "12345678", nullptr));
    EXPECT_FALSE(optionMakePath(buf, sizeof buf, "$HOME", nullptr));
}

TEST_F(Paths, TextMapReadsTheWholeFile)
{
    std::string content = "line one\nline two\n";
    content.append(70000, 'x');
    write_file("text.txt", content);
    tmap_info_t mi;
    char *text = text_mmap("text.txt", PROT_READ | PROT_WRITE, MAP_PRIVATE, &mi);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(mi.txt_size, content.size());
    // Building a string from the bare pointer relies on a NUL after the last of the 70018 bytes.
    EXPECT_EQ(std::string(text), content);
    text[0] = 'L';  // private: the file stays as it was
    text_munmap(&mi);
    EXPECT_EQ(read_file("text.txt"), content);
    EXPECT_EQ(mi.txt_data, nullptr);

    write_file("empty.txt", "");
    // A plain mmap of length 0 fails, so an empty file needs its own path to a valid empty string.
    ASSERT_NE(text_mmap("empty.txt", PROT_READ, MAP_PRIVATE, &mi), nullptr);
    EXPECT_EQ(mi.txt_size, 0u);
    EXPECT_STREQ(mi.txt_data, "");
    text_munmap(&mi);
}

TEST_F(Paths, TextMapFailuresAreMarked)
{
    struct Case {
        const char *path;
        int flags;
        int error;
    };
    ASSERT_EQ(mkdir("adir", 0755), 0);
    write_file("file.txt", "x");
    const Case cases[] = {
        {"absent.txt", MAP_PRIVATE, ENOENT},
        {"adir", MAP_PRIVATE, EISDIR},
        {"file.txt", MAP_SHARED, EINVAL},
    };
    for (const Case &c : cases) {
        // Left uninitialised, so the checks below hold only if a failing call still fills in the
        // record.
        tmap_info_t mi;
        EXPECT_EQ(text_mmap(c.path, PROT_READ | PROT_WRITE, c.flags, &mi), nullptr) << c.path;
        EXPECT_EQ(mi.txt_errno, c.error) << c.path;
        EXPECT_EQ(mi.txt_data, nullptr);
    }
}

} // namespace
