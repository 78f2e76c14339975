// The definitions lexer: cuts the text of the current scan context (cctx)
// into the parser's events, in place. It terminates tokens by writing NULs
// into the text, cooks quoted strings where they stand, evaluates computed
// values (file contents, shell output, Scheme results, here-strings) on the
// spot and hands "#" directives to the directive processor.
//
// Layer: defs (what it owns and may use: defs/defLoad.h).
#ifndef TMBR5_DEFLEX_H
#define TMBR5_DEFLEX_H

#include "defs/defGrammar.h"

extern te_dp_event token_code;  // the last event
extern char *token_str;         // text of the last name, number or value token

// The keywords, compared under the option library's equivalence.
extern const char tembrel_keyword[];
extern const char definitions_keyword[];

// The next event.
te_dp_event yylex();

// Report a syntax error at the current position, with the offending token
// and the text that follows it, and end the run.
[[noreturn]] void yyerror(const char *msg);

// Forget the end-of-input state (tests and fuzzing only).
void reset_def_lexer();

#endif
