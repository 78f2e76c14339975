// Definition-file directives: reading a "#" line and running its handler.
//
// Layer: defs (what it owns and may use: defs/defLoad.h).
#ifndef TMBR5_DEFDIRECT_H
#define TMBR5_DEFDIRECT_H

#include "defs/directive.h"

// A handler gets its id, the argument text after the name and the position
// after the directive line; it returns where scanning continues.
typedef char *doDir_hdl_t(directive_enum_t id, char *arg, char *scan_next);

// The line the directive being processed started on (for messages: by the
// time a handler runs, the current context already counts the lines after
// it).
extern int directive_line;

// Process the directive whose text starts at `text` (just after the "#"):
// the line is cut off in place (backslash-newline continues it), counted,
// stripped of trailing white space and handed to its handler. Returns where
// the lexer continues: in the current context, or at the start of a context
// the directive pushed (#include, #shell).
char *processDirective(char *text);

// Dispatch the directive named at `name` to its handler.
char *doDir_directive_disp(char *name, char *scan_next);

// Forget the conditional state and the file names #line replaced (tests
// and fuzzing only; reset_def_tree calls it).
void reset_directives();

#endif
