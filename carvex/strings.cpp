// String services: equivalence comparison, string cooking and quoting,
// paragraphs and durations.
#include "carvex.h"

#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One entry per byte value, so an index taken from an unsigned char is within the table.
typedef std::array<unsigned char, 256> char_map_t;

// Folds only A to Z, independently of the locale; other bytes represent themselves.
// option_strequate starts from this table again on each call.
char_map_t case_folding()
{
    char_map_t map;
    for (unsigned c = 0; c < map.size(); ++c)
        map[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return map;
}

// Each byte's representative for the equivalence comparisons.
char_map_t equivalence = case_folding();

// The cast is needed because plain char may be signed: bytes above 0x7F would otherwise give a
// negative index.
unsigned char eqv(char c)
{
    return equivalence[static_cast<unsigned char>(c)];
}

// Gives -1 for the terminating NUL as for any other non-digit, so a loop over hex digits stops at
// the end of the text.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The escape of one character inside a C string literal, or null when the
// character stands for itself.
const char *c_escape(char c)
{
    switch (c) {
    case '\\': return "\\\\";
    case '"': return "\\\"";
    case '\t': return "\\t";
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\r': return "\\r";
    case '\v': return "\\v";
    default: return nullptr;
    }
}

// Builds a double-quoted C literal from text. nl_text is what replaces a newline that breaks the
// line; it is inserted unescaped, so it can close the literal and open another on the next output
// line.
std::string quote_c(const char *text, const char *nl_text)
{
    std::string out = "\"";
    for (const char *p = text; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            // Only the last newline of a run breaks the line; a final one never does.
            out += p[1] == '\0' || p[1] == '\n' ? "\\n" : nl_text;
        } else if (const char *esc = c_escape(*p)) {
            out += esc;
        } else if (c < 0x20 || c == 0x7F) {
            // Room for the backslash, three digits and the NUL. Three digits are written every
            // time so that a digit following in the text cannot join the escape: byte 1 before '7'
            // becomes \0017.
            char octal[5];
            snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else if (c == '?' && p > text && p[-1] == '?') {
            out += "\\?";  // never form a trigraph
        } else {
            out += *p;
        }
    }
    return out + "\"";
}

// Adds n units of scale to *total, false on overflow.
bool add_scaled(long long n, long long scale, long long *total)
{
    // Dividing the remaining room avoids the overflow that testing the product would cause. This
    // relies on n and *total not being negative and on scale being positive.
    if (n > (LLONG_MAX - *total) / scale)
        return false;
    *total += n * scale;
    return true;
}

// Needs at least one digit and leaves p on the first character after the number. On overflow it
// returns false with *n unset and p already moved into the digits.
bool read_number(const char *&p, long long *n)
{
    if (*p < '0' || *p > '9')
        return false;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        // Tests before multiplying: v * 10 + digit fits exactly when v is at most (LLONG_MAX -
        // digit) / 10.
        if (v > (LLONG_MAX - (*p - '0')) / 10)
            return false;
        v = v * 10 + (*p++ - '0');
    }
    *n = v;
    return true;
}

// "H:M:S" or "M:S".
time_t clock_duration(const char *text)
{
    long long parts[3];
    int count = 0;
    const char *p = text;
    while (count < 3 && read_number(p, &parts[count])) {
        ++count;
        if (*p != ':')
            break;
        ++p;
    }
    // Leftover text means a bad character, a number that overflowed or a fourth part. A single
    // part is refused too.
    if (*p != '\0' || count < 2)
        return CX_BAD_TIME;
    // Each part multiplies the sum so far by 60: "1:30:15" goes 1, 90, 5415. Only the parts after
    // the first must be below 60, so "90:00" is valid and gives 5400.
    long long total = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && parts[i] >= 60)
            return CX_BAD_TIME;
        if (total > LLONG_MAX / 60)
            return CX_BAD_TIME;
        total *= 60;
        if (!add_scaled(parts[i], 1, &total))
            return CX_BAD_TIME;
    }
    return static_cast<time_t>(total);
}

