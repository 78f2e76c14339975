// The program entry: signal handling, the Guile boot and the fixed sequence
// of run phases. Fatal errors unwind to here as exceptions; the final check
// (tbInit.cpp) settles the exit status on every way out.
#include <libguile.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include "carvex.h"
#include "defs/defLoad.h"
#include "engine/tpProcess.h"
#include "guile/expGuile.h"
#include "output/tbDep.h"
#include "run/opts.h"
#include "run/sigCleanup.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"
#include "tbInit.h"
#include "template/functions.h"
#include "template/tpLoad.h"

namespace {

typedef void sighandler_proc_t(int sig);

// ------------------------------------------------------- async-safe report
//
// Signal reports are written from the handler itself with write(2), so that
// a run stuck in a long Scheme loop or shell command still reacts at once.
// Nothing here allocates, locks or touches stdio.

void write_all(int fd, const char *text, size_t len)
{
    while (len > 0) {
        ssize_t n = ::write(fd, text, len);
        if (n <= 0)
            return;
        text += n;
        len -= static_cast<size_t>(n);
    }
}

class sig_text {
public:
    sig_text &add(const char *s)
    {
        while (s != nullptr && *s != '\0' && len_ < sizeof buf_)
            buf_[len_++] = *s++;
        return *this;
    }
    sig_text &add(long n)
    {
        char digits[24];
        int i = 0;
        unsigned long v = n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
        do
            digits[i++] = static_cast<char>('0' + v % 10);
        while ((v /= 10) != 0);
        if (n < 0)
            digits[i++] = '-';
        while (i > 0 && len_ < sizeof buf_)
            buf_[len_++] = digits[--i];
        return *this;
    }
    void write_to(int fd) const { write_all(fd, buf_, len_); }

private:
    char buf_[2048];
    size_t len_ = 0;
};

// Signal descriptions, looked up before any handler can run.
const char *sig_desc[NSIG];

void fill_sig_descriptions()
{
    for (int sig = 1; sig < NSIG; ++sig) {
        const char *desc = sigdescr_np(sig);
        sig_desc[sig] = desc != nullptr ? desc : "Unknown signal";
    }
}

bool is_synchronous_fault(int sig)
{
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}

// Restore the default action and deliver the signal again, unblocked, so
// that the process ends the way the signal means and no handler loops.
[[noreturn]] void reraise_default(int sig)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, sig);
    sigprocmask(SIG_UNBLOCK, &mask, nullptr);
    raise(sig);
    _exit(TEMBREL_EXIT_SIGNAL + sig);
}

void add_template_position(sig_text &txt)
{
    if (current_tpl == nullptr)
        return;
    const char *file = current_tpl->td_file != nullptr ? current_tpl->td_file : "NULL file name";
    long line = 0;
    const char *fn_name = "pseudo-macro";
    long fn_code = -1;
    if (cur_macro != nullptr) {
        line = cur_macro->md_line;
        fn_code = cur_macro->md_code;
        // A negative code is the stand-in record of the template header.
        if (fn_code >= 0)
            fn_name = tb_fun_name(cur_macro->md_code);
    }
    txt.add("processing template ").add(file).add("\n            on line ").add(line);
    txt.add("\n       for function ").add(fn_name).add(" (").add(fn_code).add(")\n");
}

void raise_core_limit()
{
    struct rlimit lim;
    if (getrlimit(RLIMIT_CORE, &lim) == 0) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_CORE, &lim);
    }
}

void setup_signals(sighandler_proc_t *chld, sighandler_proc_t *abrt, sighandler_proc_t *dflt);

// In CGI mode standard error is the diagnostics file the final check would
// have copied to the browser: copy it now, report included, so that the
// client gets a reply whatever the moment of the signal.
void copy_cgi_diagnostics()
{
    off_t left = lseek(STDERR_FILENO, 0, SEEK_CUR);
    if (left <= 0 || lseek(STDERR_FILENO, 0, SEEK_SET) != 0)
        return;
    char buf[4096];
    while (left > 0) {
        ssize_t n = read(STDERR_FILENO, buf, left < off_t(sizeof buf) ? size_t(left) : sizeof buf);
        if (n <= 0)
            return;
        write_all(STDOUT_FILENO, buf, size_t(n));
        left -= n;
    }
}

