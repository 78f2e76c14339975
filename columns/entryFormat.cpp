/*
 * Turns a printf-style text into a record once, then applies that record to entries with plain
 * byte copies. The parser collects literal text in front of the conversion, hands the conversion
 * to a helper, and collects the rest behind it. Measuring and writing share the same two helpers
 * for the shown bytes and the padding, so the length a caller reserves is the length written. That
 * holds only if both calls get the same record and an entry of the same length.
 */
#include "entryFormat.h"

#include <climits>
#include <cstring>

#include "tb-limits.h"

namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// Reads a decimal number at `pos`; false when it exceeds what printf accepts.
bool read_number(std::string_view text, std::size_t& pos, std::size_t& value)
{
    // Without a digit the result is 0 and true, with pos unmoved, so an absent field width needs
    // no case of its own.
    value = 0;
    while (pos < text.size() && is_digit(text[pos])) {
        value = value * 10 + std::size_t(text[pos++] - '0');
        if (value > std::size_t(INT_MAX))
            return false;
    }
    return true;
}

// Parses the conversion that starts after the "%" at `pos`; on success `pos`
// is past the conversion letter.
bool parse_conversion(std::string_view text, std::size_t& pos, entry_format_t& fmt,
                      std::string& error)
{
    std::size_t start = pos;
    std::size_t number = 0;
    // Digits are a position only if "$" follows. Otherwise pos goes back and they are read again
    // as flags and width: in "%05s" the 0 becomes a flag and the 5 the width.
    if (read_number(text, pos, number) && pos < text.size() && text[pos] == '$' && pos > start) {
        if (number != 1) {
            error = "a positional conversion other than \"1$\" needs more than one argument";
            return false;
        }
        ++pos;
    } else {
        pos = start;
    }

    // glibc ignores every flag but "-" for strings; accept them as printf does.
    while (pos < text.size() && text[pos] != '\0' && std::strchr("-+ #0'", text[pos]) != nullptr) {
        if (text[pos] == '-')
            fmt.ef_left_justify = true;
        ++pos;
    }
    if (!read_number(text, pos, fmt.ef_field_width) || fmt.ef_field_width > std::size_t(TB_MAX_FIELD_WIDTH)) {
        error = "the field width is larger than " + std::to_string(TB_MAX_FIELD_WIDTH);
        return false;
    }
    if (pos < text.size() && text[pos] == '.') {
        std::size_t precision = 0;
        ++pos;
        // A bare "." gives precision 0, which shows no byte of the entry; no "." leaves
        // ef_precision empty, which shows them all.
        if (!read_number(text, pos, precision)) {
            error = "the precision is too large";
            return false;
        }
        fmt.ef_precision = precision;
    }

    if (pos >= text.size()) {
        error = "it ends inside a conversion";
        return false;
    }
    char letter = text[pos++];
    // This also catches "%.*s", where the precision reads as 0 and the "*" is left as the letter.
    if (letter == '*') {
        error = "\"*\" takes an extra argument";
        return false;
    }
    if (letter != 's') {
        error = std::string("the conversion \"%") + std::string(text.substr(start, pos - start)) +
                "\" does not take the entry as its string";
        return false;
    }
    return true;
}

} // namespace

std::optional<entry_format_t> parse_entry_format(std::string_view text, std::string& error)
{
    entry_format_t fmt;
    std::string* literal = &fmt.ef_before;
    for (std::size_t pos = 0; pos < text.size();) {
        char ch = text[pos++];
        if (ch != '%') {
            literal->push_back(ch);
            continue;
        }
        if (pos < text.size() && text[pos] == '%') {
            literal->push_back('%');
            ++pos;
            continue;
        }
        if (fmt.ef_has_conversion) {
            error = "it holds more than one conversion, but each entry is a single string";
            return std::nullopt;
        }
        if (!parse_conversion(text, pos, fmt, error))
            return std::nullopt;
        fmt.ef_has_conversion = true;
        literal = &fmt.ef_after;
    }
    // Without a conversion, width and precision keep their defaults, so the output is the literal
    // text alone and the entry's bytes do not appear.
    if (!fmt.ef_has_conversion)
        fmt.ef_after.swap(fmt.ef_before);
    return fmt;
}

namespace {

std::size_t shown_length(const entry_format_t& fmt, std::size_t len)
{
    if (!fmt.ef_has_conversion)
        return 0;
    return fmt.ef_precision && *fmt.ef_precision < len ? *fmt.ef_precision : len;
}

std::size_t padding(const entry_format_t& fmt, std::size_t shown)
{
    // The comparison keeps the unsigned subtraction from wrapping when the text fills the field.
    return fmt.ef_field_width > shown ? fmt.ef_field_width - shown : 0;
}

} // namespace

std::size_t formatted_length(const entry_format_t& fmt, std::size_t len)
{
    std::size_t shown = shown_length(fmt, len);
    return fmt.ef_before.size() + shown + padding(fmt, shown) + fmt.ef_after.size();
}

// For "%6.3s" and "hello", shown is 3 and pad is 3, giving three blanks and "hel"; with "-" the
// blanks come after it.
std::size_t format_entry(const entry_format_t& fmt, std::string_view entry, char* out)
{
    std::size_t shown = shown_length(fmt, entry.size());
    std::size_t pad = padding(fmt, shown);
    char* p = out;
    std::memcpy(p, fmt.ef_before.data(), fmt.ef_before.size());
    p += fmt.ef_before.size();
    if (!fmt.ef_left_justify) {
        std::memset(p, ' ', pad);
        p += pad;
    }
    std::memcpy(p, entry.data(), shown);
    p += shown;
    if (fmt.ef_left_justify) {
        std::memset(p, ' ', pad);
        p += pad;
    }
    std::memcpy(p, fmt.ef_after.data(), fmt.ef_after.size());
    p += fmt.ef_after.size();
    return std::size_t(p - out);
}
