// libcarvex: option processing for tembrel, harvext and columns, and the
// string services they share.
//
// A program describes its options in a table of cx_desc_t rows and hands the
// library an option-state record (cx_options_t) naming that table. The
// library presets options from rc files and environment variables, reads
// the command line, runs each option's callback, enforces counts, conflicts
// and requirements, and keeps the run-time state of every option (cx_opt_state_t)
// in the record, indexed like the table.
//
// Order of sources: rc files (in the order of ox_rc_dirs), then environment
// variables, then the command line. A later setting replaces an earlier one;
// a stacked option appends. Options flagged CXF_IMMEDIATE (help, version,
// usage, more-help) and disable forms flagged CXF_DISABLE_IMMEDIATE
// (no-load-opts) are handled in a first pass over the command line, before
// any preset is read.
//
// Writing a table (designated initializers must follow the member order of
// cx_desc_t; every member has a default):
//
//   static const cx_desc_t opt_table[] = {
//       {.od_arg = CX_ARG_HEADING, .od_help = "Output options:"},
//       {.od_flag = 'L', .od_name = "templ-dirs", .od_arg = CX_ARG_STRING,
//        .od_flags = CXF_STACKED, .od_max = CX_MANY, .od_arg_name = "DIR",
//        .od_help = "Search for templates in DIR", .od_callback = optionStackArg},
//       ...
//   };
//   cx_options_t progOptions = {.pzPROGNAME = "PROG", ..., .ox_table = opt_table};
#ifndef CARVEX_CARVEX_H
#define CARVEX_CARVEX_H

#include <climits>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <deque>
#include <span>
#include <string>
#include <vector>

struct cx_options_t;
struct cx_desc_t;

// An option's procedure. It runs for every occurrence after the library has
// stored the occurrence; cx_describing() / cx_resetting() tell the two other
// reasons the library calls it (see below).
typedef void cx_callback_t(cx_options_t *opts, const cx_desc_t *od);

// ------------------------------------------------------------ descriptors

enum cx_arg_t {
    CX_ARG_NONE,     // a flag without argument
    CX_ARG_STRING,   // a text argument
    CX_ARG_NUMBER,   // an integer: decimal, 0x hexadecimal, 0 octal, signed
    CX_ARG_KEYWORD,  // one of od_keywords; its position becomes ov_value
    CX_ARG_HEADING   // not an option: a group heading row (text in od_help)
};

enum : unsigned {
    CXF_ARG_OPTIONAL = 1u << 0,       // the argument may be omitted (--name, --name=val)
    CXF_STACKED = 1u << 1,            // every occurrence's argument is kept in ov_stack
    CXF_NO_PRESET = 1u << 2,          // not read from rc files or the environment
    CXF_IMMEDIATE = 1u << 3,          // handled before presets are read
    CXF_DISABLE_IMMEDIATE = 1u << 4,  // the disable form is handled before presets
    CXF_DEPRECATED = 1u << 5,         // accepted, marked as deprecated in the usage
    CXF_SCALED = 1u << 6,             // number may carry k/K, m/M, g/G (powers of 1024)
    CXF_HIDDEN = 1u << 7              // accepted, never shown in usage or man page
};

constexpr unsigned CX_MANY = 65535;  // "many" as an occurrence limit
constexpr int CX_NO_EQUIV = -1;

// One row of a program's option table. Rows are referred to by their index.
struct cx_desc_t {
    char od_flag = 0;                 // single-character flag, 0 for none
    const char *od_name = nullptr;    // long name, e.g. "templ-dirs"
    cx_arg_t od_arg = CX_ARG_NONE;
    unsigned od_flags = 0;            // CXF_*
    unsigned od_min = 0;              // fewest occurrences on the command line
    unsigned od_max = 1;              // most occurrences on the command line
    const char *od_default = nullptr; // initial argument (numbers and keywords too)
    const char *od_disable = nullptr; // disable prefix, "no-" or "not-"; null: none
    // Equivalence class: the index of the class's lead row (the lead names
    // itself). Two members may not both be given on the command line, unless
    // the lead is stacked: then the members edit one list in order (define /
    // undefine). Each member keeps its own state; the lead's ov_equiv_member
    // tells which member was given last.
    int od_equiv = CX_NO_EQUIV;
    std::vector<int> od_conflicts{};  // rows that cannot be combined with this one
    std::vector<int> od_requires{};   // rows that must be given with this one
    std::vector<const char *> od_keywords{};  // CX_ARG_KEYWORD: the keywords in value order
    const char *od_arg_name = nullptr;  // argument name in usage ("DIR"); null: by kind
    const char *od_help = nullptr;      // help text (heading text for a heading row)
    cx_callback_t *od_callback = nullptr;
    // An optional argument attached on the command line that equals one of
    // these takes the next word as its rest: "-MF name" is "-MFname", in the
    // compilers' habit.
    std::vector<const char *> od_join_next{};
};

