// Finding template files along the search path, loading them into one
// templ_t record, named-template lookup, unloading and the end-of-run
// clean-up. The file search is shared with #include, find-file, tpl-file
// and the licence lookup.
#ifndef TMBR5_TPLOAD_H
#define TMBR5_TPLOAD_H

#include <cstddef>

#include "template/functions.h"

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

// Load the template `name`, searched relative to `referrer` (may be null).
// Never returns on failure. The new template is current afterwards.
templ_t *tpl_load(const char *name, const char *referrer);

// Release one template; it is never current afterwards.
void tpl_unload(templ_t *tpl);

// The named template (DEFINE) called `name`, or null.
templ_t *find_tpl(const char *name);

// Release everything at the end of the run (PROC_STATE_CLEANUP).
void cleanup(templ_t *tpl);

// The most recently found template path.
extern char tpl_found_path[TB_PATH_MAX];

#endif
