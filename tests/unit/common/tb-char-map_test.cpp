/*
 * Pins down the character classes and the scanners built on them. Membership can be asked by class
 * number, through tb_char_in_class, or by bit mask, through is_tb_char_map_char, and the two
 * differ for NUL. The scanners take a class number and return a position inside the text they were
 * given: spn passes over members, brk passes over everything else, and the back forms do the same
 * from the end towards the start.
 */
#include "tb-char-map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Members of a class as the span maps see them, in code order.
std::string members_of(int cls)
{
    std::string out;
    // Codes go upwards from 1, so expected strings must list members in ASCII order, as in "\t -".
    // NUL is left to a separate test because it would end those strings.
    for (int c = 1; c < 128; ++c)
        if (tb_char_in_class(c, cls))
            out += static_cast<char>(c);
    return out;
}

TEST(TbCharMap, ClassMembersMatchTheirDefinition)
{
    struct Case {
        int cls;
        const char *members;
    };
    const Case cases[] = {
        {TB_CLS_NEWLINE, "\n"},
        {TB_CLS_PATH_SEPARATOR, "/\\"},
        {TB_CLS_BLANK, "\t "},
        {TB_CLS_WHITESPACE, "\b\t\n\v\f\r "},
        {TB_CLS_WHITESPACE_NO_NEWLINE, "\b\t\v\f\r "},
        {TB_CLS_QUOTE, "\"'"},
        {TB_CLS_HYPHEN_TILDE, "-~"},
        {TB_CLS_OCTAL_DIGIT, "01234567"},
        {TB_CLS_HEX_DIGIT, "0123456789ABCDEFabcdef"},
        {TB_CLS_IDENT_START, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"},
        {TB_CLS_DEF_NAME, "-0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZ^_abcdefghijklmnopqrstuvwxyz"},
        {TB_CLS_COMPOUND_NAME,
         "\t -.0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_abcdefghijklmnopqrstuvwxyz"},
        {TB_CLS_SCHEME_SCAN, "\"'()"},
        {TB_CLS_PLAIN_VALUE,
         "!$%&+-./0123456789:@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_abcdefghijklmnopqrstuvwxyz|~"},
        {TB_CLS_XML_TOKEN_END, "\b\t\n\v\f\r />"},
        {TB_CLS_PUNCTUATION, "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
        {TB_CLS_SUFFIX_FORMAT_CHAR,
         "%-./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\\_abcdefghijklmnopqrstuvwxyz"},
        {TB_CLS_FALSE_LEAD, "0FNfn"},
        {TB_CLS_SET_SEPARATOR, "\b\t\n\v\f\r +,|"},
        {TB_CLS_NUMBER_LEAD, "-0123456789~"},
        {TB_CLS_SCRIPT_STOP, "\n$"},
        {TB_CLS_BLANK_HYPHEN, "\t -"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(members_of(c.cls), c.members) << tb_char_class_names[c.cls];
}

TEST(TbCharMap, PrintableIsEveryVisibleCharacter)
{
    std::string visible;
    for (int c = 0x21; c <= 0x7E; ++c)
        visible += static_cast<char>(c);
    EXPECT_EQ(members_of(TB_CLS_PRINTABLE), visible);
}

TEST(TbCharMap, ControlCharactersAndDelBelongToNoClass)
{
    for (int c : {1, 7, 14, 31, 127})
        EXPECT_EQ(tb_char_map_table[c], 0u) << c;
    // Backspace is a control character too, but it counts as white space, which is why code 8 is
    // missing from the list above.
    EXPECT_NE(tb_char_map_table['\b'] & tb_char_map_masks[TB_CLS_WHITESPACE], 0u);
}

TEST(TbCharMap, MembershipTestCountsNulButNeverHighBytes)
{
    for (int cls = 0; cls < TB_CHAR_CLASS_COUNT; ++cls) {
        EXPECT_EQ(is_tb_char_map_char(0xC3, tb_char_map_masks[cls]), 0) << cls;
        // Where char is signed this argument is -1, so the test must reject negative codes as well
        // as those above 127.
        EXPECT_EQ(is_tb_char_map_char(static_cast<char>(0xFF), tb_char_map_masks[cls]), 0) << cls;
        EXPECT_FALSE(tb_char_in_class('\0', cls)) << cls;
        EXPECT_FALSE(tb_char_in_class(0x80, cls)) << cls;
    }
    // A NUL can belong to a class by mask, so a test for the end of a token also succeeds at the
    // end of the text. By class number it is never a member, which is what stops the forward spn
    // scanners there.
    EXPECT_EQ(is_tb_char_map_char('\0', tb_char_map_masks[TB_CLS_TOKEN_END]), 1);
    EXPECT_EQ(is_tb_char_map_char('\0', tb_char_map_masks[TB_CLS_FALSE_LEAD]), 1);
    EXPECT_EQ(is_tb_char_map_char('\0', tb_char_map_masks[TB_CLS_WHITESPACE]), 0);
}

TEST(TbCharMap, SpanMapIsTheStoredOne)
{
    const unsigned char *map = calc_tb_char_map_spanners(TB_CLS_LETTER);
    // The pointers themselves are compared: the call must hand out the stored table, not a copy
    // built on request.
    EXPECT_EQ(map, tb_char_map_spanners[TB_CLS_LETTER]);
    EXPECT_EQ(map['q'], 1);
    EXPECT_EQ(map['1'], 0);
}

TEST(TbCharMap, ForwardScannersStopAtNul)
{
    const char blanks[] = " \t \n ";
    EXPECT_EQ(spn_tb_char_map_chars(blanks, TB_CLS_WHITESPACE), blanks + strlen(blanks));
    const char line[] = "no newline here";
    EXPECT_EQ(brk_tb_char_map_chars(line, TB_CLS_NEWLINE), line + strlen(line));
    const char word[] = "name_1 rest";
    EXPECT_EQ(spn_tb_char_map_chars(word, TB_CLS_IDENT), word + 6);
    EXPECT_EQ(brk_tb_char_map_chars(word, TB_CLS_WHITESPACE), word + 6);
    const char high[] = "ab\xC3\xA9";
    EXPECT_EQ(spn_tb_char_map_chars(high, TB_CLS_PRINTABLE), high + 2);
}

TEST(TbCharMap, BackwardScanners)
{
    const char text[] = "ab  ";
    // An end equal to the start means the whole text.
    EXPECT_EQ(spn_tb_char_map_back(text, text, TB_CLS_BLANK), text + 2);
    EXPECT_EQ(spn_tb_char_map_back(text, text + 3, TB_CLS_BLANK), text + 2);
    // The result is the position just after the character that stopped the scan. Here the last
    // character is already a blank, so brk stays at the end; from text + 2 it meets no blank and
    // runs back to the start.
    EXPECT_EQ(brk_tb_char_map_back(text, text, TB_CLS_BLANK), text + 4);
    EXPECT_EQ(brk_tb_char_map_back(text, text + 2, TB_CLS_BLANK), text);

    const char all_blank[] = "   ";
    EXPECT_EQ(spn_tb_char_map_back(all_blank, all_blank, TB_CLS_BLANK), all_blank);
    const char empty[] = "";
    EXPECT_EQ(spn_tb_char_map_back(empty, empty, TB_CLS_BLANK), empty);
    EXPECT_EQ(brk_tb_char_map_back(empty, empty, TB_CLS_BLANK), empty);
}

TEST(TbCharMap, WritableOverloadsReturnWritablePositions)
{
    // A writable array selects the overload returning char *, without which the assignment below
    // would not compile.
    char text[] = "  key";
    char *p = spn_tb_char_map_chars(text, TB_CLS_WHITESPACE);
    *p = 'K';
    EXPECT_STREQ(text, "  Key");
}

} // namespace
