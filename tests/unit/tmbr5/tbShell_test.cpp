// The server shell, driven through shell_cmd with bash and with dash.
#include "shell/tbShell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "guile/expGuile.h"
#include "library/expShell.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using tpl_test::set_option;

// The text from shell_cmd is released with free, so the default deleter, which uses delete, would
// not match.
struct free_deleter {
    void operator()(char *p) const { free(p); }
};
using shell_text = std::unique_ptr<char, free_deleter>;

// Output of one command; "(null)" when it was not delivered.
std::string run(const char *cmd)
{
    shell_text out{shell_cmd(cmd)};
    return out ? std::string{out.get()} : std::string{"(null)"};
}
std::string run(const std::string &cmd) { return run(cmd.c_str()); }

// The overload with an error code reports a failed lookup as false instead of throwing.
bool file_exists(const fs::path &p)
{
    std::error_code ec;
    return fs::exists(p, ec);
}

// A private directory that the test process works in.
class scratch_dir {
public:
    scratch_dir()
    {
        // mkdtemp writes the generated name over the X characters, so the template must be a
        // writable array.
        char tpl[] = "/tmp/tbshell-test.XXXXXX";
        path_ = mkdtemp(tpl);
    }
    ~scratch_dir() { fs::remove_all(path_); }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

// Every test runs in a scratch working directory and leaves no server
// behind. Most run with each shell, named explicitly; the rest with the
// build's default shell.
class shell_env {
protected:
    // The order matters: the old directory and options are saved before anything changes, and
    // set_orig_dir runs after the move because it takes the current directory as the one commands
    // start in. A null shell name selects the default shell.
    void enter(const char *shell)
    {
        old_dir_ = fs::current_path();
        old_options_ = tembrelOptions.ox_state;
        fs::current_path(dir_.path());
        set_orig_dir();
        server_args[0] = shell;
    }
    void leave()
    {
        // The server is closed first, while its directory and the test's options are still in
        // place. The scratch directory is removed only when the fixture is destroyed, by which
        // time the process has moved back out of it.
        close_server_shell();
        tembrelOptions.ox_state = old_options_;
        server_args[0] = nullptr;
        fs::current_path(old_dir_);
        set_orig_dir();
    }
    scratch_dir dir_;

private:
    fs::path old_dir_;
    std::vector<cx_opt_state_t> old_options_;
};

class ShellTest : public ::testing::TestWithParam<const char *>, protected shell_env {
protected:
    void SetUp() override { enter(GetParam()); }
    void TearDown() override { leave(); }
};

class DefaultShellTest : public ::testing::Test, protected shell_env {
protected:
    void SetUp() override { enter(nullptr); }
    void TearDown() override { leave(); }
};

INSTANTIATE_TEST_SUITE_P(Shells, ShellTest, ::testing::Values("bash", "dash"));

struct output_case {
    const char *what;
    const char *cmd;
    const char *want;
};

TEST_P(ShellTest, OutputComesBackWithTrailingBlanksRemoved)
{
    static const output_case cases[] = {
        {"no output", "true", ""},
        {"blank lines after the text", "echo a; echo; echo '   '", "a"},
        {"no final newline", "printf abc", "abc"},
        {"every trailing blank kind", "printf 'x\\n\\t \\r\\v\\f\\b\\n'", "x"},
        {"leading and inner blanks kept", "printf '  x\\n\\n y  \\n'", "  x\n\n y"},
        {"marker text inside a line", "echo 'x ShElL-OuTpUt-HaS-bEeN-cOmPlEtEd - 1'",
         "x ShElL-OuTpUt-HaS-bEeN-cOmPlEtEd - 1"},
        // Only the marker line with this command's number ends a reply: the
        // next case would get the rest of this one's otherwise.
        {"marker lines of the command's own",
         "echo a; echo ShElL-OuTpUt-HaS-bEeN-cOmPlEtEd; echo 'ShElL-OuTpUt-HaS-bEeN-cOmPlEtEd - 0'; echo b",
         "a\nShElL-OuTpUt-HaS-bEeN-cOmPlEtEd\nShElL-OuTpUt-HaS-bEeN-cOmPlEtEd - 0\nb"},
        {"trailing backslash continuation", "echo a \\", "a"},
        {"here-document", "cat <<EOF\nline 1\nline 2\nEOF", "line 1\nline 2"},
        {"command reading standard input", "cat; read x; echo \"after [$x]\"", "after []"},
        {"standard error not captured", "echo err >/dev/null 2>&1; echo out", "out"},
        {"several lines of commands", "echo 1\necho\n\necho 3", "1\n\n3"},
    };
    for (const output_case &c : cases)
        EXPECT_EQ(run(c.cmd), c.want) << c.what;
}

TEST_P(ShellTest, StatePersistsBetweenCommands)
{
    EXPECT_EQ(run("tb_var='one two'; tb_fn() { echo \"fn:$1:$tb_var\"; }"), "");
    EXPECT_EQ(run("tb_fn x"), "fn:x:one two");
    // The process id stays the same across commands, which shows that the variable and function
    // live on in one shell and are not replayed into a new one.
    pid_t pid = shell_server_pid();
    EXPECT_GT(pid, 0);
    EXPECT_EQ(run("echo $tb_var"), "one two");
    EXPECT_EQ(shell_server_pid(), pid);
}

TEST_P(ShellTest, EveryCommandStartsInTheCommandDirectory)
{
    fs::create_directory(dir_.path() / "sub");
    EXPECT_EQ(run("cd sub && pwd"), (dir_.path() / "sub").string());
    EXPECT_EQ(run("pwd"), dir_.path().string());
}

// A relative name is taken from the program's directory once, not from
// wherever a command's own cd left the shell.
TEST_P(ShellTest, ChdirMovesTheProgramAndEveryLaterCommand)
{
    // Scheme has to be running before the string and chdir calls below can create and inspect SCM
    // values.
    boot_scheme_for_tests();
    fs::create_directories(dir_.path() / "sub" / "inner");
    // With sub/sub in place, applying the relative name "sub" a second time would succeed and land
    // in the wrong directory. That makes the mistake visible as a wrong path.
    fs::create_directories(dir_.path() / "sub" / "sub");
    EXPECT_EQ(run("pwd"), dir_.path().string());

    SCM dir = tb_scm_from_text("sub");
    // The argument object itself is returned, not an equal copy.
    EXPECT_TRUE(scm_is_eq(tb_scm_chdir(dir), dir));
    EXPECT_EQ(fs::current_path(), dir_.path() / "sub");
    EXPECT_EQ(run("pwd"), (dir_.path() / "sub").string());
    // The cd inside a command lasts only for that command; the next line is back in sub.
    EXPECT_EQ(run("cd /; pwd"), "/");
    EXPECT_EQ(run("pwd"), (dir_.path() / "sub").string());

    // The new name is resolved against sub, the directory the program is in by now.
    tb_scm_chdir(tb_scm_from_text("inner"));
    EXPECT_EQ(run("pwd"), (dir_.path() / "sub" / "inner").string());
}

// Directory names that break an unquoted "cd": blanks, quotes, expansions,
// command separators, a newline.
TEST_P(ShellTest, AnyDirectoryNameWorks)
{
    static const char *const names[] = {
        "with blank", "it's", "say \"hi\"", "$HOME", "`touch pwned`", "$(touch pwned)",
        "a;touch pwned", "a&&touch pwned", "new\nline", "-dash", "tab\there", "*"};
    for (const char *name : names) {
        fs::path dir = dir_.path() / name;
        fs::create_directory(dir);
        fs::current_path(dir);
        // Tells the shell module about the directory just entered; without it the commands would
        // go on starting in the previous one.
        set_orig_dir();
        EXPECT_EQ(run("pwd"), dir.string()) << name;
        // Several names would run touch if the shell expanded or split them. The file could then
        // appear in the parent or in the new directory, so both are searched.
        EXPECT_FALSE(file_exists(dir_.path() / "pwned")) << name;
        EXPECT_FALSE(file_exists(dir / "pwned")) << name;
    }
}

TEST_P(ShellTest, LargeOutputComesBackWhole)
{
    std::string out = run("head -c 3000000 /dev/zero | tr '\\0' a; echo; seq 1 100000");
    // The first part is 3,000,000 letters and a newline. The numbers 1 to 100000 have 488,895
    // digits and 100,000 newlines, 588,895 bytes in all, and trimming the last newline leaves
    // 588,894.
    ASSERT_EQ(out.size(), 3000001u + 588894u);
    EXPECT_EQ(out.find_first_not_of('a'), 3000000u);
    EXPECT_EQ(out.substr(out.size() - 13), "\n99999\n100000");
}

TEST_P(ShellTest, LongLinesAndLongCommandsPassWhole)
{
    std::string line(200000, 'x');
    EXPECT_EQ(run("printf '%s' " + line), line);

    std::string body;
    for (int i = 0; i < 20000; ++i)
        body += "line " + std::to_string(i) + " of a long here-document\n";
    // The command adds its own newline before EOF, and the final newline of the output is trimmed,
    // so the expected text must not end in one.
    body.pop_back();
    EXPECT_EQ(run("cat <<'EOF'\n" + body + "\nEOF"), body);
}

struct ending_case {
    const char *what;
    const char *cmd;
    const char *report;
};

TEST_P(ShellTest, ACommandThatEndsTheShellIsReportedAndTheNextGetsAFreshShell)
{
    // The shell can end by its own exit, by a signal, or because set -e stops it at a failing
    // command. The pattern for the signal stops before the signal's name.
    static const ending_case cases[] = {
        {"exit", "echo partial; exit 3", "Closing server:  shell exited with status 3"},
        {"killed", "echo partial; kill -9 $$", "Closing server:  shell killed by"},
        {"set -e", "set -e; echo partial; false", "Closing server:  shell exited with status 1"},
    };
    for (const ending_case &c : cases) {
        // The variable is a marker for the old shell: if the next command still printed it, the
        // shell would not have been replaced.
        ASSERT_EQ(run("tb_left=here"), "") << c.what;
        pid_t old_pid = shell_server_pid();
        ::testing::internal::CaptureStderr();
        std::string out = run(c.cmd);
        std::string after = run("echo \"[$tb_left]\"");
        std::string err = ::testing::internal::GetCapturedStderr();
        // Output printed before the shell ended is still delivered, unlike a command that could
        // not be sent, which yields null.
        EXPECT_EQ(out, "partial") << c.what;
        EXPECT_EQ(after, "[]") << c.what;
        EXPECT_NE(shell_server_pid(), old_pid) << c.what;
        EXPECT_NE(err.find(c.report), std::string::npos) << c.what << ": " << err;
        EXPECT_NE(err.find(std::string{"CLOSING SHELL SERVER - command failure:\n\t"} + c.cmd),
                  std::string::npos)
            << c.what;
        EXPECT_NE(err.find("SERVER RESTART:  serv_id is NULLPROCESS\n"), std::string::npos) << c.what;
    }
}

// The shell gives up on a syntax error long before it has read the whole
// command: the rest cannot be delivered.
TEST_P(ShellTest, ACommandThatCannotBeDeliveredYieldsNull)
{
    // The filler is 40,000 lines of 17 bytes, 680,000 in all, far more than a pipe usually holds.
    // Writing is thus still under way when the shell quits, and it fails with a broken pipe.
    std::string cmd = "echo )\n";
    for (int i = 0; i < 40000; ++i)
        cmd += "echo filler line\n";
    ::testing::internal::CaptureStderr();
    std::string out = run(cmd);
    std::string next = run("echo next");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "(null)");
    EXPECT_EQ(next, "next");
    EXPECT_NE(err.find("Closing server:  Broken pipe signal (13) received\n"), std::string::npos) << err;
    EXPECT_NE(err.find("CLOSING SHELL SERVER - command failure:\n\techo )\n"), std::string::npos);
    EXPECT_NE(err.find("SERVER RESTART:  serv_id is NULLPROCESS\n"), std::string::npos);
}

