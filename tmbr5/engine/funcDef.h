// Template-local macros and their invocations: DEFINE ... ENDDEF, INVOKE
// and macros written as a defined name, INCLUDE of another template, the
// BREAK, CONTINUE and RETURN jumps, and DEBUG markers.
//
// Every invocation and included template runs in an invocation frame of
// its own (ivk_info_t, engine/frames.h). A jump is a pending code on the
// current frame: BREAK and CONTINUE are consumed by the innermost FOR of the
// frame, RETURN by the frame's runner (gen_new_block).
//
// Layer: engine (what it owns and may use: engine/tpProcess.h).
#ifndef TMBR5_FUNCDEF_H
#define TMBR5_FUNCDEF_H

#include "defs/defLoad.h"
#include "template/functions.h"

// One argument of an invocation. The entry's name, index, twin links and
// fixed value are set when the arguments are parsed.
struct def_list_t {
    def_ent_t de;
    // Computed at each invocation, else null: Scheme text starting with "(",
    // or "`" followed by an (already unquoted) shell command.
    char *computed_expr;
};

// Non-zero while a DEFINE body is being loaded.
extern int defining_macro;
// INCLUDEs being run (and loaded) right now.
extern int include_depth;

// Invocations and includes may nest this deep below the main template. A
// template that recurses without end stops with an error naming the macro
// or template instead of overflowing the stack; real templates stay far
// below it.
constexpr int MAX_INVOCATION_DEPTH = 1000;

// Parse the argument text of an invocation macro (md_txt_off) into its
// argument array: md_res the def_list_t array sorted by name, md_sib_idx
// the count. Without arguments md_res and md_txt_off are 0. The text is cut
// and unquoted in place. Errors are fatal, at the macro.
void parse_mac_args(templ_t *tpl, macro_t *mac);

// Run the whole of `tpl` in a new invocation frame. The caller's template,
// frame and definition scope are current again afterwards, also after a
// RETURN; on an abnormal end the frame and scope are restored and the
// failing template and macro stay current for the report.
void gen_new_block(templ_t *tpl);

// Included templates whose run failed are kept, so that the final report
// can still name the template and macro that failed; this releases them
// once it has. The failing template is no longer current afterwards.
void release_failed_includes();

#endif
