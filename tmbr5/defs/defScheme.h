// Scheme text found in the definitions (computed values, the expression
// of #assert), evaluated as definitions-time Scheme at the current scan
// context.
//
// Layer: defs (what it owns and may use: defs/defLoad.h).
#ifndef TMBR5_DEFSCHEME_H
#define TMBR5_DEFSCHEME_H

#include "guile/expGuile.h"

// Evaluate Scheme text found in the definitions at `line` of the current
// context, in the processing state of definitions-time Scheme.
SCM eval_in_defs(const char *expr, int line);

#endif
