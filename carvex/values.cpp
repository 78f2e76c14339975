// The procedures that store an option's value: stacking and unstacking
// list entries, numbers with their ranges, keywords.
#include "values.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <string>

#include "report.h"

namespace {

// The stream for range and keyword reports: the usage stream, else stderr.
FILE *report_stream(const cx_options_t *opts)
{
    return opts->ox_usage_fp != nullptr ? opts->ox_usage_fp : stderr;
}

// Multiplier of a scale suffix, 0 when c is none.
long scale_of(char c)
{
    // Scales are powers of 1024, so "2k" means 2048. No real scale is 0, so callers can use the
    // result itself as the test for a suffix.
    switch (c) {
    case 'k': case 'K': return 1024L;
    case 'm': case 'M': return 1024L * 1024;
    case 'g': case 'G': return 1024L * 1024 * 1024;
    default: return 0;
    }
}

void print_range(FILE *fp, const cx_range_t &r)
{
    // CX_NO_MAX marks a single allowed value, not an open end; cx_in_ranges reads it the same way.
    if (r.rmax == CX_NO_MAX)
        fprintf(fp, "exactly %ld", r.rmin);
    else
        fprintf(fp, "%ld to %ld", r.rmin, r.rmax);
}

void print_ranges(FILE *fp, const cx_range_t *ranges, int count, const char *indent)
{
    if (count == 1) {
        fprintf(fp, "%sit must be in the range:\n%s  ", indent, indent);
        print_range(fp, ranges[0]);
        fputc('\n', fp);
        return;
    }
    fprintf(fp, "%sit must lie in one of the ranges:\n", indent);
    for (int i = 0; i < count; ++i) {
        fprintf(fp, "%s  ", indent);
        print_range(fp, ranges[i]);
        fprintf(fp, i + 1 < count ? ", or\n" : "\n");
    }
}

std::string keyword_list(const char *const *names, unsigned count)
{
    std::string list;
    for (unsigned k = 0; k < count; ++k)
        list += (k == 0 ? "" : ", ") + std::string(names[k]);
    return list;
}

// The keywords as indented lines short enough to sit under the help text.
void describe_keywords(FILE *fp, const char *const *names, unsigned count)
{
    constexpr size_t line_width = 44;
    std::string line;
    fputs("the keyword is one of:\n", fp);
    for (unsigned k = 0; k < count; ++k) {
        std::string item = std::string(names[k]) + (k + 1 < count ? "," : "");
        // The width leaves out the two-blank indent, and the 1 is the blank that joins two items.
        // A line of 40 still takes an item of 3 (40 + 1 + 3 = 44), while an item of 4 starts a new
        // line. A longer keyword is not split.
        if (!line.empty() && line.size() + 1 + item.size() > line_width) {
            fprintf(fp, "  %s\n", line.c_str());
            line.clear();
        }
        line += (line.empty() ? "" : " ") + item;
    }
    fprintf(fp, "  %s\n", line.c_str());
}

// Position of the keyword that text names: in full or abbreviated (letter
// case ignored), or by its number; -1 unknown, -2 ambiguous.
int match_keyword(const char *text, const char *const *names, unsigned count)
{
    size_t len = strlen(text);
    int found = -1;
    // An exact match returns at once, even after other names made the text ambiguous: with "all"
    // and "al", the text "al" gives 1. Empty text would abbreviate every name, so it skips the
    // loop.
    for (unsigned k = 0; k < count && len > 0; ++k) {
        if (strcasecmp(names[k], text) == 0)
            return static_cast<int>(k);
        if (strncasecmp(names[k], text, len) == 0)
            found = found == -1 ? static_cast<int>(k) : -2;
    }
    if (found != -1)
        return found;
    // Numbers are tried only when no name starts with the text. They count from 0: with three
    // keywords "2" is the last one and "3" is unknown.
    char *end;
    errno = 0;
    long n = strtol(text, &end, 10);
    if (len > 0 && *end == '\0' && errno == 0 && n >= 0 && n < static_cast<long>(count))
        return static_cast<int>(n);
    return -1;
}

// The name of an entry of a define-style list: its text before any "=".
std::string entry_name(const char *entry)
{
    const char *eq = strchr(entry, '=');
    return eq != nullptr ? std::string(entry, eq) : std::string(entry);
}

} // namespace

bool cx_is_request(const cx_options_t *opts)
{
    return cx_describing(opts) || cx_resetting(opts);
}

// Adds the argument to the option's list, or empties the list when the option is disabled. Both
// vectors change together, so that position k in each is about the same entry. The list holds the
// pointer and no copy, so the text must outlive it.
void optionStackArg(cx_options_t *opts, const cx_desc_t *od)
{
    if (cx_is_request(opts))
        return;
    cx_opt_state_t &st = cx_state(opts, od);
    if (st.ov_disabled) {
        st.ov_stack.clear();
        st.ov_stack_origin.clear();
    } else if (st.ov_arg != nullptr) {
        st.ov_stack.push_back(st.ov_arg);
        st.ov_stack_origin.push_back(st.ov_origin);
    }
}

