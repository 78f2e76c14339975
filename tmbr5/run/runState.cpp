// The run-wide state every layer reads (phase, exit status, trace stream,
// the failing Scheme text) and the one fatal-error routine.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>

#include "run/position.h"
#include "run/tembrel.h"

proc_state_t processing_state = PROC_STATE_INIT;
tembrel_exit_code_t exit_code = TEMBREL_EXIT_OPTION_ERROR;
const char *last_scm_cmd = nullptr;
const char *oops_pfx = "";
FILE *trace_fp = stderr;
int trace_is_to_pipe = 0;
char *cgi_stderr = nullptr;
char *libguile_ver = nullptr;

const char *const state_names[] = {
    "INIT",     "OPTIONS",   "GUILE_PRELOAD", "LOAD_DEFS", "LIB_LOAD", "LOAD_TPL",
    "EMITTING", "INCLUDING", "CLEANUP",       "ABORTING",  "DONE",
};
static_assert(std::size(state_names) == COUNT_PROC_STATE);

const char *state_name(int state)
{
    return state >= 0 && state < COUNT_PROC_STATE ? state_names[state] : "** BOGUS **";
}

void print_oops_pfx(FILE *fp)
{
    if (*oops_pfx != '\0') {
        std::fputs(oops_pfx, fp);
        oops_pfx = "";
    }
}

// -------------------------------------------------------------- fatal errors

void tb_abend_at(const char *msg)
{
    // In CGI mode standard error is a file copied to the browser at the end:
    // the reply's header must go out ahead of anything already written there.
    print_oops_pfx(cgi_stderr != nullptr ? stdout : stderr);
    std::fflush(stdout);
    tb_template_position_t tpl;
    if (processing_state >= PROC_STATE_LIB_LOAD && tb_template_position(&tpl)) {
        // Without a current macro there is no line to name.
        if (tpl.has_macro)
            std::fprintf(stderr, "Error in template %s, line %d\n\t", tpl.file, tpl.line);
        else
            std::fprintf(stderr, "Error in template %s\n\t", tpl.file);
    }
    std::fputs(msg, stderr);
    size_t len = std::strlen(msg);
    if (len == 0 || msg[len - 1] != '\n')
        std::fputc('\n', stderr);

    processing_state = PROC_STATE_ABORTING;
    if (std::uncaught_exceptions() > 0) {
        // Nowhere left to unwind to: end here with the status of an abort.
        std::fflush(nullptr);
        _exit(TEMBREL_EXIT_BAD_TEMPLATE);
    }
    throw tb_fatal_error{};
}
