// Usage text and man page, both built from the option table.
#include "usage.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "report.h"
#include "state.h"

namespace {

// Used both to pad the first help line and to indent the following ones, so the two stay aligned.
// The remarks go two columns further in.
constexpr size_t help_column = 30;  // where help texts start

// Usage and man page both filter with this, so a hidden row, heading or option, appears in
// neither.
bool is_shown(const cx_desc_t &od)
{
    return (od.od_flags & CXF_HIDDEN) == 0;
}

// The table's own name wins; otherwise the argument type gives a generic one.
const char *arg_name(const cx_desc_t &od)
{
    if (od.od_arg_name != nullptr)
        return od.od_arg_name;
    switch (od.od_arg) {
    case CX_ARG_NUMBER: return "num";
    case CX_ARG_KEYWORD: return "keyword";
    default: return "str";
    }
}

bool takes_arg(const cx_desc_t &od)
{
    return od.od_arg != CX_ARG_NONE && od.od_arg != CX_ARG_HEADING;
}

// Flag characters switch bare names off: with CXP_SHORT set, names are shown with "--" even if
// CXP_BARE_NAMES is set.
bool bare_names(const cx_options_t *opts)
{
    return (opts->ox_proc_flags & CXP_BARE_NAMES) != 0 && (opts->ox_proc_flags & CXP_SHORT) == 0;
}

// "-L, --templ-dirs=DIR" as the program accepts it.
std::string option_forms(const cx_options_t *opts, const cx_desc_t &od)
{
    std::string text;
    bool short_ok = (opts->ox_proc_flags & CXP_SHORT) != 0;
    // An option without a flag gets four blanks, the width of "-L, ", so that the long names line
    // up.
    if (short_ok)
        text = od.od_flag != 0 ? std::string("-") + od.od_flag + (od.od_name != nullptr ? ", " : "") : "    ";
    if (od.od_name != nullptr)
        text += (bare_names(opts) ? "" : "--") + std::string(od.od_name);
    if (takes_arg(od)) {
        bool optional = (od.od_flags & CXF_ARG_OPTIONAL) != 0;
        // A long name joins its argument with "=", a lone flag with a blank. For an optional
        // argument the separator goes inside the brackets: "--name[=str]".
        const char *sep = od.od_name != nullptr ? "=" : " ";
        text += std::string(optional ? "[" : "") + sep + arg_name(od) + (optional ? "]" : "");
    }
    return text;
}

std::string quoted_name(const cx_options_t *opts, int index)
{
    return "'" + cx_opt_name(opts->ox_table[index]) + "'";
}

// Joins quoted names with commas and puts the conjunction before the last: three rows with "or"
// give "'a', 'b' or 'c'". A single row gives just its name.
std::string name_list(const cx_options_t *opts, const std::vector<int> &rows, const char *conjunction)
{
    std::string list;
    for (size_t k = 0; k < rows.size(); ++k)
        list += (k == 0 ? "" : k + 1 == rows.size() ? std::string(" ") + conjunction + " " : ", ") +
                quoted_name(opts, rows[k]);
    return list;
}

// What the library calls a callback to describe (ranges, keywords).
std::string described(cx_options_t *opts, const cx_desc_t &od)
{
    // Only two kinds of option have something to describe: a keyword option without a callback,
    // whose keywords are listed by optionEnumerationVal, and a number or keyword option with a
    // callback other than optionNumericVal.
    bool keyword_default = od.od_arg == CX_ARG_KEYWORD && od.od_callback == nullptr && !od.od_keywords.empty();
    bool custom = (od.od_arg == CX_ARG_NUMBER || od.od_arg == CX_ARG_KEYWORD) && od.od_callback != nullptr &&
                  od.od_callback != optionNumericVal;
    if (!keyword_default && !custom)
        return "";
    char *text = nullptr;
    size_t size = 0;
    FILE *mem = open_memstream(&text, &size);
    if (mem == nullptr)
        return "";
    // The description is written to ox_usage_fp, so that stream is pointed at memory for one call,
    // with CX_REQ_DESCRIBE as the request. Both fields must be put back afterwards, or later
    // output and requests would go wrong.
    FILE *saved_fp = opts->ox_usage_fp;
    cx_request_t saved_request = opts->ox_request;
    opts->ox_usage_fp = mem;
    opts->ox_request = CX_REQ_DESCRIBE;
    if (keyword_default)
        optionEnumerationVal(opts, &od, od.od_keywords.data(), static_cast<unsigned>(od.od_keywords.size()));
    else
        od.od_callback(opts, &od);
    opts->ox_request = saved_request;
    opts->ox_usage_fp = saved_fp;
    // Closing comes before reading: text and size are final only once the memory stream is flushed
    // or closed. The buffer stays allocated after that and must be freed here.
    fclose(mem);
    std::string result(text, size);
    free(text);
    return result;
}

// What the usage says under an option: sentences about the option (verb
// phrases: "may appear multiple times"), then the lines its callback wrote
// to describe itself (continuation lines start with blanks).
struct remarks_t {
    std::vector<std::string> sentences;
    std::vector<std::string> described;
};

// Collects the facts once for both outputs: print_option turns the sentences into "- " items,
// while man_option puts "This option" before each. A new sentence must therefore be a verb phrase
// without a final full stop.
remarks_t remarks(cx_options_t *opts, int index)
{
    const cx_desc_t &od = opts->ox_table[index];
    remarks_t r;
    std::vector<std::string> &out = r.sentences;
    if (od.od_disable != nullptr)
        out.push_back(std::string("can be disabled with '") + (bare_names(opts) ? "" : "--") + od.od_disable + od.od_name + "'");
    // A limit of one is not mentioned; only CX_MANY or a limit above one gives a sentence.
    if (od.od_max == CX_MANY)
        out.push_back("may appear multiple times");
    else if (od.od_max > 1)
        out.push_back("may appear up to " + std::to_string(od.od_max) + " times");
    if (od.od_min > 0)
        out.push_back("must appear on the command line");
    bool presets = opts->ox_rc_name != nullptr || (opts->ox_proc_flags & CXP_ENV) != 0;
    // Said only when the program has a preset mechanism at all, and only when CXF_NO_PRESET is set
    // without CXF_IMMEDIATE.
    if ((od.od_flags & (CXF_NO_PRESET | CXF_IMMEDIATE)) == CXF_NO_PRESET && presets)
        out.push_back("may not be preset");
    // An option that names its own row as its class gets no sentence.
    if (od.od_equiv != CX_NO_EQUIV && od.od_equiv != index)
        out.push_back("is a member of the " + quoted_name(opts, od.od_equiv) + " class of options");
    if (!od.od_conflicts.empty())
        out.push_back("cannot be combined with " + name_list(opts, od.od_conflicts, "or"));
    if (!od.od_requires.empty())
        out.push_back("requires " + name_list(opts, od.od_requires, "and"));
    if ((od.od_flags & CXF_SCALED) != 0)
        out.push_back("may carry a scale suffix: k, m or g (powers of 1024)");
    if ((od.od_flags & CXF_DEPRECATED) != 0)
        out.push_back("is deprecated");
    std::string text = described(opts, od);
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string::npos ? text.size() : nl;
        // Empty lines are dropped, which lets print_option and man_option look at line[0] of each
        // entry.
        if (end > start)
            r.described.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return r;
}

// The caller has already brought the output to the indent column, so only lines after the first
// are indented. Empty text still prints a newline to end the line the caller began.
void print_indented_lines(FILE *fp, const char *text, size_t indent)
{
    bool first = true;
    for (const char *p = text; *p != '\0';) {
        size_t len = strcspn(p, "\n");
        if (!first)
            fprintf(fp, "%*s", static_cast<int>(indent), "");
        fprintf(fp, "%.*s\n", static_cast<int>(len), p);
        first = false;
        p += len;
        if (*p == '\n')
            ++p;
    }
    if (first)
        fputc('\n', fp);
}

void print_option(cx_options_t *opts, FILE *fp, int index, bool full)
{
    const cx_desc_t &od = opts->ox_table[index];
    std::string left = "   " + option_forms(opts, od);
    // Keeps at least two blanks before the help text. Up to 28 characters are padded to column 30;
    // from 29 on, the forms get a line of their own and the help starts below them.
    if (left.size() + 2 > help_column)
        fprintf(fp, "%s\n%*s", left.c_str(), static_cast<int>(help_column), "");
    else
        fprintf(fp, "%-*s", static_cast<int>(help_column), left.c_str());
    print_indented_lines(fp, od.od_help != nullptr ? od.od_help : "", help_column);
    if (!full)
        return;
    remarks_t r = remarks(opts, index);
    int indent = static_cast<int>(help_column) + 2;
    for (const std::string &sentence : r.sentences)
        fprintf(fp, "%*s- %s\n", indent, "", sentence.c_str());
    // A line starting with a blank continues the one before, so it gets two blanks in place of "-
    // " and lines up under its text.
    for (const std::string &line : r.described)
        fprintf(fp, "%*s%s%s\n", indent, "", line[0] == ' ' ? "  " : "- ", line.c_str());
}

void print_title(const cx_options_t *opts, FILE *fp)
{
    const char *title = opts->ox_usage_title != nullptr ? opts->ox_usage_title : "Usage:  %s [options]\n";
    std::string text;
    // Expands %s and %% by hand and copies any other percent sign as it stands, so the title need
    // not be a valid printf format.
    for (const char *p = title; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            text += opts->pzProgName;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            text += '%';
            ++p;
        } else {
            text += *p;
        }
    }
    // The usage list or the hint follows directly, so the title must end its line.
    if (text.empty() || text.back() != '\n')
        text += '\n';
    fputs(text.c_str(), fp);
}

