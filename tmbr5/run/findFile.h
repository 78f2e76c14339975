// Finding a file along the template search path (the templ-dirs option):
// templates, definitions included with #include, find-file, tpl-file and
// licence files.
//
// Layer: run (what it owns and may use: run/tembrel.h).
#ifndef TMBR5_FINDFILE_H
#define TMBR5_FINDFILE_H

#include <cstddef>
#include <string>

constexpr size_t TB_PATH_MAX = 1024;

// Search for `name`: unchanged, then in every templ-dirs entry (last given
// first), then in the directory of `referrer` (may be null). When the name
// has no suffix, each candidate is also tried with "." and each entry of
// the null-terminated `suffixes` list (may be null) appended. A candidate
// that is no regular file or cannot be read is passed over. Returns 0 with
// the path in `result`, or -1. Never reports.
int find_file(const char *name, char result[TB_PATH_MAX], const char *const *suffixes,
              const char *referrer);

// Why `path` cannot be what a search looks for: null when it fits, "" when
// there is no such file (nothing worth reporting), else the reason.
using unfit_fn = const char *(const std::string &path);

// The check of find_file: a readable regular file.
const char *unfit_file(const std::string &path);

// find_file with a check of the caller's (which builds on unfit_file).
int find_file_checked(const char *name, char result[TB_PATH_MAX], const char *const *suffixes,
                      const char *referrer, unfit_fn *unfit);

// After a failed search: the first candidate that exists but was passed
// over, and why; null when there was none.
struct search_rejection_t {
    std::string path;
    const char *why = nullptr;
};
const search_rejection_t *find_file_rejection();

// Expand a templ-dirs entry that begins with "$" in place: on success the
// entry is replaced by its expansion, on failure by ".". An entry of "$"
// alone is fatal.
const char *expand_dir(const char **entry, char buf[TB_PATH_MAX]);

#endif
