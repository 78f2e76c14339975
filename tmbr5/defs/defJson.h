// Definitions read from JSON, mapped onto the definition tree (defTree.h):
// object members become entries in document order, objects blocks, arrays
// twins of their member's name, strings and numbers text values.
//
// Layer: defs (what it owns and may use: defs/defLoad.h).
#ifndef TMBR5_DEFJSON_H
#define TMBR5_DEFJSON_H

#include <cstddef>

#include "defs/defTree.h"

// The top-level member that names the template instead of defining a value.
extern const char json_template_member[];

// Whether the definitions input `name` is read as JSON: when --json was
// given, or when the name ends in ".json" (any letter case).
bool json_input_wanted(const char *name);

// Build the tree from the JSON text of `ctx` (`len` bytes, followed by at
// least SCAN_TEXT_SLACK zero bytes). Strings, names and numbers are
// terminated in place in the text, which entries then point into. Every
// error ends the run with the file, line and column.
void load_json_defs(scan_ctx_t *ctx, size_t len);

#endif