TEST_P(ShellTest, AShellKilledWhileIdleIsReplaced)
{
    // Starts the server, so that there is a process to kill while no command is running.
    ASSERT_EQ(run("true"), "");
    pid_t old_pid = shell_server_pid();
    kill(old_pid, SIGKILL);
    // Gives the signal time to take effect, so the next command meets a shell that is already
    // dead.
    usleep(50000);
    EXPECT_EQ(run("echo fresh"), "fresh");
    EXPECT_NE(shell_server_pid(), old_pid);
}

TEST_P(ShellTest, ClosingIsPromptAndRemovesThePrivateTemporaryDirectory)
{
    // The blank in the name shows whether the path stays in one piece when the directory is made
    // and removed.
    fs::path tmp_root = dir_.path() / "tmp root";
    fs::create_directory(tmp_root);
    fs::create_directory(dir_.path() / "tmp");  // what an unquoted path would hit
    // Must be set before the first command, since that one starts the shell and the shell inherits
    // the environment as it is then.
    setenv("TMPDIR", tmp_root.c_str(), 1);
    std::string tpl = run("mk_tmp_dir ; echo ${tmp_dir}/tb-XXXXXX");
    unsetenv("TMPDIR");
    // A search from position 0 backwards can match only at the start, so this is a prefix test.
    ASSERT_EQ(tpl.rfind(tmp_root.string() + "/.tb-", 0), 0u) << tpl;
    fs::path tmp_dir = fs::path{tpl}.parent_path();
    ASSERT_TRUE(fs::is_directory(tmp_dir));
    // The directory must give its owner full access and nobody else any.
    EXPECT_EQ(fs::status(tmp_dir).permissions() & fs::perms::all, fs::perms::owner_all);

    pid_t pid = shell_server_pid();
    auto start = std::chrono::steady_clock::now();
    close_server_shell();
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_EQ(shell_server_pid(), 0);
    // Signal 0 only asks whether the process exists. It would still succeed for an ended child
    // that nobody has waited for, so failure here shows that the close collected it.
    EXPECT_EQ(kill(pid, 0), -1);  // reaped, not a zombie
    EXPECT_FALSE(file_exists(tmp_dir));
    EXPECT_TRUE(fs::is_directory(tmp_root));
    EXPECT_TRUE(fs::is_directory(dir_.path() / "tmp"));
    close_server_shell();  // a second close does nothing
}