// --------------------------------------------------------- run-time state

enum cx_origin_t {
    CX_SET_NONE,      // never set (defaults only)
    CX_SET_PROGRAM,   // set by the program itself (optionSet)
    CX_SET_RC_FILE,   // an rc file or a file named by load-opts
    CX_SET_ENV,       // an environment variable
    CX_SET_CMDLINE,   // the command line
    CX_SET_LINE       // optionLoadLine (option lines from definitions, templates, sources)
};

// The state of one option. Texts are owned by the record and never move or
// change once stored, so the pointers stay valid until the process ends.
struct cx_opt_state_t {
    unsigned ov_count = 0;             // occurrences from the latest source
    cx_origin_t ov_origin = CX_SET_NONE;
    bool ov_disabled = false;          // the latest occurrence was the disable form
    const char *ov_arg = nullptr;      // latest argument, else od_default, else null
    long ov_value = 0;                 // number / keyword position (from od_default at first)
    std::vector<const char *> ov_stack{};  // stacked arguments in order of appearance
    std::vector<cx_origin_t> ov_stack_origin{};  // where each stacked argument came from
    int ov_equiv_member = CX_NO_EQUIV; // lead of a class: the member given last
};

// ---------------------------------------------------------- option record

enum : unsigned {
    CXP_LONG = 1u << 0,        // --name accepted
    CXP_SHORT = 1u << 1,       // -f flags accepted
    CXP_ENV = 1u << 2,         // PROGNAME_OPTNAME environment presets read
    CXP_OPERANDS = 1u << 3,    // arguments after the options are allowed
    CXP_BARE_NAMES = 1u << 4   // options may be named without hyphens: name=value
};

constexpr int CX_USAGE_ABBREVIATED = 10064;  // optionUsage: short usage to stdout, status 0

enum cx_request_t { CX_REQ_SET, CX_REQ_RESET, CX_REQ_DESCRIBE };

// The state of every row before anything sets it (the defaults).
std::vector<cx_opt_state_t> cx_initial_states(std::span<const cx_desc_t> table);

struct cx_options_t {
    // ---- given by the program
    const char *pzPROGNAME = nullptr;       // "TEMBREL": presets TEMBREL_<NAME>
    const char *ox_rc_name = nullptr;       // ".tembrelrc"; null: no rc files
    std::vector<const char *> ox_rc_dirs{}; // searched in order: "$HOME", ".", "/dev/null"...
    const char *ox_pkg_data_dir = nullptr;  // what "$@" expands to
    const char *ox_usage_title = nullptr;   // head of the usage; "%s" = program name
    const char *ox_explain = nullptr;       // usage text after the options
    const char *ox_detail = nullptr;        // further text of the full usage
    const char *ox_version = nullptr;       // version text, e.g. "columns 1.2"
    unsigned ox_proc_flags = 0;             // CXP_*
    int ox_usage_exit = 1;                  // status of usage errors (64 for tembrel)
    std::span<const cx_desc_t> ox_table{};

    // ---- set by the library
    const char *pzProgName = nullptr;  // base name of the program as invoked
    const char *pzProgPath = nullptr;  // the program path as invoked
    int origArgCt = 0;
    char **origArgVect = nullptr;
    FILE *ox_usage_fp = nullptr;       // usage stream; null: stdout (help), stderr (errors)
    // Indexed like ox_table; holds the defaults from the start, so it can be
    // read before any option is processed. Define the table before the
    // record, in the same source file.
    std::vector<cx_opt_state_t> ox_state = cx_initial_states(ox_table);

    // ---- private to the library
    cx_request_t ox_request = CX_REQ_SET;
    bool ox_failed = false;            // a callback reported an error (cx_fail)
    bool ox_skip_rc = false;           // no-load-opts was given
    int ox_save_index = -1;            // save-opts was given
    std::vector<cx_opt_state_t> ox_saved{};
    std::deque<std::string> ox_texts{};
    std::string ox_where{};            // source named in messages ("file:line")
    int ox_file_depth = 0;             // option files loading option files
};

