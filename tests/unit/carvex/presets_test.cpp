// Presets from rc files and the environment, load-opts and save-opts.
#include "test_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Args = std::vector<std::string>;
using Strings = std::vector<std::string>;

// Checks where option values come from before the command line is applied, and which source wins.
// Rc files are read from the home directory and then the working directory, the environment
// follows, and command-line settings come last; a single-valued option keeps the latest value
// while a stacked one collects them in that order. The tests plant rc files and TESTPROG_
// variables first, then run process() on a fresh option table. The save and load tests send
// settings through a file and compare the result.
class Presets : public CarvexTest {};

TEST_F(Presets, RcFilesThenEnvironmentThenCommandLine)
{
    write_file(home_ + "/.testprogrc", "# home settings\n\nindent home\ndefine FROM_HOME\ntimeout 5\ntrace debug\n");
    write_file(".testprogrc", "indent local\ndefine FROM_LOCAL\n");
    setenv("TESTPROG_TIMEOUT", "6", 1);
    setenv("TESTPROG_DEFINE", "FROM_ENV", 1);

    cx_options_t presets_only = make_test_options();
    process(presets_only, {});
    // Both rc files set indent; the working directory's file is read second, so its value replaces
    // the one from home.
    EXPECT_STREQ(cx_arg(&presets_only, T_INDENT), "local");
    EXPECT_EQ(cx_state(&presets_only, T_INDENT).ov_origin, CX_SET_RC_FILE);
    // The home file says 5 and the environment says 6; the environment is applied later and is
    // recorded as the origin.
    EXPECT_EQ(cx_value(&presets_only, T_TIMEOUT), 6);
    EXPECT_EQ(cx_state(&presets_only, T_TIMEOUT).ov_origin, CX_SET_ENV);
    // The rc value "debug" is accepted as an abbreviation of the keyword debug-message, whose
    // value is 1.
    EXPECT_EQ(cx_value(&presets_only, T_TRACE), 1);
    EXPECT_EQ(stack_of(presets_only, T_DEFINE), (Strings{"FROM_HOME", "FROM_LOCAL", "FROM_ENV"}));

    cx_options_t command_line = make_test_options();
    // The pattern FROM_L* acts on entries that presets stacked earlier: it removes FROM_LOCAL and
    // leaves FROM_HOME, FROM_ENV and FROM_CMD in order.
    process(command_line, {"-I", "cmd", "-t", "7", "-D", "FROM_CMD", "-U", "FROM_L*"});
    EXPECT_STREQ(cx_arg(&command_line, T_INDENT), "cmd");
    EXPECT_EQ(cx_value(&command_line, T_TIMEOUT), 7);
    EXPECT_EQ(stack_of(command_line, T_DEFINE), (Strings{"FROM_HOME", "FROM_ENV", "FROM_CMD"}));
}

TEST_F(Presets, PresetValuesMayBeRepeatedOnceOnTheCommandLine)
{
    write_file(".testprogrc", "indent a\nindent b\n");
    cx_options_t opts = make_test_options();
    process(opts, {"-I", "c"});
    EXPECT_STREQ(cx_arg(&opts, T_INDENT), "c");
    // Three settings were made, two in the rc file and one here, but presets do not count as
    // occurrences, so the once-only limit is not reached.
    EXPECT_EQ(cx_state(&opts, T_INDENT).ov_count, 1u);
}

TEST_F(Presets, HomeAndWorkingDirectoryBeingOneIsReadOnce)
{
    write_file(home_ + "/.testprogrc", "templ-dirs once\n");
    ASSERT_EQ(chdir(home_.c_str()), 0);
    cx_options_t opts = make_test_options();
    process(opts, {});
    // A stacked option makes a second read visible: reading the same file through both directory
    // entries would give "once" twice.
    EXPECT_EQ(stack_of(opts, T_TEMPL_DIRS), (Strings{"once"}));
}

TEST_F(Presets, RcFileSyntax)
{
    // The lines cover the separators blank, '=' and ':', double quotes that keep blanks and turn
    // \t into a tab, single quotes that span a newline, trimming of unquoted trailing blanks, and
    // a name written with its leading dashes.
    write_file(".testprogrc",
               "   # indented comment\n"
               "indent=eq\n"
               "first-indent: \"  quoted\\tvalue  \"\n"
               "define 'multi\n"
               "line'\n"
               "define   trailing blanks go   \n"
               "--writable\n");
    cx_options_t opts = make_test_options();
    process(opts, {});
    EXPECT_STREQ(cx_arg(&opts, T_INDENT), "eq");
    EXPECT_STREQ(cx_arg(&opts, T_FIRST_INDENT), "  quoted\tvalue  ");
    EXPECT_EQ(stack_of(opts, T_DEFINE), (Strings{"multi\nline", "trailing blanks go"}));
    EXPECT_TRUE(cx_have(&opts, T_WRITABLE));
}

