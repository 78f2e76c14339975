/*
 * Supplies the option tables, option records and fixture that the option library tests share. A
 * test takes a record from one of the two make functions, each call giving a new one over a
 * constant table, and either hands it to process() or passes it straight to a library function.
 * The callbacks in the tables check number ranges, stack values or print usage when the library
 * reaches their entry. The fixture must be set up before options are processed, because rc files
 * and environment variables would otherwise be taken from the machine running the tests.
 */
#include "test_table.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

void doOptLoop_Limit(cx_options_t *opts, const cx_desc_t *od)
{
    // A range whose upper end is CX_NO_MAX stands for one exact value, so the limit is either -1
    // or 1 to 16777216, and 0 lies in neither. The last argument below is the number of ranges and
    // must grow with this array.
    static const cx_range_t ranges[] = {{-1, CX_NO_MAX}, {1, 16777216}};
    optionNumericRange(opts, od, ranges, 2);
}

void doOptTimeout(cx_options_t *opts, const cx_desc_t *od)
{
    static const cx_range_t ranges[] = {{0, 3600}};
    optionNumericRange(opts, od, ranges, 1);
}

void doUsageOpt(cx_options_t *opts, const cx_desc_t *od)
{
    // optionUsage ends the process, so a reset of the option has to return before reaching it.
    if (cx_resetting(opts))
        return;
    // The help and usage entries share this callback; the position of the descriptor in the table
    // decides which text is printed. Both exit with status 0.
    optionUsage(opts, cx_index(opts, od) == T_USAGE ? CX_USAGE_ABBREVIATED : 0);
}

void doBareHelp(cx_options_t *opts, const cx_desc_t *)
{
    optionUsage(opts, 0);
}

// Entries are found by position, so their order must match bare_opt_t. None has a flag character,
// which leaves the names as the only way to give an option.
const cx_desc_t bare_table[B_COUNT] = {
    {.od_name = "input", .od_arg = CX_ARG_STRING, .od_flags = CXF_STACKED, .od_max = CX_MANY,
     .od_help = "Input file to search for defs", .od_callback = optionStackArg},
    {.od_name = "output", .od_arg = CX_ARG_STRING, .od_help = "Output file to open"},
    {.od_name = "help", .od_flags = CXF_IMMEDIATE | CXF_NO_PRESET,
     .od_help = "display extended usage information and exit", .od_callback = doBareHelp},
};

} // namespace

