// How deep a Scheme text nests its lists. Guile's reader and expander
// recurse once per level, so text from a template or definitions file is
// measured before it is handed over.
//
// Layer: guile (what it owns and may use: guile/expGuile.h).
#ifndef TMBR5_SCMDEPTH_H
#define TMBR5_SCMDEPTH_H

#include <string_view>

// Lists may nest this deep in one Scheme text; real code and data stay far
// below it.
constexpr int MAX_SCHEME_DEPTH = 1000;

// Whether `text` opens more than `limit` lists ("(", "[" or "{") inside
// each other. Strings, character names, comments and block comments do not
// count.
bool tb_scheme_nests_deeper(std::string_view text, int limit);

#endif
