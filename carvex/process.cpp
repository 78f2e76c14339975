// Option processing: the command line, presets from rc files and the
// environment, and the checks once every source has been read.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <utility>

#include "carvex.h"
#include "files.h"
#include "paths.h"
#include "report.h"
#include "state.h"
#include "usage.h"

namespace {

// Heading rows hold no option, so they count as taking no argument, like rows of CX_ARG_NONE.
bool takes_arg(const cx_desc_t &od)
{
    return od.od_arg != CX_ARG_NONE && od.od_arg != CX_ARG_HEADING;
}

bool arg_optional(const cx_desc_t &od)
{
    return (od.od_flags & CXF_ARG_OPTIONAL) != 0;
}

// The result points into path and nothing is copied, so it lives only as long as path does.
// "/usr/bin/cut" gives "cut", and a name without a slash comes back whole.
const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// ---------------------------------------------------------- the command line

enum pass_t { PASS_IMMEDIATE, PASS_REGULAR };

// Whether an occurrence belongs to the pass being run.
bool in_pass(const cx_desc_t &od, bool disabled, pass_t pass)
{
    // The disabled form can be immediate while the enabled form is not, so the same row may fall
    // into different passes depending on how it was written.
    bool immediate = (od.od_flags & CXF_IMMEDIATE) != 0 ||
                     (disabled && (od.od_flags & CXF_DISABLE_IMMEDIATE) != 0);
    return immediate == (pass == PASS_IMMEDIATE);
}

// One walk over the command line for one pass. optionProcess makes two walks with the same
// parsing, and apply() drops occurrences of the other pass. Arguments are consumed either way, so
// both walks step over the same words. Unknown names and missing arguments are already reported in
// the immediate walk, before any preset is read.
class command_line {
public:
    command_line(cx_options_t *opts, int argc, char **argv, pass_t pass)
        : opts_(opts), argc_(argc), argv_(argv), pass_(pass) {}

    // Returns the index of the first operand (argc when there is none).
    int run()
    {
        unsigned flags = opts_->ox_proc_flags;
        int i = 1;
        while (i < argc_) {
            const char *a = argv_[i];
            // "--" ends the options whatever the flags say, and the operands start after it.
            if (strcmp(a, "--") == 0)
                return i + 1;
            if (a[0] == '-' && a[1] == '-' && (flags & CXP_LONG) != 0) {
                i = long_option(i, a + 2);
            } else if (a[0] == '-' && a[1] != '\0' && (flags & CXP_SHORT) != 0) {
                // Short flags win over a single-dash long name: "-name" is read as a cluster of
                // flags whenever CXP_SHORT is set, and as a long option only without it. A lone
                // "-" matches none of the dash forms.
                i = short_flags(i, a + 1);
            } else if (a[0] == '-' && a[1] != '\0' && (flags & CXP_LONG) != 0) {
                i = long_option(i, a + 1);
            } else if ((flags & CXP_BARE_NAMES) != 0) {
                // With bare names each remaining word is taken as an option, so operands can then
                // only follow "--".
                i = long_option(i, a);
            } else {
                return i;
            }
        }
        return i;
    }

private:
    cx_options_t *opts_;
    int argc_;
    char **argv_;
    pass_t pass_;

    // An attached argument named in od_join_next, with the next word.
    const char *joined_with_next(const cx_desc_t &od, const char *arg, int *i)
    {
        // Joins only when the attached text equals one of the leads exactly. With "+" as a lead,
        // "-o+ x" yields "+x" and moves *i onto "x", so the caller's i + 1 steps past it. The
        // joined string is kept in opts because the argument must outlive this call.
        if (arg == nullptr || *i + 1 >= argc_)
            return arg;
        for (const char *lead : od.od_join_next)
            if (strcmp(arg, lead) == 0)
                return cx_keep_text(opts_, std::string(arg) + argv_[++*i]);
        return arg;
    }

    // Called only after the occurrence and its argument have been parsed, so skipping one that
    // belongs to the other pass leaves the word position correct.
    void apply(int index, bool disabled, const char *arg)
    {
        const cx_desc_t &od = opts_->ox_table[index];
        if (!in_pass(od, disabled, pass_))
            return;
        if (!cx_apply(opts_, index, disabled, arg, CX_SET_CMDLINE))
            cx_usage_error(opts_);
    }