// Why the library calls a callback. A describe request asks a numeric or
// keyword option to print what it accepts (the callback calls
// optionShowRange / optionEnumerationVal, which print in that case).
inline bool cx_describing(const cx_options_t *opts) { return opts->ox_request == CX_REQ_DESCRIBE; }
inline bool cx_resetting(const cx_options_t *opts) { return opts->ox_request == CX_REQ_RESET; }

// Accessors by row index.
inline const cx_opt_state_t &cx_state(const cx_options_t *opts, int index) { return opts->ox_state[index]; }
inline cx_opt_state_t &cx_state(cx_options_t *opts, int index) { return opts->ox_state[index]; }
inline bool cx_have(const cx_options_t *opts, int index) { return opts->ox_state[index].ov_count > 0; }
inline bool cx_disabled(const cx_options_t *opts, int index) { return opts->ox_state[index].ov_disabled; }
inline const char *cx_arg(const cx_options_t *opts, int index) { return opts->ox_state[index].ov_arg; }
inline long cx_value(const cx_options_t *opts, int index) { return opts->ox_state[index].ov_value; }
inline const std::vector<const char *> &cx_stack(const cx_options_t *opts, int index)
{
    return opts->ox_state[index].ov_stack;
}
inline int cx_index(const cx_options_t *opts, const cx_desc_t *od) { return static_cast<int>(od - opts->ox_table.data()); }
inline cx_opt_state_t &cx_state(cx_options_t *opts, const cx_desc_t *od) { return opts->ox_state[cx_index(opts, od)]; }

// Keep a copy of text in the record; the copy lives as long as the process.
const char *cx_keep_text(cx_options_t *opts, std::string text);

// ------------------------------------------------------------- processing

// Presets, command line and callbacks; returns the index of the first operand.
// Help and version end the process; so does any error (message naming the
// program and the option, the usage hint, status ox_usage_exit).
int optionProcess(cx_options_t *opts, int argc, char **argv);

// Snapshot of the option state before processing; optionResetOpt returns an
// option to it.
void optionSaveState(cx_options_t *opts);

// Usage text, then exit with status. 0: full usage on stdout;
// CX_USAGE_ABBREVIATED: abbreviated usage on stdout, status 0; anything
// else: the usage head and a hint on stderr.
[[noreturn]] void optionUsage(cx_options_t *opts, int status);

// Apply one "name value" line (also "name=value", "name: value", or the
// name alone), as an rc-file line is applied. Returns false after writing a
// message to stderr when the line is refused; the option keeps its former
// state then.
bool optionLoadLine(cx_options_t *opts, const char *line);

// Apply one occurrence of row index with arg (null: none) as if it came from
// origin: the value is stored and the callback runs. Returns false after a
// message when refused.
bool optionSet(cx_options_t *opts, int index, const char *arg, cx_origin_t origin);

// Release the stacked lists. Scalar values and arguments stay readable: the
// clean-up and the final check still read them.
void optionFree(cx_options_t *opts);

