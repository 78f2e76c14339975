// tembrel's options: the option table and its callbacks, option processing
// with the steps around it, the trace stream, and the accessors through
// which the rest of the program reads option values.
//
// Layer: run (what it owns and may use: run/tembrel.h).
#ifndef TMBR5_OPTS_H
#define TMBR5_OPTS_H

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "carvex.h"

// The option-state record handed to every option-library call.
extern cx_options_t tembrelOptions;

// Rows of the option table.
enum tembrel_opt_t {
    OPT_IDX_SELECT_HEADING,
    OPT_IDX_TEMPL_DIRS,
    OPT_IDX_OVERRIDE_TPL,
    OPT_IDX_LIB_TEMPLATE,
    OPT_IDX_DEFINITIONS,
    OPT_IDX_JSON,
    OPT_IDX_SHELL,
    OPT_IDX_NO_FMEMOPEN,
    OPT_IDX_EQUATE,
    OPT_IDX_OUTPUT_HEADING,
    OPT_IDX_BASE_NAME,
    OPT_IDX_SOURCE_TIME,
    OPT_IDX_WRITABLE,
    OPT_IDX_DEBUG_HEADING,
    OPT_IDX_LOOP_LIMIT,
    OPT_IDX_TIMEOUT,
    OPT_IDX_TRACE,
    OPT_IDX_TRACE_OUT,
    OPT_IDX_SHOW_DEFS,
    OPT_IDX_USED_DEFINES,
    OPT_IDX_CORE,
    OPT_IDX_PROCESSING_HEADING,
    OPT_IDX_SKIP_SUFFIX,
    OPT_IDX_SELECT_SUFFIX,
    OPT_IDX_DEFINE,
    OPT_IDX_UNDEFINE,
    OPT_IDX_DEPENDENCY_HEADING,
    OPT_IDX_MAKE_DEP,
    OPT_IDX_HANDLING_HEADING,
    OPT_IDX_RESET_OPTION,
    OPT_IDX_VERSION,
    OPT_IDX_HELP,
    OPT_IDX_MORE_HELP,
    OPT_IDX_USAGE,
    OPT_IDX_SAVE_OPTS,
    OPT_IDX_LOAD_OPTS,
    TEMBREL_OPT_COUNT
};

// ------------------------------------------------------------- processing

// Option processing proper, with the steps that settle values after it
// (operands, trace stream, time-out, base name, make-dependency request,
// equate, defines into the environment). The caller starts the dependency
// file when opt_make_dep() asks for one.
void process_tb_opts(int argc, char **argv);

// Two options act above this layer, the moment they are read: lib-template
// loads (and drops) a template, select-suffix adds an output suffix. The
// template layer hands their actions over before main runs
// (template/tpLoad.cpp).
typedef void tb_option_action_t(const char *arg);
void set_option_actions(tb_option_action_t *lib_template, tb_option_action_t *select_suffix);

// Stack a template directory on templ-dirs as if it had been given.
void preset_templ_dir(const char *dir);

// Report a usage error ("tembrel usage error:\n" and the message), print
// the usage text and end the process with status 64.
[[noreturn]] void usage_message(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void vusage_message(const char *fmt, va_list ap) __attribute__((format(printf, 1, 0)));

// An invalid make-dep argument, through usage_message.
[[noreturn]] void dep_usage(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Option callbacks of the table.
cx_callback_t doOptOverride_Tpl;
cx_callback_t doOptLib_Template;
cx_callback_t doOptShell;
cx_callback_t doOptLoop_Limit;
cx_callback_t doOptTimeout;
cx_callback_t doOptTrace;
cx_callback_t doOptSelect_Suffix;
cx_callback_t config_dep;
cx_callback_t doUsageOpt;

// Steps of process_tb_opts.
void check_make_dep_env();
void define_base_name();
void put_defines_into_env();

// New heap text: `txt` with every "$" doubled, for make.
char *make_quote_str(const char *txt);

// ------------------------------------------------------------ trace stream

// Open the trace stream named by the trace-out argument: a file, ">>" and a
// file to append to, or "|" and a filter command fed through a pipe.
void open_trace_file(char **argv, const cx_desc_t *od);

// Close a trace file or filter (waiting for the filter, and with `wait_all`
// for every remaining child) and go back to standard error.
void close_trace_stream(bool wait_all);

// ---------------------------------------------------------------- results

// The make-dependency request, recorded for the dependency file.
extern const char *dep_file;    // "F": the dependency file name, else null
extern const char *dep_target;  // "T"/"Q": the make target, else null
extern int dep_phonies;         // "P": the clean rule, or empty rules for the sources
extern int dep_compiler_form;   // "C": one rule in the form C compilers write
extern int dep_requested;       // any make-dep request but "S" alone
// "S": files recorded as sources once the dependency file starts (the
// definitions a pipe brings were read from them).
extern std::vector<const char *> dep_extra_sources;

// Option values. All of them may be read at any time, also before option
// processing (then they give the defaults) and during the final check.
long opt_loop_limit();
int opt_timeout();  // seconds for each server-shell read; 0: no limit
bool opt_core();
bool opt_make_dep();  // a dependency file is asked for
bool opt_used_defines();
bool opt_source_time();
const char *opt_trace_out();  // null when not given

// Output files stay writable. The user's choice (either form, from any
// source) wins over opt_set_writable, which templates use.
bool opt_writable();
bool opt_writable_by_user();
void opt_set_writable(bool writable);

// The definitions file: "-" for standard input; null when disabled.
const char *opt_definitions();
// Record the name the definitions were read under ("stdin" for "-").
void opt_set_definitions(const char *name);
bool opt_override_tpl_given();
bool opt_definitions_disabled();
// The definitions are JSON whatever their name.
bool opt_json();
// The base name of the outputs (always set once options are processed).
const char *opt_base_name();

bool opt_select_suffix_given();
const std::vector<const char *> &opt_skip_suffixes();

// The template search path entries, first stacked first. Entries that begin
// with "$" are replaced in place by their expansion.
std::vector<const char *> &opt_templ_dirs();

// The define list (define and undefine applied in order).
const std::vector<const char *> &opt_define_list();
// Add `text` (NAME or NAME=VALUE) to the define list as if given on the
// command line.
void opt_add_define(const char *text);
// Remove the define-list entries whose name matches `pattern`, as undefine.
void opt_remove_define(const char *pattern);
// The value of the define NAME ("" for a bare NAME), first given first;
// else, when check_env, the environment's; else null.
const char *get_define_str(const char *name, int check_env);

// Apply one option line ("name value"), as in a configuration file. False
// (after a message) when the line is refused.
bool opt_load_line(const char *line);

// The program as invoked: its base name and its path.
const char *tb_prog_name();
const char *tb_prog_path();

#endif
