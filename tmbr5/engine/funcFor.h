// FOR loops: the FOR loader and handler, and the Scheme procedures that
// report and set a loop's position. The loop states live on the invocation
// frames (engine/frames.h).
//
// Layer: engine (what it owns and may use: engine/tpProcess.h).
#ifndef TMBR5_FUNCFOR_H
#define TMBR5_FUNCFOR_H

#include <libguile.h>

#include <cstdint>

#include "engine/frames.h"
#include "template/functions.h"

// The loop named `which` (a Scheme string), searched from the innermost
// loop of the current frame outward through the calling frames; without a
// string, the innermost loop of the nearest frame that has one. Null when
// there is none.
for_state_t *find_for_state(SCM which);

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
