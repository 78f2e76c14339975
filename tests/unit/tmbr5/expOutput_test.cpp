// Output stack procedures: pushing, popping with the text back, temporary
// outputs, parking and resuming, writing into parked and lower outputs,
// moving, switching, abandoning a pass, header guards and line numbers.
#include "library/expOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/tpProcess.h"
#include "guile/expGuile.h"
#include "run/opts.h"
#include "run/tbTime.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"
#include "template/tpLoad.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace tpl_test;

// A stamp with a fraction of a second, which outputs must keep.
constexpr struct timespec STAMP = {1234567890, 987654321};
// The same instant as STAMP in nanoseconds, 1234567890 * 10^9 + 987654321, in the form that
// mtime_ns_of is compared with. A file time cut to whole seconds would not match it.
constexpr long long STAMP_NS = 1234567890987654321LL;

SCM eval(const std::string &text) { return tb_scm_c_eval_string_from_file_line(text.c_str(), "t.tpl", 7); }

std::string eval_text(const std::string &text) { return tb_scm_to_text(eval(text)); }

class OutputStack : public testing::Test {
protected:
    static void SetUpTestSuite() { boot_scheme_for_tests(); }
    void SetUp() override
    {
        reset_engine();
        // Pins the process mask, so that the file modes checked below do not depend on the
        // environment the tests are started from.
        umask(022);
        // The base name is joined with the suffix of the pass, which is why the tests look for the
        // root output in out.txt, or in out.a and out.b when there are two passes.
        tembrelOptions.ox_state[OPT_IDX_BASE_NAME].ov_arg = "out";
    }
    void TearDown() override
    {
        // Tests that call the procedures directly never load a template, so the pointer may still
        // be null here.
        if (tpl_ != nullptr)
            tpl_unload(tpl_);
        release_engine();
        // Other tests of the process expect the prelude's values.
        eval("(set! shell-cleanup \"\") (set! tmp-dir \"\") (set! header-file \"\") (set! header-guard \"\")");
    }

    // One pass per suffix over the template with this body.
    void run(const std::string &body, const std::string &suffixes = "txt")
    {
        // A test may call this several times, as the loops over cases do. The template of the
        // previous call is released before its pointer is overwritten.
        if (tpl_ != nullptr)
            tpl_unload(tpl_);
        tpl_ = load_template("[+ tembrel5 template " + suffixes + " +]\n" + body, "t.tpl");
        outfile_time = STAMP;
        // Kept 100 seconds away from outfile_time, so that an output stamped with the wrong one of
        // the two would fail the STAMP_NS checks.
        start_time = ts_add_seconds(STAMP, 100);
        processing_state = PROC_STATE_EMITTING;
        process_tpl(tpl_);
    }

    // A stack with the root file `name`, as a pass has it, for calling the
    // procedures directly.
    void open_root(const char *name)
    {
        // Starts from an empty root entry, so nothing of an earlier stack is left. No pass runs
        // here to close the file, so the caller has to end with out_close_all: true drops the
        // output, false keeps it.
        out_root = {0, nullptr, nullptr, nullptr};
        cur_fpstack = &out_root;
        outfile_time = STAMP;
        open_output_file(name, std::strlen(name), "wb+", 0);
    }

    // GoogleTest builds the fixture before SetUp and destroys it after TearDown, so what this
    // handle holds outlasts the unloading of the template and the release of the engine.
    std::shared_ptr<void> dir_ = enter_work_dir();
    templ_t *tpl_ = nullptr;
};

// ------------------------------------------------------ pushing and popping

TEST_F(OutputStack, PushedOutputIsClosedKeptReadOnlyAndStamped)
{
    run("[+ (out-push-new \"p.txt\") +]pushed\n[+ (out-pop) +]root\n");
    EXPECT_EQ(read_file("p.txt"), "pushed\n");
    EXPECT_EQ(read_file("out.txt"), "root\n");
    for (const char *name : {"p.txt", "out.txt"}) {
        EXPECT_EQ(mode_of(name), 0444) << name;
        EXPECT_EQ(mtime_ns_of(name), STAMP_NS) << name;
    }
}

