// Usage text as the other parts of the library print it. Private to
// libcarvex.
#ifndef CARVEX_USAGE_H
#define CARVEX_USAGE_H

#include <cstdio>

#include "carvex.h"

// The hint after an error, then exit with the usage status.
[[noreturn]] void cx_usage_error(cx_options_t *opts);

// Print the usage text: full or abbreviated.
void cx_print_usage(cx_options_t *opts, FILE *fp, bool full);

// Exit with status after checking that standard output was written.
[[noreturn]] void cx_exit_checked(const cx_options_t *opts, int status);

#endif
