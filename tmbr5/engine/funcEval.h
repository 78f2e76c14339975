// Expressions: the EXPR macro's encoding and the evaluation of macro and
// argument texts.
//
// Layer: engine (what it owns and may use: engine/tpProcess.h).
#ifndef TMBR5_FUNCEVAL_H
#define TMBR5_FUNCEVAL_H

#include <libguile.h>

#include "guile/scmDisplay.h"
#include "run/position.h"
#include "template/functions.h"

// Expression code kept in an expression macro's md_res.
enum expr_code_t : unsigned {
    EXPR_KIND_VALUE = 0x0,   // no text: the definition's value
    EXPR_KIND_SCHEME = 0x1,  // Scheme code
    EXPR_KIND_SHELL = 0x2,   // shell command
    EXPR_KIND_STRING = 0x3,  // literal text
    EXPR_KIND_MASK = 0x007,
    EXPR_ALT_KIND_SHIFT = 4,
    EXPR_ALT_KIND_MASK = 0x070,
    EXPR_IF_UNDEFINED = 0x100,
    EXPR_HAS_ALTERNATE = 0x200,
    EXPR_FORMATTED = 0x400,
    EXPR_NO_NAME = 0x800
};

// What eval_mac_expr yields for a plain name that is not defined; callers
// (CASE) test for it by identity.
extern const char no_def_str[];

// Evaluate the current macro (current_tpl, cur_macro). *allocated is set
// non-zero when the caller must free() the result.
const char *eval_mac_expr(int *allocated);

// Evaluate one FOR or INVOKE argument text by its first character.
SCM eval(const char *expr);

// Evaluate Scheme text at the current template and macro, with
// last_scm_cmd naming it meanwhile (left set when the evaluation throws).
SCM tb_eval(const char *expr);

// tb_eval for a Scheme text that stays unchanged in place while the current
// template is loaded (a macro or argument text): prepared on its first
// evaluation and reused afterwards (expGuile.h), with the same results,
// errors and reports.
SCM tb_eval_template_text(const char *expr);

// The macro's text, or "" when it has none.
const char *tpl_text(templ_t *tpl, macro_t *mac);

// "Warning in template FILE, line N" and msg, to the trace stream.
void tpl_warning(templ_t *tpl, macro_t *mac, const char *msg);

// Scheme procedures of this file (registered in library/expr.cpp).
SCM tb_scm_emit(SCM args);
SCM tb_scm_error_source_line();

#endif