// The order must match test_opt_t, headings included, because od_equiv, od_conflicts, od_requires
// and the tests use those values as indexes into this array. An entry added to only one of the two
// lists would shift the ones after it. "define" and "undefine" form one class through T_DEFINE:
// the first stacks values and the second removes them by pattern. "output" and "tembrel" are
// joined in the same way through T_TEMBREL.
const cx_desc_t test_table[T_COUNT] = {
    {.od_arg = CX_ARG_HEADING, .od_help = "The following options select the input:"},
    {.od_flag = 'L', .od_name = "templ-dirs", .od_arg = CX_ARG_STRING, .od_flags = CXF_STACKED,
     .od_max = CX_MANY, .od_arg_name = "DIR", .od_help = "Search for templates in DIR",
     .od_callback = optionStackArg},
    {.od_flag = 'T', .od_name = "override-tpl", .od_arg = CX_ARG_STRING, .od_flags = CXF_NO_PRESET,
     .od_arg_name = "TPL-FILE", .od_help = "Use TPL-FILE for the template"},
    {.od_flag = 'l', .od_name = "lib-template", .od_arg = CX_ARG_STRING, .od_flags = CXF_DEPRECATED,
     .od_max = CX_MANY, .od_help = "Load macros from TPL-FILE (deprecated)"},
    {.od_name = "definitions", .od_arg = CX_ARG_STRING, .od_flags = CXF_NO_PRESET, .od_disable = "no-",
     .od_arg_name = "FILE", .od_help = "Read definitions from FILE"},
    {.od_flag = 'W', .od_name = "writable", .od_disable = "not-", .od_help = "Allow output files to be writable"},
    {.od_name = "loop-limit", .od_arg = CX_ARG_NUMBER, .od_flags = CXF_SCALED, .od_default = "256",
     .od_help = "Limit on increment loops", .od_callback = doOptLoop_Limit},
    {.od_flag = 't', .od_name = "timeout", .od_arg = CX_ARG_NUMBER, .od_arg_name = "SECONDS",
     .od_help = "Limit server shell operations to SECONDS", .od_callback = doOptTimeout},
    {.od_name = "trace", .od_arg = CX_ARG_KEYWORD, .od_default = "nothing",
     .od_keywords = {"nothing", "debug-message", "server-shell"}, .od_help = "tracing level of detail"},
    {.od_flag = 'D', .od_name = "define", .od_arg = CX_ARG_STRING, .od_flags = CXF_STACKED, .od_max = CX_MANY,
     .od_equiv = T_DEFINE, .od_help = "name to add to definition list", .od_callback = optionStackArg},
    {.od_flag = 'U', .od_name = "undefine", .od_arg = CX_ARG_STRING, .od_flags = CXF_NO_PRESET,
     .od_max = CX_MANY, .od_equiv = T_DEFINE, .od_help = "definition list removal pattern",
     .od_callback = optionUnstackArg},
    {.od_flag = 'M', .od_name = "make-dep", .od_arg = CX_ARG_STRING, .od_flags = CXF_ARG_OPTIONAL | CXF_NO_PRESET,
     .od_max = CX_MANY, .od_help = "emit make dependency file"},
    {.od_flag = 's', .od_name = "skip-suffix", .od_arg = CX_ARG_STRING, .od_flags = CXF_STACKED | CXF_NO_PRESET,
     .od_max = CX_MANY, .od_conflicts = {T_SELECT_SUFFIX}, .od_arg_name = "SUFFIX",
     .od_help = "Skip the file with this SUFFIX", .od_callback = optionStackArg},
    {.od_flag = 'o', .od_name = "select-suffix", .od_arg = CX_ARG_STRING, .od_flags = CXF_NO_PRESET,
     .od_max = CX_MANY, .od_help = "specify this output suffix"},
    {.od_flag = 'I', .od_name = "indent", .od_arg = CX_ARG_STRING, .od_help = "Line prefix or indentation"},
    {.od_name = "first-indent", .od_arg = CX_ARG_STRING, .od_requires = {T_INDENT}, .od_help = "First line prefix"},
    {.od_name = "output", .od_arg = CX_ARG_STRING, .od_equiv = T_TEMBREL, .od_help = "Output file to open"},
    {.od_name = "tembrel", .od_arg = CX_ARG_STRING, .od_flags = CXF_ARG_OPTIONAL, .od_disable = "no-",
     .od_equiv = T_TEMBREL, .od_help = "Invoke Tembrel with defs"},
    {.od_name = "show-defs", .od_flags = CXF_HIDDEN},
    {.od_arg = CX_ARG_HEADING, .od_help = "help, version and option handling:"},
    {.od_flag = 'R', .od_name = "reset-option", .od_arg = CX_ARG_STRING, .od_flags = CXF_NO_PRESET,
     .od_help = "reset an option's state", .od_callback = optionResetOpt},
    {.od_flag = 'v', .od_name = "version", .od_arg = CX_ARG_STRING,
     .od_flags = CXF_ARG_OPTIONAL | CXF_IMMEDIATE | CXF_NO_PRESET,
     .od_help = "output version information and exit", .od_callback = optionPrintVersion},
    {.od_flag = '?', .od_name = "help", .od_flags = CXF_IMMEDIATE | CXF_NO_PRESET,
     .od_help = "display extended usage information and exit", .od_callback = doUsageOpt},
    {.od_flag = 'u', .od_name = "usage", .od_flags = CXF_IMMEDIATE | CXF_NO_PRESET,
     .od_help = "abbreviated usage to stdout", .od_callback = doUsageOpt},
    {.od_flag = '>', .od_name = "save-opts", .od_arg = CX_ARG_STRING, .od_flags = CXF_ARG_OPTIONAL | CXF_NO_PRESET,
     .od_help = "save the option state to a config file", .od_callback = optionSaveOpts},
    {.od_flag = '<', .od_name = "load-opts", .od_arg = CX_ARG_STRING, .od_flags = CXF_DISABLE_IMMEDIATE,
     .od_max = CX_MANY, .od_disable = "no-", .od_help = "load options from a config file",
     .od_callback = optionLoadOpt},
};