TEST_F(OutputStack, PopWithTrueGivesTheTextBack)
{
    // Only #t itself asks for the text: the symbol 'yes pops the output but yields nothing. For an
    // output opened by out-push-add the text is the whole file, so "old\n" comes back even when
    // the template added nothing.
    struct {
        const char *existing;  // log.txt before the run, or null
        const char *body;
        // A std::string with an explicit length, because the first case contains a NUL byte. A
        // plain C string would end after "a" and hide a text that was cut short there.
        std::string root;
    } const cases[] = {
        {nullptr, "[+ (out-push-new \"p.txt\") +]a[+ (emit (string #\\nul)) +]b[+ (emit (out-pop #t)) +]",
         std::string("a\0b", 3)},
        {nullptr, "[[+ (out-push-new \"p.txt\") +][+ (out-pop #t) +]]", "[]"},
        {nullptr, "[[+ (out-push-new \"p.txt\") +]text[+ (out-pop 'yes) +]]", "[]"},
        {"old\n", "[+ (out-push-add \"log.txt\") +]new[+ (out-pop #t) +]", "old\nnew"},
        {"old\n", "[+ (out-push-add \"log.txt\") +][+ (out-pop #t) +]", "old\n"},
    };
    for (const auto &c : cases) {
        // An earlier case leaves log.txt behind read-only. Removing it needs write permission on
        // the directory, not on the file, so write_file can then create it afresh.
        fs::remove("log.txt");
        if (c.existing != nullptr)
            write_file("log.txt", c.existing);
        run(c.body);
        EXPECT_EQ(read_file("out.txt"), c.root) << c.body;
    }
}

TEST_F(OutputStack, AppendingToAReadOnlyFileOfAnEarlierRun)
{
    // The file starts without write permission, as a finished output of an earlier run would.
    // Appending has to work all the same, and the pop must leave the file read-only again.
    write_file("log.txt", "old\n");
    chmod("log.txt", 0444);
    run("[+ (out-push-add \"log.txt\") +]new\n[+ (out-pop) +]");
    EXPECT_EQ(read_file("log.txt"), "old\nnew\n");
    EXPECT_EQ(mode_of("log.txt"), 0444);
}

TEST_F(OutputStack, UnnamedOutputsShareTheRunTemporaryDirectory)
{
    close_server_shell();  // the next server sees this TMPDIR
    // The blank in the directory name checks quoting: without quotes the shell would split the
    // path in the cleanup command into two words.
    fs::path tmp_root = fs::current_path() / "tmp root";
    fs::create_directory(tmp_root);
    setenv("TMPDIR", tmp_root.c_str(), 1);
    // Name and line text are taken before the pop, because afterwards the root is the current
    // output again. They are kept in Scheme variables so that the test can read them once the run
    // is over.
    run("[+ (out-push-new) +]one[+ (define a (out-name)) (define la (output-file-next-line))"
        " (define ta (out-pop #t)) +]"
        "[+ (out-push-new) +]two[+ (define b (out-name)) (out-pop) +]");
    unsetenv("TMPDIR");

    fs::path a = eval_text("a"), b = eval_text("b");
    fs::path dir = eval_text("tmp-dir");
    EXPECT_EQ(dir.parent_path(), tmp_root);
    EXPECT_EQ(a.parent_path(), dir);
    EXPECT_EQ(b.parent_path(), dir);
    EXPECT_NE(a, b);
    // Both outputs come from one name pattern inside the run's directory. The stored length
    // includes the slash, so a directory path of 10 characters gives 11.
    EXPECT_EQ(std::string(temp_file_pattern), dir.string() + "/tb-XXXXXX");
    EXPECT_EQ(temp_tpl_dir_len, dir.string().size() + 1);
    EXPECT_EQ(read_file(b), "two");  // kept until the directory goes
    EXPECT_EQ(eval_text("ta"), "one");
    EXPECT_EQ(eval_text("la"), "# 0 \"* temp file *\"");
    EXPECT_NE(eval_text("shell-cleanup").find("rm -rf '" + dir.string() + "'"), std::string::npos);

    // The directory goes when the server shell is closed, since its removal was added to
    // shell-cleanup above. The checks of the file contents therefore have to come before this
    // call.
    close_server_shell();
    EXPECT_FALSE(fs::exists(dir));
    // The pattern still names the deleted directory. Freeing and clearing it together with its
    // length keeps later unnamed outputs of this process from being created there.
    std::free(temp_file_pattern);
    temp_file_pattern = nullptr;
    temp_tpl_dir_len = 0;
}

