// Cutting a template body into its flat macro array: plain text between
// macros becomes TEXT macros, each marked macro is classified and handed to
// the loader of its code from the loader table in force. Block macros parse
// their own bodies by calling parse_tpl again with a table of their own.
//
// Layer: template (what it owns and may use: template/functions.h).
#ifndef TMBR5_TPPARSE_H
#define TMBR5_TPPARSE_H

#include "template/functions.h"

// Parse current_tpl's body from slot `mac` at *scan. Returns the next free
// slot; *scan becomes null when the whole text was consumed, else it is the
// position after the macro whose loader ended the body (returned null).
macro_t *parse_tpl(macro_t *mac, const char **scan);

// The loader of a block's end keyword in the block's own table: clears the
// slot and ends the body, so the block's loader gets the slot back.
load_proc_t mLoad_Ending;

// The first `mark` (`len` >= 1 bytes) in the string `text`, or null. The
// markers' first characters are rare in template text, so it skips to
// them with strchr.
const char *find_mark(const char *text, const char *mark, size_t len);

#endif