    // text points into argv_[i] just past the dashes. Returns the index of the next word to read,
    // which is i + 2 when the argument came from a separate word.
    int long_option(int i, const char *text)
    {
        // The dashes as typed, so messages repeat the user's spelling: "--" or "-", or nothing for
        // a bare name.
        std::string shown_prefix(argv_[i], static_cast<size_t>(text - argv_[i]));
        // Only the first '=' separates, so "--set=a=b" gives the name "set" and the argument
        // "a=b". "--set=" gives an empty argument, which is not the same as none.
        const char *eq = strchr(text, '=');
        std::string_view name = eq != nullptr ? std::string_view(text, eq - text) : std::string_view(text);
        bool disabled = false;
        int index = cx_find_name(opts_, name, &disabled, shown_prefix.c_str());
        if (index < 0)
            cx_usage_error(opts_);
        const cx_desc_t &od = opts_->ox_table[index];
        const char *arg = eq != nullptr ? eq + 1 : nullptr;
        // The disabled form takes no argument even when the option itself does.
        if (disabled || !takes_arg(od)) {
            if (arg != nullptr) {
                cx_error(opts_, "option '%s%.*s' takes no argument", shown_prefix.c_str(),
                         static_cast<int>(name.size()), name.data());
                cx_usage_error(opts_);
            }
        } else if (arg == nullptr && !arg_optional(od)) {
            if (i + 1 >= argc_) {
                cx_error(opts_, "option '%s' needs an argument", od.od_name);
                cx_usage_error(opts_);
            }
            // A required argument is the next word whatever it looks like, even "--" or one that
            // starts with a dash.
            arg = argv_[++i];
        } else {
            // Reached with attached text or with an optional argument left out. An optional
            // argument is never looked for in the next word, since that word could be an option or
            // operand.
            arg = joined_with_next(od, arg, &i);
        }
        apply(index, disabled, arg);
        return i + 1;
    }

    // Applies flags from left to right until one takes an argument. If only b takes one, "-abfile"
    // applies a and then b with "file".
    int short_flags(int i, const char *cluster)
    {
        for (const char *p = cluster; *p != '\0'; ++p) {
            int index = cx_find_flag(opts_, *p);
            if (index < 0) {
                cx_error(opts_, "unknown option '-%c'", *p);
                cx_usage_error(opts_);
            }
            const cx_desc_t &od = opts_->ox_table[index];
            if (!takes_arg(od)) {
                apply(index, false, nullptr);
                continue;
            }
            const char *arg = p[1] != '\0' ? p + 1 : nullptr;
            if (arg == nullptr && !arg_optional(od)) {
                if (i + 1 >= argc_) {
                    cx_error(opts_, "option '-%c' needs an argument", *p);
                    cx_usage_error(opts_);
                }
                arg = argv_[++i];
            } else {
                arg = joined_with_next(od, arg, &i);
            }
            apply(index, false, arg);
            // The rest of the cluster was the argument, or nothing was left, so no flags remain to
            // be read.
            break;
        }
        return i + 1;
    }
};

// ---------------------------------------------------------------- presets

bool presettable(const cx_desc_t &od)
{
    return cx_is_option_row(od) && (od.od_flags & CXF_NO_PRESET) == 0;
}

// Builds the variable name from pzPROGNAME as it stands and the option name in upper case, with
// '-' turned into '_': PROG and "dry-run" give PROG_DRY_RUN. Both names must be non-null, which
// load_environment checks first.
std::string env_var_name(const cx_options_t *opts, const cx_desc_t &od)
{
    std::string name = std::string(opts->pzPROGNAME) + '_';
    for (const char *p = od.od_name; *p != '\0'; ++p)
        name += *p == '-' ? '_' : static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    return name;
}

// Runs after the rc files, so a variable replaces what they set, and before the regular pass, so
// the command line can replace the variable.
void load_environment(cx_options_t *opts)
{
    if ((opts->ox_proc_flags & CXP_ENV) == 0 || opts->pzPROGNAME == nullptr)
        return;
    for (size_t i = 0; i < opts->ox_table.size(); ++i) {
        const cx_desc_t &od = opts->ox_table[i];
        if (!presettable(od) || od.od_name == nullptr)
            continue;
        std::string var = env_var_name(opts, od);
        const char *value = getenv(var.c_str());
        if (value == nullptr)
            continue;
        // For an option without an argument, the variable being set is enough and its value is
        // ignored. An empty value for an optional argument counts as no argument.
        const char *arg = takes_arg(od) && !(arg_optional(od) && *value == '\0') ? value : nullptr;
        // vreport puts ox_where in front of messages. It is cleared after each variable so that
        // later messages do not blame the environment.
        opts->ox_where = "environment variable " + var;
        if (!cx_apply(opts, static_cast<int>(i), false, arg, CX_SET_ENV))
            cx_usage_error(opts);
        opts->ox_where.clear();
    }
}

// Reads the directories in list order, so a later file is applied over an earlier one. ox_skip_rc
// is tested here, after the immediate pass, so an immediate option that sets it still takes
// effect.
void load_rc_files(cx_options_t *opts)
{
    if (opts->ox_skip_rc || opts->ox_rc_name == nullptr)
        return;
    std::vector<std::pair<dev_t, ino_t>> loaded;
    for (const char *dir : opts->ox_rc_dirs) {
        if (strcmp(dir, "/dev/null") == 0)
            continue;
        char expanded[1024];
        // A directory that cannot be expanded, for example because its variable is unset or the
        // result does not fit, is skipped without a message.
        if (!optionMakePath(expanded, sizeof expanded, dir, opts->pzProgPath))
            continue;
        std::string path = std::string(expanded) + '/' + opts->ox_rc_name;
        struct stat sb;
        // Device and inode identify the file however its path is spelled. When stat fails the load
        // is still tried, so that failures other than a missing file get reported.
        if (stat(path.c_str(), &sb) == 0) {
            // "$HOME" and "." are often the same directory: read its file once.
            auto id = std::make_pair(sb.st_dev, sb.st_ino);
            if (std::find(loaded.begin(), loaded.end(), id) != loaded.end())
                continue;
            loaded.push_back(id);
        }
        if (!cx_load_file(opts, path.c_str(), true))
            cx_usage_error(opts);
    }
}

// ------------------------------------------------------------ final checks

void check_operands(cx_options_t *opts, int first_operand, int argc, char **argv)
{
    // Without operands first_operand equals argc, also when "--" is the last word.
    if (first_operand < argc && (opts->ox_proc_flags & CXP_OPERANDS) == 0) {
        cx_error(opts, "operand '%s' is not allowed: this program takes options only", argv[first_operand]);
        cx_usage_error(opts);
    }
}

// Reports only the first fault found, then ends in the usage error.
void check_combinations(cx_options_t *opts)
{
    std::optional<cx_rule_fault_t> fault = cx_first_rule_fault(opts);
    if (!fault)
        return;
    // rf_other is -1 for TOO_FEW, so only the other two cases may use it as a row.
    const cx_desc_t &od = opts->ox_table[fault->rf_row];
    switch (fault->rf_kind) {
    case cx_rule_fault_t::TOO_FEW:
        cx_error(opts, "option '%s' must appear at least %u time%s", cx_opt_name(od).c_str(), od.od_min,
                 od.od_min == 1 ? "" : "s");
        break;
    case cx_rule_fault_t::CONFLICT:
        cx_error(opts, "option '%s' cannot be combined with '%s'", cx_opt_name(od).c_str(),
                 cx_opt_name(opts->ox_table[fault->rf_other]).c_str());
        break;
    case cx_rule_fault_t::MISSING:
        cx_error(opts, "option '%s' requires '%s'", cx_opt_name(od).c_str(),
                 cx_opt_name(opts->ox_table[fault->rf_other]).c_str());
        break;
    }
    cx_usage_error(opts);
}

} // namespace

