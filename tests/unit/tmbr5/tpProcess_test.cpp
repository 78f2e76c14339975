// The generation engine: passes per suffix, output naming, modes and times,
// the discard file, standard output, failed passes and write errors.
#include "engine/tpProcess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/expr.h"
#include "run/opts.h"
#include "run/tbTime.h"
#include "run/tembrel.h"
#include "template/tpLoad.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using namespace tpl_test;
using loops_test::boot_with_test_procs;

// The second pass abandons itself.
const char ABANDONING_TPL[] = "[+ tembrel5 template (define pass 0) a b c +]\n"
                              "[+ (begin (set! pass (+ pass 1)) \"\") +]text\n"
                              "[+ (if (= pass 2) (test-abandon-pass)) +]end\n";

// A stamp with a fraction of a second, which outputs must keep.
constexpr struct timespec STAMP = {1234567890, 987654321};
// STAMP as a single count, 1234567890 * 10^9 + 987654321, for comparison with mtime_ns_of; the two
// constants must change together.
constexpr long long STAMP_NS = 1234567890987654321LL;

// Fixture in which a test sets its options first, then calls run, then examines the files left in
// the work directory. Tests that need a damaged template or a bare output stack skip run and set
// the engine's globals themselves.
class Engine : public testing::Test {
protected:
    void SetUp() override
    {
        reset_engine();
        // Fixes the modes the tests expect: a file created with 0666 ends up as 0644, whatever
        // mask the caller had.
        umask(022);
        // Outputs are called "name.c" and the like, so both the directory and everything from the
        // first dot on must be dropped from this base name.
        set_base("dir/name.part.def");
    }
    void TearDown() override
    {
        // Null when no template was loaded or the test has unloaded it already; a test that
        // unloads by hand must clear tpl_ or it is unloaded twice.
        if (tpl_ != nullptr)
            tpl_unload(tpl_);
        release_engine();
    }

    void set_base(const char *base) { tembrelOptions.ox_state[OPT_IDX_BASE_NAME].ov_arg = base; }
    void set_writable() { tembrelOptions.ox_state[OPT_IDX_WRITABLE].ov_count = 1; }
    void skip_suffix(const char *sfx)
    {
        tembrelOptions.ox_state[OPT_IDX_SKIP_SUFFIX].ov_count = 1;
        tembrelOptions.ox_state[OPT_IDX_SKIP_SUFFIX].ov_stack.push_back(sfx);
    }

    // Load the template and run the output phase over it.
    void run(const std::string &text)
    {
        // Stored in the fixture before processing starts, so TearDown can unload the template even
        // when the run ends in a fatal error.
        tpl_ = load_template(text, "t.tpl");
        outfile_time = STAMP;
        // Starts 100 seconds after the stamp, so a later value below the stamp shows that the
        // engine moved it back.
        start_time = ts_add_seconds(STAMP, 100);
        processing_state = PROC_STATE_EMITTING;
        process_tpl(tpl_);
    }

    // A member, so the directory is entered before SetUp and held until after TearDown; calling
    // SetUp again by hand does not enter a new one.
    std::shared_ptr<void> dir_ = enter_work_dir();
    templ_t *tpl_ = nullptr;
};

TEST_F(Engine, OnePassPerSuffixNamedFromTheBaseName)
{
    // Covers the naming forms: a plain suffix, one with its own dot that is not doubled, a format
    // filled with base name and suffix (name-x.x), and a format without conversions. The comment
    // macro yields nothing, so "body " and "text" join.
    run("[+ tembrel5 template c .h x=%s-x.%s txt=fixed.txt +]\nbody [+# none +]text\n");
    for (const char *name : {"name.c", "name.h", "name-x.x", "fixed.txt"}) {
        EXPECT_EQ(read_file(name), "body text\n") << name;
        EXPECT_EQ(mode_of(name), 0444) << name;
        EXPECT_EQ(mtime_ns_of(name), STAMP_NS) << name;
    }
    EXPECT_EQ(output_specs, nullptr);
    // The dependency file is stamped older than every output.
    EXPECT_EQ(ns_of(start_time), STAMP_NS - 1000000000LL);
}

