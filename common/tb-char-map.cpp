/*
 * Builds, at compile time, a bit table for the 128 ASCII characters and from it one 256-byte
 * membership map for each class. The basic bits of a character are combined with the class masks
 * from the header's list, and the result fills the span maps that the scanners index. Forward
 * scans stop at the NUL and backward scans at the start of the text. Class numbers index the
 * arrays directly and are not range checked, so callers must pass 0 to 45.
 */
#include "tb-char-map.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

// The terminator ends the loop before it is compared, so c == 0 is never found in a set; bit 1
// therefore tests for NUL directly.
constexpr bool one_of(unsigned c, const char *set)
{
    for (; *set != '\0'; ++set)
        if (static_cast<unsigned char>(*set) == c)
            return true;
    return false;
}

constexpr bool in_range(unsigned c, char lo, char hi)
{
    return c >= static_cast<unsigned char>(lo) && c <= static_cast<unsigned char>(hi);
}

constexpr bool is_digit(unsigned c) { return in_range(c, '0', '9'); }
constexpr bool is_lower(unsigned c) { return in_range(c, 'a', 'z'); }
constexpr bool is_upper(unsigned c) { return in_range(c, 'A', 'Z'); }
constexpr bool is_alnum(unsigned c) { return is_digit(c) || is_lower(c) || is_upper(c); }
constexpr bool is_visible(unsigned c) { return c >= 0x21 && c <= 0x7E; }

// The basic class bits of one ASCII character, bit by bit.
constexpr tb_char_map_mask_t basic_bits(unsigned c)
{
    // Bits overlap: '-' gets bits 9, 14, 15, 21, 23, 25 and 26, while '7' gets 14, 16 and 23.
    tb_char_map_mask_t mask = 0;
    auto bit = [&mask](int n, bool member) {
        if (member)
            mask |= tb_char_map_mask_t{1} << n;
    };
    bit(0, c == '\n');
    bit(1, c == 0);
    bit(2, one_of(c, "/\\"));
    bit(3, c == '%');
    bit(4, c == ',');
    bit(5, c == ':');
    bit(6, c == '_');
    bit(7, c == '+');
    bit(8, c == '$');
    bit(9, c == '-');
    bit(10, one_of(c, "\t "));
    bit(11, one_of(c, "\b\v\f\r"));
    bit(12, one_of(c, "\"'"));
    bit(13, one_of(c, "()"));
    bit(14, is_visible(c));
    bit(15, one_of(c, "-~"));
    // Bits 16 and 17 split the digits, so the octal class can take bit 16 alone and the decimal
    // class both.
    bit(16, in_range(c, '0', '7'));
    bit(17, one_of(c, "89"));
    bit(18, in_range(c, 'A', 'F') || in_range(c, 'a', 'f'));
    bit(19, is_lower(c));
    bit(20, is_upper(c));
    bit(21, one_of(c, "-^"));
    bit(22, one_of(c, ".[]"));
    bit(23, is_alnum(c) || one_of(c, "!$%&+-./:@^_|~"));
    bit(24, one_of(c, "/>"));
    bit(25, is_visible(c) && !is_alnum(c));
    bit(26, one_of(c, "-._"));
    bit(27, one_of(c, "0FNfn"));
    bit(28, one_of(c, "+|"));
    return mask;
}

constexpr std::array<tb_char_map_mask_t, 128> build_table()
{
    std::array<tb_char_map_mask_t, 128> table{};
    for (unsigned c = 0; c < table.size(); ++c)
        table[c] = basic_bits(c);
    return table;
}

constexpr std::array<tb_char_map_mask_t, 128> char_table = build_table();

// The bits column of the class list is written in terms of B(n), so this name must be in scope
// wherever that column is expanded.
constexpr tb_char_map_mask_t B(int n) { return tb_char_map_mask_t{1} << n; }

constexpr std::array<tb_char_map_mask_t, TB_CHAR_CLASS_COUNT> class_masks = {
#define TB_CHAR_CLASS_MASK(num, id, name, bits) bits,
    TB_CHAR_CLASSES(TB_CHAR_CLASS_MASK)
#undef TB_CHAR_CLASS_MASK
};

