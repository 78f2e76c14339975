// The generation engine: the macro walk every block macro reuses, the macro
// trace, one pass per output suffix with its recovery from abandoned and
// failed passes. The invocation frames are engine/frames.h, the files of the output stack
// are output/outFiles.h.
//
// Layer: engine, above template. It owns the passes and the macro walk
// (engine/tpProcess.cpp), the invocation frames with their loop states
// (engine/frames.h), the table of macro kinds (engine/macroKinds.h),
// what every block macro's loader uses (engine/blockLoad.h) and each
// kind's loader and handler: expressions (engine/funcEval.h), FOR
// (engine/funcFor.h), IF and WHILE (engine/funcIf.h), CASE
// (engine/funcCase.h), DEFINE, INVOKE, INCLUDE and the jumps
// (engine/funcDef.h). It uses every layer below it: template, defs, shell,
// guile, output, run.
#ifndef TMBR5_TPPROCESS_H
#define TMBR5_TPPROCESS_H

#include <cstddef>
#include <cstdio>

#include "engine/frames.h"
#include "output/outFiles.h"
#include "template/functions.h"

extern const char *curr_sfx;   // suffix of the pass; "* NONE *" on stdout

// --------------------------------------------------------- the macro walk

// Run the macros of tpl from mac up to, not including, emac. The walk ends
// early when a handler returns null or a jump (BREAK, CONTINUE, RETURN) is
// pending on the current invocation frame.
void gen_block(templ_t *tpl, macro_t *mac, macro_t *emac);
void trace_macro(templ_t *tpl, macro_t *mac);
// The "\tfrom FILE line N" line that follows a block macro's trace.
void trace_from(const templ_t *tpl, const macro_t *mac);

// The whole output phase for the main template: one pass per suffix, or
// one pass to standard output when there is none.
//  - tb_abandon_pass thrown by a pass deletes that pass's files; the next
//    suffix is still produced.
//  - tb_fatal_error deletes every open output of the pass, frees the
//    remaining suffixes, sets PROC_STATE_ABORTING and is rethrown for the
//    top level to end the run.
//  - Anything else (a Scheme error, an exit request) passes through with
//    the outputs left open for the final check to close.
void process_tpl(templ_t *tpl);
void do_stdout_tpl(templ_t *tpl);

#endif