TEST_F(Engine, WritableOutputsKeepTheirMode)
{
    set_writable();
    run("[+ tembrel5 template c +]\nx");
    EXPECT_EQ(mode_of("name.c"), 0644);
}

TEST_F(Engine, ReadOnlyOutputOfAnEarlierRunIsReplaced)
{
    write_file("name.c", "old text");
    // An ordinary user cannot open a 0444 file for writing, so the rerun works only if the old
    // file is removed or made writable first.
    chmod("name.c", 0444);
    run("[+ tembrel5 template c +]\nnew");
    EXPECT_EQ(read_file("name.c"), "new");
}

TEST_F(Engine, LinkInThePlaceOfAnOutputIsReplaced)
{
    write_file("target.txt", "keep me");
    // Writing through the link would change target.txt, so the link itself has to go before the
    // output is created.
    fs::create_symlink("target.txt", "name.c");
    run("[+ tembrel5 template c +]\nnew");
    EXPECT_EQ(read_file("target.txt"), "keep me");
    EXPECT_FALSE(fs::is_symlink("name.c"));
    EXPECT_EQ(read_file("name.c"), "new");
}

TEST_F(Engine, NullAndSkippedSuffixesGoToTheDiscardFile)
{
    struct stat before;
    ASSERT_EQ(stat("/dev/null", &before), 0);
    skip_suffix("h");
    run("[+ tembrel5 template null h c +]\nx");
    struct stat after;
    ASSERT_EQ(stat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    // An equal mode shows the device was not made read-only the way a finished output is; the
    // check above shows it was not replaced by a regular file.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_FALSE(fs::exists("name.null"));
    EXPECT_FALSE(fs::exists("name.h"));
    EXPECT_EQ(read_file("name.c"), "x");
}

TEST_F(Engine, NoSuffixWritesStandardOutput)
{
    testing::internal::CaptureStdout();
    run("[+ tembrel5 template +]\nto stdout\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout\n");
    EXPECT_STREQ(curr_sfx, "* NONE *");
}

// Standard output is buffered once per process: runs after the first, as
// in a test or fuzzing process, write many small texts through the same
// buffer.
TEST_F(Engine, StandardOutputKeepsItsBufferOverRuns)
{
    std::string body = "[+ tembrel5 template +]\n";
    for (int i = 0; i < 10000; ++i)
        body += "abc[+ \"d\" +]";
    for (int run_no = 0; run_no < 3; ++run_no) {
        // Each round repeats the framework's own SetUp and TearDown, so the engine is released and
        // reset while the process and its stdout stay the same.
        SetUp();
        testing::internal::CaptureStdout();
        run(body);
        // 10000 repeats of "abc" plus the "d" from the expression give 40000 characters; a smaller
        // count would mean text left in the buffer.
        EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 40000u) << run_no;
        TearDown();
        // The framework calls TearDown once more after the test, which must not find the unloaded
        // template.
        tpl_ = nullptr;
    }
}

TEST_F(Engine, CgiOutputGetsAContentTypeUnlessItHasOne)
{
    struct row {
        const char *body;
        const char *expect;
    };
    const std::vector<row> rows = {
        {"<p>hi</p>", "content-type: text/html\n\n<p>hi</p>"},
        {"Content-Type: text/plain\n\nhi", "Content-Type: text/plain\n\nhi"},
    };
    for (const row &r : rows) {
        // This prefix is what puts the engine into CGI mode, so it has to be set before the run.
        oops_pfx = "CGI: ";
        testing::internal::CaptureStdout();
        run(std::string("[+ tembrel5 template +]\n") + r.body);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.expect);
        tpl_unload(tpl_);
        tpl_ = nullptr;
    }
    oops_pfx = "";
}

