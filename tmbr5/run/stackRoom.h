// Room left on the stack. Templates nest blocks and invocations inside each
// other and each level recurses; a run that would overflow the stack ends
// with an error at the macro instead of a crash.
//
// Layer: run (what it owns and may use: run/tembrel.h).
#ifndef TMBR5_STACKROOM_H
#define TMBR5_STACKROOM_H

// End the run with an error at the current macro when less room is left
// than an evaluation, a shell exchange or a report needs.
void tb_check_stack_room();

#endif
