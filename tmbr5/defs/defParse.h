// The definitions parser: a table-driven state machine over the lexer's
// events that builds the definition tree (defTree.h).
//
// Layer: defs (what it owns and may use: defs/defLoad.h).
#ifndef TMBR5_DEFPARSE_H
#define TMBR5_DEFPARSE_H

#include "defs/defGrammar.h"

// The name of the entry being defined, set when a name starts a statement.
extern char *new_entry_name;

// Parse the whole input starting at cctx. Returns DP_ST_DONE; every error
// ends the run through tb_abend_at instead.
te_dp_state dp_run_fsm();

// Print the invalid-transition report to standard error; returns 1.
int dp_invalid_transition(te_dp_state st, te_dp_event evt);

#endif
