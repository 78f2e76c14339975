// Messages of the library: "<program>: " and the text on stderr, and the
// name an option goes by in them. Private to libcarvex.
//
// libcarvex's files, bottom up (each uses only those before it): carvex.h
// (the public interface), strings, paths, report (this), values (the
// procedures that store an option's value), state (option state, name
// lookup, applying one occurrence), usage (usage text and man page), procs
// (reset, version and paged-usage procedures), files (option files,
// load-opts and save-opts), process (option processing).
#ifndef CARVEX_REPORT_H
#define CARVEX_REPORT_H

#include <string>

#include "carvex.h"

// "<program>: <message>\n" on stderr.
void cx_error(const cx_options_t *opts, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Display name of a row for messages: its long name, else its flag.
std::string cx_opt_name(const cx_desc_t &od);

#endif
