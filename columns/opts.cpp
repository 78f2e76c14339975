#include "opts.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>

#include "tb-limits.h"
#include "tb-version.h"

namespace {

constexpr cx_range_t width_range[] = {{16, TB_MAX_FIELD_WIDTH}};
// A tab wider than the widest line could only pad a prefix with blanks.
constexpr cx_range_t tab_width_range[] = {{0, TB_MAX_FIELD_WIDTH}};
// This range and the next two start at 1, which leaves 0 free to mean "not given" in the settings.
constexpr cx_range_t columns_range[] = {{1, 2048}};
constexpr cx_range_t col_width_range[] = {{1, 2048}};
constexpr cx_range_t spread_range[] = {{1, 1024}};

// Options after `input` are never preset from rc files or the environment.
constexpr unsigned run_only = CXF_NO_PRESET;

const cx_desc_t col_option_table[] = {
    {.od_arg = CX_ARG_HEADING, .od_help = "Specify the output dimensions:"},
    {.od_flag = 'W', .od_name = "width", .od_arg = CX_ARG_NUMBER, .od_default = "79",
     .od_help = "Maximum Line Width", .od_callback = doOptWidth},
    {.od_flag = 'c', .od_name = "columns", .od_arg = CX_ARG_NUMBER,
     .od_help = "Desired number of columns", .od_callback = doOptColumns},
    {.od_flag = 'w', .od_name = "col-width", .od_arg = CX_ARG_NUMBER,
     .od_help = "Set width of each column", .od_callback = doOptCol_Width},
    {.od_name = "tab-width", .od_arg = CX_ARG_NUMBER, .od_default = "8", .od_help = "tab width",
     .od_callback = doOptTab_Width},

    {.od_arg = CX_ARG_HEADING, .od_help = "Specify how to lay out the text:"},
    {.od_name = "spread", .od_arg = CX_ARG_NUMBER,
     .od_help = "maximum spread added to column width", .od_callback = doOptSpread},
    {.od_name = "fill", .od_conflicts = {INDEX_OPT_SPREAD, INDEX_OPT_COL_WIDTH, INDEX_OPT_BY_COLUMNS},
     .od_help = "Fill lines with input"},
    {.od_flag = 'I', .od_name = "indent", .od_arg = CX_ARG_STRING,
     .od_help = "Line prefix or indentation"},
    {.od_name = "first-indent", .od_arg = CX_ARG_STRING, .od_requires = {INDEX_OPT_INDENT},
     .od_help = "First line prefix"},
    {.od_flag = 'f', .od_name = "format", .od_arg = CX_ARG_STRING,
     .od_help = "Formatting string for each input"},
    {.od_flag = 'S', .od_name = "separation", .od_arg = CX_ARG_STRING,
     .od_help = "Separation string - follows all but last"},
    {.od_name = "line-separation", .od_arg = CX_ARG_STRING,
     .od_help = "string at end of all lines but last"},
    {.od_name = "ending", .od_arg = CX_ARG_STRING, .od_help = "string at end of last line"},

    {.od_arg = CX_ARG_HEADING, .od_help = "Specify the ordering of the entries:"},
    {.od_name = "by-columns", .od_help = "Print entries in column order"},
    // The argument is accepted for compatibility; the order is always bytes.
    {.od_flag = 's', .od_name = "sort", .od_arg = CX_ARG_STRING, .od_flags = CXF_ARG_OPTIONAL,
     .od_help = "Sort input text"},

    {.od_arg = CX_ARG_HEADING, .od_help = "Redirecting stdin to an alternate file:"},
    {.od_flag = 'i', .od_name = "input", .od_arg = CX_ARG_STRING,
     .od_help = "Input file (if not stdin)", .od_callback = doOptInput},

    {.od_flag = 'v', .od_name = "version", .od_arg = CX_ARG_STRING,
     .od_flags = CXF_ARG_OPTIONAL | CXF_IMMEDIATE | run_only,
     .od_help = "output version information and exit", .od_callback = optionPrintVersion},
    {.od_flag = '?', .od_name = "help", .od_flags = CXF_IMMEDIATE | run_only,
     .od_help = "display extended usage information and exit", .od_callback = doUsageOpt},
    {.od_flag = '!', .od_name = "more-help", .od_flags = CXF_IMMEDIATE | run_only,
     .od_help = "extended usage information passed thru pager", .od_callback = optionPagedUsage},
    {.od_flag = '>', .od_name = "save-opts", .od_arg = CX_ARG_STRING,
     .od_flags = CXF_ARG_OPTIONAL | run_only,
     .od_help = "save the option state to a config file", .od_callback = optionSaveOpts},
    {.od_flag = '<', .od_name = "load-opts", .od_arg = CX_ARG_STRING,
     .od_flags = CXF_DISABLE_IMMEDIATE | run_only, .od_max = CX_MANY, .od_disable = "no-",
     .od_help = "load options from a config file", .od_callback = optionLoadOpt},
};
// Catches a row added or dropped on one side only; two swapped rows have the same count and still
// compile.
static_assert(std::size(col_option_table) == COL_OPTION_CT);

const char* given_text(const cx_options_t* opts, int index)
{
    return cx_have(opts, index) ? cx_arg(opts, index) : nullptr;
}

// Copies the text, so the settings do not depend on the option record's storage. An option that
// was not given becomes nullopt, which stays distinct from one given as an empty string.
std::optional<std::string> given_string(const cx_options_t* opts, int index)
{
    const char* text = given_text(opts, index);
    return text ? std::optional<std::string>(text) : std::nullopt;
}

// Layout code tests these values against 0 to see whether the user chose one, so absence must not
// yield anything else.
long given_number(const cx_options_t* opts, int index)
{
    return cx_have(opts, index) ? cx_value(opts, index) : 0;
}

} // namespace

