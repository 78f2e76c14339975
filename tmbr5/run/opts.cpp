// tembrel's option table, its callbacks, and the work done around the
// option library: operands, base name, defines exported to children,
// make-dependency requests and the trace stream.
#include "run/opts.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "run/tbTime.h"
#include "run/tembrel.h"
#include "snv.h"
#include "tb-char-map.h"
#include "tb-version.h"

// Turns the command line, configuration files and environment into the settings the rest of the
// program reads. The option library walks opt_table; some callbacks put their result into globals
// such as dep_file and shell_program, while the other values stay in tembrelOptions and are read
// through the opt_ accessors. process_tb_opts drives this in a fixed order: parse, take the
// operand, open the trace stream, fill in defaults, derive the base name, then look at the
// environment's dependency request and export the defines. set_option_actions has to run before
// the parse, because two callbacks call through the pointers it installs.
extern char **environ;


const char *tpl_fname = nullptr;
const char *shell_program = TEMBREL_DEFAULT_SHELL;

// Both names stay null until an F, T or Q request sets them. start_dep_file then fills the gaps:
// without F the file is the base name plus ".d", and without T or Q the target is the file named
// with F or, failing that, the base name.
const char *dep_file = nullptr;
const char *dep_target = nullptr;
int dep_phonies = 0;
int dep_compiler_form = 0;
// Kept apart from the other dependency settings because an S request adds a source without asking
// for a dependency file.
int dep_requested = 0;
std::vector<const char *> dep_extra_sources;

