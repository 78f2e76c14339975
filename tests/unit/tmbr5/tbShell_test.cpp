// The server shell, driven through shell_cmd with bash and with dash.
#include "tbShell.h"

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

#include "tembrel.h"

namespace fs = std::filesystem;

namespace {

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
        char tpl[] = "/tmp/tbshell-test.XXXXXX";
        path_ = mkdtemp(tpl);
    }
    ~scratch_dir() { fs::remove_all(path_); }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

// Every test runs with one shell, named explicitly, in a scratch working
// directory, and leaves no server behind.
class ShellTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        old_dir_ = fs::current_path();
        fs::current_path(dir_.path());
        set_orig_dir();
        server_args[0] = GetParam();
    }
    void TearDown() override
    {
        close_server_shell();
        server_args[0] = nullptr;
        fs::current_path(old_dir_);
        set_orig_dir();
    }
    scratch_dir dir_;

private:
    fs::path old_dir_;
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
        set_orig_dir();
        EXPECT_EQ(run("pwd"), dir.string()) << name;
        EXPECT_FALSE(file_exists(dir_.path() / "pwned")) << name;
        EXPECT_FALSE(file_exists(dir / "pwned")) << name;
    }
}

TEST_P(ShellTest, LargeOutputComesBackWhole)
{
    std::string out = run("head -c 3000000 /dev/zero | tr '\\0' a; echo; seq 1 100000");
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
    static const ending_case cases[] = {
        {"exit", "echo partial; exit 3", "Closing server:  shell exited with status 3"},
        {"killed", "echo partial; kill -9 $$", "Closing server:  shell killed by"},
        {"set -e", "set -e; echo partial; false", "Closing server:  shell exited with status 1"},
    };
    for (const ending_case &c : cases) {
        ASSERT_EQ(run("tb_left=here"), "") << c.what;
        pid_t old_pid = shell_server_pid();
        ::testing::internal::CaptureStderr();
        std::string out = run(c.cmd);
        std::string after = run("echo \"[$tb_left]\"");
        std::string err = ::testing::internal::GetCapturedStderr();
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

TEST_P(ShellTest, AShellKilledWhileIdleIsReplaced)
{
    ASSERT_EQ(run("true"), "");
    pid_t old_pid = shell_server_pid();
    kill(old_pid, SIGKILL);
    usleep(50000);
    EXPECT_EQ(run("echo fresh"), "fresh");
    EXPECT_NE(shell_server_pid(), old_pid);
}

TEST_P(ShellTest, ClosingIsPromptAndRemovesThePrivateTemporaryDirectory)
{
    fs::path tmp_root = dir_.path() / "tmp root";
    fs::create_directory(tmp_root);
    fs::create_directory(dir_.path() / "tmp");  // what an unquoted path would hit
    setenv("TMPDIR", tmp_root.c_str(), 1);
    std::string tpl = run("mk_tmp_dir ; echo ${tmp_dir}/tb-XXXXXX");
    unsetenv("TMPDIR");
    ASSERT_EQ(tpl.rfind(tmp_root.string() + "/.tb-", 0), 0u) << tpl;
    fs::path tmp_dir = fs::path{tpl}.parent_path();
    ASSERT_TRUE(fs::is_directory(tmp_dir));
    EXPECT_EQ(fs::status(tmp_dir).permissions() & fs::perms::all, fs::perms::owner_all);

    pid_t pid = shell_server_pid();
    auto start = std::chrono::steady_clock::now();
    close_server_shell();
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_EQ(shell_server_pid(), 0);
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
    ASSERT_EQ(run("( (sleep 0.2; touch cleaned) & >/dev/null 2>&1 )"), "");
    close_server_shell();
    for (int i = 0; i < 40 && !file_exists(dir_.path() / "cleaned"); ++i)
        usleep(50000);
    EXPECT_TRUE(file_exists(dir_.path() / "cleaned"));
}

// Descriptors of this process that are pipes.
std::set<int> open_pipes()
{
    std::set<int> pipes;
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
    EXPECT_EQ(ours, 2);
}

TEST_P(ShellTest, StartUpDefinesItsHelpers)
{
    setenv("CDPATH", "/usr", 1);
    EXPECT_EQ(run("echo \"$TB_pid\""), std::to_string(getpid()));
    EXPECT_EQ(run("test -n \"$TBexe\" && echo set"), "set");
    EXPECT_EQ(run("type die >/dev/null && type mk_tmp_dir >/dev/null && echo ok"), "ok");
    unsetenv("CDPATH");
    EXPECT_EQ(run("echo \"[${CDPATH-unset}]\""), "[unset]");
}

}  // namespace