// The clean-up commands of a run go to the background just before the
// server is closed; closing must not kill them.
TEST_P(ShellTest, BackgroundJobsOutliveTheClose)
{
    // The job sleeps for 0.2 seconds in the background, so run returns before the file exists and
    // the close happens in between.
    ASSERT_EQ(run("( (sleep 0.2; touch cleaned) & >/dev/null 2>&1 )"), "");
    close_server_shell();
    // Polls in steps of 50 ms for at most two seconds, ending as soon as the file appears.
    for (int i = 0; i < 40 && !file_exists(dir_.path() / "cleaned"); ++i)
        usleep(50000);
    EXPECT_TRUE(file_exists(dir_.path() / "cleaned"));
}

// Descriptors of this process that are pipes.
std::set<int> open_pipes()
{
    std::set<int> pipes;
    // On Linux each entry here is a link named after the descriptor, and for a pipe its target
    // begins with "pipe:". Links that cannot be read are skipped.
    for (const fs::directory_entry &e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        fs::path target = fs::read_symlink(e.path(), ec);
        if (!ec && target.string().rfind("pipe:", 0) == 0)
            pipes.insert(std::stoi(e.path().filename().string()));
    }
    return pipes;
}

// No pipe to the shell may leak into another child of the program.
TEST_P(ShellTest, OurPipesAreCloseOnExec)
{
    std::set<int> before = open_pipes();
    ASSERT_EQ(run("true"), "");
    int ours = 0;
    for (int fd : open_pipes()) {
        if (before.count(fd) != 0)
            continue;
        ++ours;
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
    }
    EXPECT_EQ(ours, 3);  // the ends of the command, reply and stop pipes
}