// --------------------------------------------------------------- the API

int optionProcess(cx_options_t *opts, int argc, char **argv)
{
    opts->origArgCt = argc;
    opts->origArgVect = argv;
    // Set before cx_init, which fills in pzProgName only when it is still null. pzProgPath is also
    // needed before the rc files, for a "$$" in their directories.
    if (argc > 0 && argv[0] != nullptr) {
        opts->pzProgPath = argv[0];
        opts->pzProgName = base_name(argv[0]);
    }
    cx_init(opts);

    // Sources run from weakest to strongest: rc files, environment, command line. The immediate
    // options come before all of them, and the operand index is taken from the second walk.
    command_line(opts, argc, argv, PASS_IMMEDIATE).run();
    load_rc_files(opts);
    load_environment(opts);
    int first_operand = command_line(opts, argc, argv, PASS_REGULAR).run();

    // Rules are checked only now because a required option may come from any source. Saving
    // follows the checks, so a combination that breaks them is not written.
    check_operands(opts, first_operand, argc, argv);
    check_combinations(opts);
    if (opts->ox_save_index >= 0)
        cx_save_and_exit(opts);
    return first_operand;
}

// The snapshot is what optionResetOpt goes back to. Without one, it falls back to the defaults in
// the table.
void optionSaveState(cx_options_t *opts)
{
    cx_init(opts);
    opts->ox_saved = opts->ox_state;
}

bool optionLoadLine(cx_options_t *opts, const char *line)
{
    cx_init(opts);
    // cx_load_line takes a writable line, so it gets a copy. The copy may go away on return
    // because cx_apply keeps its own text of the argument.
    std::string copy(line);
    return cx_load_line(opts, copy.data(), CX_SET_LINE, "");
}

void optionFree(cx_options_t *opts)
{
    for (cx_opt_state_t &st : opts->ox_state) {
        // Swapping with an empty vector gives the memory back, whereas clear() would keep the
        // capacity.
        std::vector<const char *>().swap(st.ov_stack);
        std::vector<cx_origin_t>().swap(st.ov_stack_origin);
    }
    opts->ox_saved.clear();
}
