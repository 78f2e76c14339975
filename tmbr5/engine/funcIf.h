// IF / ELIF / ELSE and WHILE, the truth of a condition, `set-writable`.
//
// Layer: engine (what it owns and may use: engine/tpProcess.h).
#ifndef TMBR5_FUNCIF_H
#define TMBR5_FUNCIF_H

#include <libguile.h>

#include "template/functions.h"

// The truth of a condition's text: a leading run of decimal digits is true
// when it is not all zeros; "", "#f" (any case) and "f" ... "false" (any case,
// as far as the text goes, at most five letters) are false; the rest true.
bool text_is_true(const char *text);

// Evaluate the condition of the current macro (current_tpl, cur_macro).
int eval_true();

// Scheme: set-writable [flag].
SCM tb_scm_set_writable(SCM flag);

#endif