TEST_P(ShellTest, StartUpDefinesItsHelpers)
{
    // Set before the shell starts, since CDPATH can change where cd goes and make it print the
    // directory. The last check shows that the shell itself has dropped the variable.
    setenv("CDPATH", "/usr", 1);
    EXPECT_EQ(run("echo \"$TB_pid\""), std::to_string(getpid()));
    tembrelOptions.pzProgPath = "/opt/it's $here/tembrel";
    // The path is handed over when a shell starts, so the running one has to go before the new
    // value can be seen. The quote, blank and dollar sign in it must arrive unchanged.
    close_server_shell();
    EXPECT_EQ(run("echo \"$TBexe\""), "/opt/it's $here/tembrel");
    tembrelOptions.pzProgPath = nullptr;
    EXPECT_EQ(run("type die >/dev/null && type mk_tmp_dir >/dev/null && echo ok"), "ok");
    // This affects only the test process. The shell already running was started with CDPATH set,
    // so the check below still tests what its start-up did.
    unsetenv("CDPATH");
    EXPECT_EQ(run("echo \"[${CDPATH-unset}]\""), "[unset]");
}

// A process that has ended may stay a zombie until its new parent reaps it.
bool process_runs(pid_t pid)
{
    std::ifstream stat{"/proc/" + std::to_string(pid) + "/stat"};
    std::string line;
    // A missing or unreadable entry counts as a process that is gone.
    if (!std::getline(stat, line))
        return false;
    // The command name stands in parentheses and may contain some itself, so the last one marks
    // its end. In "123 (sleep) S" it is at index 10 and the state letter two further on, at 12; Z
    // is a zombie and X a dead process.
    size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z' &&
           line[paren + 2] != 'X';
}

