// Character classes shared by tembrel and harvext: one fixed classification of
// the 128 ASCII characters into overlapping classes, with membership tests and
// scanners. Every lexical decision that is more than a single-character
// comparison goes through these classes so that all programs agree.
#ifndef COMMON_TB_CHAR_MAP_H
#define COMMON_TB_CHAR_MAP_H

#include <array>
#include <cstdint>

typedef uint32_t tb_char_map_mask_t;

// The classes, by number. Each line: number, enum name, printable name, and
// the basic bits (of tb_char_map_table) whose union is the class mask.
#define TB_CHAR_CLASSES(_)                                                   \
    _( 0, NEWLINE,               "newline",               B(0))              \
    _( 1, NUL_BYTE,              "nul-byte",              B(1))              \
    _( 2, PATH_SEPARATOR,        "path-separator",        B(2))              \
    _( 3, PERCENT,               "percent",               B(3))              \
    _( 4, COMMA,                 "comma",                 B(4))              \
    _( 5, COLON,                 "colon",                 B(5))              \
    _( 6, UNDERSCORE,            "underscore",            B(6))              \
    _( 7, PLUS,                  "plus",                  B(7))              \
    _( 8, DOLLAR,                "dollar",                B(8))              \
    _( 9, HYPHEN,                "hyphen",                B(9))              \
    _(10, BLANK,                 "blank",                 B(10))             \
    _(11, OTHER_SPACE,           "other-space",           B(11))             \
    _(12, WHITESPACE,            "whitespace",            B(0)|B(10)|B(11))  \
    _(13, WHITESPACE_NO_NEWLINE, "whitespace-no-newline", B(10)|B(11))       \
    _(14, QUOTE,                 "quote",                 B(12))             \
    _(15, PAREN,                 "paren",                 B(13))             \
    _(16, PRINTABLE,             "printable",             B(14))             \
    _(17, HYPHEN_TILDE,          "hyphen-tilde",          B(15))             \
    _(18, OCTAL_DIGIT,           "octal-digit",           B(16))             \
    _(19, DECIMAL_DIGIT,         "decimal-digit",         B(16)|B(17))       \
    _(20, HEX_DIGIT,             "hex-digit",             B(16)|B(17)|B(18)) \
    _(21, LOWER_CASE,            "lower-case",            B(19))             \
    _(22, UPPER_CASE,            "upper-case",            B(20))             \
    _(23, LETTER,                "letter",                B(19)|B(20))       \
    _(24, LETTER_DIGIT,          "letter-digit",          B(16)|B(17)|B(19)|B(20)) \
    _(25, IDENT_START,           "ident-start",           B(6)|B(19)|B(20))  \
    _(26, IDENT,                 "ident",                 B(6)|B(16)|B(17)|B(19)|B(20)) \
    _(27, IDENT_HYPHEN,          "ident-hyphen",          B(6)|B(16)|B(17)|B(19)|B(20)|B(21)) \
    _(28, DEF_NAME,              "def-name",              B(5)|B(6)|B(16)|B(17)|B(19)|B(20)|B(21)) \
    _(29, NAME_SEPARATOR,        "name-separator",        B(22))             \
    _(30, COMPOUND_NAME,         "compound-name",         B(5)|B(6)|B(10)|B(16)|B(17)|B(19)|B(20)|B(21)|B(22)) \
    _(31, SCHEME_SCAN,           "scheme-scan",           B(12)|B(13))       \
    _(32, PLAIN_VALUE,           "plain-value",           B(23))             \
    _(33, XML_TOKEN_END,         "xml-token-end",         B(0)|B(10)|B(11)|B(24)) \
    _(34, SPACE_PLUS,            "space-plus",            B(0)|B(7)|B(10)|B(11)) \
    _(35, PUNCTUATION,           "punctuation",           B(25))             \
    _(36, SUFFIX_CHAR,           "suffix-char",           B(16)|B(17)|B(19)|B(20)|B(26)) \
    _(37, SUFFIX_FORMAT_CHAR,    "suffix-format-char",    B(2)|B(3)|B(16)|B(17)|B(19)|B(20)|B(26)) \
    _(38, FALSE_LEAD,            "false-lead",            B(1)|B(27))        \
    _(39, PATH_CHAR,             "path-char",             B(2)|B(16)|B(17)|B(19)|B(20)|B(26)) \
    _(40, TOKEN_END,             "token-end",             B(0)|B(1)|B(10)|B(11)) \
    _(41, LIST_ENTRY_END,        "list-entry-end",        B(0)|B(1)|B(4)|B(10)|B(11)) \
    _(42, SET_SEPARATOR,         "set-separator",         B(0)|B(1)|B(4)|B(10)|B(11)|B(28)) \
    _(43, NUMBER_LEAD,           "number-lead",           B(15)|B(16)|B(17)) \
    _(44, SCRIPT_STOP,           "script-stop",           B(0)|B(8))         \
    _(45, BLANK_HYPHEN,          "blank-hyphen",          B(9)|B(10))

