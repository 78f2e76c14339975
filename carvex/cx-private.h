// Shared inner workings of libcarvex; not for the programs.
#ifndef CARVEX_CX_PRIVATE_H
#define CARVEX_CX_PRIVATE_H

#include "carvex.h"

#include <string>
#include <string_view>

// Size the state to the table and apply the defaults, once per record.
void cx_init(cx_options_t *opts);

// The state an option has before anything sets it (the defaults).
cx_opt_state_t cx_initial_state(const cx_desc_t &od);

// Store one occurrence of row index and run its procedure. False (message
// written, state unchanged) when refused.
bool cx_apply(cx_options_t *opts, int index, bool disabled, const char *arg, cx_origin_t origin);

// Row of a long name, a disable name or an unambiguous abbreviation of
// either; -1 after a message when there is none. *disabled tells which form.
// Messages show the name after shown_prefix ("--" as the user wrote it).
int cx_find_name(cx_options_t *opts, std::string_view name, bool *disabled, const char *shown_prefix = "");

// Row of a single-character flag, -1 when there is none.
int cx_find_flag(const cx_options_t *opts, char flag);

// "<program>: <message>\n" on stderr.
void cx_error(const cx_options_t *opts, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// The hint after an error, then exit with the usage status.
[[noreturn]] void cx_usage_error(cx_options_t *opts);

// Apply every line of an option file. A missing file is fine when
// missing_ok; any other failure is reported and false.
bool cx_load_file(cx_options_t *opts, const char *path, bool missing_ok);

// Apply one option line ("name value") from origin; where names the source
// for messages ("file:line"), or is empty.
bool cx_load_line(cx_options_t *opts, char *line, cx_origin_t origin, const std::string &where);

// Write the saved-options file and exit.
[[noreturn]] void cx_save_and_exit(cx_options_t *opts);

// Print the usage text: full or abbreviated.
void cx_print_usage(cx_options_t *opts, FILE *fp, bool full);

// Exit with status after checking that standard output was written.
[[noreturn]] void cx_exit_checked(const cx_options_t *opts, int status);

// The package data directory of the record processed last ("$@").
const std::string &cx_pkg_data_dir();
void cx_set_pkg_data_dir(const char *dir);

// Display name of a row for messages: its long name, else its flag.
std::string cx_opt_name(const cx_desc_t &od);

// Whether an option counts as given for conflicts and requirements.
bool cx_given(const cx_options_t *opts, int index);

#endif
