// The confinement of a fuzzing process that runs Scheme and shell text
// (sandbox.h). The process-start functions below take the place of the C
// library's in this program and in every library it loads.
#include "sandbox.h"

#include <dlfcn.h>
#include <grp.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libguile.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "library/expr.h"
#include "run/scribble.h"
#include "run/tembrel.h"

namespace fs = std::filesystem;

namespace {

bool confined = false;
std::string scratch;
std::string standin;
std::vector<std::pair<std::string, std::string>> fixtures;

// Reads each line of the frame it is sent and writes it back; the line
// that asks for the end-of-reply marker gets the marker, with the number
// it asked for. It runs nothing.
const char standin_script[] =
    "#!/bin/sh\n"
    "set -f\n"
    "while IFS= read -r line\n"
    "do\n"
    "  case $line in\n"
    "  \"printf '\\\\n%s - %d\\\\n' \"*)\n"
    "    set -- $line\n"
    "    printf '\\n%s - %s\\n' \"$5\" \"$6\" ;;\n"
    "  *) printf '%s\\n' \"$line\" ;;\n"
    "  esac\n"
    "done\n";

// Procedures that act on the process, its environment or its place in the
// file system, whoever calls them.
const char deny_scheme[] =
    "(let ((deny (lambda (name) (lambda args (throw 'fuzz-sandbox name)))))"
    "  (for-each"
    "    (lambda (name)"
    "      (for-each (lambda (m) (if (module-variable m name) (module-set! m name (deny name))))"
    "                (list the-root-module (current-module))))"
    "    '(chdir chroot chmod chown lchown umask setenv putenv unsetenv setuid setgid seteuid"
    "      setegid setgroups setpgid setsid kill killpg primitive-exit primitive-_exit sleep"
    "      usleep load-extension dynamic-link dynamic-call primitive-fork system system* execl"
    "      execlp execle)))";

// A process started with -merge=1 but not -merge_inner=1 only supervises
// the workers that run the inputs.
bool is_merge_supervisor()
{
    FILE *fp = std::fopen("/proc/self/cmdline", "rb");
    if (fp == nullptr)
        return false;
    std::string args;
    for (int ch; (ch = std::fgetc(fp)) != EOF;)
        args += static_cast<char>(ch == '\0' ? '\n' : ch);
    std::fclose(fp);
    args = "\n" + args;
    return args.find("\n-merge=1\n") != std::string::npos && args.find("\n-merge_inner=1") == std::string::npos;
}

void fail(const char *what)
{
    std::perror(what);
    std::abort();
}

void write_file(const std::string &name, const std::string &text, mode_t mode)
{
    FILE *fp = std::fopen(name.c_str(), "w");
    if (fp == nullptr || std::fwrite(text.data(), 1, text.size(), fp) != text.size() ||
        std::fclose(fp) != 0 || chmod(name.c_str(), mode) != 0)
        fail(name.c_str());
}

void write_fixtures()
{
    for (const auto &[name, text] : fixtures)
        write_file(scratch + "/" + name, text, 0644);
}

// As root, the fuzzed text would be free to write anywhere the next layer
// missed: run as nobody, owner of the scratch directory alone.
void drop_privileges()
{
    if (getuid() != 0)
        return;
    constexpr uid_t nobody = 65534;
    if (chown(scratch.c_str(), nobody, nobody) != 0)
        fail("chown scratch");
    for (const auto &entry : fs::directory_iterator(scratch))
        if (chown(entry.path().c_str(), nobody, nobody) != 0)
            fail("chown fixture");
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
        fail("drop privileges");
    // The leak check stops the threads through ptrace, which a process
    // that changed its user may otherwise not do to itself.
    prctl(PR_SET_DUMPABLE, 1);
}

void confine_environment()
{
    clearenv();
    setenv("HOME", scratch.c_str(), 1);
    setenv("TMPDIR", scratch.c_str(), 1);
    setenv("PWD", scratch.c_str(), 1);
    setenv("LC_ALL", "C", 1);
    setenv("PATH", "/usr/bin:/bin", 1);
    setenv("GC_MARKERS", "1", 1);
}

using spawn_fn = int (*)(pid_t *, const char *, const posix_spawn_file_actions_t *,
                         const posix_spawnattr_t *, char *const[], char *const[]);

int spawn_standin(pid_t *pid, const posix_spawn_file_actions_t *actions, const posix_spawnattr_t *attr,
                  char *const envp[])
{
    static const spawn_fn real = reinterpret_cast<spawn_fn>(dlsym(RTLD_NEXT, "posix_spawn"));
    if (real == nullptr || standin.empty())
        return EPERM;
    char *argv[] = {standin.data(), nullptr};
    return real(pid, standin.c_str(), actions, attr, argv, envp);
}

}  // namespace