enum tb_char_class_t {
#define TB_CHAR_CLASS_ENUM(num, id, name, bits) TB_CLS_##id = num,
    TB_CHAR_CLASSES(TB_CHAR_CLASS_ENUM)
#undef TB_CHAR_CLASS_ENUM
    TB_CHAR_CLASS_COUNT
};

// Basic class bits of each ASCII character; bytes above 127 have none.
extern const std::array<tb_char_map_mask_t, 128> tb_char_map_table;
// Entry N is the mask of class N (a union of basic bits).
extern const std::array<tb_char_map_mask_t, TB_CHAR_CLASS_COUNT> tb_char_map_masks;
// Entry N is the 256-byte span map of class N: byte c is 1 when c is a member.
// NUL and bytes above 127 are never members of a span map, so a scanner never
// passes the end of a text.
extern const std::array<const unsigned char *, TB_CHAR_CLASS_COUNT> tb_char_map_spanners;
// Printable class names, indexed by class number.
extern const std::array<const char *, TB_CHAR_CLASS_COUNT> tb_char_class_names;

// 1 when ch is ASCII and its table entry shares a bit with mask, else 0.
// Unlike the span maps, NUL counts as a member of classes carrying bit 1.
inline int is_tb_char_map_char(int ch, tb_char_map_mask_t mask)
{
    unsigned c = static_cast<unsigned char>(ch);
    return c < 128 && (tb_char_map_table[c] & mask) != 0;
}

// Membership by class number, as the span maps count it.
inline bool tb_char_in_class(int ch, int cls)
{
    return tb_char_map_spanners[cls][static_cast<unsigned char>(ch)] != 0;
}

// The span map of class cls.
const unsigned char *calc_tb_char_map_spanners(int cls);

// First position whose character is not a member (the NUL at the latest).
const char *spn_tb_char_map_chars(const char *text, int cls);
// First position whose character is a member, or the NUL.
const char *brk_tb_char_map_chars(const char *text, int cls);
// Moving back from end: the position after the last non-member, never before
// start. An end not after start means the end of the text at start.
const char *spn_tb_char_map_back(const char *start, const char *end, int cls);
// Moving back from end: the position after the last member, never before
// start. An end equal to start means the end of the text at start.
const char *brk_tb_char_map_back(const char *start, const char *end, int cls);

// The same scanners over writable text.
inline char *spn_tb_char_map_chars(char *text, int cls)
{
    return const_cast<char *>(spn_tb_char_map_chars(static_cast<const char *>(text), cls));
}
inline char *brk_tb_char_map_chars(char *text, int cls)
{
    return const_cast<char *>(brk_tb_char_map_chars(static_cast<const char *>(text), cls));
}
inline char *spn_tb_char_map_back(char *start, char *end, int cls)
{
    return const_cast<char *>(spn_tb_char_map_back(static_cast<const char *>(start), end, cls));
}
inline char *brk_tb_char_map_back(char *start, char *end, int cls)
{
    return const_cast<char *>(brk_tb_char_map_back(static_cast<const char *>(start), end, cls));
}

#endif
