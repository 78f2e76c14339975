// Start-up and shut-down of a run: environment preparation, the steps up to
// the end of option processing, the clean-up, the final check and the ways a
// run ends.
//
// The top of tembrel, with the entry point (tembrel.cpp): it may use every
// layer, and nothing below includes it.
#ifndef TMBR5_TBINIT_H
#define TMBR5_TBINIT_H

#include <libguile.h>

#include "run/tembrel.h"
#include "template/functions.h"

// Prepare the environment children and templates see; before Guile boots.
void prep_env();

// Run start-up up to the end of option processing; returns argc.
int initialize(int argc, char **argv);

// Normalise the marker in `name` (a 256-byte buffer starting with "__") and
// export it with the value 1 unless a variable of that name exists.
void add_sys_env(char *name);

// The final check: report by the phase the run ended in, run the
// template's shell clean-up, stop the server shell and close the trace.
void done_check();
void exit_cleanup(wait_for_pclose_enum_t wait);

// Release everything at the end of the run (PROC_STATE_CLEANUP): the
// used-defines report, the dependency file, the templates and the loops.
void cleanup(templ_t *tpl);

// Have the final check run on every process exit.
void register_final_check();

// The top level caught an abnormal end: run the final check, which ends
// the process with the status of the phase the run was in.
[[noreturn]] void end_run_abnormally();

// Scheme's (exit n): close the outputs of a pass under way, keep them, and
// end the process with `status` after the final check.
[[noreturn]] void end_on_exit_request(int status);

#endif
