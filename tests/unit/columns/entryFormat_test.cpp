/*
 * Checks a parser and formatter for printf-style formats that take one string. Accepted formats go
 * through apply, which parses, asks for the output length, fills a string of that size and
 * compares the two lengths. Refused ones stop at the parser, which must return no value and leave
 * a message in the error string.
 */
#include "entryFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string apply(const std::string& format, const std::string& entry)
{
    std::string error;
    auto fmt = parse_entry_format(format, error);
    EXPECT_TRUE(fmt.has_value()) << format << ": " << error;
    if (!fmt)
        return {};
    // The string has exactly the announced length, so formatted_length must agree with the count
    // format_entry returns.
    std::string out(formatted_length(*fmt, entry.size()), '\0');
    EXPECT_EQ(format_entry(*fmt, entry, out.data()), out.size()) << format;
    return out;
}

struct format_case_t {
    const char* format;
    const char* entry;
    const char* expected;   // what printf writes for the same format and entry
};

TEST(EntryFormat, AppliesTheOneStringConversionAsPrintfDoes)
{
    const format_case_t cases[] = {
        {"[%s]", "ab", "[ab]"},
        {"%5s|", "ab", "   ab|"},
        {"%-5s|", "ab", "ab   |"},
        {"%-1s|", "abc", "abc|"},
        {"%.1s", "abc", "a"},
        {"%6.2s", "abc", "    ab"},
        {"%.0s<", "abc", "<"},
        {"%1$s-%%", "ab", "ab-%"},
        {"%-05s|", "ab", "ab   |"},
        {"%+ #0'4s", "ab", "  ab"},
        {"100%% sure", "ab", "100% sure"},
        {"", "ab", ""},
        {"%s", "", ""},
        {"%3s", "\xc3\xa9", " \xc3\xa9"},   // widths count bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(apply(c.format, c.entry), c.expected) << "format " << c.format;
    // 4094 blanks and one byte fill the field; %4096s, one wider, is in the refused list below.
    EXPECT_EQ(apply("%4095s", "x"), std::string(4094, ' ') + "x") << "the widest field";
}

TEST(EntryFormat, RefusesFormatsThatNeedAnythingButOneString)
{
    const char* bad[] = {
        "%s %s", "%s%d", "%d", "%c", "%n", "%p", "%m", "%*s", "%.*s", "%ls", "%hs", "%zs",
        "%2$s", "%0$s", "%", "abc%", "%-", "%5.", "%99999999999s", "%.99999999999s",
        "%2147483647s", "%4096s", "%-4096s",
    };
    for (const char* format : bad) {
        std::string error;
        EXPECT_FALSE(parse_entry_format(format, error).has_value()) << "format " << format;
        EXPECT_FALSE(error.empty()) << "format " << format;
    }
}

} // namespace
