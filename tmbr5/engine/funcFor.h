// FOR loops: the loop states of the invocation frames, the FOR loader and
// handler, and the Scheme procedures that report and set a loop's position.
//
// Layer: engine (what it owns and may use: engine/tpProcess.h).
#ifndef TMBR5_FUNCFOR_H
#define TMBR5_FUNCFOR_H

#include <libguile.h>

#include <cstdint>

#include "engine/tpProcess.h"
#include "template/functions.h"

// for_from and for_to before the FOR's expression sets them.
constexpr int FOR_NOT_SET = 0x7BAD0BAD;

// One active loop. The states of a frame live in its ii_for_data array,
// which may move when it grows: never keep a pointer to a state across a
// loop body, fetch it again by depth.
struct for_state {
    int for_loading;    // the FOR's own expression is being evaluated
    int for_from;       // FOR_NOT_SET or the first index
    int for_to;         // FOR_NOT_SET or the last index
    int for_by;         // 0: next index that has a value; < 0: counting down
    int for_index;
    char *for_sep_str;  // heap, freed with the state; null for none
    const char *for_name;
    int for_islast;
    int for_isfirst;
    int for_not_found;  // the current index has no value
};

// Push a cleared loop state on the current frame (first iteration set) and
// return it; free_for_context pops the innermost one, or with `everything`
// all of them, releasing their separators.
//
// RETURN need not release the frame's states: every running FOR pops its
// own as the jump travels up, and an exception does the same on its way.
for_state_t *new_for_context();
void free_for_context(int everything);

// The loop named `which` (a Scheme string), searched from the innermost
// loop of the current frame outward through the calling frames; without a
// string, the innermost loop of the nearest frame that has one. Null when
// there is none.
for_state_t *find_for_state(SCM which);

// The innermost loop of the current frame, or null.
for_state_t *curr_for_state();

// Scheme: first-for?, last-for?, found-for?, for-index (optional loop
// name), for-from, for-to, for-by (a number) and for-sep (a string).
SCM tb_scm_first_for_p(SCM which);
SCM tb_scm_last_for_p(SCM which);
SCM tb_scm_found_for_p(SCM which);
SCM tb_scm_for_index(SCM which);
SCM tb_scm_for_from(SCM from);
SCM tb_scm_for_to(SCM to);
SCM tb_scm_for_by(SCM by);
SCM tb_scm_for_sep(SCM sep);

#endif
