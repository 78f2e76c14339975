// The printf family for templates. Every format a template supplies goes
// through the argument-vector formatter, which checks each conversion
// against the kind of its value: a mismatch is a Scheme error, never a
// read of the wrong memory.
#include "library/expPrint.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/funcEval.h"
#include "guile/expGuile.h"
#include "guile/scmProc.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "snv.h"

namespace {

// Results this long are taken for a runaway format.
constexpr size_t max_printf_result = 1048576;

// Integral values up to 2^53 are exact in a double; such a value may feed
// an integer conversion even when it is inexact.
constexpr double max_exact_double = 9007199254740992.0;

std::string number_text(SCM num) { return tb_scm_to_text(scm_number_to_string(num, SCM_UNDEFINED)); }

snv_arg_t number_arg(SCM num, const char *who, const char *fmt, int index)
{
    if (scm_is_signed_integer(num, LLONG_MIN, LLONG_MAX))
        return snv_int(scm_to_long_long(num));
    if (scm_is_real(num) && !scm_is_exact_integer(num)) {
        double value = scm_to_double(num);
        if (std::floor(value) == value && std::fabs(value) <= max_exact_double)
            return snv_int(static_cast<long long>(value));
        return snv_double(value);
    }
    tb_format_failed(who, fmt, aprf_str("argument %d is out of range: %s", index, number_text(num).c_str()));
}

// The slot for one value; the text of strings and symbols is kept in
// `texts`, which must have room reserved so that it never reallocates.
snv_arg_t printf_arg(SCM val, std::vector<std::string> &texts, const char *who, const char *fmt, int index)
{
    switch (tb_scm_type_e(val)) {
    case GH_TYPE_BOOLEAN:
        return snv_string(scm_is_true(val) ? "#t" : "#f");
    case GH_TYPE_SYMBOL:
        return snv_string(texts.emplace_back(tb_scm_to_text(scm_symbol_to_string(val))).c_str());
    case GH_TYPE_STRING:
        return snv_string(texts.emplace_back(tb_scm_to_text(val)).c_str());
    case GH_TYPE_CHAR:
        return snv_int(SCM_CHAR(val));
    case GH_TYPE_NUMBER:
        return number_arg(val, who, fmt, index);
    case GH_TYPE_VECTOR:
    case GH_TYPE_LIST:
        return snv_string("...");
    case GH_TYPE_PAIR:
        return snv_string("..");
    case GH_TYPE_PROCEDURE:
        return snv_string("(*)()");
    default:
        return snv_string("? Say, what ?");
    }
}

// Shown on a port that may share a descriptor with standard output: the
// template's text written so far goes first, and this text leaves at once.
SCM display_text(SCM text, SCM port)
{
    std::fflush(stdout);
    SCM result = scm_display(text, port);
    scm_force_output(port);
    return result;
}

// ------------------------------------------------------------ hide-email

constexpr char email_head[] =
    "<script language=\"JavaScript\" type=\"text/javascript\">\n<!--\n"
    "var one = 'm&#97;';\nvar two = 'i&#108;t';\n"
    "document.write('<a href=\"' + one + two );\ndocument.write('&#111;:";
static_assert(sizeof email_head - 1 == 166);

// The length of the well-formed UTF-8 sequence at s (of n bytes) and its
// code point, or 0 when the bytes there are not one.
size_t utf8_sequence(const unsigned char *s, size_t n, unsigned *code)
{
    size_t len = s[0] >= 0xF0 && s[0] <= 0xF4 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC2 ? 2 : 0;
    if (len == 0 || s[0] >= 0xF5 || len > n)
        return 0;
    unsigned cp = s[0] & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    static const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    *code = cp;
    return len;
}

// Every character as a numeric entity: UTF-8 sequences by their code
// point, any other byte by its value.
void append_entities(std::string &out, std::string_view addr)
{
    const auto *s = reinterpret_cast<const unsigned char *>(addr.data());
    for (size_t i = 0; i < addr.size();) {
        unsigned code = s[i];
        size_t len = s[i] < 0x80 ? 1 : utf8_sequence(s + i, addr.size() - i, &code);
        if (len == 0)
            len = 1;
        out += "&#" + std::to_string(code) + ';';
        i += len;
    }
}

// The text inside a single-quoted script string: quotes, backslashes and
// line ends escaped, and no "</" that would end the script element.
void append_script_string(std::string &out, std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
        case '\\':
        case '\'':
            out += '\\';
            out += c;
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '/':
            out += (i > 0 && text[i - 1] == '<') ? "\\/" : "/";
            break;
        default:
            out += c;
        }
    }
}

