// Finding template files along the search path, loading them into one
// templ_t record, named-template lookup, unloading and the end-of-run
// clean-up. The file search is shared with #include, find-file, tpl-file
// and the licence lookup.
#ifndef TMBR5_TPLOAD_H
#define TMBR5_TPLOAD_H

#include <cstddef>
#include <string>

#include "template/functions.h"

constexpr size_t TB_PATH_MAX = 1024;

// Search for `name`: unchanged, then in every templ-dirs entry (last given
// first), then in the directory of `referrer` (may be null). When the name
// has no suffix, each candidate is also tried with "." and each entry of
// the null-terminated `suffixes` list (may be null) appended. A candidate
// that is no regular file or cannot be read is passed over. Returns 0 with
// the path in `result`, or -1. Never reports.
int find_file(const char *name, char result[TB_PATH_MAX], const char *const *suffixes,
              const char *referrer);

// The same search for a template with the default suffixes ("tpl", "tbl"):
// a candidate that does not start with a template header is passed over.
int find_template_file(const char *name, char result[TB_PATH_MAX], const char *referrer);

// After a failed search: the first candidate that exists but was passed
// over, and why (not a regular file, not readable, no template header);
// null when there was none.
struct search_rejection_t {
    std::string path;
    const char *why = nullptr;
};
const search_rejection_t *find_file_rejection();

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