// ------------------------------------------------------------ failures

TEST_F(OutputStack, MisuseEndsTheRunAndDeletesThePassOutputs)
{
    // Each body makes one mistake that ends the run. The "twice" case shows that resuming uses up
    // the parked name, so a second resume no longer finds it. The port cases cover numbers outside
    // the stack, a name that nobody parked and a value that is neither number nor string.
    struct {
        const char *body, *message;
    } const cases[] = {
        {"[+ (out-pop) +]", "ERROR:  Cannot pop output with no output pushed\n"},
        {"[+ (out-suspend \"s\") +]", "ERROR:  Cannot pop output with no output pushed\n"},
        {"[+ (out-resume \"nowhere\") +]", "ERROR: no output file was suspended as 'nowhere'\n"},
        {"[+ (out-push-new \"a.txt\") +][+ (out-suspend \"twice\") +][+ (out-resume \"twice\") +]"
         "[+ (out-pop) +][+ (out-resume \"twice\") +]",
         "ERROR: no output file was suspended as 'twice'\n"},
        {"[+ (out-resume 5) +]", "ERROR: resume name is not a string\n"},
        {"[+ (out-push-add 5) +]", "No output file specified to add to\n"},
        {"[+ (tb-fprintf 2 \"x\") +]", "tb-fprintf: 'port' is invalid\n"},
        {"[+ (tb-fprintf -1 \"x\") +]", "tb-fprintf: 'port' is invalid\n"},
        {"[+ (tb-fprintf \"unparked\" \"x\") +]", "tb-fprintf: 'port' is invalid\n"},
        {"[+ (tb-fprintf 'sym \"x\") +]", "tb-fprintf: 'port' is invalid\n"},
        {"[+ (tb-fprintf 0 5) +]", "ERROR: format is not a string\n"},
        {"[+ (out-push-new \"nodir/p.txt\") +]", "fserr 2: cannot open for output nodir/p.txt:"},
    };
    for (const auto &c : cases) {
        std::string msg = fatal_message([&] { run(std::string("text\n") + c.body); });
        EXPECT_NE(msg.find(std::string("Error in template t.tpl, line 3\n\t") + c.message), std::string::npos)
            << c.body << ": " << msg;
        EXPECT_FALSE(fs::exists("out.txt")) << c.body;
    }
}

TEST_F(OutputStack, NoOutputWhileDefinitionsAreRead)
{
    // A root entry without a file, the state before any pass has opened its output. The procedures
    // must refuse to work here instead of using a null stream.
    out_root = {0, nullptr, nullptr, nullptr};
    cur_fpstack = &out_root;
    for (const char *expr : {"(out-name)", "(out-push-new \"p.txt\")", "(out-push-add \"p.txt\")",
                             "(out-line)", "(make-header-guard \"x\")", "(out-delete)"}) {
        std::string msg = fatal_message([&] { eval(expr); });
        EXPECT_NE(msg.find("no output file is open"), std::string::npos) << expr << ": " << msg;
    }
    // A refused push must leave the stack as it was, with the root still on top and no file
    // created.
    EXPECT_EQ(cur_fpstack, &out_root);
    EXPECT_FALSE(fs::exists("p.txt"));
}

// ----------------------------------------------------------- parking