std::string email_script(std::string_view display, std::string_view addr)
{
    std::string out(email_head);
    append_entities(out, addr);
    out += "');\ndocument.write('\" >";
    append_script_string(out, display);
    out += "</a>');\n//-->\n</script>";
    return out;
}

}  // namespace

// ------------------------------------------------------------ formatting

void tb_format_failed(const char *who, const char *fmt, const std::string &detail)
{
    std::fprintf(trace_fp, "%s ERROR:  %s processing printf format:\n\t%s\n", tb_prog_name(), detail.c_str(), fmt);
    tb_source_position_t pos = tb_current_position();
    throw tb_scm_misc_error{aprf_str("Bad args to %s in %s line %d: %s", who, pos.file, pos.line, detail.c_str())};
}

std::string tb_string_arg(SCM s, const char *role)
{
    if (!scm_is_string(s))
        tb_scm2zchars(s, role);  // ends the run
    return tb_scm_to_text(s);
}

std::string tb_format_values(const char *who, const char *fmt, int len, SCM alist)
{
    size_t count = len > 0 ? size_t(len) : 0;
    std::vector<snv_arg_t> args;
    std::vector<std::string> texts;
    args.reserve(count);
    texts.reserve(count);
    for (size_t i = 0; i < count && scm_is_pair(alist); ++i, alist = SCM_CDR(alist))
        args.push_back(printf_arg(SCM_CAR(alist), texts, who, fmt, int(i + 1)));

    std::string text, error;
    if (!snv_strprintfv(text, fmt, args.data(), args.size(), &error))
        tb_format_failed(who, fmt, error);
    if (text.size() >= max_printf_result)
        tb_abend_at(aprf_str("asprintfv returned 0x%08X\n", unsigned(text.size())));
    return text;
}

SCM run_printf(const char *who, const char *fmt, int len, SCM alist)
{
    return tb_scm_from_text(tb_format_values(who, fmt, len, alist));
}

// ---------------------------------------------------- Scheme procedures

SCM tb_scm_sprintf(SCM fmt, SCM alist)
{
    std::string text = tb_string_arg(fmt, "format");
    if (scm_is_null(alist))
        return fmt;
    return run_printf("sprintf", text.c_str(), scm_ilength(alist), alist);
}

SCM tb_scm_printf(SCM fmt, SCM alist)
{
    SCM text = run_printf("printf", tb_string_arg(fmt, "format").c_str(), scm_ilength(alist), alist);
    display_text(text, scm_current_output_port());
    return SCM_UNDEFINED;
}

SCM tb_scm_fprintf(SCM port, SCM fmt, SCM alist)
{
    if (!scm_is_true(scm_output_port_p(port)))
        tb_arg_wrong_type(port, 1, "output port");
    SCM text = run_printf("fprintf", tb_string_arg(fmt, "format").c_str(), scm_ilength(alist), alist);
    return display_text(text, port);
}

SCM tb_scm_format_arg_count(SCM fmt)
{
    std::string text = tb_string_arg(fmt, "format");
    long count = 0;
    for (const char *p = text.c_str(); *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        if (p[1] == '%')
            ++p;
        else
            ++count;
    }
    return scm_from_long(count);
}

SCM tb_scm_hide_email(SCM display, SCM eaddr)
{
    std::string shown = tb_string_arg(display, "fmt");
    std::string addr = tb_string_arg(eaddr, "eaddr");
    return tb_scm_from_text(email_script(shown, addr));
}
