// Definition-file directive names: the directive codes and the perfect hash
// that identifies a directive name at the start of a text.
//
// Layer: defs (what it owns and may use: defs/defLoad.h).
#ifndef TMBR5_DIRECTIVE_H
#define TMBR5_DIRECTIVE_H

enum directive_enum_t {
    DIR_INVALID,
    DIR_ASSERT,
    DIR_DEFINE,
    DIR_ELIF,
    DIR_ELSE,
    DIR_ENDIF,
    DIR_ENDMAC,
    DIR_ENDSHELL,
    DIR_ERROR,
    DIR_IDENT,
    DIR_IF,
    DIR_IFDEF,
    DIR_IFNDEF,
    DIR_INCLUDE,
    DIR_LET,
    DIR_LINE,
    DIR_MACDEF,
    DIR_OPTION,
    DIR_PRAGMA,
    DIR_SHELL,
    DIR_UNDEF,
    DIR_COUNT  // number of directives; the id of empty hash slots
};

// One slot of the perfect hash's name table.
struct directive_map_t {
    const char *dir_name;
    directive_enum_t dir_id;
};

// The directive whose name starts `text` (case-sensitive, the whole name:
// "include" matches, "includes" does not; "if_x" is "if" followed by "_x").
// DIR_INVALID when none.
directive_enum_t find_directive(const char *text);

// The name of a directive, "* UNDEFINED *" for an id without one.
const char *directive_name(int id);

// The length of a directive's name (0 for DIR_INVALID).
int directive_name_len(directive_enum_t id);

#endif
