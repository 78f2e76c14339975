// The perfect hash over the 20 directive names: the hash is the name's
// length plus the association values of its second and (for names longer
// than three) fourth characters; one slot comparison confirms the name.
#include "defs/directive.h"

#include <array>
#include <cstring>

#include "tb-char-map.h"

namespace {

// Recognises a directive name at the start of a text and turns directive ids back into names for
// messages. A lookup measures the run of letters that can form a name, rejects impossible lengths,
// hashes the run to a slot and compares it with the name stored there. The tables are indexed
// directly by hash and by id, so their order has to follow the association values and the enum.
constexpr int MIN_WORD_LENGTH = 2;
constexpr int MAX_WORD_LENGTH = 8;
constexpr int MAX_HASH_VALUE = 36;

// The letters that occur in directive names.
constexpr char name_chars[] = "acdefghilmnoprstu";

constexpr std::array<unsigned char, 256> make_asso_values()
{
    std::array<unsigned char, 256> v{};
    // Characters without a value of their own get 37, which alone carries the hash past the last
    // slot, so find_directive rejects them before it indexes the table.
    for (auto &x : v)
        x = MAX_HASH_VALUE + 1;
    v['a'] = 10;
    v['d'] = 20;
    v['e'] = 0;
    v['f'] = 5;
    v['g'] = 5;
    v['h'] = 20;
    v['i'] = 15;
    v['l'] = 5;
    v['m'] = 5;
    v['n'] = 0;
    v['o'] = 5;
    v['p'] = 5;
    v['r'] = 5;
    v['s'] = 0;
    return v;
}

constexpr std::array<unsigned char, 256> asso_values = make_asso_values();

constexpr directive_map_t empty_slot = {"", DIR_COUNT};

// A name sits at the index its hash yields: "macdef" gives 6 + 10 for 'a' + 20 for 'd' = 36, the
// last slot. Adding a name or changing an association value can move entries, so their positions
// must be worked out again.
constexpr directive_map_t directive_table[MAX_HASH_VALUE + 1] = {
    empty_slot,                 //  0
    empty_slot,                 //  1
    empty_slot,                 //  2
    {"let", DIR_LET},           //  3
    empty_slot,                 //  4
    {"undef", DIR_UNDEF},       //  5
    {"assert", DIR_ASSERT},     //  6
    {"if", DIR_IF},             //  7
    {"endshell", DIR_ENDSHELL}, //  8
    {"else", DIR_ELSE},         //  9
    {"ifdef", DIR_IFDEF},       // 10
    {"endmac", DIR_ENDMAC},     // 11
    {"include", DIR_INCLUDE},   // 12
    empty_slot,                 // 13
    {"elif", DIR_ELIF},         // 14
    {"error", DIR_ERROR},       // 15
    {"pragma", DIR_PRAGMA},     // 16
    empty_slot,                 // 17
    empty_slot,                 // 18
    {"line", DIR_LINE},         // 19
    {"endif", DIR_ENDIF},       // 20
    {"define", DIR_DEFINE},     // 21
    empty_slot,                 // 22
    empty_slot,                 // 23
    empty_slot,                 // 24
    {"ident", DIR_IDENT},       // 25
    {"option", DIR_OPTION},     // 26
    empty_slot,                 // 27
    empty_slot,                 // 28
    empty_slot,                 // 29
    {"shell", DIR_SHELL},       // 30
    {"ifndef", DIR_IFNDEF},     // 31
    empty_slot,                 // 32
    empty_slot,                 // 33
    empty_slot,                 // 34
    empty_slot,                 // 35
    {"macdef", DIR_MACDEF},     // 36
};

// The name of each directive, indexed by id, for messages.
constexpr const char *nm_table[DIR_COUNT] = {
    nullptr, "assert", "define", "elif",  "else",   "endif",  "endmac",
    "endshell", "error", "ident", "if",   "ifdef",  "ifndef", "include",
    "let",   "line",   "macdef", "option", "pragma", "shell", "undef"};
static_assert(std::size(nm_table) == DIR_COUNT);

constexpr unsigned hash_name(const char *name, int len)
{
    unsigned h = static_cast<unsigned>(len);
    // In a shorter name, name[3] lies outside the name: "if" hashes to 2 + 5 = 7 from its length
    // and 'f' alone.
    if (len > 3)
        h += asso_values[static_cast<unsigned char>(name[3])];
    return h + asso_values[static_cast<unsigned char>(name[1])];
}

}  // namespace

directive_enum_t find_directive(const char *text)
{
    int len = static_cast<int>(std::strspn(text, name_chars));
    // A letter or digit right after the run means a longer word: "ifx" stops at 'x' and is refused
    // instead of passing as "if".
    if (tb_char_in_class(text[len], TB_CLS_LETTER_DIGIT))
        return DIR_INVALID;
    if (len < MIN_WORD_LENGTH || len > MAX_WORD_LENGTH)
        return DIR_INVALID;
    unsigned h = hash_name(text, len);
    if (h > MAX_HASH_VALUE)
        return DIR_INVALID;
    const directive_map_t &slot = directive_table[h];
    // strncmp stops at the end of a shorter slot name; the NUL check
    // rejects a longer one.
    if (std::strncmp(slot.dir_name, text, len) != 0 || slot.dir_name[len] != '\0')
        return DIR_INVALID;
    return slot.dir_id;
}

const char *directive_name(int id)
{
    if (id < 0 || id >= DIR_COUNT || nm_table[id] == nullptr)
        return "* UNDEFINED *";
    return nm_table[id];
}

int directive_name_len(directive_enum_t id)
{
    // The lower bound keeps strlen away from the null entry of DIR_INVALID.
    return id > DIR_INVALID && id < DIR_COUNT ? static_cast<int>(std::strlen(nm_table[id])) : 0;
}
