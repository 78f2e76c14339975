// The scanners that step over quoted strings (cooking them in place or
// not), Scheme expressions and macro arguments without evaluating them.
#include <cstring>

#include "carvex.h"
#include "run/tembrel.h"
#include "tb-char-map.h"

namespace {

// Value the escape decoder yields for a backslash-newline: join the lines.
constexpr unsigned escaped_newline = 0x7F;

// Between apostrophes these three alone lose their backslash; `'\n'` stays a backslash and an n.
bool is_escapable_in_apostrophes(char ch) { return ch == '#' || ch == '\'' || ch == '\\'; }

}  // namespace

// ------------------------------------------------------------ quoted strings

char *span_quote(char *txt)
{
    // Must be saved now: the first character written lands on the opening quote.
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
                ++in;
            }
        } else {
            char decoded = '\0';
            unsigned used = cx_string_cook_escape_char(in + 1, &decoded, escaped_newline);
            if (used == 0) {  // a backslash ending the text: unterminated
                *out = '\0';
                // This is the address of the final NUL, the same result as for text that ends
                // without a backslash.
                return in + 1;
            }
            if (static_cast<unsigned char>(decoded) != escaped_newline)
                *out++ = decoded;
            in += 1 + used;
        }
    }
    *out = '\0';
    // `out` is still behind `in`, so the NUL falls before the closing quote and the text after it
    // is intact. For `"ab"` the NUL goes to offset 2 and the result is offset 4.
    return in + 1;
}

const char *skip_quote(const char *txt)
{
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
            // Only the count matters here; the decoded character is discarded. Asking the same
            // decoder as span_quote keeps the two in step on how long an escape is.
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
    int level = 0;
    const char *pos = start;
    for (;;) {
        pos = brk_tb_char_map_chars(pos, TB_CLS_SCHEME_SCAN);
        if (pos >= end || *pos == '\0')
            return end;
        switch (*pos) {
        case '(':
            ++level;
            ++pos;
            break;
        case ')':
            ++pos;
            // Zero is reached only if a '(' came first, which skip_expr ensures. `pos` has already
            // moved, so the result lies after the parenthesis.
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
    // The scanners below stop at a NUL, not at `end`, so the text must be terminated and their
    // results are clamped. With `foo bar` and a length of 2 the word ends at offset 3, but offset
    // 2 is returned.
    const char *end = txt + len;
    for (;;) {
        txt = spn_tb_char_map_chars(txt, TB_CLS_WHITESPACE);
        if (txt >= end)
            return end;
        switch (*txt) {
        case ';': {
            // A comment is skipped, not returned as the expression: `; note`, a newline, then `(f
            // x) y` gives the position after `(f x)`.
            const char *nl = std::strchr(txt, '\n');
            if (nl == nullptr)
                return end;
            txt = nl;
            continue;
        }
        case '(':
            return skip_scheme(txt, end);
        case '"':
        case '\'':
        case '`': {
            // At the start of an argument an apostrophe opens a string, whereas inside skip_scheme
            // it is stepped over as one character.
            const char *after = skip_quote(txt);
            return after > end ? end : after;
        }
        default: {
            const char *after = brk_tb_char_map_chars(txt, TB_CLS_WHITESPACE);
            return after > end ? end : after;
        }
        }
    }
}

int count_nl(const char *txt)
{
    int count = 0;
    // Each search resumes after the last hit; text without a newline gives 0.
    while ((txt = std::strchr(txt, '\n')) != nullptr) {
        ++count;
        ++txt;
    }
    return count;
}
