// The checks and conversions done once the options are known: the marker
// pattern, the settings, the input list and its newest time, the ordering
// file, and the output plan.
#ifndef HARVEXT_HXINIT_H
#define HARVEXT_HXINIT_H

#include "hxout.h"

void validateOptions();

void set_modtime();
void loadStdin();

// Decide the output from the options (base name, template, disposition).
output_plan_t make_output_plan();

#endif