TEST_F(OutputStack, ParkedOutputsComeBackByName)
{
    // Depths are compared with d0, so the test does not rely on the number out-depth gives for the
    // root. Parking takes an output off the stack, hence "root 0", and resuming puts it back,
    // hence the 1 in a.txt. out-emit-suspended copies "B1 " into the root and finishes b.txt,
    // which keeps its own text.
    run("[+ (define d0 (out-depth)) +]"
        "[+ (out-push-new \"a.txt\") +]A1 [+ (out-suspend \"pa\") +]"
        "[+ (out-push-new \"b.txt\") +]B1 [+ (out-suspend \"pb\") +]"
        "root [+ (- (out-depth) d0) +] "
        "[+ (out-resume \"pa\") +]A2 [+ (- (out-depth) d0) +][+ (out-pop) +]"
        "[+ (out-emit-suspended \"pb\") +]end [+ (- (out-depth) d0) +]");
    EXPECT_EQ(read_file("out.txt"), "root 0 B1 end 0");
    EXPECT_EQ(read_file("a.txt"), "A1 A2 1");
    EXPECT_EQ(read_file("b.txt"), "B1 ");
    EXPECT_EQ(mode_of("b.txt"), 0444);
}

TEST_F(OutputStack, ResumedOutputGoesAboveTheCurrentOne)
{
    // The output is parked while the root is below it but resumed while b.txt is current. The
    // first pop must then return to b.txt, not to the output that lay below when it was parked.
    run("[+ (out-push-new \"a.txt\") +][+ (out-suspend \"above\") +]"
        "[+ (out-push-new \"b.txt\") +][+ (out-resume \"above\") +]in a[+ (out-pop) +]in b[+ (out-pop) +]"
        "in root");
    EXPECT_EQ(read_file("a.txt"), "in a");
    EXPECT_EQ(read_file("b.txt"), "in b");
    EXPECT_EQ(read_file("out.txt"), "in root");
}

TEST_F(OutputStack, FprintfWritesIntoParkedAndLowerOutputs)
{
    // A port number counts down from the current output: 0 writes into p.txt and 1 into the root
    // below it. A string names a parked output, so "7" lands in p.txt after "zero-0 " while the
    // root is current.
    run("[+ (out-push-new \"p.txt\") +]p [+ (tb-fprintf 0 \"%s-%d \" \"zero\" 0) +]"
        "[+ (tb-fprintf 1 \"%s \" 'one) +][+ (out-suspend \"fp\") +]"
        "[+ (tb-fprintf \"fp\" \"%d\\n\" 7) +]root[+ (out-resume \"fp\") +][+ (out-pop) +]");
    EXPECT_EQ(read_file("p.txt"), "p zero-0 7\n");
    EXPECT_EQ(read_file("out.txt"), "one root");
}

// ------------------------------------------------- moving and switching

TEST_F(OutputStack, MoveRenamesTheCurrentFile)
{
    // Moving a file to its own name changes nothing. After the real move the open stream goes on
    // in the same file, so b.txt holds both "one " and "two". The root can be moved too, and the
    // end of the pass then finishes it under the new name.
    run("[+ (out-push-new \"a.txt\") +]one [+ (out-move \"a.txt\") +][+ (out-move \"b.txt\") +]two"
        "[+ (out-pop) +]root[+ (out-move \"moved.txt\") +]");
    EXPECT_FALSE(fs::exists("a.txt"));
    EXPECT_EQ(read_file("b.txt"), "one two");
    EXPECT_EQ(mode_of("b.txt"), 0444);
    EXPECT_EQ(mtime_ns_of("b.txt"), STAMP_NS);
    EXPECT_FALSE(fs::exists("out.txt"));
    EXPECT_EQ(read_file("moved.txt"), "root");
}

TEST_F(OutputStack, FailedMoveEndsTheRun)
{
    std::string msg =
        fatal_message([&] { run("[+ (out-push-new \"a.txt\") +]one[+ (out-move \"nodir/b.txt\") +]"); });
    EXPECT_NE(msg.find("cannot rename a.txt to nodir/b.txt:  No such file or directory"), std::string::npos)
        << msg;
    // The rename failed, so the file still has its old name, and the cleanup has to delete it
    // under that one.
    EXPECT_FALSE(fs::exists("a.txt"));
}

