// Looking definitions up by compound name («opt.flag[2].name»): the
// canonical form of names, single-entry and list lookup through the scopes
// of curr_def_ctx, and the --used-defines record.
//
// Layer: defs (what it owns and may use: defs/defLoad.h).
#ifndef TMBR5_DEFFIND_H
#define TMBR5_DEFFIND_H

#include <cstddef>

#include "defs/defTree.h"

// The result list of find_def_ent_list; one instance serves every call.
struct def_ent_list_t {
    size_t del_alloc_ct;          // capacity, in pointers
    size_t del_used_ct;           // pointers stored
    def_ent_t **del_def_ent_ary;  // the entries
    int del_level;                // recursion depth of the lookup, 0 at the top
};

// Copy the canonical form of the name at the start of src (len bytes) into
// dst, NUL-terminated: letters folded to lower case outside indexes, the
// --equate characters written as "_", white space dropped. dst needs room
// for len + 1 bytes. Returns the number of source bytes left after the name
// and the white space behind it; an ill-formed name is copied unchanged
// (reported to the trace stream) and len + 1 is returned.
size_t canonical_name(char *dst, const char *src, size_t len);

// The entry `name` denotes, searched from curr_def_ctx outward (a leading
// "." searches the innermost scope only), or null. *indexed (may be null)
// is set to 1 when the name holds an index anywhere. A name that cannot be
// parsed is fatal. Records the name for --used-defines.
def_ent_t *find_def_ent(const char *name, int *indexed);
def_ent_t *find_def(const char *name, const def_ctx_t *ctx, int *indexed);

// Every entry `name` denotes, null-terminated, or null when the first
// component is found nowhere. The array is overwritten by the next call.
def_ent_t **find_def_ent_list(const char *name);
def_ent_t **get_def_list(const char *name, const def_ctx_t *ctx);

// The twin of `first` selected by the index text after "[" (and white
// space): "]" the first, "$" the last, a number, or the name of a --define
// value or environment variable holding a number. Null when none matches.
def_ent_t *find_by_index(def_ent_t *first, const char *index);

// Print the recorded names through sort (clean-up, when --used-defines).
void print_used_defines();

#endif