// A signal is delivered when the kernel next schedules its target: under
// load a killed process may still be seen running for a moment.
bool ends_soon(pid_t pid)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (process_runs(pid)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool contains(const std::string &txt, const std::string &part)
{
    return txt.find(part) != std::string::npos;
}

// The watchdog stops a hung command together with what it started, the
// command yields what it printed, and the next one gets a fresh shell.
TEST_P(ShellTest, AHungCommandIsStoppedByTheTimeOut)
{
    set_option(OPT_IDX_TIMEOUT, 1);
    ASSERT_EQ(run("tb_left=here"), "");
    const char *hang = "echo before; sleep 30 & echo $! >sleep.pid; wait; echo after";
    ::testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    std::string out = run(hang);
    auto took = std::chrono::steady_clock::now() - start;
    std::string after = run("echo \"[$tb_left]\"");
    std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(out, "before");
    EXPECT_EQ(after, "[]");
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    EXPECT_TRUE(contains(err, "Closing server:  Alarm clock signal (14) received\n"
                              "\nLast command issued:\ncd ")) << err;
    EXPECT_TRUE(contains(err, std::string{"CLOSING SHELL SERVER - command failure:\n\t"} + hang)) << err;
    EXPECT_TRUE(contains(err, "SERVER RESTART:  serv_id is NULLPROCESS\n")) << err;

    std::ifstream pid_file{dir_.path() / "sleep.pid"};
    pid_t sleeper = 0;
    ASSERT_TRUE(pid_file >> sleeper);
    EXPECT_TRUE(ends_soon(sleeper)) << "the hung command's child still runs";
}

// What a handler that ends the run does: the signal reaches the command
// the shell runs, not only the shell.
TEST_P(ShellTest, ASignalForTheServerReachesTheRunningCommand)
{
    struct sigaction act {}, old {};
    act.sa_handler = [](int) { shell_server_signal(SIGTERM); };
    sigaction(SIGALRM, &act, &old);
    alarm(1);
    ::testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    std::string out = run("sleep 30 & echo $! >sleep.pid; wait; echo after");
    auto took = std::chrono::steady_clock::now() - start;
    ::testing::internal::GetCapturedStderr();
    sigaction(SIGALRM, &old, nullptr);

    EXPECT_EQ(out, "");
    EXPECT_LT(took, std::chrono::seconds(5));
    std::ifstream pid_file{dir_.path() / "sleep.pid"};
    pid_t sleeper = 0;
    ASSERT_TRUE(pid_file >> sleeper);
    EXPECT_TRUE(ends_soon(sleeper));
}

TEST_F(DefaultShellTest, TimeOutZeroWaitsAsLongAsItTakes)
{
    // Zero switches the limit off instead of making it expire at once.
    set_option(OPT_IDX_TIMEOUT, 0);
    EXPECT_EQ(run("sleep 1.3; echo done"), "done");
}

// Output that arrives bit by bit keeps the watchdog from firing.
TEST_F(DefaultShellTest, TheTimeOutBoundsEachWaitNotTheWholeCommand)
{
    // The three sleeps add up to 1.5 seconds, beyond the limit of one, but no single wait exceeds
    // about half a second.
    set_option(OPT_IDX_TIMEOUT, 1);
    EXPECT_EQ(run("for i in 1 2 3; do sleep 0.5; echo $i; done"), "1\n2\n3");
}

TEST_P(ShellTest, TraceAtServerShellShowsEachExchange)
{
    // The option is set before the first command so that the start of the shell is traced as well,
    // and the close happens inside the capture for the same reason. The fragments are searched for
    // separately, without checking their order.
    set_option(OPT_IDX_TRACE, TRACE_SERVER_SHELL);
    ::testing::internal::CaptureStderr();
    std::string out = run("echo hello");
    close_server_shell();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "hello");
    static const char *const lines[] = {
        "Server shell ", " starts\n", "Server shell is pid ", "(result discarded)\n",
        " * * * *\ncd ", "\necho hello\n",
        "\n= = = RESULT 6 bytes:\nhelloShElL-OuTpUt-HaS-bEeN-cOmPlEtEd - ",
        "\n\n= = = = = = = = = = = = = = =\n", "close_server_shell in "};
    for (const char *line : lines)
        EXPECT_TRUE(contains(err, line)) << line << " in:\n" << err;
}

