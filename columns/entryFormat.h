// The `format` option: a printf format applied to each entry as its only
// argument.  The user's text never reaches printf: it is checked once, and
// the one string conversion it may hold is applied here, byte for byte as
// printf would (field width and precision count bytes).
#ifndef COLUMNS_ENTRY_FORMAT_H
#define COLUMNS_ENTRY_FORMAT_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct entry_format_t {
    std::string ef_before;               // literal text before the conversion
    std::string ef_after;                // literal text after it (all of it when there is none)
    bool ef_has_conversion = false;
    bool ef_left_justify = false;        // the "-" flag
    std::size_t ef_field_width = 0;
    std::optional<std::size_t> ef_precision;
};

// Checks `text` as a printf format for one string argument.  Accepted:
// literal text, "%%", and at most one string conversion with flags, a field
// width, a precision and the position "1$".  Anything else (a second
// conversion, another conversion letter, a size modifier, "*", a dangling
// "%") is refused: the result is empty and `error` says why.
std::optional<entry_format_t> parse_entry_format(std::string_view text, std::string& error);

// Length of the text that format_entry writes for an entry of `len` bytes.
std::size_t formatted_length(const entry_format_t& fmt, std::size_t len);

// Writes the formatted entry into `out`, which has room for
// formatted_length(fmt, entry.size()) bytes and does not overlap `entry`;
// returns the length written.
std::size_t format_entry(const entry_format_t& fmt, std::string_view entry, char* out);

#endif
