/*
 * Checks printf-style formatting in two forms. The vector form takes an array of tagged arguments
 * and returns a negative length with a reason when the format does not fit them; the plain form
 * takes C variadic arguments. The table tests go through format, which turns either the text or
 * the reason into one string, while others call the buffer functions directly to check sizes and
 * truncation.
 */
#include "snv.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string format(const char *fmt, const std::vector<snv_arg_t> &args)
{
    char *text = nullptr;
    std::string error;
    // On success the text is the caller's to release with free; on failure the pointer must be
    // null, so nothing is left to release.
    int len = snv_asprintfv(&text, fmt, args.data(), args.size(), &error);
    if (len < 0) {
        EXPECT_EQ(text, nullptr);
        return "ERROR: " + error;
    }
    std::string out(text, static_cast<size_t>(len));
    // Equal lengths show that the text is terminated and that len does not count the NUL.
    EXPECT_EQ(strlen(text), static_cast<size_t>(len));
    free(text);
    return out;
}

TEST(SnvVector, FormatsLikePrintf)
{
    struct Case {
        const char *fmt;
        std::vector<snv_arg_t> args;
        std::string expected;
    };
    // Integers are cut to the width the conversion names: 257 as %hhd is 257 - 256 = 1, 4294967297
    // as %d is 1, and -32769 as %hd wraps to 32767. A negative star width means left alignment, so
    // -3 with the value 1 gives the digit and two blanks. %f also accepts an integer, 2 printing
    // as 2.0.
    const Case cases[] = {
        {"%s-%d", {snv_string("a"), snv_int(5)}, "a-5"},
        {"%-10s|", {snv_string("left")}, "left      |"},
        {"%2X", {snv_int(0xA)}, " A"},
        {"%08lX", {snv_int(0xBEEF)}, "0000BEEF"},
        {"%016llX", {snv_int(0x1234567890LL)}, "0000001234567890"},
        {"%zu", {snv_int(42)}, "42"},
        {"%hhd", {snv_int(257)}, "1"},
        {"%hu", {snv_int(65537)}, "1"},
        {"%u", {snv_int(-1)}, "4294967295"},
        {"%c%c", {snv_int('o'), snv_int('k')}, "ok"},
        {"%.3s", {snv_string("abcdef")}, "abc"},
        {"%*d|%-*d|", {snv_int(4), snv_int(7), snv_int(3), snv_int(8)}, "   7|8  |"},
        {"%*d", {snv_int(-3), snv_int(1)}, "1  "},
        {"%.*f", {snv_int(2), snv_double(3.14159)}, "3.14"},
        {"%5.1f", {snv_int(2)}, "  2.0"},
        {"%Lg", {snv_double(0.5)}, "0.5"},
        {"100%% %s", {snv_string("sure")}, "100% sure"},
        {"%2$s %1$s %2$s", {snv_string("a"), snv_string("b")}, "b a b"},
        {"%1$*2$d", {snv_int(5), snv_int(3)}, "  5"},
        {"%s", {snv_string(nullptr)}, "(null)"},
        {"%4095s", {snv_string("x")}, std::string(4094, ' ') + "x"},
        {"plain", {}, "plain"},
        {"", {}, ""},
        {"%#o %+d % d", {snv_int(8), snv_int(3), snv_int(4)}, "010 +3  4"},
        {"%x %X %o %lld %d %ld", {snv_int(255), snv_int(0xABC), snv_int(8), snv_int(-9000000000LL),
                                  snv_int(-2147483648LL), snv_int(-5)}, "ff ABC 10 -9000000000 -2147483648 -5"},
        {"%d|%hd|%hhu", {snv_int(4294967297LL), snv_int(-32769), snv_int(-1)}, "1|32767|255"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format(c.fmt, c.args), c.expected) << c.fmt;
}

TEST(SnvVector, RejectsMismatchesWithAReason)
{
    struct Case {
        const char *fmt;
        std::vector<snv_arg_t> args;
        const char *reason;  // part of the error text
    };
    // Widths and precisions are limited to 4095 whether written in the format or taken from an
    // argument. A star width is judged without its sign, so -4096 is reported as 4096.
    const Case cases[] = {
        {"%s %s", {snv_string("one")}, "no argument 2"},
        {"%d", {}, "no argument 1"},
        {"%s", {snv_int(5)}, "must be a string, argument 1 is an integer"},
        {"%d", {snv_string("x")}, "must be an integer, argument 1 is a string"},
        {"%f", {snv_string("x")}, "must be a number"},
        {"%*d", {snv_string("x"), snv_int(1)}, "field width must be an integer"},
        {"%3$s", {snv_string("a"), snv_string("b")}, "no argument 3"},
        {"%1$s %s", {snv_string("a"), snv_string("b")}, "mixed"},
        {"%n", {snv_pointer(nullptr)}, "`%n' is not allowed"},
        {"%y", {snv_int(1)}, "unknown conversion character `y'"},
        {"abc%", {}, "ends inside a conversion"},
        {"%ls", {snv_string("w")}, "wide strings"},
        {"%99999999999d", {snv_int(1)}, "number too large"},
        {"%2000000d", {snv_int(1)}, "field width 2000000 is larger than 4095"},
        {"%2147483647s", {snv_string("x")}, "field width 2147483647 is larger than 4095"},
        {"%4096s", {snv_string("x")}, "field width 4096 is larger than 4095"},
        {"%*s", {snv_int(-4096), snv_string("x")}, "field width 4096 is larger than 4095"},
        {"%.4096d", {snv_int(1)}, "precision 4096 is larger than 4095"},
        {"%.*f", {snv_int(2000000), snv_double(1)}, "precision 2000000 is larger"},
        {"%Ld", {snv_int(1)}, "`L' applies only"},
    };
    for (const Case &c : cases) {
        std::string got = format(c.fmt, c.args);
        EXPECT_NE(got.find(c.reason), std::string::npos) << c.fmt << " gave: " << got;
        // rfind with position 0 is a prefix test: the message must begin by naming the conversion.
        EXPECT_EQ(got.rfind("ERROR: conversion ", 0), 0u) << c.fmt << " gave: " << got;
    }
}

TEST(SnvVector, ErrorNamesTheConversion)
{
    std::vector<snv_arg_t> args = {snv_string("a"), snv_int(1)};
    EXPECT_EQ(format("%s then %5s", args),
              "ERROR: conversion 2 (`%5s'): the value must be a string, argument 2 is an integer");
}

TEST(SnvVector, SizedFormNeverWritesPastTheSize)
{
    char buf[8];
    memset(buf, 'Z', sizeof buf);
    snv_arg_t args[] = {snv_string("abcdefghij")};
    // Size 5 leaves room for four bytes and the NUL, while the result is the full length, 10. The
    // Z still in buf[5] shows that writing stopped at the given size.
    EXPECT_EQ(snv_bufprintfv(buf, 5, "%s", args, 1), 10);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(buf[5], 'Z');

    std::string error;
    // A failed call leaves an empty string in the buffer, not the text of the call before.
    EXPECT_LT(snv_bufprintfv(buf, sizeof buf, "%d", args, 1, &error), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_FALSE(error.empty());
    // A null buffer with size 0 just measures the text.
    EXPECT_EQ(snv_bufprintfv(nullptr, 0, "%s", args, 1), 10);
}

TEST(SnvVector, LongResultsGrowBeyondTheSmallBuffer)
{
    std::string wide = format("%300d|", {snv_int(7)});
    EXPECT_EQ(wide.size(), 301u);
    // The last four of 301 bytes: two blanks of padding, the digit in column 300 and the bar.
    EXPECT_EQ(wide.substr(297), "  7|");
}

TEST(SnvPlain, PositionalFormsThroughTheCLibrary)
{
    char buf[64];
    EXPECT_EQ(snv_snprintf(buf, sizeof buf, "%2$s:%1$d:%2$s", 7, "x"), 5);
    EXPECT_STREQ(buf, "x:7:x");
    // As with snprintf, the result is the untruncated length, 9, although only three bytes and the
    // NUL fit.
    EXPECT_EQ(snv_snprintf(buf, 4, "%s", "truncated"), 9);
    EXPECT_STREQ(buf, "tru");
    char *text = nullptr;
    EXPECT_EQ(snv_asprintf(&text, "%-4s|%03d", "ab", 5), 8);
    EXPECT_STREQ(text, "ab  |005");
    free(text);
}

} // namespace
