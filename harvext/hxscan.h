// Finding definition comments in source files and building one block of
// definitions text from each.
#ifndef HARVEXT_HXSCAN_H
#define HARVEXT_HXSCAN_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Texts that the sort recognises blocks by.
inline constexpr char zGlobal[] = "\n/* GLOBALDEFS */\n";
inline constexpr char zNameTag[] = " = {\n    name    = '";
inline constexpr char zNoData[] = "error no data for definition in file %s line %d\n";
inline constexpr char zBogusDef[] = "Bogus definition:\n%s\n";

// The blocks built so far, in file order and, within a file, source order.
extern std::vector<std::string> papzBlocks;

// Read a whole regular source file; nothing when it cannot be opened. Any
// other failure ends the run.
std::optional<std::string> loadFile(const char *fname);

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
