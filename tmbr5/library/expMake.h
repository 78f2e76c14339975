// makefile-script: a shell script as the text of one make recipe.
//
// Layer: library (what it owns and may use: library/expr.h).
#ifndef TMBR5_EXPMAKE_H
#define TMBR5_EXPMAKE_H

#include <libguile.h>

#include <string>
#include <string_view>

// The recipe text of `script`: every line indented by a tab (unless the
// script already is), joined into one shell command with " ; \" or " \"
// continuations as the shell needs them, "$" doubled except in make
// references such as "$(" and "$@", and "@ifdef"/"@ifndef"/"@else"/"@endif"
// lines kept as they are for later editing. Empty for an empty script.
std::string makefile_script(std::string_view script);

// Scheme procedure of this file (registered in expr.cpp).
SCM tb_scm_makefile_script(SCM text_scm);

#endif