cx_options_t columnsOptions = {
    .pzPROGNAME = "COLUMNS",
    .ox_rc_name = ".columnsrc",
    .ox_rc_dirs = {".", "$HOME"},
    .ox_usage_title = "columns - Columnize Input Text - Ver. 1.2\n"
                      "Usage:  %s [ -<flag> [<val>] | --<name>[{=| }<val>] ]...\n",
    .ox_version = TB_VERSION_TEXT("columns (tembrel)"),
    .ox_proc_flags = CXP_LONG | CXP_SHORT | CXP_ENV,
    .ox_table = col_option_table,
};

void doOptWidth(cx_options_t* opts, const cx_desc_t* od)
{
    optionNumericRange(opts, od, width_range, 1);
}

void doOptColumns(cx_options_t* opts, const cx_desc_t* od)
{
    optionNumericRange(opts, od, columns_range, 1);
}

void doOptCol_Width(cx_options_t* opts, const cx_desc_t* od)
{
    optionNumericRange(opts, od, col_width_range, 1);
}

void doOptTab_Width(cx_options_t* opts, const cx_desc_t* od)
{
    optionNumericRange(opts, od, tab_width_range, 1);
}

void doOptSpread(cx_options_t* opts, const cx_desc_t* od)
{
    optionNumericRange(opts, od, spread_range, 1);
}

// Reopens stdin itself on the named file, so later code reads stdin without knowing where the text
// comes from. The early return keeps stdin untouched when the library calls only to describe or
// reset the option.
void doOptInput(cx_options_t* opts, const cx_desc_t* od)
{
    if (cx_describing(opts) || cx_resetting(opts))
        return;
    const char* path = cx_state(opts, od).ov_arg;
    if (std::freopen(path, "rb", stdin) == nullptr) {
        // Saved at once, since the calls that print the message may change errno.
        int err = errno;
        std::fprintf(stderr, "Error %d (%s) opening %s\n", err, std::strerror(err), path);
        optionUsage(opts, 1);
    }
}

void doUsageOpt(cx_options_t* opts, const cx_desc_t*)
{
    if (cx_describing(opts) || cx_resetting(opts))
        return;
    optionUsage(opts, 0);
}

// Width and tab-width are read without asking whether they were given, because their table rows
// carry the defaults 79 and 8; the other numbers go through given_number. When false is returned,
// the fields set before the format check keep their new values, so the caller should go by the
// result and not by cfg.
bool col_settings_from(const cx_options_t* opts, col_settings_t& cfg, std::string& error)
{
    cfg.cs_width = cx_value(opts, INDEX_OPT_WIDTH);
    cfg.cs_columns = given_number(opts, INDEX_OPT_COLUMNS);
    cfg.cs_col_width = given_number(opts, INDEX_OPT_COL_WIDTH);
    cfg.cs_tab_width = cx_value(opts, INDEX_OPT_TAB_WIDTH);
    cfg.cs_spread = given_number(opts, INDEX_OPT_SPREAD);
    cfg.cs_fill = cx_have(opts, INDEX_OPT_FILL);
    cfg.cs_by_columns = cx_have(opts, INDEX_OPT_BY_COLUMNS);
    cfg.cs_sort = cx_have(opts, INDEX_OPT_SORT);
    cfg.cs_indent = given_string(opts, INDEX_OPT_INDENT);
    cfg.cs_first_indent = given_string(opts, INDEX_OPT_FIRST_INDENT);
    cfg.cs_separation = given_string(opts, INDEX_OPT_SEPARATION);
    cfg.cs_line_separation = given_string(opts, INDEX_OPT_LINE_SEPARATION);
    cfg.cs_ending = given_string(opts, INDEX_OPT_ENDING);
    // The format is parsed here, before any entry is read, so a bad one is refused up front. An
    // empty cs_format alone cannot tell "not given" from "refused"; the return value and `error`
    // do.
    if (const char* format = given_text(opts, INDEX_OPT_FORMAT)) {
        std::string why;
        cfg.cs_format = parse_entry_format(format, why);
        if (!cfg.cs_format) {
            error = std::string("format \"") + format + "\" refused: " + why;
            return false;
        }
    }
    return true;
}
