// Perfect-hash lookup programs built with gperf through the server shell:
// make-gperf builds one from a key list, gperf looks a key up in it.
//
// Layer: library (what it owns and may use: library/expr.h).
#ifndef TMBR5_EXPGPERF_H
#define TMBR5_EXPGPERF_H

#include <libguile.h>

#include <string>
#include <string_view>

// The make program that builds the lookup program from its C file. A
// build-time setting (TEMBREL_MAKE_PROG).
extern const char *make_prog;

// 1 when `name` can serve as the C identifier, file name and shell
// variable suffix a lookup program is known by.
bool gperf_name_ok(std::string_view name);

// The server-shell script that builds lookup program `name` for the keys
// of `key_lines` (one per line; the first has index 1). `name` must pass
// gperf_name_ok.
std::string gperf_build_script(const std::string &name, std::string_view key_lines);

// The server-shell command that looks `key` up in program `name`.
std::string gperf_lookup_script(const std::string &name, std::string_view key);

// Scheme procedures of this file (registered in expr.cpp).
SCM tb_scm_make_gperf(SCM name, SCM hlist);
SCM tb_scm_gperf(SCM name, SCM str);

#endif
