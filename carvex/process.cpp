// Option processing: state set-up, the command line, presets from rc files
// and the environment, and the checks once every source has been read.
#include "cx-private.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace {

bool is_option_row(const cx_desc_t &od)
{
    return od.od_arg != CX_ARG_HEADING;
}

bool takes_arg(const cx_desc_t &od)
{
    return od.od_arg != CX_ARG_NONE && od.od_arg != CX_ARG_HEADING;
}

bool arg_optional(const cx_desc_t &od)
{
    return (od.od_flags & CXF_ARG_OPTIONAL) != 0;
}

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
    bool immediate = (od.od_flags & CXF_IMMEDIATE) != 0 ||
                     (disabled && (od.od_flags & CXF_DISABLE_IMMEDIATE) != 0);
    return immediate == (pass == PASS_IMMEDIATE);
}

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
            if (strcmp(a, "--") == 0)
                return i + 1;
            if (a[0] == '-' && a[1] == '-' && (flags & CXP_LONG) != 0) {
                i = long_option(i, a + 2);
            } else if (a[0] == '-' && a[1] != '\0' && (flags & CXP_SHORT) != 0) {
                i = short_flags(i, a + 1);
            } else if (a[0] == '-' && a[1] != '\0' && (flags & CXP_LONG) != 0) {
                i = long_option(i, a + 1);
            } else if ((flags & CXP_BARE_NAMES) != 0) {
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
        if (arg == nullptr || *i + 1 >= argc_)
            return arg;
        for (const char *lead : od.od_join_next)
            if (strcmp(arg, lead) == 0)
                return cx_keep_text(opts_, std::string(arg) + argv_[++*i]);
        return arg;
    }

    void apply(int index, bool disabled, const char *arg)
    {
        const cx_desc_t &od = opts_->ox_table[index];
        if (!in_pass(od, disabled, pass_))
            return;
        if (!cx_apply(opts_, index, disabled, arg, CX_SET_CMDLINE))
            cx_usage_error(opts_);
    }

    int long_option(int i, const char *text)
    {
        std::string shown_prefix(argv_[i], static_cast<size_t>(text - argv_[i]));
        const char *eq = strchr(text, '=');
        std::string_view name = eq != nullptr ? std::string_view(text, eq - text) : std::string_view(text);
        bool disabled = false;
        int index = cx_find_name(opts_, name, &disabled, shown_prefix.c_str());
        if (index < 0)
            cx_usage_error(opts_);
        const cx_desc_t &od = opts_->ox_table[index];
        const char *arg = eq != nullptr ? eq + 1 : nullptr;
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
            arg = argv_[++i];
        } else {
            arg = joined_with_next(od, arg, &i);
        }
        apply(index, disabled, arg);
        return i + 1;
    }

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
            break;
        }
        return i + 1;
    }
};

// ---------------------------------------------------------------- presets

bool presettable(const cx_desc_t &od)
{
    return is_option_row(od) && (od.od_flags & CXF_NO_PRESET) == 0;
}

std::string env_var_name(const cx_options_t *opts, const cx_desc_t &od)
{
    std::string name = std::string(opts->pzPROGNAME) + '_';
    for (const char *p = od.od_name; *p != '\0'; ++p)
        name += *p == '-' ? '_' : static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    return name;
}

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
        const char *arg = takes_arg(od) && !(arg_optional(od) && *value == '\0') ? value : nullptr;
        opts->ox_where = "environment variable " + var;
        if (!cx_apply(opts, static_cast<int>(i), false, arg, CX_SET_ENV))
            cx_usage_error(opts);
        opts->ox_where.clear();
    }
}