TEST_P(ShellTest, TraceAtEverythingTracesTheShellsCommands)
{
    set_option(OPT_IDX_TRACE, TRACE_EVERYTHING);
    ::testing::internal::CaptureStderr();
    std::string out = run("echo traced");
    close_server_shell();
    std::string err = ::testing::internal::GetCapturedStderr();
    // The shell's own trace goes to standard error and must not mix with the output that is
    // returned.
    EXPECT_EQ(out, "traced");
    EXPECT_TRUE(contains(err, "Server traps set\n")) << err;
    EXPECT_TRUE(contains(err, "Trap state:\n")) << err;
    // bash ignores PS4 from the environment when run as root.
    EXPECT_TRUE(contains(err, "> echo traced\n") || contains(err, "+ echo traced\n")) << err;
}

// Each of these runs in a fresh process: a failed start and the time-out
// allowance last for the whole run.
class ShellRunTest : public ShellTest {
protected:
    void SetUp() override
    {
        // In this style the death test starts the test program anew and runs the test up to the
        // statement, instead of just forking, so failures and time-outs counted earlier in this
        // process are not carried along.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ShellTest::SetUp();
    }
};

// The derived fixture is a test suite of its own and gets no parameters from the instantiation for
// ShellTest.
INSTANTIATE_TEST_SUITE_P(Shells, ShellRunTest, ::testing::Values("bash", "dash"));