namespace {

// The assertion below ties the last index to TRACE_EVERYTHING, so a new word needs a new level. It
// checks the count only; the order has to be kept in step with the levels by hand.
const char *const trace_keywords[] = {
    "nothing", "debug-message", "server-shell", "templates", "block-macros", "expressions", "everything",
};
static_assert(sizeof trace_keywords / sizeof trace_keywords[0] == TRACE_EVERYTHING + 1);

const cx_range_t loop_limit_ranges[] = {{-1, CX_NO_MAX}, {1, 0x1000000}};
const cx_range_t timeout_ranges[] = {{0, 3600}};

constexpr unsigned no_preset = CXF_NO_PRESET;
constexpr long default_timeout = 10;  // seconds, when the user gives none

// An entry's position is its OPT_IDX_ number, and a heading takes up a position like an option
// does. Adding or moving an entry therefore means changing the constants too; the assertion after
// the table notices a wrong count but not two entries swapped. "define" and "undefine" both name
// OPT_IDX_DEFINE as their equivalent, and it is that option's stack that opt_define_list returns.
const cx_desc_t opt_table[] = {
    {.od_arg = CX_ARG_HEADING,
     .od_help = "The following options select definitions, templates and scheme functions\nto use:"},
    {.od_flag = 'L', .od_name = "templ-dirs", .od_arg = CX_ARG_STRING, .od_flags = CXF_STACKED,
     .od_max = CX_MANY, .od_arg_name = "DIR", .od_help = "Search for templates in DIR",
     .od_callback = optionStackArg},
    {.od_flag = 'T', .od_name = "override-tpl", .od_arg = CX_ARG_STRING, .od_flags = no_preset,
     .od_arg_name = "TPL-FILE", .od_help = "Use TPL-FILE for the template", .od_callback = doOptOverride_Tpl},
    {.od_flag = 'l', .od_name = "lib-template", .od_arg = CX_ARG_STRING, .od_flags = CXF_DEPRECATED,
     .od_max = CX_MANY, .od_arg_name = "TPL-FILE", .od_help = "Load Tembrel macros from TPL-FILE (deprecated)",
     .od_callback = doOptLib_Template},
    {.od_name = "definitions", .od_arg = CX_ARG_STRING, .od_flags = no_preset, .od_disable = "no-",
     .od_arg_name = "FILE", .od_help = "Read definitions from FILE"},
    {.od_name = "json", .od_help = "Read the definitions as JSON (a name ending in .json always is)"},
    {.od_name = "shell", .od_arg = CX_ARG_STRING, .od_arg_name = "shell",
     .od_help = "name or path name of shell to use", .od_callback = doOptShell},
    {.od_flag = 'm', .od_name = "no-fmemopen", .od_help = "Do not use in-mem streams"},
    {.od_name = "equate", .od_arg = CX_ARG_STRING, .od_default = "_-^", .od_arg_name = "char-list",
     .od_help = "characters considered equivalent"},

    {.od_arg = CX_ARG_HEADING, .od_help = "The following options modify how output is handled:"},
    {.od_flag = 'b', .od_name = "base-name", .od_arg = CX_ARG_STRING, .od_flags = no_preset,
     .od_arg_name = "NAME", .od_help = "Specify NAME as the base name for output"},
    {.od_name = "source-time", .od_disable = "no-", .od_help = "set mod times to latest source"},
    {.od_name = "writable", .od_disable = "not-", .od_help = "Allow output files to be writable"},

    {.od_arg = CX_ARG_HEADING, .od_help = "The following options are often useful while debugging new templates:"},
    {.od_name = "loop-limit", .od_arg = CX_ARG_NUMBER, .od_flags = CXF_SCALED, .od_default = "256",
     .od_arg_name = "lim", .od_help = "Limit on increment loops", .od_callback = doOptLoop_Limit},
    {.od_flag = 't', .od_name = "timeout", .od_arg = CX_ARG_NUMBER, .od_arg_name = "SECONDS",
     .od_help = "Limit server shell operations to SECONDS", .od_callback = doOptTimeout},
    {.od_name = "trace", .od_arg = CX_ARG_KEYWORD, .od_default = "nothing",
     .od_keywords = {std::begin(trace_keywords), std::end(trace_keywords)}, .od_arg_name = "level",
     .od_help = "tracing level of detail", .od_callback = doOptTrace},
    {.od_name = "trace-out", .od_arg = CX_ARG_STRING, .od_arg_name = "file",
     .od_help = "tracing output file or filter"},
    {.od_name = "show-defs", .od_flags = no_preset | CXF_HIDDEN},
    {.od_name = "used-defines", .od_flags = no_preset, .od_help = "Show the definitions used"},
    {.od_flag = 'C', .od_name = "core", .od_help = "Leave a core dump on a failure exit"},

    {.od_arg = CX_ARG_HEADING,
     .od_help = "These options can be used to control what gets processed in the\n"
                "definitions files and template files:"},
    {.od_flag = 's', .od_name = "skip-suffix", .od_arg = CX_ARG_STRING, .od_flags = CXF_STACKED | no_preset,
     .od_max = CX_MANY, .od_conflicts = {OPT_IDX_SELECT_SUFFIX}, .od_arg_name = "SUFFIX",
     .od_help = "Skip the file with this SUFFIX", .od_callback = optionStackArg},
    {.od_flag = 'o', .od_name = "select-suffix", .od_arg = CX_ARG_STRING, .od_flags = no_preset,
     .od_max = CX_MANY, .od_arg_name = "SUFFIX", .od_help = "specify this output suffix",
     .od_callback = doOptSelect_Suffix},
    {.od_flag = 'D', .od_name = "define", .od_arg = CX_ARG_STRING, .od_flags = CXF_STACKED,
     .od_max = CX_MANY, .od_equiv = OPT_IDX_DEFINE, .od_arg_name = "value",
     .od_help = "name to add to definition list", .od_callback = optionStackArg},
    {.od_flag = 'U', .od_name = "undefine", .od_arg = CX_ARG_STRING, .od_flags = no_preset,
     .od_max = CX_MANY, .od_equiv = OPT_IDX_DEFINE, .od_arg_name = "name-pat",
     .od_help = "definition list removal pattern", .od_callback = optionUnstackArg},

    {.od_arg = CX_ARG_HEADING, .od_help = "This option is used to automate dependency tracking:"},
    {.od_flag = 'M', .od_name = "make-dep", .od_arg = CX_ARG_STRING, .od_flags = CXF_ARG_OPTIONAL | no_preset,
     .od_max = CX_MANY, .od_arg_name = "type",
     .od_help = "emit make dependency file; type is one of:\n"
                "F FILE    the dependency file name\n"
                "T TARGET  the make target, as written\n"
                "Q TARGET  the make target, $ doubled\n"
                "C         one rule OUTPUTS: SOURCES as\n"
                "          C compilers write (Ninja, CMake)\n"
                "P         a clean rule; with C, an empty\n"
                "          rule for each source\n"
                "S FILE    list FILE as a source too (alone,\n"
                "          it asks for no dependency file)",
     .od_callback = config_dep, .od_join_next = {"F", "T", "Q", "S"}},

    {.od_arg = CX_ARG_HEADING, .od_help = "help, version and option handling:"},
    {.od_flag = 'R', .od_name = "reset-option", .od_arg = CX_ARG_STRING, .od_flags = no_preset,
     .od_arg_name = "--opt", .od_help = "reset an option's state", .od_callback = optionResetOpt},
    {.od_flag = 'v', .od_name = "version", .od_arg = CX_ARG_STRING,
     .od_flags = CXF_ARG_OPTIONAL | CXF_IMMEDIATE | no_preset, .od_arg_name = "version",
     .od_help = "output version information and exit", .od_callback = optionPrintVersion},
    {.od_flag = '?', .od_name = "help", .od_flags = CXF_IMMEDIATE | no_preset,
     .od_help = "display extended usage information and exit", .od_callback = doUsageOpt},
    {.od_flag = '!', .od_name = "more-help", .od_flags = CXF_IMMEDIATE | no_preset,
     .od_help = "extended usage information passed thru pager", .od_callback = optionPagedUsage},
    {.od_flag = 'u', .od_name = "usage", .od_flags = CXF_IMMEDIATE | no_preset,
     .od_help = "abbreviated usage to stdout", .od_callback = doUsageOpt},
    {.od_flag = '>', .od_name = "save-opts", .od_arg = CX_ARG_STRING, .od_flags = CXF_ARG_OPTIONAL | no_preset,
     .od_arg_name = "cfgfile", .od_help = "save the option state to a config file",
     .od_callback = optionSaveOpts},
    {.od_flag = '<', .od_name = "load-opts", .od_arg = CX_ARG_STRING, .od_flags = CXF_DISABLE_IMMEDIATE,
     .od_max = CX_MANY, .od_disable = "no-", .od_arg_name = "cfgfile",
     .od_help = "load options from a config file", .od_callback = optionLoadOpt},
};
static_assert(sizeof opt_table / sizeof opt_table[0] == TEMBREL_OPT_COUNT);

// Until the state vector has one element per table entry, indexing it would run past its end. The
// read accessors built on state_of and given are guarded by this test and give defaults before
// then.
bool have_state() { return tembrelOptions.ox_state.size() == TEMBREL_OPT_COUNT; }

const cx_opt_state_t &state_of(int idx)
{
    // Static because the function returns a reference, which must outlive the call.
    static const cx_opt_state_t no_state{};
    return have_state() ? cx_state(&tembrelOptions, idx) : no_state;
}

// False before the option state exists, so it can be asked at any time.
bool given(int idx) { return have_state() && cx_have(&tembrelOptions, idx); }

// Set by the command line, a configuration file or the environment.
bool set_by_user(int idx)
{
    // A value the program set itself does not count: after opt_set_writable the origin is
    // CX_SET_PROGRAM and the answer is false.
    cx_origin_t origin = state_of(idx).ov_origin;
    return origin != CX_SET_NONE && origin != CX_SET_PROGRAM;
}

const char *arg_of(int idx) { return state_of(idx).ov_arg; }

// The option state holds bare pointers, so text built in a local string is handed to the options
// object to keep; a pointer into the local string would dangle.
const char *keep(std::string txt) { return cx_keep_text(&tembrelOptions, std::move(txt)); }

}  // namespace

