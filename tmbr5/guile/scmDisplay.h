// The display text of a Scheme value: what an expression inserts for it.
//
// Layer: guile (what it owns and may use: guile/expGuile.h).
#ifndef TMBR5_SCMDISPLAY_H
#define TMBR5_SCMDISPLAY_H

#include <libguile.h>

// Display text of any Scheme value (scratch space or a static buffer; valid
// until the next conversion or macro): a string or symbol as its text, a
// boolean as "1" or "0", a character as itself, a number from 0 to
// 4294967295 in decimal (any other number is a Scheme error), a procedure
// by its address, other kinds by a marker text.
const char *scm2display(SCM s);

#endif