// ------------------------------------------------ process starts, replaced

extern "C" {

int posix_spawn(pid_t *pid, const char *, const posix_spawn_file_actions_t *actions,
                const posix_spawnattr_t *attr, char *const[], char *const envp[])
{
    return spawn_standin(pid, actions, attr, envp);
}

int posix_spawnp(pid_t *pid, const char *, const posix_spawn_file_actions_t *actions,
                 const posix_spawnattr_t *attr, char *const[], char *const envp[])
{
    return spawn_standin(pid, actions, attr, envp);
}

pid_t fork() noexcept
{
    errno = EPERM;
    return -1;
}

pid_t vfork() noexcept
{
    errno = EPERM;
    return -1;
}

int execve(const char *, char *const[], char *const[]) noexcept
{
    errno = EPERM;
    return -1;
}

int execv(const char *, char *const[]) noexcept
{
    errno = EPERM;
    return -1;
}

int execvp(const char *, char *const[]) noexcept
{
    errno = EPERM;
    return -1;
}

int execl(const char *, const char *, ...) noexcept
{
    errno = EPERM;
    return -1;
}

int execlp(const char *, const char *, ...) noexcept
{
    errno = EPERM;
    return -1;
}

// libFuzzer's merge supervisor runs its workers through system(); it runs
// no input itself and stays unconfined (see `enter`).
int system(const char *cmd)
{
    using system_fn = int (*)(const char *);
    static const system_fn real = reinterpret_cast<system_fn>(dlsym(RTLD_NEXT, "system"));
    return !confined && real != nullptr ? real(cmd) : -1;
}

FILE *popen(const char *, const char *)
{
    errno = EPERM;
    return nullptr;
}

}  // extern "C"

// -------------------------------------------------------------- interface

namespace fuzz_sandbox {

void enter(const std::vector<std::pair<std::string, std::string>> &files)
{
    if (is_merge_supervisor()) {
        // Its control file must be open to workers that run as nobody.
        umask(0);
        return;
    }
    confined = true;
    char dir[] = "/tmp/tb-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        fail("mkdtemp");
    scratch = dir;
    std::atexit([] {
        std::error_code err;
        fs::remove_all(scratch, err);
    });
    fixtures = files;
    standin = scratch + "/standin.sh";
    write_fixtures();
    write_file(standin, standin_script, 0755);
    if (chdir(scratch.c_str()) != 0)
        fail("chdir scratch");
    drop_privileges();
    confine_environment();

    scm_init_guile();
    scribble_init();
    tb_scm_boot_library();
    scm_c_eval_string(deny_scheme);
}

const std::string &scratch_dir() { return scratch; }

bool is_confined(std::string_view text)
{
    for (const char *way_out : {"..", "~", "@@", "(@ ", "#\\/"})
        if (text.find(way_out) != std::string_view::npos)
            return false;
    // A slash only inside a relative name, or as the division procedure.
    for (size_t at = text.find('/'); at != std::string_view::npos; at = text.find('/', at + 1)) {
        unsigned char before = at > 0 ? static_cast<unsigned char>(text[at - 1]) : ' ';
        if (!std::isalnum(before) && std::strchr("_*(.", before) == nullptr)
            return false;
    }
    return true;
}

void tidy()
{
    std::set<std::string> kept{"standin.sh"};
    for (const auto &fixture : fixtures)
        kept.insert(fixture.first);
    std::error_code err;
    for (const auto &entry : fs::directory_iterator(scratch, err))
        if (kept.count(entry.path().filename()) == 0)
            fs::remove_all(entry.path(), err);
    write_fixtures();
}

}  // namespace fuzz_sandbox