// pzPROGNAME is more than a label: make_targ_base in output/tbDep.cpp puts it in front of the make
// variable names, so changing it renames the variables in the generated fragments.
cx_options_t tembrelOptions = {
    .pzPROGNAME = "TEMBREL",
    .ox_rc_name = ".tembrelrc",
    .ox_rc_dirs = {"$HOME", "."},
    .ox_pkg_data_dir = TEMBREL_DATA_DIR,
    .ox_usage_title = "tembrel - template-driven text generator - Ver. " TEMBREL_VERSION "\n"
                      "Usage:  %s [ -<flag> [<val>] | --<name>[{=| }<val>] ]... [ <def-file> ]\n",
    .ox_explain = "Tembrel creates text files from templates using external definitions.\n",
    .ox_detail = "Tembrel is a tool designed for generating program files that contain\n"
                 "repetitive text with varied substitutions.\n"
                 "\n"
                 "The manual page is tembrel(1); the user manual, with every macro and\n"
                 "function, is " TEMBREL_DOC_DIR "/manual/README.md\n",
    .ox_version = TB_VERSION_TEXT("tembrel"),
    .ox_proc_flags = CXP_LONG | CXP_SHORT | CXP_ENV | CXP_OPERANDS,
    .ox_usage_exit = TEMBREL_EXIT_USAGE_ERROR,
    .ox_table = opt_table,
};

// ----------------------------------------------------------------- callbacks

