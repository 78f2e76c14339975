// Finding definition comments in source files and building one block of
// definitions text from each.
#ifndef HARVEXT_HXSCAN_H
#define HARVEXT_HXSCAN_H

#include <regex.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The blocks built so far, in file order and, within a file, source order.
extern std::vector<std::string> found_blocks;

// The marker of a definition comment and the start of one attribute.
extern regex_t define_re;
extern regex_t attrib_re;
extern const char attribute_pattern[];
extern const char default_pat[];
extern const char pat_wrapper[];

// Compile define_re from the defs-to-get argument (null or empty: the
// default pattern) and attrib_re.
void set_define_re(const char *defs_to_get);

// Apply the file's option comments, then append a block for every definition
// comment in it.
void processFile(const char *fname);

// Append a block for every definition comment in `text`, read from `fname`.
void scan_definitions(std::string_view text, const char *fname);

// Build the block of one comment (the text between "/*=" and "=*/") whose
// marker is on line `line` of `fname`. An empty block means no valid header.
void buildDefinition(std::string_view comment, const char *fname, int line, std::string &out);

// Write the header part of an ordinary block: -1 when the header has no type
// or no name (nothing written), 0 when written, 1 when written with a
// condition. `attr_pos` becomes where the search for attributes starts.
int buildPreamble(std::string_view comment, size_t &attr_pos, const char *fname, int line,
                  std::string &out);

// The "#line" directive that names a source position, with a file name that
// cannot end the directive early.
void append_line_id(std::string &out, int line, std::string_view fname);

#endif
