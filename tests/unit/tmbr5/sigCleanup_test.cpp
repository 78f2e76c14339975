/*
 * Tests the list of paths that signal_cleanup_run removes, and the temporary directory that is put
 * on it when made. Each test works in its own directory, with TMPDIR pointing there so that new
 * temporary directories land in it. Paths are added or forgotten first, then the cleanup is called
 * directly, without raising a signal.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "run/sigCleanup.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

class SignalCleanup : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = tpl_test::enter_work_dir();
        setenv("TMPDIR", fs::current_path().c_str(), 1);
    }
    void TearDown() override { unsetenv("TMPDIR"); }

    // Holds the handle from enter_work_dir until the fixture object is destroyed, after TearDown.
    std::shared_ptr<void> dir_;
};

// What the run's own directory may hold when the signal comes: files,
// empty and nested directories, more entries than one read of the
// directory returns, a link to a directory elsewhere.
TEST_F(SignalCleanup, RemovesTheDirectoryWithEverythingInIt)
{
    std::string dir = make_signal_safe_temp_dir("/.tb-XXXXXX");
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(fs::path(dir).parent_path(), fs::current_path());
    // The directory must be open to its owner alone, mode 0700.
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    for (int i = 0; i < 200; ++i)
        std::ofstream{dir + "/tb-file-with-a-long-name-" + std::to_string(i)} << i;
    fs::create_directories(dir + "/sub/deeper/empty");
    std::ofstream{dir + "/sub/deeper/f"} << "x";
    fs::create_directory("outside");
    std::ofstream{"outside/own"} << "x";
    fs::create_directory_symlink(fs::current_path() / "outside", dir + "/link-out");

    std::string file = (fs::current_path() / "diagnostics").string();
    std::ofstream{file} << "x";
    ASSERT_TRUE(signal_cleanup_add(file.c_str(), false));
    std::string kept = (fs::current_path() / "kept").string();
    std::ofstream{kept} << "x";
    ASSERT_TRUE(signal_cleanup_add(kept.c_str(), false));
    // A forgotten path must survive the cleanup although it was added before.
    signal_cleanup_forget(kept.c_str());

    signal_cleanup_run();
    // The test never added this directory itself; making it is what registered it.
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::exists("outside/own"));  // a link is removed, not followed
    signal_cleanup_run();  // nothing left to do
}

TEST_F(SignalCleanup, RefusesWhatDoesNotFit)
{
    std::string too_long(5000, 'x');
    EXPECT_FALSE(signal_cleanup_add(too_long.c_str(), false));
    int taken = 0;
    // Adds names until one is refused. The bound of 100 ends the loop if none ever is, and the
    // checks below then fail.
    while (taken < 100 && signal_cleanup_add(("f" + std::to_string(taken)).c_str(), false))
        ++taken;
    EXPECT_GT(taken, 1);
    EXPECT_LT(taken, 100);
    setenv("TMPDIR", "/nonexistent-dir", 1);
    // A failure to create the directory is reported as an empty string.
    EXPECT_EQ(make_signal_safe_temp_dir("/.tb-XXXXXX"), "");
    signal_cleanup_run();
}

}  // namespace