void doOptOverride_Tpl(cx_options_t *opts, const cx_desc_t *od)
{
    if (!cx_resetting(opts))
        tpl_fname = cx_state(opts, od).ov_arg;
}

void doOptShell(cx_options_t *opts, const cx_desc_t *od)
{
    if (!cx_resetting(opts))
        shell_program = cx_state(opts, od).ov_arg;
}

namespace {

tb_option_action_t *lib_template_action = nullptr;
tb_option_action_t *select_suffix_action = nullptr;

}  // namespace

// Both pointers start out null and the callbacks call them without a test, so this must come
// before any parsing that can meet -l or -o.
void set_option_actions(tb_option_action_t *lib_template, tb_option_action_t *select_suffix)
{
    lib_template_action = lib_template;
    select_suffix_action = select_suffix;
}

void doOptLib_Template(cx_options_t *opts, const cx_desc_t *od)
{
    // The callback is also entered while the option is being reset or described. Neither is a use
    // of the option, so no template may be loaded then.
    if (cx_resetting(opts) || cx_describing(opts))
        return;
    lib_template_action(cx_state(opts, od).ov_arg);
}

void doOptLoop_Limit(cx_options_t *opts, const cx_desc_t *od)
{
    optionNumericRange(opts, od, loop_limit_ranges, std::size(loop_limit_ranges));
}

void doOptTimeout(cx_options_t *opts, const cx_desc_t *od)
{
    optionNumericRange(opts, od, timeout_ranges, std::size(timeout_ranges));
}

void doOptTrace(cx_options_t *opts, const cx_desc_t *od)
{
    if (!cx_resetting(opts))
        optionEnumerationVal(opts, od, trace_keywords, std::size(trace_keywords));
}

void doOptSelect_Suffix(cx_options_t *opts, const cx_desc_t *od)
{
    if (cx_resetting(opts) || cx_describing(opts))
        return;
    const char *arg = cx_state(opts, od).ov_arg;
    // A missing or empty suffix selects nothing and is passed over silently.
    if (arg != nullptr && *arg != '\0')
        select_suffix_action(arg);
}

void doUsageOpt(cx_options_t *opts, const cx_desc_t *od)
{
    if (cx_resetting(opts) || cx_describing(opts))
        return;
    // One callback serves two options, told apart by their table index: "usage" asks for the short
    // text, "help" for the full one with the success exit code.
    optionUsage(opts, cx_index(opts, od) == OPT_IDX_USAGE ? CX_USAGE_ABBREVIATED : TEMBREL_EXIT_SUCCESS);
}

// ---------------------------------------------------------------- usage errors

namespace {

// Formats in two passes: the first only measures, the second writes. The first pass uses up ap, so
// the copy must be taken before it. The size passed to the second pass is one more than the text,
// for the final NUL, which lands on the string's own terminator. Empty output or a formatting
// error gives an empty string.
std::string vformat(const char *fmt, va_list ap)
{
    va_list again;
    va_copy(again, ap);
    int len = snv_vsnprintf(nullptr, 0, fmt, ap);
    std::string txt(len > 0 ? static_cast<size_t>(len) : 0, '\0');
    if (len > 0)
        snv_vsnprintf(txt.data(), txt.size() + 1, fmt, again);
    va_end(again);
    return txt;
}

}  // namespace

void vusage_message(const char *fmt, va_list ap)
{
    std::string msg = vformat(fmt, ap);
    // Flushed first so that output already produced appears ahead of the message when both streams
    // go to the same place.
    std::fflush(stdout);
    std::fputs("tembrel usage error:\n", stderr);
    std::fputs(msg.c_str(), stderr);
    optionUsage(&tembrelOptions, TEMBREL_EXIT_USAGE_ERROR);
}

void usage_message(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vusage_message(fmt, ap);
}

// The detail is formatted here and then passed on as an argument to "%s", so a percent sign in the
// user's text is not read as a format a second time.
void dep_usage(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string msg = vformat(fmt, ap);
    va_end(ap);
    usage_message("invalid make dependency option:  %s\n", msg.c_str());
}

// ------------------------------------------------------- make dependencies

char *make_quote_str(const char *txt)
{
    // Make reads "$$" as one literal dollar sign, so "out$x" becomes "out$$x". The result is a
    // fresh allocation that belongs to the caller.
    std::string res;
    for (const char *p = txt; *p != '\0'; ++p) {
        res += *p;
        if (*p == '$')
            res += '$';
    }
    return cx_strdup(res.c_str());
}

