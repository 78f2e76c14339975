// harvext's options: full names without hyphens, no operands, no environment,
// and an rc file that is looked for only where it never exists.
#include "opts.h"

#include <iterator>

#include "tb-version.h"

namespace {

// The five rows that act on the run itself (version, help, more-help, save-opts and load-opts)
// carry this flag. The rows that describe an extraction do not, so decide which group a new row
// belongs to.
constexpr unsigned NOPRESET = CXF_NO_PRESET;

// A row is known by its position, so the order here has to follow harvext_opt_t exactly, headings
// included: output is row 17 counted from 0, which is the value of HXOPT_OUTPUT. The od_equiv and
// od_conflicts fields hold such positions too, tying tembrel to output and setting tbarg and
// base-name against it. Rows that collect values combine CXF_STACKED, an od_max of CX_MANY and the
// optionStackArg callback. Fields a row leaves out take their defaults, and the named ones must
// stay in the order in which cx_desc_t declares them.
const cx_desc_t harvext_table[] = {
    {.od_arg = CX_ARG_HEADING,
     .od_help = "Specify which definitions are of interest and what to say about them:"},
    {.od_name = "defs-to-get", .od_arg = CX_ARG_STRING, .od_arg_name = "reg-ex",
     .od_help = "Regexp to look for after the \"/*=\""},
    {.od_name = "subblock", .od_arg = CX_ARG_STRING, .od_flags = CXF_STACKED, .od_max = CX_MANY,
     .od_arg_name = "sub-def", .od_help = "subblock definition names",
     .od_callback = optionStackArg},
    {.od_name = "listattr", .od_arg = CX_ARG_STRING, .od_flags = CXF_STACKED, .od_max = CX_MANY,
     .od_arg_name = "def", .od_help = "attribute with list of values",
     .od_callback = optionStackArg},

    {.od_arg = CX_ARG_HEADING, .od_help = "specify how to number the definitions:"},
    {.od_name = "ordering", .od_arg = CX_ARG_STRING, .od_flags = CXF_ARG_OPTIONAL,
     .od_disable = "no-", .od_arg_name = "file-name",
     .od_help = "Alphabetize or use named file"},
    {.od_name = "first-index", .od_arg = CX_ARG_NUMBER, .od_default = "0",
     .od_arg_name = "first-index", .od_help = "The first index to apply to groups",
     .od_callback = optionNumericVal},

    {.od_arg = CX_ARG_HEADING, .od_help = "Definition insertion options:"},
    {.od_name = "filelist", .od_arg = CX_ARG_STRING, .od_flags = CXF_ARG_OPTIONAL,
     .od_arg_name = "file", .od_help = "Insert source file names into defs"},
    {.od_name = "assign", .od_arg = CX_ARG_STRING, .od_flags = CXF_STACKED, .od_max = CX_MANY,
     .od_arg_name = "ag-def", .od_help = "Global assignments", .od_callback = optionStackArg},
    {.od_name = "common-assign", .od_arg = CX_ARG_STRING, .od_flags = CXF_STACKED,
     .od_max = CX_MANY, .od_arg_name = "ag-def", .od_help = "Assignments common to all blocks",
     .od_callback = optionStackArg},
    {.od_name = "copy", .od_arg = CX_ARG_STRING, .od_flags = CXF_STACKED, .od_max = CX_MANY,
     .od_arg_name = "file", .od_help = "File(s) to copy into definitions",
     .od_callback = optionStackArg},
    {.od_name = "srcfile", .od_arg = CX_ARG_STRING, .od_flags = CXF_ARG_OPTIONAL,
     .od_arg_name = "file", .od_help = "Insert source file name into each def"},
    {.od_name = "linenum", .od_arg = CX_ARG_STRING, .od_flags = CXF_ARG_OPTIONAL,
     .od_arg_name = "def-name", .od_help = "Insert source line number into each def"},

    {.od_arg = CX_ARG_HEADING, .od_help = "specify which files to search for markers:"},
    {.od_name = "input", .od_arg = CX_ARG_STRING, .od_flags = CXF_STACKED, .od_max = CX_MANY,
     .od_arg_name = "src-file", .od_help = "Input file to search for defs",
     .od_callback = optionStackArg},

    {.od_arg = CX_ARG_HEADING, .od_help = "Definition output disposition options::"},
    {.od_name = "output", .od_arg = CX_ARG_STRING, .od_equiv = HXOPT_OUTPUT,
     .od_arg_name = "file", .od_help = "Output file to open"},
    {.od_name = "tembrel", .od_arg = CX_ARG_STRING, .od_flags = CXF_ARG_OPTIONAL,
     .od_disable = "no-", .od_equiv = HXOPT_OUTPUT, .od_arg_name = "command",
     .od_help = "Invoke Tembrel with defs"},
    {.od_name = "template", .od_arg = CX_ARG_STRING, .od_arg_name = "file",
     .od_help = "Template Name"},
    {.od_name = "tbarg", .od_arg = CX_ARG_STRING, .od_flags = CXF_STACKED, .od_max = CX_MANY,
     .od_conflicts = {HXOPT_OUTPUT}, .od_arg_name = "ag-opt", .od_help = "Tembrel Argument",
     .od_callback = optionStackArg},
    {.od_name = "base-name", .od_arg = CX_ARG_STRING, .od_conflicts = {HXOPT_OUTPUT},
     .od_arg_name = "name", .od_help = "Base name for output file(s)"},

    {.od_name = "version", .od_arg = CX_ARG_STRING,
     .od_flags = CXF_ARG_OPTIONAL | CXF_IMMEDIATE | NOPRESET, .od_arg_name = "version",
     .od_help = "output version information and exit", .od_callback = optionPrintVersion},
    {.od_name = "help", .od_flags = CXF_IMMEDIATE | NOPRESET,
     .od_help = "display extended usage information and exit", .od_callback = doUsageOpt},
    {.od_name = "more-help", .od_flags = CXF_IMMEDIATE | NOPRESET,
     .od_help = "extended usage information passed thru pager",
     .od_callback = optionPagedUsage},
    {.od_name = "save-opts", .od_arg = CX_ARG_STRING, .od_flags = CXF_ARG_OPTIONAL | NOPRESET,
     .od_arg_name = "rcfile", .od_help = "save the option state to a config file",
     .od_callback = optionSaveOpts},
    {.od_name = "load-opts", .od_arg = CX_ARG_STRING,
     .od_flags = CXF_DISABLE_IMMEDIATE | NOPRESET, .od_max = CX_MANY, .od_disable = "no-",
     .od_arg_name = "rcfile", .od_help = "load options from a config file",
     .od_callback = optionLoadOpt},
};
// Only the number of rows is compared. A row added to the table or to harvext_opt_t alone stops
// the build, but two swapped rows still compile and would give each HXOPT_ constant the other's
// descriptor.
static_assert(std::size(harvext_table) == HXOPT_COUNT, "one descriptor per option row");

} // namespace

