// The server shell: a shell co-process fed commands on one pipe and read
// back on another, up to a marker line that a trailer makes it print.
#include "shell/tbShell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "output/outFiles.h"
#include "run/opts.h"
#include "run/tembrel.h"

extern char **environ;

const char *server_args[2];

namespace {

constexpr char end_marker[] = "ShElL-OuTpUt-HaS-bEeN-cOmPlEtEd";
constexpr size_t end_marker_len = sizeof end_marker - 1;
static_assert(end_marker_len == 31);

// Characters stripped from the end of every command's output.
constexpr char trailing_blanks[] = "\b\t\n\v\f\r ";

// Read failures tolerated within one command before its output is taken
// as complete.
constexpr int max_read_failures = 5;

// Time-outs tolerated in one run; the last one ends it.
constexpr int timeout_allowance = 5;

// How long a stopping shell gets to run its exit trap before SIGKILL.
constexpr long stop_grace_ms = 1000;

// Everything the server shell runs first. Errors are silenced while it
// sets up; `trap_exit` removes the private temporary directory when the
// shell ends; `die` stops this program, its reason written first to the
// stop channel (descriptor 9) so that the run ends as a reported error
// rather than as a caught signal (a shell whose descriptor 9 was closed
// reports on standard error), its own process left to end by its `exit`
// when this program stops the command (its parent shell would report one
// killed by the signal); `mk_tmp_dir` makes the private
// directory on demand, naming it in ${tmp_dir} before it exists so that the
// trap removes it whatever the moment of a signal (mkdir refuses a name
// taken meanwhile). Every expanded path is quoted, and a failure is an
// error, never a guessable fallback name.
constexpr char startup_script_head[] =
    "exec 8>&2 2>/dev/null\n"
    "if test -n \"${ZSH_VERSION+set}\" && (emulate sh) 1>&2\n"
    "then\n"
    "  emulate sh\n"
    "  NULLCMD=:\n"
    "\n"
    "else case `set -o` in *posix*) set -o posix ;; esac\n"
    "fi\n"
    "trap_exit() {\n"
    "  case \"${1}\" in\n"
    "    0 | 10 | 15 )\n"
    "        exec 1>&- 2>&-\n"
    "        test -d \"${tmp_dir}\" && rm -rf \"${tmp_dir}\"\n"
    "        ;;\n"
    "    * )\n"
    "        exec 1>&8\n"
    "        echo \"trapped on signal ${1}\"\n"
    "        test -d \"${tmp_dir}\" && \\\n"
    "            echo \"temp directory has been retained:  ${tmp_dir}\"\n"
    "        ;;\n"
    "  esac\n"
    "}\n"
    "for f in 0 1 2 5 6 7 10 13 14 15\n"
    "do trap \"trap_exit ${f}\" $f ; done\n"
    "test -n \"${CDPATH}\" && {\n"
    "  CDPATH=''\n"
    "  unset CDPATH\n"
    "}\n"
    "( exec 1>&2 ; unalias cd ) && unalias cd\n"
    "die() {\n"
    "  trap '' 15\n"
    "  { printf '%s\\n' \"$*\" >&9 ; } 2>/dev/null || {\n"
    "    echo \"Killing Tembrel ${TB_pid}\"\n"
    "    echo \"FAILURE REASON:  $*\"\n"
    "  }\n"
    "  kill -15 ${TB_pid}\n"
    "  kill -1  ${TB_pid} 2>/dev/null\n"
    "  kill -2  ${TB_pid} 2>/dev/null\n"
    "  exit 1\n"
    "} 1>&8 2>&8\n"
    "test -z \"${TMPDIR}\" && TMPDIR=/tmp\n"
    "tmp_dir=''\n"
    "mk_tmp_dir() {\n"
    "  test -d \"${tmp_dir}\" && return 0\n"
    "  tmp_dir=$(mktemp -u \"${TMPDIR}/.tb-XXXXXX\" 2>/dev/null) &&\n"
    "    mkdir -m 700 \"${tmp_dir}\" 2>/dev/null && return 0\n"
    "  tmp_dir=''\n"
    "  ( die cannot make a temporary directory in \"${TMPDIR}\" )\n"
    "  return 1\n"
    "}\n"
    "exec 2>&8\n"
    "export TB_pid\n";

// SIGPIPE while writing to the shell: the write then fails with EPIPE and
// the code around it closes the server; nothing is done here, where it
// would interrupt that code. A handler rather than SIG_IGN, because an
// ignored signal would stay ignored in the shell and its commands.
void handle_signal(int) {}

// ----------------------------------------------------------- server state

// Descriptor of the stop channel in the shell.
constexpr int stop_channel_fd = 9;

pid_t serv_id;          // 0: none; above 0: the running server
int to_shell = -1;      // the shell's standard input (non-blocking)
int from_shell = -1;    // the shell's standard output
int output_watch = -1;  // epoll set watching from_shell
std::string unread;     // output that arrived after the last marker line
bool exchange_open;     // a command was sent and its marker not yet read

std::string cur_dir;    // directory every command starts in
bool have_cur_dir;
const char *last_cmd;   // command being run, for the closing report
int log_ct;             // commands sent in this run, never reset
bool was_close_err;     // the server went away during the last command
int timeouts_left = timeout_allowance;
int was_started;        // server starts in this run
// The stop channel `die` writes its reason to: a pipe per server, its
// write end the shell's alone once it runs, its read end non-blocking.
int stop_rd = -1;
int stop_wr = -1;

// ------------------------------------------------------------ small tools

// What the shell is sent for one command: start in the command directory,
// run the command with /dev/null as its input (so a command that reads
// standard input cannot eat the trailer), then end an unterminated last
// line and print the marker line. The empty line after the command ends a
// trailing backslash continuation. The newline and the marker line go out
// in one write: each write of the shell costs this program a wake-up.
std::string protocol_text(const char *cmd, int number)
{
    std::string txt{"cd "};
    txt += shell_quote(have_cur_dir ? std::string_view{cur_dir} : ".");
    txt += "\n{\n";
    txt += cmd;
    txt += "\n\n} </dev/null\nprintf '\\n%s - %d\\n' ";
    txt += end_marker;
    txt += ' ';
    txt += std::to_string(number);
    txt += '\n';
    return txt;
}

bool trace_is_stderr() { return trace_fp == stderr; }

// Restart reports go to standard error and to a separate trace stream.
void report_restart()
{
    static const char msg[] = "SERVER RESTART:  serv_id is NULLPROCESS\n";
    fputs(msg, stderr);
    if (!trace_is_stderr())
        fputs(msg, trace_fp);
}

long monotonic_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Poll time-out for a watchdog of `secs` seconds (0: none).
int watchdog_ms(int secs) { return secs > 0 ? secs * 1000 : -1; }

void close_fd(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// A descriptor the child's dup2 actions cannot clobber (0 to 2 are theirs).
int above_stdio(int fd)
{
    if (fd > 2)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

struct pipe_t {
    int rd = -1;
    int wr = -1;
    ~pipe_t()
    {
        close_fd(rd);
        close_fd(wr);
    }
    bool open()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        rd = above_stdio(fds[0]);
        wr = above_stdio(fds[1]);
        return rd >= 0 && wr >= 0;
    }
};


// ------------------------------------------------------- starting, stopping

// Wait up to `ms` milliseconds for `pid` to end. Returns its wait status,
// or -1 when it is still running.
int reap_within(pid_t pid, long ms)
{
    long deadline = monotonic_ms() + ms;
    useconds_t nap = 100;
    for (;;) {
        int status = 0;
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid)
            return status;
        if (got < 0 && errno != EINTR)
            return 0;  // already reaped elsewhere
        if (monotonic_ms() >= deadline)
            return -1;
        usleep(nap);
        if (nap < 20000)
            nap *= 2;
    }
}

// Stop the server and return its wait status. An idle shell ends on the
// end of its input, after its exit trap has removed its temporary
// directory; SIGTERM makes it do the same should it be reading from
// elsewhere. While a command runs the signals go to the shell's whole
// process group, so that a hung command dies with it; an idle shell's
// background jobs (the clean-up commands among them) are left to finish.
int stop_server(bool whole_group)
{
    pid_t pid = serv_id;
    serv_id = 0;
    close_fd(to_shell);
    pid_t target = whole_group ? -pid : pid;
    kill(target, SIGTERM);
    int status = reap_within(pid, stop_grace_ms);
    if (status < 0) {
        kill(target, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    } else if (whole_group) {
        kill(-pid, SIGKILL);
    }
    close_fd(from_shell);
    close_fd(output_watch);
    close_fd(stop_rd);
    unread.clear();
    exchange_open = false;
    if (tracing(TRACE_SERVER_SHELL))
        fprintf(trace_fp, "close_server_shell in %u state\n", unsigned(processing_state));
    return status;
}

const char *server_program()
{
    if (server_args[0] != nullptr && *server_args[0] != '\0')
        return server_args[0];
    if (shell_program != nullptr && *shell_program != '\0')
        return shell_program;
    return TEMBREL_DEFAULT_SHELL;
}

// Spawning is safe while Guile's threads run: posix_spawn leaves no
// half-copied process that could touch a lock another thread held, and the
// child's descriptors are set by file actions, not by code run after fork.
// All our pipes are close-on-exec: of their ends the shell gets only its
// own, as descriptors 0 and 1 (and the trace stream as 2), and no other
// child ever inherits any. Descriptors the user handed to the program (a
// make jobserver, say) pass on as they would through any shell.
// The shell leads its own process group so that a hung command can be
// stopped together with it.
pid_t spawn_shell(const char *prog, int in_fd, int out_fd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    if (stop_wr >= 0)
        posix_spawn_file_actions_adddup2(&actions, stop_wr, stop_channel_fd);
    int trace_fd = -1;
    if (!trace_is_stderr()) {
        trace_fd = fcntl(fileno(trace_fp), F_DUPFD_CLOEXEC, 3);
        if (trace_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, trace_fd, 2);
    } else if (int flags = fcntl(STDERR_FILENO, F_GETFD); flags < 0 || (flags & FD_CLOEXEC) != 0) {
        // Run with standard error closed (the number may since have gone
        // to a descriptor of our own): the start-up script's first
        // redirection of descriptor 2 would end the shell.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

    char *argv[] = {const_cast<char *>(prog), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, prog, &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    close_fd(trace_fd);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    return pid;
}

void flush_before_spawn()
{
    fflush(stdout);
    fflush(stderr);
    if (!trace_is_stderr())
        fflush(trace_fp);
}

// A start that fails is final: this run reports it once and then gives
// empty output for any further command (the exit clean-up among them).
[[noreturn]] void start_failed(const char *op, const char *what)
{
    serv_id = -1;
    tb_fserr(op, what);
}

// An epoll set that reports `fd` readable; -1 on failure.
int watch_readable(int fd)
{
    int watch = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (watch >= 0 && epoll_ctl(watch, EPOLL_CTL_ADD, fd, &ev) != 0)
        close_fd(watch);
    return watch;
}

// A channel that cannot be made leaves `die` reporting on standard error.
void open_stop_channel()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    stop_rd = fds[0];
    stop_wr = fds[1];
}

void install_sigpipe_handler()
{
    struct sigaction act {};
    act.sa_handler = handle_signal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = 0;
    sigaction(SIGPIPE, &act, nullptr);
}

// --------------------------------------------------------- one exchange

enum class reply_end_t { MARKER, ENDED, TIMED_OUT, BROKEN_PIPE, READ_FAILED };

struct reply_t {
    std::string text;       // the command's output, trailing blanks removed
    std::string last_line;  // the marker line, when it came
    reply_end_t end = reply_end_t::MARKER;
};

// The output so far, led by a newline of our own so that every line that
// may be the marker line follows a newline. Finds the marker line of this
// command, `needle` ("\n<marker> - <number>\n"): a line of the command's
// own output that merely begins with the marker is text of the reply.
// `searched` is where the next search starts.
bool find_marker_line(const std::string &got, const std::string &needle, size_t &searched, size_t &at,
                      size_t &eol)
{
    size_t hit = got.find(needle, searched);
    if (hit == std::string::npos) {
        if (got.size() > needle.size())
            searched = got.size() - needle.size() + 1;
        return false;
    }
    at = hit + 1;
    eol = hit + needle.size() - 1;
    return true;
}

void note_read_failure(int err, int failures)
{
    if (failures > 1 || tracing(TRACE_SERVER_SHELL))
        fprintf(trace_fp, "fs err %d (%s) reading from server shell\n", err, strerror(err));
}

// Wait until the shell's output can be read or, while `sending`, until its
// input takes more. Returns 1 when output is ready, 0 on time-out, -1 to go
// round again. The usual wait (everything sent, output awaited) goes
// through an epoll set made once per server: poll() would put itself on
// and take itself off the pipe's wait queues on every call, which costs
// more than the rest of the exchange.
int wait_for_shell(bool sending, int ms)
{
    if (!sending) {
        epoll_event ev;
        int n = epoll_wait(output_watch, &ev, 1, ms);
        return n < 0 ? -1 : n;
    }
    pollfd fds[2] = {{from_shell, POLLIN, 0}, {to_shell, POLLOUT, 0}};
    int n = poll(fds, 2, ms);
    if (n <= 0)
        return n < 0 ? -1 : 0;
    return fds[0].revents != 0 ? 1 : -1;
}

int remaining_ms(long deadline)
{
    if (deadline < 0)
        return -1;
    long left = deadline - monotonic_ms();
    return left > 0 ? int(left) : 0;
}

// Send `proto`, command `number`, and read the reply up to its marker line.
// Writing and reading overlap, so a long command whose output fills the pipe before the
// shell has read all of it cannot deadlock. The watchdog restarts whenever
// bytes move; it bounds every wait for the shell.
reply_t exchange(const std::string &proto, int number, int timeout_secs)
{
    const std::string needle = "\n" + std::string{end_marker} + " - " + std::to_string(number) + "\n";
    std::string got{"\n"};
    got += unread;
    unread.clear();
    exchange_open = true;

    reply_t reply;
    size_t sent = 0, searched = 0, at = 0, eol = 0;
    int failures = 0;
    const int watchdog = watchdog_ms(timeout_secs);
    long deadline = -1;
    auto restart_watchdog = [&] { deadline = watchdog < 0 ? -1 : monotonic_ms() + watchdog; };
    restart_watchdog();
    char chunk[65536];

    auto finish = [&](reply_end_t end, size_t text_end) {
        size_t keep = got.find_last_not_of(trailing_blanks, text_end - 1);
        reply.end = end;
        reply.text.assign(got, 1, keep == std::string::npos ? 0 : keep);
        return std::move(reply);
    };

    for (;;) {
        if (find_marker_line(got, needle, searched, at, eol)) {
            reply.last_line.assign(got, at, eol + 1 - at);
            unread.assign(got, eol + 1);
            exchange_open = false;
            return finish(reply_end_t::MARKER, at);
        }
        if (sent < proto.size()) {
            ssize_t n = write(to_shell, proto.data() + sent, proto.size() - sent);
            if (n > 0) {
                sent += size_t(n);
                restart_watchdog();
                continue;
            }
            if (errno != EAGAIN && errno != EINTR)
                return finish(reply_end_t::BROKEN_PIPE, got.size());
        }
        int ready = wait_for_shell(sent < proto.size(), remaining_ms(deadline));
        if (ready == 0)
            return finish(reply_end_t::TIMED_OUT, got.size());
        if (ready < 0)
            continue;
        ssize_t n = read(from_shell, chunk, sizeof chunk);
        if (n > 0) {
            got.append(chunk, size_t(n));
            restart_watchdog();
        } else if (n == 0) {
            // Gone before taking the whole command: not delivered.
            bool delivered = sent == proto.size();
            return finish(delivered ? reply_end_t::ENDED : reply_end_t::BROKEN_PIPE, got.size());
        } else if (errno != EINTR && errno != EAGAIN) {
            note_read_failure(errno, ++failures);
            if (failures >= max_read_failures)
                return finish(reply_end_t::READ_FAILED, got.size());
        }
    }
}

// ----------------------------------------------------- reports of failure

// The report of a server closed by a signal (the watchdog counts as
// SIGALRM), written at every trace level.
void report_closing(int signo)
{
    fprintf(trace_fp, "Closing server:  %s signal (%d) received\n", strsignal(signo), signo);
    was_close_err = true;
    fprintf(trace_fp, "\nLast command issued:\n%s",
            protocol_text(last_cmd != nullptr ? last_cmd : "? Say, what ?", log_ct).c_str());
    last_cmd = nullptr;
}

// The shell ended while running a command (an `exit`, a fatal shell error,
// a signal from elsewhere).
void report_shell_ended(int status)
{
    if (WIFSIGNALED(status))
        fprintf(trace_fp, "Closing server:  shell killed by %s signal (%d)\n",
                strsignal(WTERMSIG(status)), WTERMSIG(status));
    else
        fprintf(trace_fp, "Closing server:  shell exited with status %d\n", WEXITSTATUS(status));
    was_close_err = true;
    last_cmd = nullptr;
}

void after_timeout()
{
    stop_server(true);
    if (--timeouts_left <= 0) {
        last_cmd = nullptr;
        tb_abend_at("Server shell timed out 5 times");
    }
    report_closing(SIGALRM);
}

// Close the server after anything but a complete reply.
void close_after(reply_end_t end)
{
    switch (end) {
    case reply_end_t::MARKER:
        return;
    case reply_end_t::TIMED_OUT:
        after_timeout();
        return;
    case reply_end_t::BROKEN_PIPE:
        stop_server(true);
        report_closing(SIGPIPE);
        return;
    case reply_end_t::ENDED:
        report_shell_ended(stop_server(false));
        return;
    case reply_end_t::READ_FAILED:
        stop_server(true);
        was_close_err = true;
        last_cmd = nullptr;
        return;
    }
}

void trace_result(const reply_t &reply)
{
    if (tracing(TRACE_SERVER_SHELL))
        fprintf(trace_fp, "\n= = = RESULT %zu bytes:\n%s%s\n= = = = = = = = = = = = = = =\n",
                reply.text.size() + 1, reply.text.c_str(), reply.last_line.c_str());
}

// Send one command and read its reply (`send_cmd_ok` and `load_data`).
reply_t run_command(const char *cmd)
{
    last_cmd = cmd;
    ++log_ct;
    std::string proto = protocol_text(cmd, log_ct);
    if (tracing(TRACE_SERVER_SHELL)) {
        fprintf(trace_fp, "\n\n* * * * LOG ENTRY %d * * * *\n%s", log_ct, proto.c_str());
        fflush(trace_fp);
    }
    return exchange(proto, log_ct, opt_timeout());
}

// Run a command of the running server; a failure closes the server.
reply_t serve(const char *cmd)
{
    reply_t reply = run_command(cmd);
    close_after(reply.end);
    trace_result(reply);
    return reply;
}

// ------------------------------------------------------------ start-up

std::string startup_script()
{
    std::string script{startup_script_head};
    script += "TB_pid=\"" + std::to_string(unsigned(getpid())) + "\"\n";
    const char *prog_path = tb_prog_path();
    script += "TBexe=" + shell_quote(prog_path != nullptr ? prog_path : "") + "\n";
    return script;
}

// At the `everything` trace level the shell traces every command it runs.
void start_server_cmd_trace()
{
    fputs("Server traps set\n", trace_fp);
    reply_t reply = serve("set -x\ntrap\necho server setup done\n");
    if (reply.end == reply_end_t::MARKER)
        fprintf(trace_fp, "(result discarded)\nTrap state:\n%s\n", reply.text.c_str());
}

void send_server_init_cmds(const char *prog)
{
    was_close_err = false;
    std::string script = startup_script();
    reply_t reply = run_command(script.c_str());
    if (reply.end != reply_end_t::MARKER) {
        stop_server(true);
        serv_id = -1;
        tb_abend_at(aprf_str("server shell %s did not complete its start-up script\n", prog));
    }
    trace_result(reply);
    if (tracing(TRACE_SERVER_SHELL))
        fputs("(result discarded)\n", trace_fp);
    if (tracing(TRACE_EVERYTHING))
        start_server_cmd_trace();
}

void server_setup(const char *prog)
{
    if (!have_cur_dir)
        set_orig_dir();
    if (tracing(TRACE_SERVER_SHELL))
        fputs(was_started == 1 ? "\nServer First Start\n" : "\nServer Restart\n", trace_fp);
    send_server_init_cmds(prog);
    last_cmd = nullptr;
}

void start_server()
{
    if (was_started++ > 0)
        report_restart();
    setenv("PS4", ">${FUNCNAME:-tb}> ", 1);

    const char *prog = server_program();
    pipe_t to, from;
    if (!to.open() || !from.open())
        start_failed("make pipe for", "server shell");
    int watch = watch_readable(from.rd);
    if (watch < 0)
        start_failed("make epoll set for", "server shell");
    open_stop_channel();
    flush_before_spawn();
    if (tracing(TRACE_SERVER_SHELL))
        fprintf(trace_fp, "Server shell %s starts\n", prog);
    pid_t pid = spawn_shell(prog, to.rd, from.wr);
    if (pid < 0) {
        close_fd(watch);
        close_fd(stop_rd);
        close_fd(stop_wr);
        start_failed("execvp", prog);
    }
    if (tracing(TRACE_SERVER_SHELL)) {
        fprintf(trace_fp, "Server shell is pid %u\n", unsigned(pid));
        fflush(trace_fp);
    }
    close_fd(to.rd);  // the shell's ends: it alone may hold them
    close_fd(from.wr);
    close_fd(stop_wr);
    fcntl(to.wr, F_SETFL, fcntl(to.wr, F_GETFL) | O_NONBLOCK);
    serv_id = pid;
    std::swap(to_shell, to.wr);
    std::swap(from_shell, from.rd);
    output_watch = watch;
    server_setup(prog);
}

// A server that ended while idle (killed from outside, or its input closed)
// is replaced before the next command.
bool server_has_ended()
{
    pollfd fd{from_shell, POLLIN, 0};
    return poll(&fd, 1, 0) > 0 && (fd.revents & POLLHUP) != 0;
}

}  // namespace

// ------------------------------------------------------------ interfaces

// `txt` as one shell word, whatever bytes it holds.
std::string shell_quote(std::string_view txt)
{
    std::string quoted{"'"};
    for (char c : txt) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

char *shell_cmd(const char *cmd)
{
    install_sigpipe_handler();
    if (serv_id > 0 && (exchange_open || server_has_ended()))
        stop_server(exchange_open);
    if (serv_id == 0)
        start_server();
    if (serv_id < 0)
        return cx_strdup("");

    flush_all_outputs();
    reply_t reply = serve(cmd);
    if (was_close_err)
        fprintf(trace_fp, "CLOSING SHELL SERVER - command failure:\n\t%s\n", cmd);
    last_cmd = nullptr;
    if (reply.end == reply_end_t::BROKEN_PIPE)
        return nullptr;
    return cx_strdup(reply.text.c_str());
}

void close_server_shell()
{
    if (serv_id > 0)
        stop_server(exchange_open);
}

void set_orig_dir()
{
    char *dir = getcwd(nullptr, 0);
    cur_dir = dir != nullptr ? dir : ".";
    free(dir);
    have_cur_dir = true;
}

pid_t shell_server_pid() { return serv_id > 0 ? serv_id : 0; }

void shell_server_signal(int sig)
{
    if (serv_id > 0)
        kill(exchange_open ? -serv_id : serv_id, sig);
}

size_t shell_stop_reason(char *buf, size_t size)
{
    if (stop_rd < 0 || size == 0)
        return 0;
    ssize_t n = read(stop_rd, buf, size);
    return n > 0 ? size_t(n) : 0;
}