namespace {

const char *dep_name_after(const char *txt, char kind)
{
    // Blanks after the letter are optional: "F out.d" and "Fout.d" both give "out.d". The result
    // points into the argument, which is why the callers copy it. A letter with nothing but blanks
    // behind it is a usage error.
    txt = spn_tb_char_map_chars(txt, TB_CLS_WHITESPACE);
    if (*txt == '\0')
        dep_usage("missing name after %c", kind);
    return txt;
}

void set_dep_target(const char *txt, bool quote_for_make)
{
    // T and Q fill the same variable, so one of each is a duplicate just as two of the same kind
    // are.
    if (dep_target != nullptr)
        dep_usage("duplicate make target");
    dep_target = quote_for_make ? make_quote_str(txt) : cx_strdup(txt);
}

}  // namespace

void config_dep(cx_options_t *opts, const cx_desc_t *od)
{
    if (cx_resetting(opts) || cx_describing(opts))
        return;
    const char *arg = cx_state(opts, od).ov_arg;
    const char *txt = arg != nullptr ? arg : "";
    // Any number of leading M's is dropped, so "MMD" is handled as "D" and "MF out.d" as "F
    // out.d".
    while (*txt == 'M')
        ++txt;
    txt = spn_tb_char_map_chars(txt, TB_CLS_WHITESPACE);
    // "S extra.def" alone leaves dep_requested at 0; every other type, even the empty one, asks
    // for the file.
    if (*txt != 'S')
        dep_requested = 1;

    // Only the first letter chooses the case. An empty type, D and G do no more than make the
    // request noted above, and text behind them or behind P and C is ignored.
    switch (*txt) {
    case '\0':
    case 'D':
    case 'G':
        break;
    case 'F':
        if (dep_file != nullptr)
            dep_usage("duplicate make target");
        dep_file = cx_strdup(dep_name_after(txt + 1, 'F'));
        break;
    case 'T':
        set_dep_target(dep_name_after(txt + 1, 'T'), false);
        break;
    case 'Q':
        set_dep_target(dep_name_after(txt + 1, 'Q'), true);
        break;
    case 'P':
        dep_phonies = 1;
        break;
    case 'C':
        dep_compiler_form = 1;
        break;
    case 'S':
        // Held here until start_dep_file has opened the dependency file and passes each one to
        // add_source_file.
        dep_extra_sources.push_back(cx_strdup(dep_name_after(txt + 1, 'S')));
        break;
    default:
        // arg cannot be null here, since a null argument was replaced by "" and took the first
        // case.
        dep_usage("unknown dependency type:  %s", arg);
    }
}

namespace {

// What a value from the environment asks for: nothing, a dependency file under the default names,
// or one whose names are in the value itself (has_text).
struct dep_request_t {
    bool request;
    bool has_text;
};

// The first character decides for "0" and "1": "0" and "0.d" both mean no, "1" alone is a plain
// yes, and "10.d" is a file name. After that the words yes, true, no and false are tried, and
// whatever is left is taken as text that names the file.
dep_request_t classify_make_dep_value(const char *val)
{
    if (*val == '\0' || *val == '0')
        return {false, false};
    if (*val == '1')
        return {true, val[1] != '\0'};
    if (option_streqvcmp(val, "yes") == 0 || option_streqvcmp(val, "true") == 0)
        return {true, false};
    if (option_streqvcmp(val, "no") == 0 || option_streqvcmp(val, "false") == 0)
        return {false, false};
    return {true, true};
}

void set_make_dep(const char *arg)
{
    if (!optionSet(&tembrelOptions, OPT_IDX_MAKE_DEP, arg, CX_SET_ENV))
        usage_message("invalid make dependency option:  %s\n", arg);
}

}  // namespace

void check_make_dep_env()
{
    // The first variable wins whenever it is set, even to an empty string or "0", so it can switch
    // off a request that DEPENDENCIES_OUTPUT would make. It does not cancel one made on the
    // command line.
    const char *val = std::getenv("TEMBREL_MAKE_DEP");
    if (val == nullptr)
        val = std::getenv("DEPENDENCIES_OUTPUT");
    if (val == nullptr)
        return;

    dep_request_t req = classify_make_dep_value(val);
    if (!req.request)
        return;
    if (!req.has_text) {
        // The empty argument reaches the empty case of config_dep, which makes the request and
        // leaves both names to start_dep_file.
        set_make_dep("");
        return;
    }

    // The value is split at whitespace and replayed as options: "out.d prog" becomes "Fout.d" and
    // then "Tprog". A third word is ignored. The target goes in as T, not Q, so a "$" in it is not
    // doubled.
    const char *file = spn_tb_char_map_chars(val, TB_CLS_WHITESPACE);
    const char *file_end = brk_tb_char_map_chars(file, TB_CLS_WHITESPACE);
    set_make_dep(keep("F" + std::string(file, file_end)));

    const char *target = spn_tb_char_map_chars(file_end, TB_CLS_WHITESPACE);
    if (*target != '\0') {
        const char *target_end = brk_tb_char_map_chars(target, TB_CLS_WHITESPACE);
        set_make_dep(keep("T" + std::string(target, target_end)));
    }
}

