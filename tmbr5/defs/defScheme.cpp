// Scheme in the definitions runs in its own processing state, named after
// the context it was found in.
#include "defs/defScheme.h"

#include "defs/defTree.h"
#include "run/tembrel.h"

SCM eval_in_defs(const char *expr, int line)
{
    processing_state = PROC_STATE_GUILE_PRELOAD;
    SCM res = tb_scm_c_eval_string_from_file_line(expr, cctx->scx_fname, line);
    processing_state = PROC_STATE_LOAD_DEFS;
    return res;
}