TEST_F(OutputStack, SwitchKeepsTheOldFileAndGoesOnInANewOne)
{
    // The old text must vanish, as switching starts the new file empty. Switching to the current
    // name or to a value that is not a string does nothing. If it reopened s1.txt, "first" would
    // be lost before the blank is written.
    write_file("s2.txt", "from before");
    run("[+ (out-push-new \"s1.txt\") +]first[+ (out-switch \"s1.txt\") +] [+ (out-switch 5) +]"
        "[+ (out-switch \"s2.txt\") +]second[+ (out-name) +][+ (out-pop) +]");
    EXPECT_EQ(read_file("s1.txt"), "first ");
    EXPECT_EQ(mode_of("s1.txt"), 0444);
    EXPECT_EQ(mtime_ns_of("s1.txt"), STAMP_NS);
    EXPECT_EQ(read_file("s2.txt"), "seconds2.txt");
    EXPECT_EQ(mode_of("s2.txt"), 0444);
}

TEST_F(OutputStack, FailedSwitchEndsTheRunLeavingNoFileOfThePass)
{
    // A directory cannot be opened for writing, which makes freopen fail. By then freopen has
    // already closed the old stream, yet s1.txt must still be deleted along with the root output.
    fs::create_directory("taken");
    std::string msg =
        fatal_message([&] { run("[+ (out-push-new \"s1.txt\") +]first[+ (out-switch \"taken\") +]"); });
    EXPECT_NE(msg.find("cannot freopen taken:  Is a directory"), std::string::npos) << msg;
    EXPECT_FALSE(fs::exists("s1.txt"));
    EXPECT_FALSE(fs::exists("out.txt"));
    EXPECT_TRUE(fs::is_directory("taken"));
}

TEST_F(OutputStack, DiscardedOutputIsNeitherMovedNorSwitched)
{
    // The suffix "null" makes a pass whose output goes to /dev/null. Neither call may act on it,
    // since a move would try to rename the device itself.
    run("[+ (out-switch \"x.txt\") +]text[+ (out-move \"y.txt\") +][+ (out-name) +]", "null");
    EXPECT_FALSE(fs::exists("x.txt"));
    EXPECT_FALSE(fs::exists("y.txt"));
    EXPECT_TRUE(fs::exists("/dev/null"));
}

// ---------------------------------------------------------- abandoning

TEST_F(OutputStack, DeleteAbandonsThisPassOnly)
{
    write_file("user.log", "mine\n");
    chmod("user.log", 0444);
    // Pass "a" is abandoned with four outputs open, pass "b" runs to its end. made.a did not exist
    // before and is deleted although it was opened for appending, while user.log belongs to the
    // user and has to stay. No text follows a pop here, so out.b is empty, and the end of the pass
    // closes the outputs left on the stack.
    run("[+ (out-push-new (string-append \"p.\" (suffix))) +]pushed"
        "[+ (out-push-add \"user.log\") +][+ (suffix) +] "
        "[+ (out-push-add (string-append \"made.\" (suffix))) +]made"
        "[+ (if (equal? (suffix) \"a\") (out-delete)) +]",
        "a b");
    for (const char *gone : {"out.a", "p.a", "made.a"})
        EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_EQ(read_file("out.b"), "");
    EXPECT_EQ(read_file("p.b"), "pushed");
    EXPECT_EQ(read_file("made.b"), "made");
    // The abandoned pass's text is cut off the user's file again.
    EXPECT_EQ(read_file("user.log"), "mine\nb ");
}