// ---------------------------------------------------------- option results

void define_base_name()
{
    // Examples: "defs/foo.bar.def" gives "foo", cut at the first dot after the last slash; "-"
    // gives "stdin"; disabled definitions give "baseless". Must run after take_operands, which
    // makes sure that there is a definitions name to look at.
    cx_opt_state_t &st = cx_state(&tembrelOptions, OPT_IDX_BASE_NAME);
    if (opt_definitions_disabled()) {
        st.ov_arg = "baseless";
        return;
    }
    const char *def_name = arg_of(OPT_IDX_DEFINITIONS);
    const char *last = std::strrchr(def_name, '/');
    last = last != nullptr ? last + 1 : def_name;
    if (std::strcmp(last, "-") == 0) {
        st.ov_arg = "stdin";
        return;
    }
    st.ov_arg = keep(std::string(last, std::strcspn(last, ".")));
}

void put_defines_into_env()
{
    // "A=x" exports x, "A=" an empty value and a plain "A" the value 1. A define that begins with
    // "=" has no name and is skipped. Values already in the environment are overwritten.
    for (const char *def : opt_define_list()) {
        const char *eq = std::strchr(def, '=');
        if (eq == nullptr)
            setenv(def, "1", 1);
        else if (eq != def)
            setenv(std::string(def, eq).c_str(), eq + 1, 1);
    }
}

// Looks a name up among the defines and, if check_env is set, then in the environment. A define
// without "=" gives "" here, although put_defines_into_env exports it as "1". Null means not
// found. The pointer leads into the define list or the environment, so the caller must not free
// it.
const char *get_define_str(const char *name, int check_env)
{
    size_t name_len = std::strlen(name);
    for (const char *def : opt_define_list()) {
        const char *eq = std::strchr(def, '=');
        size_t def_len = eq != nullptr ? static_cast<size_t>(eq - def) : std::strlen(def);
        // Lengths are compared first so that "FOO" does not match "FOOBAR=1". The first matching
        // entry wins.
        if (def_len == name_len && std::memcmp(def, name, name_len) == 0)
            return eq != nullptr ? eq + 1 : "";
    }
    return check_env ? std::getenv(name) : nullptr;
}

// ---------------------------------------------------------- trace stream