void optionUnstackArg(cx_options_t *opts, const cx_desc_t *od)
{
    if (cx_is_request(opts))
        return;
    const char *pattern = cx_state(opts, od).ov_arg;
    if (pattern == nullptr)
        return;
    // The pattern is this option's own argument, but the list it prunes belongs to the option that
    // od_equiv names, if there is one.
    int lead = od->od_equiv != CX_NO_EQUIV ? od->od_equiv : cx_index(opts, od);
    cx_opt_state_t &st = opts->ox_state[lead];
    // Compacts in place: kept never runs ahead of k, so no entry is overwritten before it is read.
    // With A=1, B, A=2 and the pattern "A", B moves to slot 0 and kept ends at 1.
    size_t kept = 0;
    for (size_t k = 0; k < st.ov_stack.size(); ++k) {
        if (fnmatch(pattern, entry_name(st.ov_stack[k]).c_str(), 0) == 0)
            continue;
        st.ov_stack[kept] = st.ov_stack[k];
        if (k < st.ov_stack_origin.size() && kept < st.ov_stack_origin.size())
            st.ov_stack_origin[kept] = st.ov_stack_origin[k];
        ++kept;
    }
    st.ov_stack.resize(kept);
    if (st.ov_stack_origin.size() > kept)
        st.ov_stack_origin.resize(kept);
}

// ov_value changes only once the whole text has been accepted; after a failure it keeps its
// earlier value.
void optionNumericVal(cx_options_t *opts, const cx_desc_t *od)
{
    if (cx_is_request(opts))
        return;
    cx_opt_state_t &st = cx_state(opts, od);
    const char *text = st.ov_arg;
    if (text == nullptr)
        return;
    char *end;
    errno = 0;
    // Base 0 also takes "0x1F" as hexadecimal and "010" as octal, that is 8.
    long value = strtol(text, &end, 0);
    bool ok = end != text && errno == 0;
    if (ok && (od->od_flags & CXF_SCALED) != 0 && scale_of(*end) != 0) {
        // Stepping past the suffix lets the test for trailing text see what follows: "4k" passes,
        // "4kb" does not.
        long scale = scale_of(*end++);
        // Dividing the limits avoids a signed overflow, which would be undefined. A value that
        // does not fit stays unscaled, and its sign then picks "small" or "large".
        ok = value <= LONG_MAX / scale && value >= LONG_MIN / scale;
        value *= ok ? scale : 1;
    }
    if (!ok || *end != '\0') {
        if (errno == ERANGE || (end != text && *end == '\0'))
            cx_fail(opts, "option '%s': number '%s' is too %s", cx_opt_name(*od).c_str(), text,
                    value < 0 ? "small" : "large");
        else
            cx_fail(opts, "option '%s': '%s' is not a number", cx_opt_name(*od).c_str(), text);
        return;
    }
    st.ov_value = value;
}

bool cx_in_ranges(const cx_range_t *ranges, int count, long value)
{
    // Both ends belong to the range. The separate test against rmin serves single values: {5,
    // CX_NO_MAX} accepts 5 and refuses 6.
    for (int i = 0; i < count; ++i)
        if (value >= ranges[i].rmin && (value == ranges[i].rmin || (ranges[i].rmax != CX_NO_MAX && value <= ranges[i].rmax)))
            return true;
    return false;
}

void optionShowRange(cx_options_t *opts, const cx_desc_t *od, const cx_range_t *ranges, int count)
{
    if (cx_describing(opts)) {
        print_ranges(report_stream(opts), ranges, count, "");
        return;
    }
    FILE *fp = report_stream(opts);
    cx_fail(opts, "option '%s' value %ld is out of range", cx_opt_name(*od).c_str(), cx_state(opts, od).ov_value);
    print_ranges(fp, ranges, count, "  ");
}

void optionNumericRange(cx_options_t *opts, const cx_desc_t *od, const cx_range_t *ranges, int count)
{
    if (cx_describing(opts)) {
        optionShowRange(opts, od, ranges, count);
        return;
    }
    if (cx_resetting(opts))
        return;
    optionNumericVal(opts, od);
    // After a failure ov_value may not come from this argument, so its range is not judged.
    if (!opts->ox_failed && !cx_in_ranges(ranges, count, cx_state(opts, od).ov_value))
        optionShowRange(opts, od, ranges, count);
}

unsigned optionEnumerationVal(cx_options_t *opts, const cx_desc_t *od, const char *const *names, unsigned count)
{
    cx_opt_state_t &st = cx_state(opts, od);
    if (cx_describing(opts)) {
        describe_keywords(report_stream(opts), names, count);
        return 0;
    }
    if (cx_resetting(opts))
        return static_cast<unsigned>(st.ov_value);
    const char *text = st.ov_arg != nullptr ? st.ov_arg : "";
    int k = match_keyword(text, names, count);
    if (k < 0) {
        cx_fail(opts, "option '%s': '%s' is %s; the keywords are: %s", cx_opt_name(*od).c_str(), text,
                k == -2 ? "ambiguous" : "not a keyword", keyword_list(names, count).c_str());
        return static_cast<unsigned>(st.ov_value);
    }
    st.ov_value = k;
    // The full keyword replaces an abbreviation or number, so names must live as long as ov_arg is
    // read.
    st.ov_arg = names[k];
    return static_cast<unsigned>(k);
}
