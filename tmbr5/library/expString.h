// String functions of the template language: quoting for C string literals
// and for the shell, substitution and byte translation, letter case, C names
// and CamelCase, line prefixes, joining and membership over nested lists,
// the text values of a definition, translatable paragraphs, durations, and
// small numeric folds over mixed lists.
//
// Text crosses byte for byte; the case functions change ASCII letters only.
// Functions whose name ends in "!" change the string they are given and
// return it; every other function leaves its arguments alone.
//
// Layer: library (what it owns and may use: library/expr.h).
#ifndef TMBR5_EXPSTRING_H
#define TMBR5_EXPSTRING_H

#include <libguile.h>

#include <string>
#include <string_view>

// The text of a string argument, byte for byte. Anything else ends the run
// with "ERROR: <role> is not a string".
std::string tb_scm_text(SCM s, const char *role);

// `text` as a C string literal (several adjacent literals when nl_text
// closes and reopens one): inner newlines written as nl_text, embedded NULs
// as \000, every other byte escaped as C needs it.
std::string tb_c_literal(std::string_view text, const char *nl_text);

// `text` between `quote` characters ('"' or '`') for the shell: the quote in
// use and backslashes are escaped; "$", the other quote and a backslash
// before either of them keep their meaning to the shell.
std::string stringify_for_sh(std::string_view text, char quote);

// `text` as one shell word that the shell reads back unchanged: single
// quotes, each inner single quote written as \'.
std::string raw_shell_str(std::string_view text);

// -------------------------------------------- Scheme procedures (expr.cpp)

SCM tb_scm_c_string(SCM str);
SCM tb_scm_kr_string(SCM str);
SCM tb_scm_shell_str(SCM obj);
SCM tb_scm_sub_shell_str(SCM obj);
SCM tb_scm_raw_shell_str(SCM obj);
SCM tb_scm_string_substitute(SCM str, SCM match, SCM repl);
SCM tb_scm_string_tr(SCM str, SCM from, SCM to);
SCM tb_scm_string_tr_x(SCM str, SCM from, SCM to);
// A non-string, or a character that is neither printable ASCII nor white
// space, is a Scheme error of "tb_scm_string_to_c_name_x"; the string is
// left unchanged then.
SCM tb_scm_string_to_c_name_x(SCM str);
SCM tb_scm_string_to_camelcase(SCM str);
SCM tb_scm_string_capitalize(SCM str);
SCM tb_scm_string_capitalize_x(SCM str);
SCM tb_scm_string_upcase(SCM str);
SCM tb_scm_string_upcase_x(SCM str);
SCM tb_scm_string_downcase(SCM str);
SCM tb_scm_string_downcase_x(SCM str);
SCM tb_scm_prefix(SCM prefx, SCM txt);
SCM tb_scm_join(SCM sep, SCM list);
SCM tb_scm_in_p(SCM obj, SCM list);
SCM tb_scm_stack(SCM obj);
SCM tb_scm_mk_gettextable(SCM txt);
SCM tb_scm_time_string_to_number(SCM time_spec);
SCM tb_scm_max(SCM list);
SCM tb_scm_min(SCM list);
SCM tb_scm_sum(SCM list);

#endif