namespace {

pid_t trace_filter_pid = 0;

[[noreturn]] void trace_open_failed(int err, const char *name)
{
    tb_abend_at(aprf_str("Error %d (%s) opening `%s' for output", err, std::strerror(err), name));
}

// Start `cmd` with its standard input fed from the returned stream.
FILE *start_trace_filter(const char *cmd)
{
    int fds[2];
    // Both ends are closed on exec, and the copy made on standard input is the one that stays open
    // in the filter. If the filter inherited the write end as well, it would never see the end of
    // its input.
    if (pipe2(fds, O_CLOEXEC) != 0)
        trace_open_failed(errno, cmd);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    char sh[] = "/bin/sh", dash_c[] = "-c";
    char *const args[] = {sh, dash_c, const_cast<char *>(cmd), nullptr};
    int err = posix_spawn(&trace_filter_pid, sh, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The filter has its own copy. With the read end still open here, writing after the filter had
    // died would fill the pipe and block instead of failing.
    close(fds[0]);
    if (err != 0) {
        close(fds[1]);
        trace_filter_pid = 0;
        // posix_spawn returns its error number and need not set errno, so err is what gets
        // reported.
        trace_open_failed(err, cmd);
    }
    FILE *fp = fdopen(fds[1], "w");
    if (fp == nullptr)
        trace_open_failed(errno, cmd);
    // Tells close_trace_stream that there is a process to wait for.
    trace_is_to_pipe = 1;
    return fp;
}

FILE *open_trace_target(const char *target)
{
    // "|cmd" starts a filter, ">>file" or ">> file" appends, and anything else is a file name that
    // is opened empty.
    if (*target == '|')
        return start_trace_filter(target + 1);

    const char *mode = "w";
    if (std::strncmp(target, ">>", 2) == 0) {
        target = spn_tb_char_map_chars(target + 2, TB_CLS_WHITESPACE);
        mode = "a";
    }
    FILE *fp = std::fopen(target, mode);
    if (fp == nullptr)
        trace_open_failed(errno, target);
    return fp;
}

}  // namespace

void open_trace_file(char **argv, const cx_desc_t *od)
{
    FILE *fp = open_trace_target(cx_state(&tembrelOptions, od).ov_arg);
    // Unbuffered, so that a trace line is written out at once: it is not lost in a crash, and a
    // forked child has no pending text to write a second time.
    std::setvbuf(fp, nullptr, _IONBF, 0);
    trace_fp = fp;

    std::fprintf(trace_fp, "\nTembrel %u starts:  %s", static_cast<unsigned>(getpid()), argv[0]);
    for (char **arg = argv + 1; *arg != nullptr; ++arg)
        std::fprintf(trace_fp, " '%s'", *arg);
    std::fprintf(trace_fp, "\nGuile Library Version %s\n", libguile_ver != nullptr ? libguile_ver : "");
}

void close_trace_stream(bool wait_all)
{
    // Standard error is not this code's to close. As trace_fp goes back to stderr below, a second
    // call ends here.
    if (trace_fp == stderr || trace_fp == nullptr)
        return;
    std::fflush(trace_fp);
    // Closing the stream is what gives the filter its end of input, so it must come before the
    // wait; the other way round, each process would wait for the other.
    std::fclose(trace_fp);
    trace_fp = stderr;
    if (!trace_is_to_pipe)
        return;

    trace_is_to_pipe = 0;
    while (waitpid(trace_filter_pid, nullptr, 0) < 0 && errno == EINTR)
        ;
    trace_filter_pid = 0;
    // Collects the remaining children until waitpid fails because there are none. A child that
    // does not exit holds the program here.
    if (wait_all)
        while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR)
            ;
}

// -------------------------------------------------------- option processing

namespace {

void take_operands(int argc, char **argv, int first_operand)
{
    int operands = argc - first_operand;
    // Without an operand or a definitions option, "-" stands for standard input; define_base_name
    // turns that into "stdin".
    if (operands == 0) {
        if (!given(OPT_IDX_DEFINITIONS))
            cx_state(&tembrelOptions, OPT_IDX_DEFINITIONS).ov_arg = "-";
        return;
    }
    // An operand and --definitions are two ways to say the same thing, so giving both is refused
    // just like two operands.
    if (operands > 1 || given(OPT_IDX_DEFINITIONS))
        usage_message("%s ERROR:  Too many definition files\n", tembrelOptions.pzProgName);
    cx_state(&tembrelOptions, OPT_IDX_DEFINITIONS).ov_arg = argv[first_operand];
}

}  // namespace

void process_tb_opts(int argc, char **argv)
{
    int first_operand = optionProcess(&tembrelOptions, argc, argv);
    take_operands(argc, argv, first_operand);

    // Opened this early so that the later steps can already trace. Without a trace level above
    // "nothing" the file is not created at all.
    if (trace_level() > TRACE_NOTHING && given(OPT_IDX_TRACE_OUT))
        open_trace_file(argv, &opt_table[OPT_IDX_TRACE_OUT]);

    // The dependency code stamps its file and the make target with start_time. Taken a second
    // early, it leaves a source that is edited during the run newer than the target, so make runs
    // again.
    start_time = ts_add_seconds(tb_now(), -1);

    // Stored for code that reads the option state itself; opt_timeout supplies the same default
    // while parsing is still under way.
    if (!given(OPT_IDX_TIMEOUT))
        cx_state(&tembrelOptions, OPT_IDX_TIMEOUT).ov_value = default_timeout;

    if (opt_definitions_disabled() && !given(OPT_IDX_OVERRIDE_TPL))
        tb_abend_at("no template was specified");

    if (!given(OPT_IDX_BASE_NAME))
        define_base_name();

    check_make_dep_env();

    option_strequate(arg_of(OPT_IDX_EQUATE));

    if (given(OPT_IDX_DEFINE))
        put_defines_into_env();
}

