// Where the run is now, for messages: the template macro being loaded or
// run, else the Scheme text being evaluated, else the definitions being
// read. Each of those is known to a layer above this one; each hands its
// source to this file before main runs, so that the fatal-error routine
// and every layer's messages can name the position without reaching up.
//
// Layer: run (what it owns and may use: run/tembrel.h).
#ifndef TMBR5_POSITION_H
#define TMBR5_POSITION_H

struct tb_source_position_t {
    const char *file;
    int line;
};

// The current template: its file, and whether a macro of it is current
// (then `line` is the macro's line).
struct tb_template_position_t {
    const char *file;
    bool has_macro;
    int line;
};

// A source fills in its position and returns true, or returns false when
// it has none right now.
typedef bool tb_template_position_source_t(tb_template_position_t *pos);
typedef bool tb_position_source_t(tb_source_position_t *pos);

// Set by the template layer (template/functions.cpp).
void set_template_position_source(tb_template_position_source_t *source);
// Set by the bridge (guile/expGuile.cpp): the innermost evaluation.
void set_evaluation_position_source(tb_position_source_t *source);
// Set by the definitions reader (defs/defTree.cpp): the text being scanned.
void set_definitions_position_source(tb_position_source_t *source);

// The current template, or false when none is current.
bool tb_template_position(tb_template_position_t *pos);

// The current template's file and the current macro's line; else, while
// Scheme runs outside a template (in the definitions), the file and line of
// that evaluation; else the definitions being scanned. Never null: "(none)"
// and 0 when there is nothing.
tb_source_position_t tb_current_position();

#endif
