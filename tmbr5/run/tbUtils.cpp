// Allocation that ends the run on failure, formatting into new strings (and
// the file-system error report built with it), and the scanners that step
// over quoted strings, Scheme expressions and macro arguments without
// evaluating them.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "carvex.h"
#include "run/tembrel.h"
#include "snv.h"
#include "tb-char-map.h"

namespace {

// Ends through std::exit rather than tb_abend_at: exit handlers run, but no frame unwinds and no
// fatal report is made, so each caller prints its own message first.
[[noreturn]] void alloc_failed() { std::exit(EXIT_FAILURE); }

// Value the escape decoder yields for a backslash-newline: join the lines.
constexpr unsigned escaped_newline = 0x7F;

bool is_escapable_in_apostrophes(char ch) { return ch == '#' || ch == '\'' || ch == '\\'; }

}  // namespace

void *cx_malloc(size_t sz)
{
    // A zero-byte malloc may return null without having failed; asking for one byte leaves null to
    // mean failure alone.
    void *res = std::malloc(sz == 0 ? 1 : sz);
    if (res == nullptr) {
        std::fprintf(stderr, "malloc of %zd bytes failed\n", static_cast<ssize_t>(sz));
        alloc_failed();
    }
    return res;
}

void *cx_realloc(void *p, size_t sz)
{
    // Resizing to zero may free the block and return null, which would pass for a failure below. A
    // null `p` makes this a plain allocation.
    void *res = std::realloc(p, sz == 0 ? 1 : sz);
    if (res == nullptr) {
        std::fprintf(stderr, "realloc of %zd bytes at 0x%p failed\n", static_cast<ssize_t>(sz), p);
        alloc_failed();
    }
    return res;
}

char *cx_strdup(const char *s)
{
    char *res = strdup(s);
    if (res == nullptr) {
        std::fprintf(stderr, "strdup of %d byte string failed\n", static_cast<int>(std::strlen(s)));
        alloc_failed();
    }
    return res;
}

namespace {

[[noreturn]] void format_failed(const char *fmt)
{
    // On the stack, since memory may be what ran out; a long format is cut to fit.
    char msg[512];
    std::snprintf(msg, sizeof msg, "could not allocate for or formatting failed on:\n%s", fmt);
    tb_abend_at(msg);
}

// The formatted text in allocated memory and its length, which counts any
// NUL bytes a %c put inside.
char *vaprf(size_t *len, const char *fmt, va_list ap)
{
    char *res = nullptr;
    int n = snv_vasprintf(&res, fmt, ap);
    // A length of 0 passes: an empty result is valid as long as memory came back with it.
    if (n < 0 || res == nullptr)
        format_failed(fmt);
    *len = static_cast<size_t>(n);
    return res;
}

}  // namespace

char *aprf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    size_t len;
    char *res = vaprf(&len, fmt, ap);
    va_end(ap);
    // The length is dropped, so a caller of this form sees the text only up to its first NUL;
    // aprf_str keeps the whole.
    return res;
}

std::string aprf_str(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    size_t len;
    char *res = vaprf(&len, fmt, ap);
    va_end(ap);
    // Built from pointer and length, so a NUL put in by %c survives: "a%cb" given 0 yields three
    // characters.
    std::string txt(res, len);
    std::free(res);
    return txt;
}

void tb_fserr(const char *op, const char *fname)
{
    // Saved before anything else runs: formatting allocates and may change errno, and the number
    // and the message must agree.
    int err = errno;
    tb_abend_at(aprf_str("fserr %d: cannot %s %s:  %s\n", err, op, fname, std::strerror(err)));
}

// ------------------------------------------------------------ quoted strings

