// The printf family for templates: C printf formats applied to Scheme
// values through the checked argument-vector formatter, the count of
// conversions in a format, and a mail link hidden from address harvesters.
//
// Layer: library (what it owns and may use: library/expr.h).
#ifndef TMBR5_EXPPRINT_H
#define TMBR5_EXPPRINT_H

#include <libguile.h>

#include <string>

// Format `fmt` with the first `len` values of the list `alist` (callers
// pass scm_ilength of it). Booleans format as "#t"/"#f", strings and
// symbols as their text, characters as their code, numbers as integers or
// doubles, vectors and the empty list as "...", other lists as "..",
// procedures as "(*)()", anything else as "? Say, what ?".
//  - A format that does not fit its arguments, or a number no conversion
//    can take, is a Scheme error naming `who` (the Scheme procedure) and
//    the template file and line.
//  - A result of 1 MiB or more ends the run.
std::string tb_format_values(const char *who, const char *fmt, int len, SCM alist);
// The same as a Scheme string.
SCM run_printf(const char *who, const char *fmt, int len, SCM alist);

// The Scheme error for a format `fmt` that cannot be applied: "Bad args to
// WHO in FILE line N: DETAIL". The trace stream gets "PROG ERROR:  DETAIL
// processing printf format:" and the format on the next line first, so the
// report is there even when Scheme code catches the error.
[[noreturn]] void tb_format_failed(const char *who, const char *fmt, const std::string &detail);

// The characters of a string argument, byte for byte, without scratch
// space (procedures may run many times within one macro). A non-string
// ends the run with "ERROR: <role> is not a string".
std::string tb_string_arg(SCM s, const char *role);

// Scheme procedures of this file (registered in expr.cpp).
SCM tb_scm_sprintf(SCM fmt, SCM alist);
SCM tb_scm_printf(SCM fmt, SCM alist);
SCM tb_scm_fprintf(SCM port, SCM fmt, SCM alist);
SCM tb_scm_format_arg_count(SCM fmt);
SCM tb_scm_hide_email(SCM display, SCM eaddr);

#endif