void print_presets(const cx_options_t *opts, FILE *fp)
{
    std::vector<std::string> ways;
    if (opts->ox_rc_name != nullptr)
        for (const char *dir : opts->ox_rc_dirs)
            if (strcmp(dir, "/dev/null") != 0)
                ways.push_back(std::string(" - reading file ") + dir + "/" + opts->ox_rc_name);
    if ((opts->ox_proc_flags & CXP_ENV) != 0 && opts->pzPROGNAME != nullptr)
        ways.push_back(std::string(" - examining environment variables named ") + opts->pzPROGNAME + "_*");
    if (ways.empty())
        return;
    fputs("\nThe following option preset mechanisms are supported:\n", fp);
    for (const std::string &way : ways)
        fprintf(fp, "%s\n", way.c_str());
}

// A program with flags but neither long nor bare names gets no text here.
void print_how_to_specify(const cx_options_t *opts, FILE *fp)
{
    unsigned f = opts->ox_proc_flags;
    if (bare_names(opts))
        fputs("\nOptions are specified by their name, with or without hyphens.\n", fp);
    else if ((f & CXP_SHORT) != 0 && (f & CXP_LONG) != 0)
        fputs("\nOptions are specified by doubled hyphens and their name or by a single\n"
              "hyphen and the flag character.\n", fp);
    else if ((f & CXP_LONG) != 0)
        fputs("\nOptions are specified by doubled hyphens and their name.\n", fp);
}