TEST_F(OutputStack, SignalLeavesAFileBeingAppendedTo)
{
    write_file("user.log", "mine\n");
    open_root("root.txt");
    eval("(out-push-add \"user.log\")");
    out_puts("partial");
    // The signal path may remove the root file, which the run made, but not user.log, which was
    // there before. The "partial" text is cut off later, by the out_close_all(true) below.
    unlink_open_outputs_from_signal();
    EXPECT_FALSE(fs::exists("root.txt"));
    out_close_all(true);
    EXPECT_EQ(read_file("user.log"), "mine\n");
}

// --------------------------------------------------- names and lines

TEST_F(OutputStack, HeaderGuardFromTheOutputName)
{
    // Opening an output does not create missing directories, so the one in the first case has to
    // exist beforehand.
    fs::create_directory("lib");
    // An empty prefix or one that is not a string becomes HEADER. The prefix is put into upper
    // case but keeps its dash, while other characters than letters and digits in the file name
    // turn into underscores. "./1st.h" loses its "./" and gives 1ST_H, and the final dash of
    // "x.h-" adds an underscore before _GUARD.
    struct {
        const char *prefix, *file, *guard;
    } const cases[] = {
        {"\"\"", "lib/my-file.h", "HEADER_LIB_MY_FILE_H_GUARD"},
        {"'sym", "x.h", "HEADER_X_H_GUARD"},
        {"\"my\"", "x.h", "MY_X_H_GUARD"},
        {"\"my-Lib\"", "./1st.h", "MY-LIB_1ST_H_GUARD"},
        {"\"p\"", "x.h-", "P_X_H__GUARD"},
        {"\"q\"", "q\"uo\\te.h", "Q_Q_UO_TE_H_GUARD"},
    };
    for (const auto &c : cases) {
        open_root(c.file);
        EXPECT_EQ(eval_text(std::string("(make-header-guard ") + c.prefix + ")"),
                  std::string("#ifndef ") + c.guard + "\n#define " + c.guard + " 1")
            << c.file;
        EXPECT_EQ(eval_text("header-guard"), c.guard);
        EXPECT_EQ(eval_text("header-file"), c.file);
        out_close_all(true);
    }
}

TEST_F(OutputStack, LineNumbersOfTheCurrentOutput)
{
    open_root("l.txt");
    EXPECT_EQ(scm_to_int(eval("(out-line)")), 1);
    out_puts("a\nb\n");
    // Two newlines were written, so the current line is 3. The offset defaults to 1 and is added
    // to it: none gives 4, 0 gives 3 and 2 gives 5. A string in first place is taken as the
    // format, and a format that is not a string falls back to the default one.
    struct {
        const char *expr, *text;
    } const cases[] = {
        {"(number->string (out-line))", "3"},
        {"(output-file-next-line)", "# 4 \"l.txt\""},
        {"(output-file-next-line 0)", "# 3 \"l.txt\""},
        {"(output-file-next-line 2 \"%1$s:%2$d\")", "l.txt:5"},
        {"(output-file-next-line \"line %2$d\")", "line 4"},
        {"(output-file-next-line 1 'sym)", "# 4 \"l.txt\""},
        {"(out-name)", "l.txt"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(eval_text(c.expr), c.text) << c.expr;
    out_puts("more");  // reading did not move the stream
    out_close_all(false);
    EXPECT_EQ(read_file("l.txt"), "a\nb\nmore");
}

TEST_F(OutputStack, FileLineFormatThatDoesNotFitIsASchemeError)
{
    open_root("l.txt");
    // The two values are the file name and the line number, in that order. The second "%s" meets
    // the number, so the message blames conversion 2.
    std::string msg = scheme_error_message([&] { eval("(output-file-next-line \"%s %s\")"); });
    EXPECT_NE(msg.find("Bad args to output-file-next-line in t.tpl line 7: conversion 2 (`%s')"),
              std::string::npos)
        << msg;
    // A bare "%d" meets the file name and fails too. Catching it shows that the error is raised in
    // Scheme and does not end the run.
    EXPECT_EQ(eval_text("(catch #t (lambda () (output-file-next-line \"%d\")) (lambda _ \"caught\"))"),
              "caught");
    out_close_all(true);
}

}  // namespace
