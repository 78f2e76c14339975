// Finding a file along the template search path (the templ-dirs option):
// templates, definitions included with #include, find-file, tpl-file and
// licence files.
//
// Layer: run (what it owns and may use: run/tembrel.h).
#ifndef TMBR5_FINDFILE_H
#define TMBR5_FINDFILE_H

#include <cstddef>

constexpr size_t TB_PATH_MAX = 1024;

// Search for `name`: unchanged, then in every templ-dirs entry (last given
// first), then in the directory of `referrer` (may be null). When the name
// has no suffix, each candidate is also tried with "." and each entry of
// the null-terminated `suffixes` list (may be null) appended. Returns 0
// with the path in `result`, or -1. Never reports.
int find_file(const char *name, char result[TB_PATH_MAX], const char *const *suffixes,
              const char *referrer);

// 1 when `path` names a regular file the process may read.
int read_okay(const char *path);

// Expand a templ-dirs entry that begins with "$" in place: on success the
// entry is replaced by its expansion, on failure by ".". An entry of "$"
// alone is fatal.
const char *expand_dir(const char **entry, char buf[TB_PATH_MAX]);

#endif