void load_rc_files(cx_options_t *opts)
{
    if (opts->ox_skip_rc || opts->ox_rc_name == nullptr)
        return;
    std::vector<std::pair<dev_t, ino_t>> loaded;
    for (const char *dir : opts->ox_rc_dirs) {
        if (strcmp(dir, "/dev/null") == 0)
            continue;
        char expanded[1024];
        if (!optionMakePath(expanded, sizeof expanded, dir, opts->pzProgPath))
            continue;
        std::string path = std::string(expanded) + '/' + opts->ox_rc_name;
        struct stat sb;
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
    if (first_operand < argc && (opts->ox_proc_flags & CXP_OPERANDS) == 0) {
        cx_error(opts, "operand '%s' is not allowed: this program takes options only", argv[first_operand]);
        cx_usage_error(opts);
    }
}

void check_combinations(cx_options_t *opts)
{
    for (size_t i = 0; i < opts->ox_table.size(); ++i) {
        const cx_desc_t &od = opts->ox_table[i];
        if (!is_option_row(od))
            continue;
        if (od.od_min > 0 && opts->ox_state[i].ov_count < od.od_min) {
            cx_error(opts, "option '%s' must appear at least %u time%s", cx_opt_name(od).c_str(), od.od_min,
                     od.od_min == 1 ? "" : "s");
            cx_usage_error(opts);
        }
        if (!cx_given(opts, static_cast<int>(i)))
            continue;
        for (int other : od.od_conflicts) {
            if (cx_given(opts, other)) {
                cx_error(opts, "option '%s' cannot be combined with '%s'", cx_opt_name(od).c_str(),
                         cx_opt_name(opts->ox_table[other]).c_str());
                cx_usage_error(opts);
            }
        }
        for (int needed : od.od_requires) {
            if (!cx_given(opts, needed)) {
                cx_error(opts, "option '%s' requires '%s'", cx_opt_name(od).c_str(),
                         cx_opt_name(opts->ox_table[needed]).c_str());
                cx_usage_error(opts);
            }
        }
    }
}

// ------------------------------------------------------- equivalence classes

void reset_to_initial(cx_options_t *opts, int index)
{
    opts->ox_state[index] = cx_initial_state(opts->ox_table[index]);
}

// Another member of index's class already set: refused on the same command
// line, replaced when it came from an earlier source.
bool settle_class(cx_options_t *opts, int index, cx_origin_t origin)
{
    const cx_desc_t &od = opts->ox_table[index];
    int lead = od.od_equiv;
    if (lead == CX_NO_EQUIV || (opts->ox_table[lead].od_flags & CXF_STACKED) != 0)
        return true;
    for (size_t m = 0; m < opts->ox_table.size(); ++m) {
        if (static_cast<int>(m) == index || opts->ox_table[m].od_equiv != lead || opts->ox_state[m].ov_count == 0)
            continue;
        if (origin == CX_SET_CMDLINE && opts->ox_state[m].ov_origin == CX_SET_CMDLINE) {
            cx_error(opts, "options '%s' and '%s' cannot both be given", cx_opt_name(opts->ox_table[m]).c_str(),
                     cx_opt_name(od).c_str());
            return false;
        }
        reset_to_initial(opts, static_cast<int>(m));
    }
    return true;
}

// What a refused occurrence must undo. Procedures only append to the lists
// before they refuse, so their lengths are enough: copying whole lists on
// every occurrence would make long lists quadratic.
struct state_mark {
    unsigned count;
    cx_origin_t origin;
    bool disabled;
    const char *arg;
    long value;
    int equiv_member;
    size_t stack_size;
    size_t origin_size;
};

state_mark mark(const cx_opt_state_t &st)
{
    return {st.ov_count, st.ov_origin, st.ov_disabled, st.ov_arg, st.ov_value, st.ov_equiv_member,
            st.ov_stack.size(), st.ov_stack_origin.size()};
}

void restore(cx_opt_state_t &st, const state_mark &m)
{
    st.ov_count = m.count;
    st.ov_origin = m.origin;
    st.ov_disabled = m.disabled;
    st.ov_arg = m.arg;
    st.ov_value = m.value;
    st.ov_equiv_member = m.equiv_member;
    if (st.ov_stack.size() > m.stack_size)
        st.ov_stack.resize(m.stack_size);
    if (st.ov_stack_origin.size() > m.origin_size)
        st.ov_stack_origin.resize(m.origin_size);
}

void run_default_procedure(cx_options_t *opts, const cx_desc_t &od)
{
    if (od.od_arg == CX_ARG_NUMBER)
        optionNumericVal(opts, &od);
    else if (od.od_arg == CX_ARG_KEYWORD && !od.od_keywords.empty())
        optionEnumerationVal(opts, &od, od.od_keywords.data(), static_cast<unsigned>(od.od_keywords.size()));
    else if ((od.od_flags & CXF_STACKED) != 0)
        optionStackArg(opts, &od);
}

} // namespace