// The class numbers in the list must be 0, 1, 2 ... in order.
constexpr bool numbered_in_order()
{
    // Masks and names are placed by position but looked up by number. An entry numbered 5 in fifth
    // place meets expected == 4 and fails the build.
    int expected = 0;
#define TB_CHAR_CLASS_CHECK(num, id, name, bits) \
    if (num != expected++)                       \
        return false;
    TB_CHAR_CLASSES(TB_CHAR_CLASS_CHECK)
#undef TB_CHAR_CLASS_CHECK
    return expected == TB_CHAR_CLASS_COUNT;
}
static_assert(numbered_in_order());
static_assert(class_masks.size() == 46);

typedef std::array<unsigned char, 256> span_map_t;

// Span maps are fixed data, so they are built at compile time: no allocation
// can fail and no scanner pays for a first-use check.
constexpr std::array<span_map_t, TB_CHAR_CLASS_COUNT> build_span_maps()
{
    // Zero filling leaves bytes 128 to 255 as non-members. Starting at 1 keeps NUL out even of
    // classes carrying bit 1, such as TOKEN_END.
    std::array<span_map_t, TB_CHAR_CLASS_COUNT> maps{};
    for (size_t cls = 0; cls < maps.size(); ++cls)
        for (unsigned c = 1; c < 128; ++c)
            maps[cls][c] = (char_table[c] & class_masks[cls]) != 0;
    return maps;
}

constexpr std::array<span_map_t, TB_CHAR_CLASS_COUNT> span_maps = build_span_maps();

template <size_t... N>
constexpr std::array<const unsigned char *, sizeof...(N)> span_map_pointers(std::index_sequence<N...>)
{
    return {span_maps[N].data()...};
}

constexpr auto span_pointers = span_map_pointers(std::make_index_sequence<TB_CHAR_CLASS_COUNT>());

inline bool member(const unsigned char *map, char ch)
{
    // Without the cast, a byte above 127 would be a negative index where char is signed.
    return map[static_cast<unsigned char>(ch)] != 0;
}

} // namespace

const std::array<tb_char_map_mask_t, 128> tb_char_map_table = char_table;
const std::array<tb_char_map_mask_t, TB_CHAR_CLASS_COUNT> tb_char_map_masks = class_masks;
const std::array<const unsigned char *, TB_CHAR_CLASS_COUNT> tb_char_map_spanners = span_pointers;
const std::array<const char *, TB_CHAR_CLASS_COUNT> tb_char_class_names = {
#define TB_CHAR_CLASS_NAME(num, id, name, bits) name,
    TB_CHAR_CLASSES(TB_CHAR_CLASS_NAME)
#undef TB_CHAR_CLASS_NAME
};

const unsigned char *calc_tb_char_map_spanners(int cls)
{
    return tb_char_map_spanners[cls];
}

const char *spn_tb_char_map_chars(const char *text, int cls)
{
    const unsigned char *map = tb_char_map_spanners[cls];
    // No NUL test is needed, since entry 0 of every map is 0.
    while (member(map, *text))
        ++text;
    return text;
}

const char *brk_tb_char_map_chars(const char *text, int cls)
{
    const unsigned char *map = tb_char_map_spanners[cls];
    // NUL is a non-member, so without its own test the scan would run past the end.
    while (*text != '\0' && !member(map, *text))
        ++text;
    return text;
}

const char *spn_tb_char_map_back(const char *start, const char *end, int cls)
{
    const unsigned char *map = tb_char_map_spanners[cls];
    if (end <= start)
        end = start + strlen(start);
    // With BLANK, "ab  " gives start + 2; text made only of members gives start.
    while (end > start && member(map, end[-1]))
        --end;
    return end;
}

const char *brk_tb_char_map_back(const char *start, const char *end, int cls)
{
    const unsigned char *map = tb_char_map_spanners[cls];
    if (end == start)
        end = start + strlen(start);
    // With PATH_SEPARATOR, "a/b.c" gives start + 2, just after the slash; with no member the
    // result is start.
    while (end > start && !member(map, end[-1]))
        --end;
    return end;
}
