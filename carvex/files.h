// Option files as option processing reads and writes them. Private to
// libcarvex.
#ifndef CARVEX_FILES_H
#define CARVEX_FILES_H

#include <string>

#include "carvex.h"

// Apply every line of an option file. A missing file is fine when
// missing_ok; any other failure is reported and false.
bool cx_load_file(cx_options_t *opts, const char *path, bool missing_ok);

// Apply one option line ("name value") from origin; where names the source
// for messages ("file:line"), or is empty.
bool cx_load_line(cx_options_t *opts, char *line, cx_origin_t origin, const std::string &where);

// Write the saved-options file and exit.
[[noreturn]] void cx_save_and_exit(cx_options_t *opts);

#endif
