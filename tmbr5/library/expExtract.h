// Carrying hand-edited regions of a generated file over from its previous
// version, and the template search path as a Scheme procedure.
//
// Layer: library (what it owns and may use: library/expr.h).
#ifndef TMBR5_EXPEXTRACT_H
#define TMBR5_EXPEXTRACT_H

#include <libguile.h>

#include <optional>
#include <string>
#include <string_view>

// The region of `text` from the first `start_mark` through the first
// `end_mark` after it, or nothing when either is missing.
std::optional<std::string_view> find_marked_region(std::string_view text, std::string_view start_mark,
                                                   std::string_view end_mark);

// Scheme procedures of this file (registered in expr.cpp).
SCM tb_scm_extract(SCM file, SCM marker, SCM caveat, SCM def);
SCM tb_scm_find_file(SCM file, SCM suffix);

#endif