// "1d2h3m4s", units in this order, each optional; blanks between parts.
time_t unit_duration(const char *text)
{
    static const struct {
        char unit;
        long long seconds;
    } units[] = {{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};
    const char *p = text;
    long long total = 0;
    size_t next_unit = 0;
    bool any = false;
    while (*p != '\0') {
        long long n;
        if (!read_number(p, &n))
            return CX_BAD_TIME;
        // The search starts after the last unit used, which refuses repeated and misplaced units:
        // "2h1d" fails because 'd' lies before next_unit. "1d2h" gives 86400 + 7200 = 93600.
        size_t u = next_unit;
        while (u < 4 && units[u].unit != *p)
            ++u;
        // The test for u == 4 must come first, as units[4] does not exist. It also catches a
        // number with no unit or with a blank before its unit.
        if (u == 4 || !add_scaled(n, units[u].seconds, &total))
            return CX_BAD_TIME;
        next_unit = u + 1;
        ++p;
        any = true;
        while (*p == ' ' || *p == '\t')
            ++p;
    }
    return any ? static_cast<time_t>(total) : CX_BAD_TIME;
}

} // namespace

// ------------------------------------------------------------ equivalence

void option_strequate(const char *chars)
{
    // Starting afresh means that sets from separate calls do not add up; the last call wins, and a
    // null or empty set leaves plain case folding.
    equivalence = case_folding();
    if (chars == nullptr || *chars == '\0')
        return;
    // An underscore in the set becomes the representative, wherever it stands. With "-_", both
    // characters map to '_', so "templ-dirs" and "templ_dirs" compare equal and
    // option_strtransform writes the latter.
    unsigned char rep = strchr(chars, '_') != nullptr ? '_' : eqv(chars[0]);
    for (const char *p = chars; *p != '\0'; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        equivalence[c] = rep;
        // For letters the other case must be changed as well, since it would otherwise keep its
        // old representative and stop matching.
        if (isalpha(c))
            equivalence[c ^ 0x20] = rep;
    }
}

int option_streqvcmp(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        int diff = eqv(*a) - eqv(*b);
        // With no difference, a NUL in a means that b ends here too, so neither string is read
        // past its end.
        if (diff != 0 || *a == '\0')
            return diff;
    }
}

// Compares at most n characters, stopping earlier at a common end; zero or negative n gives 0,
// that is, equal.
int option_strneqvcmp(const char *a, const char *b, int n)
{
    for (; n > 0; --n, ++a, ++b) {
        int diff = eqv(*a) - eqv(*b);
        if (diff != 0 || *a == '\0')
            return diff;
    }
    return 0;
}

// Writes as many characters as src has plus a NUL. dst may be src itself, because each character
// is read before its place is written.
void option_strtransform(char *dst, const char *src)
{
    for (; *src != '\0'; ++src, ++dst)
        *dst = static_cast<char>(eqv(*src));
    *dst = '\0';
}

// ---------------------------------------------------------------- cooking

unsigned cx_string_cook_escape_char(const char *in, char *out, char nl_val)
{
    // in points just after the backslash. The result is the number of characters used from there,
    // and 0 means that the text ended after the backslash.
    switch (*in) {
    case '\0': *out = '\0'; return 0;
    case '\n': *out = nl_val; return 1;
    case '\r':
        if (in[1] == '\n') {
            *out = nl_val;
            return 2;
        }
        *out = '\r';
        return 1;
    case 'a': *out = '\a'; return 1;
    case 'b': *out = '\b'; return 1;
    case 'f': *out = '\f'; return 1;
    case 'n': *out = '\n'; return 1;
    case 'r': *out = '\r'; return 1;
    case 't': *out = '\t'; return 1;
    case 'v': *out = '\v'; return 1;
    case 'x': {
        int value = 0;
        unsigned digits = 0;
        // Takes at most two digits; with none, the escape stands for the letter x.
        while (digits < 2 && hex_value(in[1 + digits]) >= 0)
            value = value * 16 + hex_value(in[1 + digits++]);
        *out = digits > 0 ? static_cast<char>(value) : 'x';
        return 1 + digits;
    }
    default:
        break;
    }
    if (*in >= '0' && *in <= '7') {
        int value = 0;
        unsigned digits = 0;
        // A digit that would push the value over 0xFF is left as ordinary text: for 400 the value
        // is 32 from "40", and the last 0 follows as itself.
        while (digits < 3 && in[digits] >= '0' && in[digits] <= '7' && value * 8 + (in[digits] - '0') <= 0xFF)
            value = value * 8 + (in[digits++] - '0');
        *out = static_cast<char>(value);
        return digits;
    }
    *out = *in;
    return 1;
}