// Looks for the exact name "help", hidden rows included; print_hint stays silent on -1.
int help_row(const cx_options_t *opts)
{
    for (size_t i = 0; i < opts->ox_table.size(); ++i)
        if (opts->ox_table[i].od_name != nullptr && strcmp(opts->ox_table[i].od_name, "help") == 0)
            return static_cast<int>(i);
    return -1;
}

// "Try 'prog --help' ..." on stderr, when the program has a help option.
void print_hint(const cx_options_t *opts)
{
    int help = help_row(opts);
    if (help >= 0)
        fprintf(stderr, "Try '%s %s%s' for more information.\n", opts->pzProgName, bare_names(opts) ? "" : "--",
                opts->ox_table[help].od_name);
}

// --------------------------------------------------------------- man page

std::string groff_escape(const char *text)
{
    std::string out;
    bool line_start = true;
    for (const char *p = text; *p != '\0'; ++p) {
        // groff takes a line that starts with a dot or an apostrophe as a request. The zero-width
        // \& before it makes it ordinary text. The start of text counts as a line start, too.
        if (line_start && (*p == '.' || *p == '\''))
            out += "\\&";
        line_start = *p == '\n';
        switch (*p) {
        case '\\': out += "\\e"; break;
        case '-': out += "\\-"; break;
        default: out += *p; break;
        }
    }
    return out;
}

