// Start-up and shut-down of a run: the environment children see, the steps
// up to the end of option processing, the run-wide state, the one fatal-error
// routine and the final check that runs on every way out.
#include "tbInit.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>

#include "defs/defFind.h"
#include "defs/defLoad.h"
#include "defs/tbCgi.h"
#include "engine/funcDef.h"
#include "engine/frames.h"
#include "engine/tpProcess.h"
#include "guile/expGuile.h"
#include "library/expr.h"
#include "output/tbDep.h"
#include "run/opts.h"
#include "run/sigCleanup.h"
#include "run/tembrel.h"
#include "shell/tbShell.h"
#include "tb-char-map.h"
#include "template/functions.h"
#include "template/tpLoad.h"

namespace {

bool final_check_done = false;
bool exit_cleanup_done = false;
bool exiting = false;  // the final check runs as a process-exit handler

bool is_emitting(int state)
{
    return state == PROC_STATE_EMITTING || state == PROC_STATE_INCLUDING;
}

}  // namespace

// -------------------------------------------------------------- environment

namespace {

// The library search path from before the boot, restored for children.
std::string ld_lib_path;
bool prelude_ready = false;  // Scheme functions registered, prelude run

constexpr size_t marker_size = 256;

void export_system_markers()
{
    char name[marker_size] = "__tembrel__";
    add_sys_env(name);

    struct utsname un;
    if (uname(&un) != 0)
        return;
    // Operating system, host, instruction set and machine kind, as far as
    // this platform reports them.
    const char *facts[] = {un.sysname, un.nodename, un.machine};
    for (const char *fact : facts) {
        size_t len = strnlen(fact, marker_size - 5);
        if (len == 0)
            continue;
        std::memcpy(name + 2, fact, len);
        std::memcpy(name + 2 + len, "__", 3);
        add_sys_env(name);
    }
}

}  // namespace

void add_sys_env(char *name)
{
    for (char *p = name + 2; *p != '\0'; ++p) {
        unsigned char ch = static_cast<unsigned char>(*p);
        if (is_tb_char_map_char(ch, tb_char_map_masks[TB_CLS_UPPER_CASE]))
            *p = static_cast<char>(ch - 'A' + 'a');
        else if (!is_tb_char_map_char(ch, tb_char_map_masks[TB_CLS_LETTER_DIGIT]))
            *p = '_';
    }
    if (std::getenv(name) != nullptr)
        return;
    if (tracing(TRACE_SERVER_SHELL))
        std::fprintf(trace_fp, "Adding '%s' to environment\n", name);
    setenv(name, "1", 1);
}

void prep_env()
{
    setenv("LC_ALL", "C", 1);
    setenv("GUILE_WARN_DEPRECATED", "no", 0);

    if (const char *path = std::getenv("LD_LIBRARY_PATH"); path != nullptr)
        ld_lib_path = path;

    preset_templ_dir("$@");
    preset_templ_dir("$$/../share/tembrel");
    export_system_markers();
}

int initialize(int argc, char **argv)
{
    setenv("LD_LIBRARY_PATH", ld_lib_path.c_str(), 1);
    scribble_init();

    tb_scm_boot_library();
    prelude_ready = true;

    last_scm_cmd = nullptr;
    processing_state = PROC_STATE_OPTIONS;
    process_tb_opts(argc, argv);
    if (opt_make_dep())
        start_dep_file();
    exit_code = TEMBREL_EXIT_LOAD_ERROR;

    if (tracing(TRACE_DEBUG_MESSAGE)) {
        static const char backtrace_cmd[] = "(debug-enable 'backtrace)";
        last_scm_cmd = backtrace_cmd;
        tb_scm_c_eval_string_from_file_line(backtrace_cmd, tb_prog_name(), 0);
        last_scm_cmd = nullptr;
    }
    return argc;
}

// --------------------------------------------------------- the final check

