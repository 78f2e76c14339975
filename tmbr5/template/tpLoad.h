// Loading template files into one templ_t record, named-template lookup
// and unloading.
//
// Layer: template (what it owns and may use: template/functions.h).
#ifndef TMBR5_TPLOAD_H
#define TMBR5_TPLOAD_H

#include <cstddef>

#include "run/findFile.h"
#include "template/functions.h"

// find_file for a template, with the default suffixes ("tpl", "tbl"): a
// candidate that does not start with a template header is passed over.
int find_template_file(const char *name, char result[TB_PATH_MAX], const char *referrer);

// Load the template `name`, searched relative to `referrer` (may be null).
// Never returns on failure. The new template is current afterwards.
templ_t *tpl_load(const char *name, const char *referrer);

// Release one template; it is never current afterwards.
void tpl_unload(templ_t *tpl);

// The named template (DEFINE) called `name`, or null.
templ_t *find_tpl(const char *name);

// The most recently found template path.
extern char tpl_found_path[TB_PATH_MAX];

#endif