// ------------------------------------------------------------- shared parts

const char *cx_keep_text(cx_options_t *opts, std::string text)
{
    opts->ox_texts.push_back(std::move(text));
    return opts->ox_texts.back().c_str();
}

cx_opt_state_t cx_initial_state(const cx_desc_t &od)
{
    cx_opt_state_t st;
    st.ov_arg = od.od_default;
    if (od.od_default == nullptr)
        return st;
    if (od.od_arg == CX_ARG_NUMBER) {
        st.ov_value = strtol(od.od_default, nullptr, 0);
    } else if (od.od_arg == CX_ARG_KEYWORD) {
        for (size_t k = 0; k < od.od_keywords.size(); ++k)
            if (strcmp(od.od_keywords[k], od.od_default) == 0)
                st.ov_value = static_cast<long>(k);
    }
    return st;
}

std::vector<cx_opt_state_t> cx_initial_states(std::span<const cx_desc_t> table)
{
    std::vector<cx_opt_state_t> states;
    states.reserve(table.size());
    for (const cx_desc_t &od : table)
        states.push_back(cx_initial_state(od));
    return states;
}

void cx_init(cx_options_t *opts)
{
    if (opts->ox_state.size() != opts->ox_table.size())
        opts->ox_state = cx_initial_states(opts->ox_table);
    if (opts->pzProgName == nullptr)
        opts->pzProgName = program_invocation_short_name;
    if (opts->ox_pkg_data_dir != nullptr && cx_pkg_data_dir() != opts->ox_pkg_data_dir)
        cx_set_pkg_data_dir(opts->ox_pkg_data_dir);
}

static void vreport(const cx_options_t *opts, const char *fmt, va_list ap)
{
    fflush(stdout);
    fprintf(stderr, "%s: ", opts->pzProgName != nullptr ? opts->pzProgName : program_invocation_short_name);
    if (!opts->ox_where.empty())
        fprintf(stderr, "%s: ", opts->ox_where.c_str());
    vfprintf(stderr, fmt, ap);
    fputc('\n', stderr);
}

void cx_error(const cx_options_t *opts, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vreport(opts, fmt, ap);
    va_end(ap);
}

void cx_fail(cx_options_t *opts, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vreport(opts, fmt, ap);
    va_end(ap);
    opts->ox_failed = true;
}

std::string cx_opt_name(const cx_desc_t &od)
{
    if (od.od_name != nullptr)
        return od.od_name;
    return std::string("-") + od.od_flag;
}

bool cx_given(const cx_options_t *opts, int index)
{
    const cx_opt_state_t &st = opts->ox_state[index];
    return st.ov_count > 0 && !st.ov_disabled;
}

int cx_find_flag(const cx_options_t *opts, char flag)
{
    if (flag == '\0')
        return -1;
    for (size_t i = 0; i < opts->ox_table.size(); ++i)
        if (is_option_row(opts->ox_table[i]) && opts->ox_table[i].od_flag == flag)
            return static_cast<int>(i);
    return -1;
}

