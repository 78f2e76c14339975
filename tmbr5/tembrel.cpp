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
#include "defs/tbCgi.h"
#include "engine/tpProcess.h"
#include "guile/expGuile.h"
#include "output/tbDep.h"
#include "run/opts.h"
#include "run/position.h"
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

// The pending prefix goes ahead of the report; in CGI mode the reply's
// header goes to the browser ahead of anything else.
void add_oops_prefix(sig_text &txt)
{
    if (oops_pfx == nullptr || *oops_pfx == '\0')
        return;
    if (cgi_stderr != nullptr)
        write_all(STDOUT_FILENO, oops_pfx, std::strlen(oops_pfx));
    else
        txt.add(oops_pfx);
    oops_pfx = "";
}

// Write the report, then remove what the run leaves behind: the outputs
// of the pass (no partly written one may stay under its final name), the
// dependency file, the run's temporary directory and the CGI diagnostics
// file. The command the server shell runs, if any, is stopped with it; its
// trap tidies what it made itself.
void end_report_and_release(const sig_text &txt, proc_state_t state)
{
    txt.write_to(STDERR_FILENO);
    // In CGI mode the final check would have sent the diagnostics to the
    // browser: send them now, report included, so that the client gets a
    // reply whatever the moment of the signal.
    if (cgi_stderr != nullptr)
        copy_cgi_diagnostics();
    if (state == PROC_STATE_EMITTING || state == PROC_STATE_INCLUDING)
        unlink_open_outputs_from_signal();
    abandon_dep_file_from_signal();
    shell_server_signal(SIGTERM);
    signal_cleanup_run();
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

    add_oops_prefix(txt);
    txt.add("Tembrel aborting on signal ").add(static_cast<long>(sig)).add(" (").add(sig_desc[sig]);
    txt.add(") in state ").add(state_name(processing_state)).add("\n");

    const proc_state_t state = processing_state;
    processing_state = PROC_STATE_ABORTING;
    add_template_position(txt);
    setup_signals(SIG_DFL, SIG_DFL, SIG_DFL);
    if (opt_core())
        raise_core_limit();
    end_report_and_release(txt, state);

    if (is_synchronous_fault(sig))
        reraise_default(sig);
    abort();
}

// The signals the server shell's `die` sends, in this order. Pending
// together they may come in another, so each looks for the reason.
bool is_stop_signal(int sig) { return sig == SIGTERM || sig == SIGHUP || sig == SIGINT; }

// Where the shell text ran: the template and macro line, as a fatal error
// names them, or the definitions file and line being read.
void add_stop_position(sig_text &txt)
{
    tb_template_position_t tpl;
    if (processing_state >= PROC_STATE_LIB_LOAD && tb_template_position(&tpl)) {
        txt.add("Error in template ").add(tpl.file != nullptr ? tpl.file : "NULL file name");
        if (tpl.has_macro)
            txt.add(", line ").add(static_cast<long>(tpl.line));
        txt.add("\n\t");
        return;
    }
    if (processing_state != PROC_STATE_LOAD_DEFS && processing_state != PROC_STATE_GUILE_PRELOAD)
        return;
    const tb_source_position_t at = tb_current_position();
    if (at.line > 0)
        txt.add("Error in definitions ").add(at.file).add(", line ").add(static_cast<long>(at.line)).add("\n\t");
}

// The server shell's `die` wrote its reason, then sent this signal: a
// fatal error of the run, reported as one (template and line, the reason)
// and ended with the status of one. The other signals `die` sends after it
// stay blocked until the end.
[[noreturn]] void end_on_shell_stop(const char *reason, size_t len)
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    while (len > 0 && (reason[len - 1] == '\n' || reason[len - 1] == '\0'))
        --len;

    sig_text txt;
    add_oops_prefix(txt);
    add_stop_position(txt);
    for (size_t i = 0; i < len; ++i) {
        const char one[2] = {reason[i], '\0'};
        txt.add(one);
    }
    txt.add("\n");

    const proc_state_t state = processing_state;
    processing_state = PROC_STATE_ABORTING;
    end_report_and_release(txt, state);
    _exit(TEMBREL_EXIT_BAD_TEMPLATE);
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
    if (is_stop_signal(sig) && processing_state != PROC_STATE_INIT) {
        char reason[1024];
        if (size_t len = shell_stop_reason(reason, sizeof reason); len > 0)
            end_on_shell_stop(reason, len);
    }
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
    // The signals of the shell's `die` never interrupt each other's
    // handler, which could take one for an outside signal.
    sigemptyset(&sa.sa_mask);
    for (int stop_sig : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&sa.sa_mask, stop_sig);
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
