// Option state and applying one occurrence of an option.
#include "state.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "paths.h"
#include "report.h"

namespace {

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
    // od_equiv is the row number of the class lead. A stacked lead lets its members be set
    // together, so there is nothing to settle.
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
        // With one member set by an rc file and another given on the command line, the rc file's
        // choice goes back to its default.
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

// The lists are only ever shortened. A procedure that refused can have made them longer, and the
// surplus is cut off at the end.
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

// Used when a row has no procedure of its own. The argument type is tested before the stacked
// flag. A row that matches no case simply keeps the text that cx_apply put in ov_arg.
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

bool cx_is_option_row(const cx_desc_t &od)
{
    return od.od_arg != CX_ARG_HEADING;
}

// The pointers returned here stay in option state long after the call, so ox_texts must not move
// its strings as it grows: a short string may hold its characters inside the object.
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
        // Base 0 lets the prefix choose the base: "0x10" gives 16 and "010" gives 8.
        st.ov_value = strtol(od.od_default, nullptr, 0);
    } else if (od.od_arg == CX_ARG_KEYWORD) {
        // A keyword is stored as its position in od_keywords. A default that is not in the list
        // leaves ov_value as constructed.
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

// May be called repeatedly, as cx_apply does for each occurrence. State is rebuilt only when its
// size differs from the table's, so values already set survive.
void cx_init(cx_options_t *opts)
{
    if (opts->ox_state.size() != opts->ox_table.size())
        opts->ox_state = cx_initial_states(opts->ox_table);
    if (opts->pzProgName == nullptr)
        opts->pzProgName = program_invocation_short_name;
    if (opts->ox_pkg_data_dir != nullptr && cx_pkg_data_dir() != opts->ox_pkg_data_dir)
        cx_set_pkg_data_dir(opts->ox_pkg_data_dir);
}

// A default alone does not count as given, nor does the disabled form.
bool cx_given(const cx_options_t *opts, int index)
{
    const cx_opt_state_t &st = opts->ox_state[index];
    return st.ov_count > 0 && !st.ov_disabled;
}

// Goes through the rows in table order and stops at the first fault; within a row the minimum
// comes before conflicts, and conflicts before requirements. A conflict needs listing on only one
// of the two rows, because both must be given for it to apply.
std::optional<cx_rule_fault_t> cx_first_rule_fault(const cx_options_t *opts)
{
    for (size_t i = 0; i < opts->ox_table.size(); ++i) {
        const cx_desc_t &od = opts->ox_table[i];
        int row = static_cast<int>(i);
        if (!cx_is_option_row(od))
            continue;
        // This counts disabled occurrences too, unlike cx_given.
        if (od.od_min > 0 && opts->ox_state[i].ov_count < od.od_min)
            return cx_rule_fault_t{cx_rule_fault_t::TOO_FEW, row, -1};
        if (!cx_given(opts, row))
            continue;
        for (int other : od.od_conflicts)
            if (cx_given(opts, other))
                return cx_rule_fault_t{cx_rule_fault_t::CONFLICT, row, other};
        for (int needed : od.od_requires)
            if (!cx_given(opts, needed))
                return cx_rule_fault_t{cx_rule_fault_t::MISSING, row, needed};
    }
    return std::nullopt;
}

int cx_find_flag(const cx_options_t *opts, char flag)
{
    // Without this test, '\0' would match a row whose flag is '\0'.
    if (flag == '\0')
        return -1;
    for (size_t i = 0; i < opts->ox_table.size(); ++i)
        if (cx_is_option_row(opts->ox_table[i]) && opts->ox_table[i].od_flag == flag)
            return static_cast<int>(i);
    return -1;
}

// An exact name wins at once, even over prefixes collected earlier; otherwise the prefix must fit
// exactly one form. With "color" and "columns", "colo" finds the first and "col" is ambiguous.
// *disabled is written only when a row is found.
int cx_find_name(cx_options_t *opts, std::string_view name, bool *disabled, const char *shown_prefix)
{
    struct candidate {
        int index;
        bool disabled;
        std::string full;
    };
    std::vector<candidate> prefixed;
    // An empty name would be a prefix of every form, so the loop is skipped and it is reported as
    // unknown.
    for (size_t i = 0; i < opts->ox_table.size() && !name.empty(); ++i) {
        const cx_desc_t &od = opts->ox_table[i];
        if (!cx_is_option_row(od) || od.od_name == nullptr)
            continue;
        // Both forms compete as separate candidates: for "name" with the disable prefix "no-", a
        // lone "n" is ambiguous even though both belong to one option.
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

// Applies one occurrence, or reports why not and returns false. Command-line words, environment
// variables and optionSet all come through here, so limits, class rules and undoing are the same
// for them.
bool cx_apply(cx_options_t *opts, int index, bool disabled, const char *arg, cx_origin_t origin)
{
    cx_init(opts);
    // References are taken only after cx_init, since it may replace the whole state vector.
    const cx_desc_t &od = opts->ox_table[index];
    cx_opt_state_t &st = opts->ox_state[index];
    // Counting restarts when the source changes: two occurrences from an rc file followed by one
    // on the command line give 1, so presets do not use up od_max.
    unsigned count = st.ov_origin == origin ? st.ov_count + 1 : 1;
    if (origin == CX_SET_CMDLINE && count > od.od_max) {
        if (od.od_max == 1)
            cx_error(opts, "option '%s' may appear only once", cx_opt_name(od).c_str());
        else
            cx_error(opts, "option '%s' may appear at most %u times", cx_opt_name(od).c_str(), od.od_max);
        return false;
    }
    // Comes after the limit check, so one occurrence too many does not reset other members of the
    // class.
    if (!settle_class(opts, index, origin))
        return false;

    int lead = od.od_equiv;
    // Both marks must be taken before the writes below. The lead is marked too because its
    // ov_equiv_member changes. Outside a class st fills the second mark, which is then not used.
    state_mark saved = mark(st);
    state_mark saved_lead = mark(lead != CX_NO_EQUIV ? opts->ox_state[lead] : st);

    st.ov_count = count;
    st.ov_origin = origin;
    st.ov_disabled = disabled;
    // The text is copied because the caller's buffer may not last, as with the temporary line in
    // optionLoadLine.
    st.ov_arg = disabled || arg == nullptr ? nullptr : cx_keep_text(opts, arg);
    if (lead != CX_NO_EQUIV)
        opts->ox_state[lead].ov_equiv_member = index;

    // Cleared first because procedures only ever set it; a leftover mark would make this
    // occurrence look refused.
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
    // When the option is its own lead, the restore above has already covered it.
    if (lead != CX_NO_EQUIV && lead != index)
        restore(opts->ox_state[lead], saved_lead);
    return false;
}

bool optionSet(cx_options_t *opts, int index, const char *arg, cx_origin_t origin)
{
    return cx_apply(opts, index, false, arg, origin);
}
