// Scheme queries of the definitions and of the run: a definition's text,
// whether a name is defined, how many values it has and their length, its
// index limits, a predicate over all twins, where a definition or the
// current macro came from, file names, the suffix and base name; applying an
// option line and comparing version texts.
//
// Missing definitions are no errors: get yields its alternate value or "",
// exist? #f, the counts and limits 0, match-value? #f, def-file-line
// nothing.
//
// Layer: library (what it owns and may use: library/expr.h).
#ifndef TMBR5_EXPSTATE_H
#define TMBR5_EXPSTATE_H

#include <libguile.h>

#include <cstdint>

// A version as four 16-bit fields, the first component in the top field.
typedef uint64_t ver_type_t;

// The version number of a text such as "5.18.2" or "1.2pre3". Components
// are read with strtoul base 0 (so "010" is 8); "pre" after a component
// makes it count one lower and starts the next field at 0xC000; the scan
// stops at the first character that does not fit, and unused fields are 0.
ver_type_t str2int_ver(const char *text);

// -------------------------------------------- Scheme procedures (expr.cpp)

SCM tb_scm_get(SCM name, SCM alt_val);
SCM tb_scm_get_c_name(SCM name);
SCM tb_scm_get_up_name(SCM name);
SCM tb_scm_get_down_name(SCM name);
SCM tb_scm_exist_p(SCM obj);
SCM tb_scm_count(SCM obj);
SCM tb_scm_len(SCM obj);
SCM tb_scm_high_lim(SCM obj);
SCM tb_scm_low_lim(SCM obj);
SCM tb_scm_match_value_p(SCM op, SCM obj, SCM test);
SCM tb_scm_def_file();
SCM tb_scm_def_file_line(SCM obj, SCM fmt);
SCM tb_scm_tpl_file(SCM full);
SCM tb_scm_tpl_file_line(SCM fmt);
SCM tb_scm_tpl_file_next_line(SCM fmt);
SCM tb_scm_suffix();
SCM tb_scm_base_name();
SCM tb_scm_tb_function_p(SCM obj);
// A line the option library refuses is a Scheme error naming the line.
SCM tb_scm_set_option(SCM opt);
SCM tb_scm_version_compare(SCM op, SCM v1, SCM v2);

#endif