// The abort report of a caught signal, then the end of the process. A
// signal arriving while the run already aborts never gets here.
[[noreturn]] void cleanup_and_abort(int sig)
{
    sig_text txt;
    if (processing_state == PROC_STATE_INIT) {
        txt.add("Tembrel caught signal ").add(static_cast<long>(sig)).add(" (").add(sig_desc[sig]);
        txt.add(") before initialization completed\n");
        txt.write_to(STDERR_FILENO);
        _exit(TEMBREL_EXIT_SIGNAL + sig);
    }

    // The reply's header goes to the browser ahead of anything else.
    const bool cgi = cgi_stderr != nullptr;
    if (oops_pfx != nullptr && *oops_pfx != '\0') {
        if (cgi)
            write_all(STDOUT_FILENO, oops_pfx, std::strlen(oops_pfx));
        else
            txt.add(oops_pfx);
        oops_pfx = "";
    }
    txt.add("Tembrel aborting on signal ").add(static_cast<long>(sig)).add(" (").add(sig_desc[sig]);
    txt.add(") in state ").add(state_name(processing_state)).add("\n");

    const proc_state_t state = processing_state;
    processing_state = PROC_STATE_ABORTING;
    add_template_position(txt);
    txt.write_to(STDERR_FILENO);
    if (cgi)
        copy_cgi_diagnostics();

    setup_signals(SIG_DFL, SIG_DFL, SIG_DFL);
    // No partly written output may stay behind under its final name.
    if (state == PROC_STATE_EMITTING || state == PROC_STATE_INCLUDING)
        unlink_open_outputs_from_signal();
    abandon_dep_file_from_signal();
    if (opt_core())
        raise_core_limit();

    // The command the server shell runs, if any, is stopped with it; its
    // trap tidies what it made itself. The run's temporary directory and
    // the CGI diagnostics file go here.
    shell_server_signal(SIGTERM);
    signal_cleanup_run();

    if (is_synchronous_fault(sig))
        reraise_default(sig);
    abort();
}

void catch_sig_and_bail(int sig)
{
    if (processing_state == PROC_STATE_DONE)
        return;
    exit_code = static_cast<tembrel_exit_code_t>(TEMBREL_EXIT_SIGNAL + sig);
    // A second signal while aborting must not start another report that
    // could loop or hang: it ends the process the way the signal means.
    if (processing_state == PROC_STATE_ABORTING)
        reraise_default(sig);
    cleanup_and_abort(sig);
}

void ignore_signal(int) {}

// Signals this program never takes over: those the kernel does not let us
// catch, job control that must keep working, the collector's thread
// signals and the real-time signals the C library keeps for itself.
bool leave_signal_alone(int sig)
{
    switch (sig) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGPROF:
    case SIGCONT:
    case SIGURG:
    case SIGPWR:
    case SIGXCPU:
        return true;
    default:
        return sig >= 32 && sig < SIGRTMIN;
    }
}

void setup_signals(sighandler_proc_t *chld, sighandler_proc_t *abrt, sighandler_proc_t *dflt)
{
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    // Restarted calls: the no-op SIGCHLD handler must not break blocking reads.
    sa.sa_flags = SA_RESTART;

    for (int sig = 1; sig < SIGRTMAX - 1; ++sig) {
        if (leave_signal_alone(sig))
            continue;
        switch (sig) {
        case SIGCHLD:
            sa.sa_handler = chld;
            break;
        case SIGABRT:
            sa.sa_handler = abrt;
            break;
        case SIGWINCH:
        case SIGTTIN:
        case SIGTTOU:
            sa.sa_handler = SIG_IGN;
            break;
        default:
            sa.sa_handler = dflt;
            break;
        }
        sigaction(sig, &sa, nullptr);
    }
}

// ------------------------------------------------------------------ the run

void load_and_emit(void *)
{
    processing_state = PROC_STATE_LOAD_DEFS;
    read_defs();

    processing_state = PROC_STATE_LOAD_TPL;
    templ_t *tpl = tpl_load(tpl_fname, nullptr);

    processing_state = PROC_STATE_EMITTING;
    process_tpl(tpl);

    processing_state = PROC_STATE_CLEANUP;
    cleanup(tpl);

    processing_state = PROC_STATE_DONE;
    setup_signals(SIG_DFL, SIG_IGN, SIG_DFL);
    exit_code = TEMBREL_EXIT_SUCCESS;
    done_check();
}

void run_phases(int argc, char **argv)
{
    initialize(argc, argv);
    // The evaluations of the run share one exception handler from here on.
    tb_scm_run_program(load_and_emit, nullptr);
}

void inner_main(void *, int argc, char **argv)
{
    register_final_check();
    try {
        run_phases(argc, argv);
    } catch (const tb_fatal_error &) {
        // Already reported; the final check turns ABORTING into status 2.
    } catch (const tb_scheme_error &err) {
        std::fputs(err.message.c_str(), stderr);
    } catch (const tb_exit_request &req) {
        end_on_exit_request(req.status);
    } catch (const tb_abandon_pass &) {
        std::fputs("Tembrel: output abandoned outside of an output pass\n", stderr);
    } catch (const std::bad_alloc &) {
        std::fputs("Tembrel: out of memory\n", stderr);
    } catch (const std::exception &err) {
        std::fprintf(stderr, "Tembrel: %s\n", err.what());
    }
    end_run_abnormally();
}

// A closed standard descriptor would be handed to the next file or pipe
// opened (Guile's own, the shell server's), and output meant for stdout or
// stderr would land there.
void open_missing_std_fds()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd)
            _exit(TEMBREL_EXIT_LOAD_ERROR);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    open_missing_std_fds();
    fill_sig_descriptions();
    setup_signals(ignore_signal, SIG_DFL, catch_sig_and_bail);
    optionSaveState(&tembrelOptions);
    trace_fp = stderr;
    prep_env();

    // One marker thread per core makes every collection far slower on
    // machines with many cores; the user's own setting wins.
    setenv("GC_MARKERS", "2", 0);

    scm_boot_guile(argc, argv, inner_main, nullptr);
    return 1;
}