int cx_find_name(cx_options_t *opts, std::string_view name, bool *disabled, const char *shown_prefix)
{
    struct candidate {
        int index;
        bool disabled;
        std::string full;
    };
    std::vector<candidate> prefixed;
    for (size_t i = 0; i < opts->ox_table.size() && !name.empty(); ++i) {
        const cx_desc_t &od = opts->ox_table[i];
        if (!is_option_row(od) || od.od_name == nullptr)
            continue;
        std::string forms[2] = {od.od_name, od.od_disable != nullptr ? std::string(od.od_disable) + od.od_name : ""};
        for (int f = 0; f < 2; ++f) {
            const std::string &full = forms[f];
            if (full.empty() || full.compare(0, name.size(), name) != 0)
                continue;
            if (full.size() == name.size()) {
                *disabled = f == 1;
                return static_cast<int>(i);
            }
            prefixed.push_back({static_cast<int>(i), f == 1, full});
        }
    }
    if (prefixed.size() == 1) {
        *disabled = prefixed[0].disabled;
        return prefixed[0].index;
    }
    std::string shown = shown_prefix + std::string(name);
    if (prefixed.empty()) {
        cx_error(opts, "unknown option '%s'", shown.c_str());
        return -1;
    }
    std::string list;
    for (const candidate &c : prefixed)
        list += (list.empty() ? "" : ", ") + c.full;
    cx_error(opts, "option '%s' is ambiguous: %s", shown.c_str(), list.c_str());
    return -1;
}

bool cx_apply(cx_options_t *opts, int index, bool disabled, const char *arg, cx_origin_t origin)
{
    cx_init(opts);
    const cx_desc_t &od = opts->ox_table[index];
    cx_opt_state_t &st = opts->ox_state[index];
    unsigned count = st.ov_origin == origin ? st.ov_count + 1 : 1;
    if (origin == CX_SET_CMDLINE && count > od.od_max) {
        if (od.od_max == 1)
            cx_error(opts, "option '%s' may appear only once", cx_opt_name(od).c_str());
        else
            cx_error(opts, "option '%s' may appear at most %u times", cx_opt_name(od).c_str(), od.od_max);
        return false;
    }
    if (!settle_class(opts, index, origin))
        return false;

    int lead = od.od_equiv;
    state_mark saved = mark(st);
    state_mark saved_lead = mark(lead != CX_NO_EQUIV ? opts->ox_state[lead] : st);

    st.ov_count = count;
    st.ov_origin = origin;
    st.ov_disabled = disabled;
    st.ov_arg = disabled || arg == nullptr ? nullptr : cx_keep_text(opts, arg);
    if (lead != CX_NO_EQUIV)
        opts->ox_state[lead].ov_equiv_member = index;

    opts->ox_failed = false;
    opts->ox_request = CX_REQ_SET;
    if (od.od_callback != nullptr)
        od.od_callback(opts, &od);
    else
        run_default_procedure(opts, od);
    if (!opts->ox_failed)
        return true;

    opts->ox_failed = false;
    restore(opts->ox_state[index], saved);
    if (lead != CX_NO_EQUIV && lead != index)
        restore(opts->ox_state[lead], saved_lead);
    return false;
}

// --------------------------------------------------------------- the API

int optionProcess(cx_options_t *opts, int argc, char **argv)
{
    opts->origArgCt = argc;
    opts->origArgVect = argv;
    if (argc > 0 && argv[0] != nullptr) {
        opts->pzProgPath = argv[0];
        opts->pzProgName = base_name(argv[0]);
    }
    cx_init(opts);

    command_line(opts, argc, argv, PASS_IMMEDIATE).run();
    load_rc_files(opts);
    load_environment(opts);
    int first_operand = command_line(opts, argc, argv, PASS_REGULAR).run();

    check_operands(opts, first_operand, argc, argv);
    check_combinations(opts);
    if (opts->ox_save_index >= 0)
        cx_save_and_exit(opts);
    return first_operand;
}

void optionSaveState(cx_options_t *opts)
{
    cx_init(opts);
    opts->ox_saved = opts->ox_state;
}

bool optionSet(cx_options_t *opts, int index, const char *arg, cx_origin_t origin)
{
    return cx_apply(opts, index, false, arg, origin);
}

bool optionLoadLine(cx_options_t *opts, const char *line)
{
    cx_init(opts);
    std::string copy(line);
    return cx_load_line(opts, copy.data(), CX_SET_LINE, "");
}

void optionFree(cx_options_t *opts)
{
    for (cx_opt_state_t &st : opts->ox_state) {
        std::vector<const char *>().swap(st.ov_stack);
        std::vector<cx_origin_t>().swap(st.ov_stack_origin);
    }
    opts->ox_saved.clear();
}