// Adds a search directory with the program as its origin. search_dirs walks the list from its end,
// so a directory preset before the command line is read is tried after the user's own.
void preset_templ_dir(const char *dir)
{
    if (!optionSet(&tembrelOptions, OPT_IDX_TEMPL_DIRS, dir, CX_SET_PROGRAM))
        std::exit(TEMBREL_EXIT_LIBCARVEX_FAILURE);
}

// ---------------------------------------------------------------- accessors

int trace_level() { return static_cast<int>(state_of(OPT_IDX_TRACE).ov_value); }

// The fallback repeats the default in the option table, and the two must change together.
long opt_loop_limit() { return have_state() ? state_of(OPT_IDX_LOOP_LIMIT).ov_value : 256; }
int opt_timeout()
{
    // Also while options are still being read (a library template may run
    // shell commands), an unset time-out must not mean "wait forever".
    return static_cast<int>(given(OPT_IDX_TIMEOUT) ? state_of(OPT_IDX_TIMEOUT).ov_value : default_timeout);
}
bool opt_core() { return given(OPT_IDX_CORE); }
// Reads the flag and not whether the option was given, because a lone S gives the option without
// asking for a file.
bool opt_make_dep() { return dep_requested != 0; }
bool opt_used_defines() { return given(OPT_IDX_USED_DEFINES); }
// The "no-" form also counts as given, so both tests are needed.
bool opt_source_time() { return given(OPT_IDX_SOURCE_TIME) && !cx_disabled(&tembrelOptions, OPT_IDX_SOURCE_TIME); }
const char *opt_trace_out() { return given(OPT_IDX_TRACE_OUT) ? arg_of(OPT_IDX_TRACE_OUT) : nullptr; }

bool opt_writable() { return given(OPT_IDX_WRITABLE) && !cx_disabled(&tembrelOptions, OPT_IDX_WRITABLE); }
// Tells who decided, not what was decided.
bool opt_writable_by_user() { return set_by_user(OPT_IDX_WRITABLE); }

// Overwrites the origin too, so afterwards opt_writable_by_user is false even if the user had set
// the option. Ask that question before calling this.
void opt_set_writable(bool writable)
{
    cx_opt_state_t &st = cx_state(&tembrelOptions, OPT_IDX_WRITABLE);
    st.ov_count = 1;
    st.ov_disabled = !writable;
    st.ov_origin = CX_SET_PROGRAM;
}

const char *opt_definitions() { return opt_definitions_disabled() ? nullptr : arg_of(OPT_IDX_DEFINITIONS); }
bool opt_json() { return given(OPT_IDX_JSON); }
bool opt_definitions_disabled() { return have_state() && cx_disabled(&tembrelOptions, OPT_IDX_DEFINITIONS); }
// Stores the pointer, not a copy, so the text has to stay valid for as long as the definitions
// name is used.
void opt_set_definitions(const char *name) { cx_state(&tembrelOptions, OPT_IDX_DEFINITIONS).ov_arg = name; }
bool opt_override_tpl_given() { return given(OPT_IDX_OVERRIDE_TPL); }
const char *opt_base_name() { return arg_of(OPT_IDX_BASE_NAME); }

bool opt_select_suffix_given() { return given(OPT_IDX_SELECT_SUFFIX); }

const std::vector<const char *> &opt_skip_suffixes() { return state_of(OPT_IDX_SKIP_SUFFIX).ov_stack; }

// Not const, because expand_dir replaces "$" entries in place. Unlike the read-only lists it has
// no fallback and needs the option state to exist.
std::vector<const char *> &opt_templ_dirs() { return cx_state(&tembrelOptions, OPT_IDX_TEMPL_DIRS).ov_stack; }

const std::vector<const char *> &opt_define_list() { return state_of(OPT_IDX_DEFINE).ov_stack; }

// Adding or removing a define here changes only the list. The environment was filled by
// process_tb_opts and is not updated, so get_define_str sees the change but child processes do
// not.
void opt_add_define(const char *text) { optionSet(&tembrelOptions, OPT_IDX_DEFINE, text, CX_SET_CMDLINE); }
void opt_remove_define(const char *pattern) { optionSet(&tembrelOptions, OPT_IDX_UNDEFINE, pattern, CX_SET_CMDLINE); }

bool opt_load_line(const char *line) { return optionLoadLine(&tembrelOptions, line); }

// The fallback serves messages printed before the program name has been set.
const char *tb_prog_name() { return tembrelOptions.pzProgName != nullptr ? tembrelOptions.pzProgName : "tembrel"; }
const char *tb_prog_path() { return tembrelOptions.pzProgPath; }
