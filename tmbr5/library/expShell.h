// The Scheme procedures that run server-shell commands.
//
// Layer: library (what it owns and may use: library/expr.h).
#ifndef TMBR5_EXPSHELL_H
#define TMBR5_EXPSHELL_H

#include <libguile.h>

// (shell . pieces): run the pieces, joined without separator, as one
// command; yields its output. Pieces that do not join yield nothing.
SCM tb_scm_shell(SCM pieces);

// (shellf fmt . args): run the text that C printf format `fmt` makes of
// `args` as one command; yields its output.
SCM tb_scm_shellf(SCM fmt, SCM args);

// (chdir dir): make `dir` the working directory of the program and of every
// later shell command; yields `dir`.
SCM tb_scm_chdir(SCM dir);

#endif