// Prepares text for a quoted macro argument, where a newline or a double quote would end it early.
// It must run after groff_escape, which would otherwise escape the backslash of \(dq.
std::string one_line(const char *text)
{
    std::string out;
    for (const char *p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        if (*p == '"')
            out += "\\(dq";
        else
            out += *p == '\n' ? ' ' : *p;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

void man_option(cx_options_t *opts, FILE *fp, int index, const char *detail)
{
    const cx_desc_t &od = opts->ox_table[index];
    // Builds the tag line with names in bold and the argument in italics, for example
    // \fB\-\-templ\-dirs\fR=\fIDIR\fR. The font codes are added around text that is already
    // escaped, because groff_escape would turn their backslashes into \e.
    std::string forms;
    bool dashes = !bare_names(opts);
    if (od.od_flag != 0 && (opts->ox_proc_flags & CXP_SHORT) != 0)
        forms = "\\fB\\-" + groff_escape(std::string(1, od.od_flag).c_str()) + "\\fR" + (od.od_name != nullptr ? ", " : "");
    if (od.od_name != nullptr)
        forms += std::string("\\fB") + (dashes ? "\\-\\-" : "") + groff_escape(od.od_name) + "\\fR";
    if (takes_arg(od)) {
        bool optional = (od.od_flags & CXF_ARG_OPTIONAL) != 0;
        forms += std::string(optional ? "[" : "") + (od.od_name != nullptr ? "=" : " ") + "\\fI" +
                 groff_escape(arg_name(od)) + "\\fR" + (optional ? "]" : "");
    }
    fprintf(fp, ".TP\n%s\n%s\n", forms.c_str(), groff_escape(od.od_help != nullptr ? od.od_help : "").c_str());
    // Goes out as it is, since it is groff source already; it has to end with a newline for the
    // requests that follow to start a line.
    if (detail != nullptr)
        fputs(detail, fp);
    remarks_t r = remarks(opts, index);
    // Leaves before .sp, so an option without remarks gets no empty space.
    if (r.sentences.empty() && r.described.empty())
        return;
    fputs(".sp\n", fp);
    for (const std::string &sentence : r.sentences)
        fprintf(fp, ".br\nThis option %s.\n", groff_escape(sentence.c_str()).c_str());
    // Tracks whether .in +4n is in force, so a run of continuation lines is indented once. The
    // check after the loop undoes it when the last line was a continuation; otherwise the indent
    // would carry on.
    bool indented = false;
    for (const std::string &line : r.described) {
        bool continuation = line[0] == ' ';
        std::string text = line.substr(line.find_first_not_of(' '));
        if (!continuation)
            text[0] = static_cast<char>(toupper(static_cast<unsigned char>(text[0])));
        if (continuation != indented)
            fputs(continuation ? ".in +4n\n" : ".in -4n\n", fp);
        indented = continuation;
        fprintf(fp, ".br\n%s\n", groff_escape(text.c_str()).c_str());
    }
    if (indented)
        fputs(".in -4n\n", fp);
}

} // namespace

// Prints the title and the visible rows in table order. The short form stops there; the full form
// adds remarks under each option, then how to specify options, the presets and the program's own
// texts.
void cx_print_usage(cx_options_t *opts, FILE *fp, bool full)
{
    cx_init(opts);
    print_title(opts, fp);
    for (size_t i = 0; i < opts->ox_table.size(); ++i) {
        const cx_desc_t &od = opts->ox_table[i];
        if (!is_shown(od))
            continue;
        if (od.od_arg == CX_ARG_HEADING)
            fprintf(fp, "\n%s\n", od.od_help != nullptr ? od.od_help : "");
        else
            print_option(opts, fp, static_cast<int>(i), full);
    }
    if (!full)
        return;
    print_how_to_specify(opts, fp);
    print_presets(opts, fp);
    if (opts->ox_explain != nullptr)
        fprintf(fp, "\n%s", opts->ox_explain);
    if (opts->ox_detail != nullptr)
        fprintf(fp, "\n%s", opts->ox_detail);
}

void cx_exit_checked(const cx_options_t *opts, int status)
{
    // Buffered output may fail only when flushed, and ferror remembers earlier failures. Checking
    // both makes a help request whose output is lost, say on a full disk, end with a failure
    // status.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        cx_error(opts, "cannot write to standard output");
        exit(EXIT_FAILURE);
    }
    exit(status);
}