TEST_F(Presets, RcFileErrorsNameFileAndLine)
{
    struct Case {
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"indent x\n\nnonesuch 1\n", ".testprogrc:3: unknown option 'nonesuch'"},
        {"# a\noverride-tpl x\n", ".testprogrc:2: option 'override-tpl' cannot be preset"},
        {"define 'a\nb'\nloop-limit 0\n", ".testprogrc:3: option 'loop-limit' value 0 is out of range"},
        {"define \"never closed\n", ".testprogrc:1: option 'define': the quoted value is not closed"},
        {"writable now\n", ".testprogrc:1: option 'writable' takes no argument"},
        {"indent\n", ".testprogrc:1: option 'indent' needs an argument"},
    };
    for (const Case &c : cases) {
        write_file(".testprogrc", c.text);
        cx_options_t opts = make_test_options();
        // EXPECT_EXIT runs the call in a child process, so the exit with 64 does not end the loop.
        // The expected text is a regular expression, which is why the dot of "./" is escaped.
        EXPECT_EXIT(process(opts, {}), ::testing::ExitedWithCode(64), std::string("testprog: \\./") + c.message)
            << c.text;
    }
}

TEST_F(Presets, MissingRcFilesAreFineUnreadableOnesAreNot)
{
    cx_options_t none = make_test_options();
    // With no arguments the first operand index is 1, just past the program name.
    EXPECT_EQ(process(none, {}), 1);

    if (geteuid() != 0) {  // root reads whatever the mode says
        write_file(home_ + "/.testprogrc", "indent x\n");
        ASSERT_EQ(chmod((home_ + "/.testprogrc").c_str(), 0), 0);
        cx_options_t unreadable = make_test_options();
        EXPECT_EXIT(process(unreadable, {}), ::testing::ExitedWithCode(64),
                    "testprog: cannot read option file '.*/home/\\.testprogrc': Permission denied\n"
                    "Try 'testprog --help' for more information.\n$");
        // The home file is read first, so leaving it unreadable would stop the next check before
        // it reached the working directory.
        ASSERT_EQ(unlink((home_ + "/.testprogrc").c_str()), 0);
    }
    // A directory of the rc file's name exists but cannot be read as text, so it must be an error
    // and not count as absent.
    ASSERT_EQ(mkdir(".testprogrc", 0700), 0);
    cx_options_t directory = make_test_options();
    EXPECT_EXIT(process(directory, {}), ::testing::ExitedWithCode(64),
                "testprog: cannot read option file '\\./\\.testprogrc': Is a directory");
}

TEST_F(Presets, UnsetHomeAndDevNullEntriesAreSkipped)
{
    write_file(home_ + "/.testprogrc", "indent home\n");
    unsetenv("HOME");
    cx_options_t opts = make_test_options();
    // With HOME unset the second entry cannot be expanded; it is passed over without an error, and
    // the file planted in home_ stays unread.
    opts.ox_rc_dirs = {"/dev/null", "$HOME"};
    process(opts, {});
    EXPECT_FALSE(cx_have(&opts, T_INDENT));
}

TEST_F(Presets, NoLoadOptsSuppressesRcFilesWhereverItIsGiven)
{
    write_file(".testprogrc", "indent local\n");
    cx_options_t opts = make_test_options();
    // The switch comes after -W, yet it must take effect before the presets are loaded; -W itself
    // still applies.
    process(opts, {"-W", "--no-load-opts"});
    EXPECT_FALSE(cx_have(&opts, T_INDENT));
    EXPECT_TRUE(cx_have(&opts, T_WRITABLE));
}

TEST_F(Presets, EnvironmentVariables)
{
    setenv("TESTPROG_TEMPL_DIRS", "env-dir", 1);
    // For an option without an argument, an empty variable is enough to set it.
    setenv("TESTPROG_WRITABLE", "", 1);
    setenv("TESTPROG_OVERRIDE_TPL", "ignored.tpl", 1);   // not presettable
    setenv("TESTPROG_TEMBREL", "", 1);                    // optional argument left out
    cx_options_t opts = make_test_options();
    process(opts, {});
    EXPECT_EQ(stack_of(opts, T_TEMPL_DIRS), (Strings{"env-dir"}));
    EXPECT_TRUE(cx_have(&opts, T_WRITABLE));
    EXPECT_FALSE(cx_have(&opts, T_OVERRIDE_TPL));
    EXPECT_TRUE(cx_have(&opts, T_TEMBREL));
    // An empty variable leaves an optional argument null, not an empty string.
    EXPECT_EQ(cx_arg(&opts, T_TEMBREL), nullptr);

    setenv("TESTPROG_LOOP_LIMIT", "zero", 1);
    cx_options_t bad = make_test_options();
    EXPECT_EXIT(process(bad, {}), ::testing::ExitedWithCode(64),
                "testprog: environment variable TESTPROG_LOOP_LIMIT: option 'loop-limit': 'zero' is not a number");

    unsetenv("TESTPROG_LOOP_LIMIT");
    cx_options_t ignored = make_test_options();
    // TESTPROG_WRITABLE is still set at this point, so the check below shows that clearing CXP_ENV
    // turns off reading the environment.
    ignored.ox_proc_flags &= ~CXP_ENV;
    process(ignored, {});
    EXPECT_FALSE(cx_have(&ignored, T_WRITABLE));
}

