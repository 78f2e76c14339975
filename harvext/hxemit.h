// Turning one "name: value" attribute of a definition comment into one
// assignment of the definitions syntax that tembrel reads.
#ifndef HARVEXT_HXEMIT_H
#define HARVEXT_HXEMIT_H

#include <string>
#include <string_view>

#include "hxsettings.h"

// Longest attribute name accepted, in bytes.
constexpr size_t HX_MAX_ATTR_NAME = 255;

// Append the assignment for one attribute text (the name, the colon and the
// raw value up to the end of the attribute) to `out`, reading the subblock
// and list settings of hx_settings.
void emitDefinition(std::string_view attr, std::string &out);

// Strip the comment decoration from a raw value: lines joined by single
// newlines, runs of blank comment lines reduced to one empty line, a value
// that starts on the line after its name starting with one newline.
std::string compress_def(std::string_view value);

// " = " and the elements of a list value joined by ",", then ";\n"; a value
// without elements gives ";\n" alone.
void list_attrib(std::string_view value, std::string &out);

// " = {", one member line per element, "\n    };\n".
void emit_subblock(const subblock_spec_t &spec, std::string_view value, std::string &out);

// Append `text` as a single-quoted string whose only escapes are a backslash
// before each apostrophe and each backslash, which tembrel reads back as
// exactly the bytes of `text`.
void hx_append_quoted(std::string &out, std::string_view text);

// True when `value` is exactly one complete quoted string, or one brace
// block whose braces balance, so that it can be copied as it stands.
bool hx_is_complete_literal(std::string_view value);

#endif