char *span_quote(char *txt)
{
    // The text is cooked in place, written from the opening quote on. `out` starts one behind `in`
    // and no step writes more than it reads, so unread text is never overwritten. From `'it\'s' x`
    // the buffer becomes `it's`, and the result points at the space before x.
    const char quote = *txt;
    char *out = txt;
    char *in = txt + 1;

    for (;;) {
        char ch = *in;
        if (ch == '\0') {
            *out = '\0';
            return in;
        }
        if (ch == quote)
            break;
        if (ch != '\\') {
            *out++ = ch;
            ++in;
        } else if (quote == '\'') {
            if (is_escapable_in_apostrophes(in[1])) {
                *out++ = in[1];
                in += 2;
            } else {
                *out++ = '\\';
                // Only the backslash is consumed. What follows it is neither a quote nor a
                // backslash, so the next turn copies it as it is, or stops there if it is the NUL.
                ++in;
            }
        } else {
            char decoded = '\0';
            unsigned used = cx_string_cook_escape_char(in + 1, &decoded, escaped_newline);
            if (used == 0) {  // a backslash ending the text: unterminated
                *out = '\0';
                return in + 1;
            }
            // A line join writes nothing, yet `used` still carries `in` past it.
            if (static_cast<unsigned char>(decoded) != escaped_newline)
                *out++ = decoded;
            in += 1 + used;
        }
    }
    *out = '\0';
    return in + 1;
}

const char *skip_quote(const char *txt)
{
    // Keeps the escape rules of span_quote without writing; a change to one must be made to both,
    // or they disagree on where a string ends.
    const char quote = *txt;
    const char *in = txt + 1;

    for (;;) {
        char ch = *in;
        if (ch == '\0')
            return in;
        if (ch == quote)
            return in + 1;
        if (ch != '\\') {
            ++in;
        } else if (quote == '\'') {
            in += is_escapable_in_apostrophes(in[1]) ? 2 : 1;
        } else {
            char decoded = '\0';
            unsigned used = cx_string_cook_escape_char(in + 1, &decoded, escaped_newline);
            if (used == 0)
                return in + 1;
            in += 1 + used;
        }
    }
}

// --------------------------------------------------------- Scheme and words

const char *skip_scheme(const char *start, const char *end)
{
    // `start` must be at the opening parenthesis. Over `(a (b) ")") c` the level goes 1, 2, 1, the
    // string hides its parenthesis, and the last one brings 0: the result points just past it.
    int level = 0;
    const char *pos = start;
    for (;;) {
        pos = brk_tb_char_map_chars(pos, TB_CLS_SCHEME_SCAN);
        // Neither the class scan nor skip_quote knows `end`, so either may overrun it; checking
        // here on each turn keeps the result within bounds. Unbalanced text gives `end`.
        if (pos >= end || *pos == '\0')
            return end;
        switch (*pos) {
        case '(':
            ++level;
            ++pos;
            break;
        case ')':
            ++pos;
            if (--level == 0)
                return pos;
            break;
        case '"':
            pos = skip_quote(pos);
            break;
        default:  // the Scheme quote, not a string delimiter
            ++pos;
            break;
        }
    }
}

const char *skip_expr(const char *txt, size_t len)
{
    const char *end = txt + len;
    for (;;) {
        txt = spn_tb_char_map_chars(txt, TB_CLS_WHITESPACE);
        if (txt >= end)
            return end;
        switch (*txt) {
        case ';': {
            const char *nl = std::strchr(txt, '\n');
            if (nl == nullptr)
                return end;
            // Left on the newline for the whitespace span to pass; a newline beyond `end` is
            // caught by the test after that span.
            txt = nl;
            continue;
        }
        case '(':
            return skip_scheme(txt, end);
        case '"':
        case '\'':
        case '`': {
            const char *after = skip_quote(txt);
            return after > end ? end : after;
        }
        default: {
            // Only the first character picks the kind, so a parenthesis or quote further on does
            // not end a word: `foo(a)` is taken whole.
            const char *after = brk_tb_char_map_chars(txt, TB_CLS_WHITESPACE);
            return after > end ? end : after;
        }
        }
    }
}

int count_nl(const char *txt)
{
    int count = 0;
    while ((txt = std::strchr(txt, '\n')) != nullptr) {
        ++count;
        // Without this step strchr would find the same newline forever.
        ++txt;
    }
    return count;
}