TEST_F(Presets, PresetMemberOfAClassGivesWayToTheCommandLine)
{
    write_file(".testprogrc", "output from-rc.def\n");
    cx_options_t opts = make_test_options();
    // output and tembrel exclude each other when both are on the command line, but a preset output
    // is dropped without an error.
    process(opts, {"--tembrel=./tembrel"});
    EXPECT_FALSE(cx_have(&opts, T_OUTPUT));
    EXPECT_STREQ(cx_arg(&opts, T_TEMBREL), "./tembrel");
}

TEST_F(Presets, LoadOpts)
{
    write_file("more.opts", "indent loaded\nload-opts nested.opts\n");
    write_file("nested.opts", "define NESTED\n");
    cx_options_t opts = make_test_options();
    // The file is applied at its place among the arguments: its indent replaces "before" without
    // counting as a repeat, and NESTED from the nested file is stacked ahead of AFTER.
    process(opts, {"-I", "before", "--load-opts=more.opts", "-D", "AFTER"});
    EXPECT_STREQ(cx_arg(&opts, T_INDENT), "loaded");  // later setting wins
    EXPECT_EQ(stack_of(opts, T_DEFINE), (Strings{"NESTED", "AFTER"}));

    cx_options_t missing = make_test_options();
    EXPECT_EXIT(process(missing, {"-<", "absent.opts"}), ::testing::ExitedWithCode(64),
                "cannot read option file 'absent.opts': No such file or directory");

    // The file loads itself, so a limit on nesting has to end the recursion with an error.
    write_file("loop.opts", "load-opts loop.opts\n");
    cx_options_t loop = make_test_options();
    EXPECT_EXIT(process(loop, {"--load-opts=loop.opts"}), ::testing::ExitedWithCode(64), "too deeply");
}

TEST_F(Presets, SavedOptionsLoadBackUnchanged)
{
    cx_options_t opts = make_test_options();
    // Set by the program and not by the user, so this entry must stay out of the saved file.
    ASSERT_TRUE(optionSet(&opts, T_TEMPL_DIRS, "$@", CX_SET_PROGRAM));
    // These values are hard to write back: outer blanks, a newline, literal quotes, a disabled
    // option, and an optional argument left out.
    const Args settings = {"-L", "dir one", "-D", "A=1", "-D", "  padded  ", "-D", "two\nlines",
                           "-I", "\"quoted\"", "--trace=debug", "--not-writable", "--tembrel",
                           "-T", "not-saved.tpl", "--loop-limit=16m"};
    Args with_save = settings;
    with_save.push_back("--save-opts=saved.rc");
    // Saving ends the program with status 0. That happens in the child process, but the file it
    // wrote remains for the parent to read.
    EXPECT_EXIT(process(opts, with_save), ::testing::ExitedWithCode(0), "");

    std::string text = read_file("saved.rc");
    EXPECT_EQ(text.find("$@"), std::string::npos) << text;            // the program's own entry
    EXPECT_EQ(text.find("not-saved.tpl"), std::string::npos) << text; // not presettable
    EXPECT_NE(text.find("not-writable\n"), std::string::npos) << text;

    cx_options_t loaded = make_test_options();
    process(loaded, {"--load-opts=saved.rc"});
    EXPECT_EQ(stack_of(loaded, T_TEMPL_DIRS), (Strings{"dir one"}));
    EXPECT_EQ(stack_of(loaded, T_DEFINE), (Strings{"A=1", "  padded  ", "two\nlines"}));
    EXPECT_STREQ(cx_arg(&loaded, T_INDENT), "\"quoted\"");
    EXPECT_EQ(cx_value(&loaded, T_TRACE), 1);
    EXPECT_TRUE(cx_disabled(&loaded, T_WRITABLE));
    EXPECT_TRUE(cx_have(&loaded, T_TEMBREL));
    EXPECT_EQ(cx_arg(&loaded, T_TEMBREL), nullptr);
    // 16m is 16 * 1024 * 1024 = 16777216, and the saved form must load back to the same number.
    EXPECT_EQ(cx_value(&loaded, T_LOOP_LIMIT), 16777216);
}

TEST_F(Presets, SaveOptsDefaultsToTheFirstRcDirectory)
{
    cx_options_t opts = make_test_options();
    EXPECT_EXIT(process(opts, {"-I", "x", "--save-opts"}), ::testing::ExitedWithCode(0), "");
    // Without a name the options go to .testprogrc in the home directory.
    EXPECT_EQ(read_file(home_ + "/.testprogrc").find("indent x\n") != std::string::npos, true);

    cx_options_t unwritable = make_test_options();
    // A failed save exits with 1, unlike the 64 used for usage errors.
    EXPECT_EXIT(process(unwritable, {"-I", "x", "--save-opts=/nonexistent-dir/file"}), ::testing::ExitedWithCode(1),
                "testprog: cannot save options to '/nonexistent-dir/file': No such file or directory");
}

} // namespace
