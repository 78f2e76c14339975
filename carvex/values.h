// What the value procedures share with the other procedures. Private to
// libcarvex; the procedures themselves are declared in carvex.h.
#ifndef CARVEX_VALUES_H
#define CARVEX_VALUES_H

#include "carvex.h"

// The option library asks a procedure to describe or reset its option:
// it then stores nothing.
bool cx_is_request(const cx_options_t *opts);

#endif