TEST_F(Engine, FatalErrorDeletesThePassOutputsAndStops)
{
    tpl_ = load_template("[+ tembrel5 template c h +]\nwritten [+ x +] never\n", "t.tpl");
    // Entry 0 is the text "written " and entry 1 the macro. The code is changed after loading, so
    // the failure comes in the output phase with name.c already begun.
    tpl_->td_macros[1].md_code = FTYP_SELECT_MATCH;  // beyond the table
    processing_state = PROC_STATE_EMITTING;
    std::string msg = fatal_message([&] { process_tpl(tpl_); });
    EXPECT_NE(msg.find("Error in template t.tpl, line 2\n\t32779 (? Say, what ?) is an unknown "
                       "macro function, or has no handler\n"),
              std::string::npos)
        << msg;
    EXPECT_FALSE(fs::exists("name.c"));
    EXPECT_FALSE(fs::exists("name.h"));
    EXPECT_EQ(output_specs, nullptr);
    EXPECT_EQ(processing_state, PROC_STATE_ABORTING);
}

TEST_F(Engine, AbandonedPassDeletesItsFileAndGoesOn)
{
    boot_with_test_procs();
    run(ABANDONING_TPL);
    // The counter starts at 0 and rises once per pass, so a, b and c see 1, 2 and 3, and only b
    // meets the abandoning condition, after its "text" line.
    EXPECT_EQ(read_file("name.a"), "text\nend\n");
    EXPECT_FALSE(fs::exists("name.b"));
    EXPECT_EQ(read_file("name.c"), "text\nend\n");
    EXPECT_EQ(output_specs, nullptr);
    // The pass is left from inside a macro, so the current invocation must be set back to the root
    // for the next pass.
    EXPECT_EQ(curr_ivk_info, &root_ivk_info);
}

TEST_F(Engine, PendingJumpEndsTheWalk)
{
    boot_with_test_procs();
    run("[+ tembrel5 template c +]\nbefore [+ (test-jump) +]after");
    EXPECT_EQ(read_file("name.c"), "before ");
    // The walk stops at the jump but does not clear it, so the test resets it afterwards.
    EXPECT_EQ(root_ivk_info.ii_jump, LOOP_JMP_BREAK);
    root_ivk_info.ii_jump = LOOP_JMP_OKAY;
}

TEST_F(Engine, AbandonedCgiOutputIsReplacedByANotice)
{
    boot_with_test_procs();
    oops_pfx = "CGI: ";
    testing::internal::CaptureStdout();
    run("[+ tembrel5 template (define pass 2) +]\nnot shown[+ (test-abandon-pass) +]");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CGI: output was abandoned\n");
    // The engine empties the prefix itself here, so this test has no reset of its own.
    EXPECT_STREQ(oops_pfx, "");
}

TEST_F(Engine, FailedOpenLeavesTheCompletedOutputAlone)
{
    std::string msg = fatal_message([&] { run("[+ tembrel5 template a b=nodir/%s.%s +]\ndone"); });
    EXPECT_NE(msg.find("cannot open for output nodir/name.b:"), std::string::npos) << msg;
    // Content, mode and time are already final, which shows that each output is finished before
    // the next one is opened.
    EXPECT_EQ(read_file("name.a"), "done");
    EXPECT_EQ(mode_of("name.a"), 0444);
    EXPECT_EQ(mtime_ns_of("name.a"), STAMP_NS);
}

