// Run-wide state and services of tembrel: run phases, exit statuses, the one
// fatal-error routine, tracing, allocation, scratch space and text scanners.
// Each subsystem declares its own interfaces in the header named after its
// source file; this header holds only what every subsystem needs.
//
// Layer: run, the bottom of tembrel. It owns the run state, the fatal error
// (run/runState.cpp), the current position (run/position.h), scratch space
// (run/scribble.cpp), allocation and formatting (run/alloc.cpp), text
// scanners (run/textScan.cpp), the options as values (run/opts.h), the file
// search along the template path (run/findFile.h), the outputs' time stamps
// (run/tbTime.h) and the room left on the stack (run/stackRoom.h). It uses
// only the libraries beside tembrel (carvex, snv, common), never another
// layer of tembrel. Within it no file calls one listed after it: position,
// runState, alloc, textScan, scribble, sigCleanup, stackRoom, tbTime, opts,
// findFile.
#ifndef TMBR5_TEMBREL_H
#define TMBR5_TEMBREL_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>

// ---------------------------------------------------------------- run phases

enum proc_state_t {
    PROC_STATE_INIT,
    PROC_STATE_OPTIONS,
    PROC_STATE_GUILE_PRELOAD,
    PROC_STATE_LOAD_DEFS,
    PROC_STATE_LIB_LOAD,
    PROC_STATE_LOAD_TPL,
    PROC_STATE_EMITTING,
    PROC_STATE_INCLUDING,
    PROC_STATE_CLEANUP,
    PROC_STATE_ABORTING,
    PROC_STATE_DONE,
    COUNT_PROC_STATE
};

// Printable state names, indexed by proc_state_t; "** BOGUS **" beyond.
extern const char *const state_names[];
const char *state_name(int state);

enum tembrel_exit_code_t {
    TEMBREL_EXIT_SUCCESS = 0,
    TEMBREL_EXIT_OPTION_ERROR = 1,
    TEMBREL_EXIT_BAD_TEMPLATE = 2,
    TEMBREL_EXIT_BAD_DEFINITIONS = 3,
    TEMBREL_EXIT_LOAD_ERROR = 4,
    TEMBREL_EXIT_USAGE_ERROR = 64,
    TEMBREL_EXIT_NO_CONFIG_INPUT = 66,
    TEMBREL_EXIT_LIBCARVEX_FAILURE = 70,
    TEMBREL_EXIT_SIGNAL = 128
};

enum wait_for_pclose_enum_t { EXIT_PCLOSE_WAIT, EXIT_PCLOSE_NOWAIT };

extern proc_state_t processing_state;
extern tembrel_exit_code_t exit_code;
extern const char *last_scm_cmd;  // Scheme text being evaluated, for the final report
extern const char *oops_pfx;      // printed once ahead of the next fatal report
// Print oops_pfx to `fp` once: it becomes empty.
void print_oops_pfx(FILE *fp);
extern FILE *trace_fp;
extern int trace_is_to_pipe;
// CGI mode: the temporary file standing in for standard error (heap name);
// the final check hands its text to the browser. Null otherwise.
extern char *cgi_stderr;
// The running interpreter's version text (heap), set when Guile boots.
extern char *libguile_ver;

// ------------------------------------------------------- abnormal ends in C++
//
// Fatal errors and abandoned passes unwind as exceptions so that every
// destructor on the way runs (never longjmp across C++ frames). They carry
// only std::string, never SCM values.

// Thrown by tb_abend_at after the report is printed.
struct tb_fatal_error {};

// The template abandoned the current output pass; the pass loop deletes the
// pass's files and goes on with the next suffix.
struct tb_abandon_pass {};

// An uncaught Scheme error, with the text Guile printed for it.
struct tb_scheme_error {
    std::string message;
};

// Scheme's (exit n): unwind to the top level and end with status n.
struct tb_exit_request {
    int status;
};

// Report a fatal error (with the template position when one is current) and
// end the run. Never returns.
[[noreturn]] void tb_abend_at(const char *msg);
[[noreturn]] inline void tb_abend_at(const std::string &msg) { tb_abend_at(msg.c_str()); }

// "fserr %d: cannot %s %s:  %s\n" through tb_abend_at, from errno.
[[noreturn]] void tb_fserr(const char *op, const char *fname);

// --------------------------------------------------------------------- trace

enum tb_trace_level_t {
    TRACE_NOTHING,
    TRACE_DEBUG_MESSAGE,
    TRACE_SERVER_SHELL,
    TRACE_TEMPLATES,
    TRACE_BLOCK_MACROS,
    TRACE_EXPRESSIONS,
    TRACE_EVERYTHING
};

// The value of the `trace` option.
int trace_level();
inline bool tracing(tb_trace_level_t at) { return trace_level() >= at; }

// ----------------------------------------------------------- memory and text

void *cx_malloc(size_t sz);
void *cx_realloc(void *p, size_t sz);
char *cx_strdup(const char *s);

// printf-style into a new heap string owned by the caller; never fails.
char *aprf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string aprf_str(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Scratch space: valid until the engine starts the next macro.
void scribble_init();
void scribble_deinit();
void scribble_free();
void *scribble_get(ptrdiff_t sz);
void *xscribble_get(ptrdiff_t sz);
char *scribble_strdup(const char *s, size_t len);

char *span_quote(char *txt);
const char *skip_quote(const char *txt);
const char *skip_scheme(const char *start, const char *end);
const char *skip_expr(const char *txt, size_t len);
int count_nl(const char *txt);

// ----------------------------------------------------------- option results

extern const char *tpl_fname;      // main template name
extern const char *shell_program;  // shell for the server

#endif