// A callback reports an error: "<program>: <message>\n" on stderr; the
// occurrence is then refused (optionProcess ends with the usage status).
void cx_fail(cx_options_t *opts, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// ---------------------------------------------- standard option procedures

void optionStackArg(cx_options_t *opts, const cx_desc_t *od);    // append the argument
// Remove from the lead's stack every entry whose name (the text before any
// "=") matches the argument as a shell pattern.
void optionUnstackArg(cx_options_t *opts, const cx_desc_t *od);
void optionNumericVal(cx_options_t *opts, const cx_desc_t *od);  // argument -> ov_value
void optionResetOpt(cx_options_t *opts, const cx_desc_t *od);    // reset-option NAME
void optionPrintVersion(cx_options_t *opts, const cx_desc_t *od);// print version, exit 0
void optionPagedUsage(cx_options_t *opts, const cx_desc_t *od);  // full usage via $PAGER, exit 0
void optionLoadOpt(cx_options_t *opts, const cx_desc_t *od);     // load-opts FILE / no-load-opts
void optionSaveOpts(cx_options_t *opts, const cx_desc_t *od);    // save-opts [FILE]: after processing, write and exit 0

// Numeric ranges. A value is in a range when it is at least rmin and either
// equals rmin or rmax is not CX_NO_MAX and the value does not exceed it.
constexpr long CX_NO_MAX = LONG_MIN;
struct cx_range_t {
    long rmin;
    long rmax;
};
bool cx_in_ranges(const cx_range_t *ranges, int count, long value);

// Describe request: print the accepted ranges on the usage stream.
// Otherwise: report ov_value as out of range on the usage stream (stderr by
// default) and refuse the occurrence.
void optionShowRange(cx_options_t *opts, const cx_desc_t *od, const cx_range_t *ranges, int count);

// The whole body of a ranged numeric callback: describe, ignore a reset, or
// convert the argument and refuse it when it lies in none of the ranges.
void optionNumericRange(cx_options_t *opts, const cx_desc_t *od, const cx_range_t *ranges, int count);

// Keywords: describe request prints them; otherwise the argument (a keyword,
// an unambiguous abbreviation, or its number) becomes ov_value, which is also
// returned. An unknown keyword is refused.
unsigned optionEnumerationVal(cx_options_t *opts, const cx_desc_t *od, const char *const *names, unsigned count);

// The OPTIONS section of a man page (groff) from the descriptor table.
void optionEmitMan(cx_options_t *opts, FILE *fp);

// More text for one option's entry, in groff, written after its help text.
struct cx_man_detail_t {
    const char *name;   // the option's long name
    const char *groff;  // one or more lines, each ending in a newline
};

// The same with details; false (and a message naming the option on
// stderr) when a detail names no option of the page, so that a renamed
// option cannot silently lose its text.
bool optionEmitMan(cx_options_t *opts, FILE *fp, std::span<const cx_man_detail_t> details);

// --------------------------------------------------------- string services

// The characters become one equivalence class for the comparisons below
// (replacing any earlier class); letter case is always ignored.
void option_strequate(const char *chars);
// 0 when equal ignoring case and equated characters, else a consistent sign.
int option_streqvcmp(const char *a, const char *b);
int option_strneqvcmp(const char *a, const char *b, int n);
// Canonical form: letters in lower case, "_" (or the first character of the
// class when it has no "_") for each equated character. dst may equal src.
void option_strtransform(char *dst, const char *src);

// Decode the quoted string starting at its opening quote (", ' or `), in
// place: the value, NUL-terminated, starts where the opening quote was.
// Adjacent strings with the same quote, separated only by white space, are
// joined. Newlines passed are added to *line_ct (may be null). Returns the
// position after the closing quote, or null when a quote is not closed.
// In '...' only \' and \\ are escapes; in "..." and `...` the C escapes
// apply and a backslash-newline joins lines.
char *cx_string_cook(char *text, int *line_ct);

// Decode the one quoted string starting at its opening quote `text` (no
// joining), writing the value, NUL-terminated, from `dst` on: at `text` or
// before it, so the value can extend one written earlier. *value_end gets
// the position of the NUL; the rest is as for cx_string_cook.
char *cx_string_cook_into(char *text, char *dst, char **value_end, int *line_ct);

// Decode one escape; in points after the backslash. Stores the character in
// *out and returns the characters consumed: 0 at the end of the text (then
// *out is NUL). A backslash-newline yields nl_val.
unsigned cx_string_cook_escape_char(const char *in, char *out, char nl_val);

// New heap text (free()): text as a double-quoted C string literal. Of a
// run of inner newlines only the last is written as nl_text, the others
// and a final newline as \n.
char *optionQuoteString(const char *text, const char *nl_text);

// Write text as paragraphs (separated by blank lines): plain, as is;
// otherwise each paragraph as a translatable C literal _("...").
void optionPrintParagraphs(const char *text, bool plain, FILE *fp);

// Seconds of a duration: "90", "1:30", "1:02:03", "1d2h3m4s" (units d h m s,
// in this order, each optional). Returns CX_BAD_TIME when not a duration.
constexpr time_t CX_BAD_TIME = static_cast<time_t>(-1);
time_t option_parse_duration(const char *text);

// Expand a leading "$$" (directory of prog_path), "$@" (package data
// directory of the processed record) or "$NAME" (environment) into buf of
// size bytes; text without a leading "$" is copied. False when a variable is
// unset, the program cannot be located, or the result does not fit.
bool optionMakePath(char *buf, int size, const char *path, const char *prog_path);

// A whole file as writable private NUL-terminated text. The text is a copy
// read into memory, so a file truncated by someone else cannot fault its
// reader.
struct tmap_info_t {
    char *txt_data = nullptr;  // the text, NUL-terminated; null on failure
    size_t txt_size = 0;       // bytes of the file
    int txt_errno = 0;         // 0, or why it failed
};
// prot: PROT_READ, optionally | PROT_WRITE; flags: MAP_PRIVATE (a shared
// writable mapping is refused with EINVAL). Returns txt_data.
char *text_mmap(const char *path, int prot, int flags, tmap_info_t *mi);
void text_munmap(tmap_info_t *mi);

#endif