// Cooks the quoted string at text into dst, which may be text itself: the output never gets ahead
// of the input. Returns the position after the closing quote, or null when the string is
// unterminated. *value_end and *line_ct are set only on success.
char *cx_string_cook_into(char *text, char *dst, char **value_end, int *line_ct)
{
    const char quote = *text;
    char *src = text + 1;
    int lines = 0;
    for (;;) {
        char c = *src;
        if (c == '\0')
            return nullptr;
        if (c == quote) {
            *dst = '\0';
            *value_end = dst;
            if (line_ct != nullptr)
                *line_ct += lines;
            return src + 1;
        }
        // Single-quoted strings know only the escapes of the quote and the backslash. Any other
        // backslash is kept, and the next round handles the character after it.
        if (c == '\\' && quote == '\'') {
            bool escape = src[1] == '\'' || src[1] == '\\';
            *dst++ = escape ? src[1] : '\\';
            src += escape ? 2 : 1;
            continue;
        }
        if (c == '\\') {
            char decoded;
            unsigned used = cx_string_cook_escape_char(src + 1, &decoded, 0x7F);
            if (used == 0)
                return nullptr;
            // 0x7F marks a backslash-newline, which vanishes from the value, but \x7F and \177
            // decode to the same byte. Checking the source character tells them apart and keeps
            // the real byte.
            bool joins_lines = decoded == 0x7F && (src[1] == '\n' || src[1] == '\r');
            if (joins_lines)
                ++lines;
            else
                *dst++ = decoded;
            src += 1 + used;
            continue;
        }
        lines += c == '\n';
        *dst++ = c;
        ++src;
    }
}

char *cx_string_cook(char *text, int *line_ct)
{
    // Saved now, because cooking in place overwrites the opening quote.
    const char quote = *text;
    int lines = 0;
    char *end = nullptr;
    char *after = cx_string_cook_into(text, text, &end, &lines);
    while (after != nullptr) {
        // Strings with the same quote separated only by white space are joined.
        // The gap's lines count only when a string follows: otherwise the
        // caller scans that white space itself.
        char *next = after;
        int gap_lines = 0;
        while (is_space(*next))
            gap_lines += *next++ == '\n';
        if (*next != quote)
            break;
        lines += gap_lines;
        // The next piece is written from end, over the previous NUL, so "ab" "cd" becomes abcd in
        // one buffer. If a later piece is unterminated, the whole call returns null with *line_ct
        // unchanged, though the text is already altered.
        after = cx_string_cook_into(next, end, &end, &lines);
    }
    if (after != nullptr && line_ct != nullptr)
        *line_ct += lines;
    return after;
}

// ---------------------------------------------------------------- quoting

char *optionQuoteString(const char *text, const char *nl_text)
{
    // The quoted text is returned as a strdup copy, which the caller must free.
    std::string quoted = quote_c(text, nl_text);
    return strdup(quoted.c_str());
}

// Prints the paragraphs with one blank line between them, however many separated them in text.
// Without plain, each becomes a _("...") call with a literal per source line.
void optionPrintParagraphs(const char *text, bool plain, FILE *fp)
{
    const char *p = text;
    bool first = true;
    while (*p != '\0') {
        // Skip blank lines between paragraphs.
        const char *line = p;
        while (*line != '\0') {
            const char *q = line;
            while (*q == ' ' || *q == '\t')
                ++q;
            if (*q != '\n')
                break;
            line = q + 1;
        }
        if (*line == '\0')
            break;
        // The paragraph runs to the next blank line.
        const char *end = line;
        while (*end != '\0') {
            const char *eol = strchr(end, '\n');
            if (eol == nullptr) {
                end += strlen(end);
                break;
            }
            // end is the start of the next line; when that line is blank it stays there, so the
            // paragraph leaves the blank line out.
            end = eol + 1;
            const char *q = end;
            while (*q == ' ' || *q == '\t')
                ++q;
            if (*q == '\n' || *q == '\0')
                break;
        }
        std::string para(line, end);
        if (para.back() != '\n')
            para += '\n';
        if (!first)
            fputc('\n', fp);
        if (plain)
            fputs(para.c_str(), fp);
        else
            fprintf(fp, "_(%s)\n", quote_c(para.c_str(), "\\n\"\n  \"").c_str());
        first = false;
        p = end;
    }
}

// -------------------------------------------------------------- durations

time_t option_parse_duration(const char *text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    std::string trimmed(text);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t' || trimmed.back() == '\n'))
        trimmed.pop_back();
    if (trimmed.empty())
        return CX_BAD_TIME;
    const char *t = trimmed.c_str();
    // The form is chosen by content: a colon means clock parts, digits alone are seconds ("90" is
    // 90), and the rest needs units. Digits must be tested before unit_duration, which refuses a
    // number without a unit.
    if (strchr(t, ':') != nullptr)
        return clock_duration(t);
    if (strspn(t, "0123456789") == trimmed.size()) {
        long long n;
        return read_number(t, &n) ? static_cast<time_t>(n) : CX_BAD_TIME;
    }
    return unit_duration(t);
}