TEST_F(Engine, WriteErrorIsFatal)
{
    struct stat before;
    ASSERT_EQ(stat("/dev/full", &before), 0);
    // /dev/full can be opened, but writes to it fail with ENOSPC, which is error 28 on Linux.
    std::string msg = fatal_message([&] { run("[+ tembrel5 template c=/dev/full +]\ntext"); });
    EXPECT_NE(msg.find("fserr 28: cannot write /dev/full:  No space left on device"),
              std::string::npos)
        << msg;
    struct stat after;
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

TEST_F(Engine, BaseNameTooLong)
{
    std::string base(1024, 'b');
    set_base(base.c_str());
    std::string msg = fatal_message([&] { run("[+ tembrel5 template c +]\n"); });
    EXPECT_NE(msg.find("--base-name name is too long"), std::string::npos) << msg;
}

TEST_F(Engine, ClosingTheStackClosesPushedOutputsToo)
{
    // No run is made here, so the test lays the bottom of the output stack itself, an entry with
    // no file, name or predecessor.
    out_root = {0, nullptr, nullptr, nullptr};
    cur_fpstack = &out_root;
    outfile_time = STAMP;
    // The length 8 covers only "root.txt"; the name is taken by length and the trailing XXX must
    // not reach the file name.
    open_output_file("root.txtXXX", 8, "wb+", 0);
    open_output_file("pushed.txt", 10, "wb+", 0);
    EXPECT_EQ(cur_fpstack->stk_prev->stk_prev, &out_root);
    out_puts("pushed");
    out_close_all(false);
    EXPECT_EQ(cur_fpstack, &out_root);
    for (const char *name : {"root.txt", "pushed.txt"}) {
        EXPECT_EQ(mode_of(name), 0444) << name;
        EXPECT_EQ(mtime_ns_of(name), STAMP_NS) << name;
    }
    EXPECT_EQ(read_file("pushed.txt"), "pushed");
}

TEST_F(Engine, PurgingDeletesRegularFilesOnly)
{
    out_root = {0, nullptr, nullptr, nullptr};
    cur_fpstack = &out_root;
    open_output_file("gone.txt", 8, "wb+", 0);
    open_output_file("/dev/null", 9, "wb+", OSF_NO_UNLINK | OSF_NO_CHMOD | OSF_TEMP_FILE);
    out_puts("discarded");
    // Purging takes both entries off the stack, but the flags given for /dev/null keep it from
    // being unlinked.
    out_close_all(true);
    EXPECT_FALSE(fs::exists("gone.txt"));
    EXPECT_TRUE(fs::exists("/dev/null"));
}

TEST_F(Engine, SignalUnlinkRemovesOpenOutputsOnly)
{
    out_root = {0, nullptr, nullptr, nullptr};
    cur_fpstack = &out_root;
    open_output_file("done.txt", 8, "wb+", 0);
    out_close(0);
    open_output_file("partial.txt", 11, "wb+", 0);
    open_output_file("/dev/null", 9, "wb+", OSF_NO_UNLINK | OSF_NO_CHMOD | OSF_TEMP_FILE);
    // The device is on top and partial.txt below it, so the walk must pass an entry it may not
    // delete; done.txt was closed and is no longer on the stack.
    unlink_open_outputs_from_signal();
    EXPECT_TRUE(fs::exists("done.txt"));
    EXPECT_FALSE(fs::exists("partial.txt"));
    out_close(1);
    // A renamed output is removed under its new name.
    open_output_file("old.txt", 7, "wb+", 0);
    fs::rename("old.txt", "new.txt");
    // Renaming on disk does not reach the stack entry, which would otherwise still hold "old.txt".
    out_set_fname("new.txt");
    unlink_open_outputs_from_signal();
    EXPECT_FALSE(fs::exists("new.txt"));
    EXPECT_TRUE(fs::exists("/dev/null"));
    out_close_all(true);
}

TEST_F(Engine, MacroTraceNamesCodeFileLineAndText)
{
    tpl_ = load_template("[+ tembrel5 template +]\n"
                         "a line of text that is longer than thirty-two characters\nsecond",
                         "t.tpl");
    testing::internal::CaptureStderr();
    FILE *saved = trace_fp;
    trace_fp = stderr;
    trace_macro(tpl_, tpl_->td_macros);
    // A code beyond the table has no name, so the second trace line says "Bogus" and shows the
    // code in hexadecimal; in both lines the text is cut after 32 characters.
    tpl_->td_macros[0].md_code = FTYP_SELECT_COMPARE;
    trace_macro(tpl_, tpl_->td_macros);
    trace_fp = saved;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Text       (15) in t.tpl at line 2\n  a line of text that is longer th\n"
              "Bogus      (8003) in t.tpl at line 2\n  a line of text that is longer th\n");
}

}  // namespace
