// The definitions input: deciding where the definitions come from and
// reading them into the definition tree (defs/defTree.h) with the reader
// they need.
//
// Layer: defs, above shell. It owns the definitions: the tree and scan
// contexts (defs/defTree.h), input, JSON and CGI form input
// (defs/defLoad.cpp, defs/defJson.h, defs/tbCgi.h), the grammar's states
// and events (defs/defGrammar.h), the lexer and parser (defs/defLex.h,
// defs/defParse.h), definitions-time Scheme (defs/defScheme.h), the "#"
// directives (defs/defDirect.h, defs/directive.h) and lookup by name
// (defs/defFind.h). It uses shell/ (backquoted values, #shell), guile/
// (Scheme values), output/ (files read become dependencies) and run/.
#ifndef TMBR5_DEFLOAD_H
#define TMBR5_DEFLOAD_H

#include <cstddef>

#include "defs/defTree.h"

// Where the definitions come from (result of ready_def_input).
enum def_input_mode_t {
    INPUT_DONE = 0,   // nothing (left) to read
    INPUT_STDIN = 1,  // standard input
    INPUT_FILE = 2,   // the named regular file
    INPUT_FIFO = 3    // the named FIFO, read like standard input
};

// Read and parse all definitions (or none). Called once, in LOAD_DEFS.
void read_defs();

// Decide where the definitions come from; *name is the input's name and
// *size_hint the size to allocate for it.
def_input_mode_t ready_def_input(const char **name, size_t *size_hint);

// Definitions are never released.
void unload_defs();

// Forget the whole tree, every scan context and all parser state, so that
// another text can be parsed in the same process (tests and fuzzing only;
// a run reads its definitions once).
void reset_def_tree();

#endif