// The table has static storage, so the ox_table pointer stays valid for the whole run. /dev/null
// is not a directory, so no .harvextrc can be found beneath it. In the title, %s is a placeholder
// to be filled in, while the doubled backslash in ox_detail makes the text show a backslash and an
// n instead of breaking the line there.
cx_options_t harvextOptions = {
    .pzPROGNAME = "HARVEXT",
    .ox_rc_name = ".harvextrc",
    .ox_rc_dirs = {"/dev/null"},
    .ox_pkg_data_dir = "/usr/local/share/tembrel",
    .ox_usage_title = "harvext (tembrel) - Extract Tembrel definitions from source code - "
                      "Ver. 1.5\n"
                      "Usage:  %s [ <option-name>[{=| }<val>] ]...\n",
    .ox_explain = "If no 'input' argument is provided or is set to simply \"-\", and if 'stdin'\n"
                  "is not a 'tty', then the list of input files will be read from 'stdin'.\n",
    .ox_detail = "This program extracts Tembrel definitions from a list of source files.\n"
                 "Definitions are delimited by '/*=<entry-type> <entry-name>\\n' and '=*/\\n'.\n",
    .ox_version = TB_VERSION_TEXT("harvext (tembrel)"),
    .ox_proc_flags = CXP_BARE_NAMES | CXP_LONG,
    .ox_usage_exit = 1,
    .ox_table = harvext_table,
};

// Serves as the od_callback of the help row, so its signature has to stay the one cx_desc_t
// expects. The descriptor is left unnamed because the result does not depend on it.
void doUsageOpt(cx_options_t *opts, const cx_desc_t *)
{
    // The 0 is the exit status: asking for help counts as success, whereas ox_usage_exit in
    // harvextOptions is 1.
    optionUsage(opts, 0);
}
