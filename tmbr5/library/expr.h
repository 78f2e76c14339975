// The registry of every Scheme procedure the program defines in C++, and
// the Scheme prelude.
//
// Adding a procedure: write it as guile/scmProc.h says, declare it in the
// header of its own file, include that header in expr.cpp and add one
// TB_SCM_PROC row to tb_scm_procs there. The row checks at compile time
// that the arity matches the function.
//
// Layer: library, the top layer below the entry point. It owns the Scheme
// procedures of the template language (library/*.cpp) and their registry;
// it may use every layer below it (engine, template, output, defs, shell,
// guile, run).
#ifndef TMBR5_EXPR_H
#define TMBR5_EXPR_H

#include <span>
#include <string_view>

#include "guile/scmProc.h"

// Every registered procedure, in the order of the table in expr.cpp.
std::span<const tb_scm_proc_t> tb_scm_registry();

// The registered procedure of that Scheme name, or null.
const tb_scm_proc_t *tb_scm_find_proc(std::string_view name);

// Define the template language's Scheme-level globals (shell-cleanup,
// tmp-dir, header-file, header-guard, tembrel-version, c-file-line-fmt, the
// string-table state).
void tb_scm_define_prelude_globals();

// The prelude's procedures, each made on first use.
std::span<const tb_scm_lazy_def_t> tb_scm_prelude_procs();

// Boot the Scheme side of the run: the bridge with every registered
// procedure and the prelude (expGuile.h tb_init and init_scm), then the
// prelude's globals.
void tb_scm_boot_library();

#endif