namespace {

const char shell_cleanup_cmd[] =
    "(if (> (string-length shell-cleanup) 0)"
    " (shellf \"( (%s) & >/dev/null 2>&1 )\" shell-cleanup) )";

void run_shell_cleanup()
{
    last_scm_cmd = shell_cleanup_cmd;
    try {
        tb_scm_c_eval_string_from_file_line(shell_cleanup_cmd, "exit_cleanup", 1);
        last_scm_cmd = nullptr;
    } catch (const tb_scheme_error &err) {
        std::fputs(err.message.c_str(), stderr);
    } catch (...) {
        // Already reported; the remaining shut-down must still happen.
    }
}

void report_emitting_failure()
{
    print_oops_pfx(stdout);
    const char *file = current_tpl != nullptr ? current_tpl->td_file : "NULL file name";
    int line = cur_macro != nullptr ? cur_macro->md_line : 0;
    std::fprintf(stderr, "Scheme evaluation error.  Tembrel ABEND-ing in template\n\t%s on line %d\n",
                 file, line);
    exit_code = TEMBREL_EXIT_BAD_TEMPLATE;
    out_close_all(false);
}

void report_by_state()
{
    switch (processing_state) {
    case PROC_STATE_EMITTING:
    case PROC_STATE_INCLUDING:
        report_emitting_failure();
        break;
    case PROC_STATE_LOAD_DEFS:
        exit_code = TEMBREL_EXIT_BAD_DEFINITIONS;
        [[fallthrough]];
    default:
        std::fprintf(stderr, "ABEND-ing in %s state\n", state_name(processing_state));
        print_oops_pfx(stdout);
        break;
    case PROC_STATE_ABORTING:
        exit_code = TEMBREL_EXIT_BAD_TEMPLATE;
        print_oops_pfx(stdout);
        break;
    case PROC_STATE_OPTIONS:
    case PROC_STATE_DONE:
        break;
    }
}

// In CGI mode standard error went to a temporary file: hand its text to
// the browser on standard output, then remove the file.
void copy_cgi_stderr()
{
    if (cgi_stderr == nullptr)
        return;
    std::fflush(stderr);
    std::fflush(stdout);
    copy_cgi_diagnostics();
    signal_cleanup_forget(cgi_stderr);
    unlink(cgi_stderr);
    std::free(cgi_stderr);
    cgi_stderr = nullptr;
}

[[noreturn]] void end_process(int status)
{
    std::fflush(nullptr);
    if (exiting)
        _exit(status);  // exit is already under way: only replace its status
    std::exit(status);
}

void final_check_at_exit()
{
    exiting = true;
    done_check();
}

}  // namespace

void exit_cleanup(wait_for_pclose_enum_t wait)
{
    if (exit_cleanup_done) {
        if (tracing(TRACE_DEBUG_MESSAGE))
            std::fputs("exit_cleanup re-done\n", trace_fp);
        return;
    }
    exit_cleanup_done = true;

    if (prelude_ready)
        run_shell_cleanup();
    try {
        close_server_shell();
    } catch (...) {
        // Reported where it failed; the trace stream must still be closed.
    }

    if (tracing(TRACE_DEBUG_MESSAGE))
        std::fprintf(trace_fp, "exit_cleanup %s done\nTembrel %u exits\n",
                     wait == EXIT_PCLOSE_WAIT ? "waited" : "no waiting",
                     static_cast<unsigned>(getpid()));
    close_trace_stream(wait);
    trace_fp = stderr;
    std::fflush(stdout);
    std::fflush(stderr);
}

void done_check()
{
    if (final_check_done) {
        if (tracing(TRACE_DEBUG_MESSAGE))
            std::fputs("done_check re-done\n", trace_fp);
        return;
    }
    final_check_done = true;

    try {
        report_by_state();
    } catch (...) {
        exit_code = TEMBREL_EXIT_BAD_TEMPLATE;
    }
    if (last_scm_cmd != nullptr)
        std::fprintf(stderr, "Failing Guile command:  = = = = =\n\n%s\n\n=================================\n",
                     last_scm_cmd);
    release_failed_includes();
    abandon_dep_file();
    copy_cgi_stderr();
    scribble_deinit();
    if (tracing(TRACE_DEBUG_MESSAGE))
        std::fputs("done_check done\n", trace_fp);
    exit_cleanup(EXIT_PCLOSE_WAIT);

    if (processing_state != PROC_STATE_OPTIONS)
        end_process(exit_code);
}

void register_final_check() { std::atexit(final_check_at_exit); }

void end_run_abnormally()
{
    done_check();
    end_process(exit_code);
}

void end_on_exit_request(int status)
{
    // A deliberate exit is no failing Scheme command to report.
    last_scm_cmd = nullptr;
    try {
        // A failing exit leaves no truncated output that make would take
        // for up to date, as a Scheme error does not; (exit 0) keeps them.
        bool failed = (status & 0xFF) != 0;
        if (is_emitting(processing_state))
            out_close_all(failed);
        processing_state = PROC_STATE_DONE;
        exit_code = static_cast<tembrel_exit_code_t>(status & 0xFF);
    } catch (...) {
        // A kept output could not be written: reported, and the run failed.
    }
    done_check();
    end_process(exit_code);
}


void cleanup(templ_t *tpl)
{
    if (opt_used_defines())
        print_used_defines();
    // A failure to finish the dependency file is no fault of a template.
    current_tpl = nullptr;
    cur_macro = nullptr;
    if (dep_fp != nullptr)
        wrap_up_depends();
    optionFree(&tembrelOptions);
    if (tpl != nullptr)
        tpl_unload(tpl);
    while (named_tpls != nullptr) {
        templ_t *named = named_tpls;
        named_tpls = reinterpret_cast<templ_t *>(named->td_scan);
        tpl_unload(named);
    }
    free_for_context(1);
    unload_defs();
}