// Does not return. It prints only the hint, so the message about the error itself must be written
// before the call.
void cx_usage_error(cx_options_t *opts)
{
    print_hint(opts);
    exit(opts->ox_usage_exit);
}

void optionUsage(cx_options_t *opts, int status)
{
    cx_init(opts);
    // Status 0 asks for the full text and CX_USAGE_ABBREVIATED for the short one. Both are answers
    // to a request, so they go to standard output and exit successfully; any other status gives
    // just the title and hint on stderr.
    if (status == 0 || status == CX_USAGE_ABBREVIATED) {
        cx_print_usage(opts, stdout, status == 0);
        cx_exit_checked(opts, EXIT_SUCCESS);
    }
    // Flushed first, so that earlier output comes before the title when both streams go to the
    // same place.
    fflush(stdout);
    print_title(opts, stderr);
    print_hint(opts);
    exit(status);
}

// With no details nothing can be left over, so the result of the other overload is dropped.
void optionEmitMan(cx_options_t *opts, FILE *fp) { optionEmitMan(opts, fp, {}); }

bool optionEmitMan(cx_options_t *opts, FILE *fp, std::span<const cx_man_detail_t> details)
{
    cx_init(opts);
    std::vector<bool> used(details.size(), false);
    // Finds a row's detail by exact name and marks it as used. The first match wins, so a second
    // detail with the same name is never marked and is reported at the end.
    auto detail_of = [&](const cx_desc_t &od) -> const char * {
        for (size_t d = 0; d < details.size(); ++d)
            if (od.od_name != nullptr && strcmp(details[d].name, od.od_name) == 0) {
                used[d] = true;
                return details[d].groff;
            }
        return nullptr;
    };
    fputs(".SH OPTIONS\n", fp);
    for (size_t i = 0; i < opts->ox_table.size(); ++i) {
        const cx_desc_t &od = opts->ox_table[i];
        // Skipping comes before detail_of is called, so a detail written for a hidden option stays
        // unused and makes the result false.
        if (!is_shown(od))
            continue;
        if (od.od_arg == CX_ARG_HEADING)
            fprintf(fp, ".SS \"%s\"\n", one_line(groff_escape(od.od_help != nullptr ? od.od_help : "").c_str()).c_str());
        else
            man_option(opts, fp, static_cast<int>(i), detail_of(od));
    }
    bool all_used = true;
    // Leftover details do not stop the page, which is complete by now; each is named on stderr,
    // and the false result lets the caller treat it as an error.
    for (size_t d = 0; d < details.size(); ++d)
        if (!used[d]) {
            fprintf(stderr, "man page detail for an option that is not shown: %s\n", details[d].name);
            all_used = false;
        }
    return all_used;
}