cx_options_t make_test_options()
{
    // pzProgName is not filled in here, so tests that print usage without calling process() set it
    // themselves; it replaces the %s in the title. The exit status 64 differs from the bare
    // record's 1, so the two cannot be confused.
    return cx_options_t{
        .pzPROGNAME = "TESTPROG",
        .ox_rc_name = ".testprogrc",
        .ox_rc_dirs = {"$HOME", "."},
        .ox_pkg_data_dir = "/usr/share/testprog",
        .ox_usage_title = "testprog - Test Program - Ver. 1.0\n"
                          "Usage:  %s [ -<flag> [<val>] | --<name>[{=| }<val>] ]... [ <def-file> ]\n",
        .ox_explain = "Testprog explains itself here.\n",
        .ox_detail = "Testprog is a test of the option library.\n",
        .ox_version = "testprog 1.0",
        .ox_proc_flags = CXP_LONG | CXP_SHORT | CXP_ENV | CXP_OPERANDS,
        .ox_usage_exit = 64,
        .ox_table = test_table,
    };
}

cx_options_t make_bare_options()
{
    // /dev/null is not a directory, so no rc file can be found below it, and without CXP_ENV the
    // environment is not consulted either. The usage text therefore has no section on presets.
    return cx_options_t{
        .pzPROGNAME = "BAREPROG",
        .ox_rc_name = ".bareprogrc",
        .ox_rc_dirs = {"/dev/null"},
        .ox_usage_title = "bareprog 1.5\nUsage:  %s [ <option-name>[{=| }<val>] ]...\n",
        .ox_proc_flags = CXP_LONG | CXP_BARE_NAMES,
        .ox_usage_exit = 1,
        .ox_table = bare_table,
    };
}

int process(cx_options_t &opts, const std::vector<std::string> &args)
{
    // The vector lives as long as the process: the record keeps origArgVect.
    static std::vector<std::vector<std::string>> keep;
    // When this outer vector grows, the inner vectors are moved and their strings stay at the same
    // addresses, so pointers handed out by earlier calls remain valid.
    keep.push_back(args);
    // The program name has to go in before any pointer is taken, because inserting at the front
    // moves the strings.
    keep.back().insert(keep.back().begin(), "testprog");
    static std::vector<std::vector<char *>> argvs;
    argvs.emplace_back();
    for (std::string &a : keep.back())
        argvs.back().push_back(a.data());
    // argv ends with a null pointer that argc does not count. For the single argument "-W", argc
    // is 2 and the array holds three pointers, so the count below comes from the strings.
    argvs.back().push_back(nullptr);
    return optionProcess(&opts, static_cast<int>(keep.back().size()), argvs.back().data());
}

std::vector<std::string> stack_of(const cx_options_t &opts, int index)
{
    std::vector<std::string> out;
    // Each value is copied into a string, so the result does not depend on the record staying
    // alive.
    for (const char *s : cx_stack(&opts, index))
        out.push_back(s);
    return out;
}

void CarvexTest::SetUp()
{
    char buf[PATH_MAX];
    saved_cwd_ = getcwd(buf, sizeof buf) != nullptr ? buf : "/";
    // mkdtemp overwrites the six X characters in place, so base holds the real directory name
    // afterwards and the paths below can be built from it.
    std::string base = std::string(getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "/tmp") + "/carvex.XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    home_ = base + "/home";
    work_ = base + "/work";
    ASSERT_EQ(mkdir(home_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(work_.c_str(), 0700), 0);
    setenv("HOME", home_.c_str(), 1);
    ASSERT_EQ(chdir(work_.c_str()), 0);
    for (char **e = environ; *e != nullptr;) {
        if (strncmp(*e, "TESTPROG_", 9) == 0) {
            std::string name(*e, strchr(*e, '='));
            // Removing a variable moves the later entries of environ down by one, so the pointer
            // stays where it is; advancing it as well would skip the next variable. The name is
            // copied first because unsetenv wants it without "=value".
            unsetenv(name.c_str());
        } else {
            ++e;
        }
    }
    option_strequate("");
}

void CarvexTest::TearDown()
{
    // The process leaves the temporary directory before that directory is deleted.
    ASSERT_EQ(chdir(saved_cwd_.c_str()), 0);
    // Cuts the five characters of "/home", so "/tmp/carvex.Ab12Cd/home" gives
    // "/tmp/carvex.Ab12Cd". This depends on how SetUp builds home_, and the two must change
    // together.
    std::string base = home_.substr(0, home_.size() - 5);
    std::string cmd = "rm -rf '" + base + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
}

void CarvexTest::write_file(const std::string &path, const std::string &text)
{
    // An existing file is replaced, and binary mode writes the bytes as given. If the file cannot
    // be opened, the check below fails and shows the path.
    std::ofstream out(path, std::ios::binary);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

std::string CarvexTest::read_file(const std::string &path)
{
    // A file that cannot be opened gives an empty string and no failure, so a caller cannot tell
    // it from an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