class DefaultShellRunTest : public DefaultShellTest {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        DefaultShellTest::SetUp();
    }
};

TEST_F(DefaultShellRunTest, AShellThatCannotStartIsFatalOnce)
{
    // The exit codes tell the outcomes apart: 3 means the first call threw and the second quietly
    // returned empty text, 4 that the second returned something else, and 5 that the first did not
    // throw.
    auto attempt = [] {
        server_args[0] = "no-such-shell-here";
        try {
            shell_cmd("echo x");
        } catch (const tb_fatal_error &) {
            shell_text again{shell_cmd("echo x")};
            std::exit(again && *again == '\0' ? 3 : 4);
        }
        std::exit(5);
    };
    EXPECT_EXIT(attempt(), ::testing::ExitedWithCode(3),
                "fserr 2: cannot execvp no-such-shell-here:  No such file or directory");

    // This program can be executed but ends at once, so the failure appears only when the start-up
    // script gets no answer, and it has a different message.
    auto no_startup = [] {
        server_args[0] = "/bin/true";
        try {
            shell_cmd("echo x");
        } catch (const tb_fatal_error &) {
            std::exit(3);
        }
        std::exit(5);
    };
    EXPECT_EXIT(no_startup(), ::testing::ExitedWithCode(3),
                "server shell /bin/true did not complete its start-up script");
}

TEST_F(DefaultShellRunTest, TheFifthTimeOutEndsTheRun)
{
    auto time_out_five_times = [] {
        set_option(OPT_IDX_TIMEOUT, 1);
        for (int i = 1; i <= 5; ++i) {
            try {
                std::free(shell_cmd("sleep 5"));
            } catch (const tb_fatal_error &) {
                std::exit(i == 5 ? 3 : 4);
            }
        }
        std::exit(5);
    };
    EXPECT_EXIT(time_out_five_times(), ::testing::ExitedWithCode(3), "Server shell timed out 5 times");
}

// What a program that stops on die sees: the reason on the stop channel
// (status 3), or none (status 4).
void report_stop_reason(int)
{
    char reason[256];
    size_t len = shell_stop_reason(reason, sizeof reason);
    if (len == 0)
        _exit(4);
    if (write(STDERR_FILENO, "reason: ", 8) < 0 || write(STDERR_FILENO, reason, len) < 0)
        _exit(5);
    _exit(3);
}

void catch_die_signals()
{
    struct sigaction act {};
    act.sa_handler = report_stop_reason;
    sigemptyset(&act.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&act.sa_mask, sig);
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        sigaction(sig, &act, nullptr);
}

// die stops the program after writing its reason to the stop channel,
// from the command itself or from a subshell (mk_tmp_dir's failure among
// them: no other directory name is tried); a shell that closed the channel
// reports on standard error instead.
TEST_P(ShellRunTest, DieStopsTheProgramWithItsReason)
{
    fs::path not_a_dir = dir_.path() / "file";
    std::ofstream{not_a_dir} << "x";
    struct die_case {
        const char *cmd;
        int status;
        const char *stderr_re;
    } cases[] = {
        {"mk_tmp_dir", 3, "reason: cannot make a temporary directory in .*/file\n"},
        {"die \"it's over\"", 3, "reason: it's over\n"},
        {"x=`die from a subshell`", 3, "reason: from a subshell\n"},
        {"exec 9>&-; die no channel", 4, "Killing Tembrel [0-9]+\nFAILURE REASON:  no channel"},
    };
    for (const die_case &c : cases) {
        auto stop = [&] {
            catch_die_signals();
            setenv("TMPDIR", not_a_dir.c_str(), 1);
            shell_cmd(c.cmd);
            sleep(5);
            std::exit(0);
        };
        EXPECT_EXIT(stop(), ::testing::ExitedWithCode(c.status), c.stderr_re) << c.cmd;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator{dir_.path()}, fs::directory_iterator{}), 1);
}

}  // namespace
