/*
 * Tests the bounded string routines: STR_VPrintf and STR_Printf with their own set of conversions,
 * bounded copy and concatenation, comparisons, and decimal and hex number conversions. Most tests
 * fill the buffer with '#' first, so a byte written past the given size shows up. FmtArgs wraps a
 * vector of argument slots for STR_VPrintf. Each table case runs against a real buffer and against
 * a null destination, and both counts must match. Bounded routines take the size of the whole
 * buffer, NUL included, and return the number of characters written, or that would be written.
 */
#include "vesk/common/strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One table row: the format, its argument slots, the buffer size passed, the expected text and the
// expected return value.
struct FormatCase {
    const char* format;
    std::vector<uintptr_t> args;
    int32_t size;
    const char* expected;
    int16_t result;
};

// The %s rows pass this by address, so the slot holds the pointer value.
const char* const kHello = "Hello";

// Slots as the variadic front end fills them: 64-bit slots whose upper bits
// must be ignored by the 16- and 32-bit conversions.
const std::vector<FormatCase> kFormatCases = {
    {"%t", {FCC("NORM")}, 32, "NORM", 4},
    {"%t", {5}, 32, "$005", 4},
    {"%t", {0xFFF}, 32, "$FFF", 4},
    {"%t", {0x00414243}, 32, " ABC", 4},
    {"%t", {0x41004300}, 32, "A C ", 4},
    {"%05d", {vesk_slot(-42)}, 32, "-0042", 5},
    {"%5d", {vesk_slot(-42)}, 32, "  -42", 5},
    {"%3d", {12345}, 32, "12345", 5},
    {"%lx", {255}, 32, "FF", 2},
    {"%08lx", {255}, 32, "000000FF", 8},
    {"%lx", {vesk_slot(-1)}, 32, "FFFFFFFF", 8},
    {"%d", {0x1FFFFFFFFull}, 32, "-1", 2},
    {"%ld", {vesk_slot(INT32_MIN)}, 32, "-2147483648", 11},
    {"%010ld", {vesk_slot(-5)}, 32, "-000000005", 10},
    {"%12d", {7}, 32, "         7", 10},
    {"%hd", {0x18000}, 32, "-32768", 6},
    {"%hd", {0x1FFFF}, 32, "-1", 2},
    {"%hx", {0xFFFF}, 32, "FFFFFFFF", 8},
    {"%hx", {0x7FFF}, 32, "7FFF", 4},
    {"%04hx", {0xA}, 32, "000A", 4},
    {"%c", {'x'}, 32, "x", 1},
    {"%s!", {reinterpret_cast<uintptr_t>(kHello)}, 32, "Hello!", 6},
    {"[%s]", {0}, 32, "[]", 2},
    {"100%%", {}, 32, "100%", 4},
    {"100%", {}, 32, "100%", 4},
    // Not conversions: produced as text, and they take no argument.
    {"%u%d", {5}, 32, "%u5", 3},
    {"%ls%hs%q", {}, 32, "%ls%hs%q", 8},
    {"%-5d", {}, 32, "%-5d", 4},
    // A conversion without a slot reads 0.
    {"%d %s.", {}, 32, "0 .", 3},
    // Bounded output.
    {"abcdefg", {}, 5, "abcd", 4},
    {"abcdefg", {}, 1, "", 0},
    {"%s", {reinterpret_cast<uintptr_t>(kHello)}, 4, "Hel", 3},
    {"%05d", {42}, 4, "000", 3},
    {"%t", {FCC("NORM")}, 3, "NO", 2},
};

// Worked rows from the table. %d of 0x1FFFFFFFF keeps the low 32 bits, 0xFFFFFFFF, and prints -1.
// %hd of 0x18000 keeps 0x8000 and prints -32768. %hx sign-extends 0xFFFF to FFFFFFFF while 0x7FFF
// stays 7FFF. %t prints a zero byte of the code as a space, and a small code such as 5 as $005.
// %12d yields only 10 characters. Padding counts against the bound, so %05d of 42 in size 4 gives
// 000.
TEST(Printf, ConversionsWidthsAndBounds) {
    for (const FormatCase& c : kFormatCases) {
        SCOPED_TRACE(std::string("format \"") + c.format + "\" size " + std::to_string(c.size));
        char buf[40];
        std::memset(buf, '#', sizeof buf);
        int16_t n = STR_VPrintf(buf, c.size, c.format, FmtArgs(c.args));
        EXPECT_EQ(n, c.result);
        EXPECT_STREQ(buf, c.expected);
        // buf[c.size] is the first byte past the bound; no size in the table exceeds 32, and buf
        // holds 40.
        EXPECT_EQ(buf[c.size], '#') << "wrote past the given size";
        // Counting without a destination gives the same number within the same size.
        EXPECT_EQ(STR_VPrintf(nullptr, c.size, c.format, FmtArgs(c.args)), c.result);
    }
}

TEST(Printf, NullDestinationWithSizeZeroMeasuresEverything) {
    // With a null destination, size 0 counts without limit, so "NORM-x" gives 6. With size 4 only
    // the 3 characters that would fit are counted.
    EXPECT_EQ(STR_Printf(nullptr, 0, "%t-%s", FCC("NORM"), "x"), 6);
    EXPECT_EQ(STR_Printf(nullptr, 0, "abcdefghijklmnop"), 16);
    EXPECT_EQ(STR_Printf(nullptr, 4, "abcdefghijklmnop"), 3);
}

TEST(Printf, DestinationWithoutRoomIsNotTouched) {
    char buf[4] = {'#', '#', '#', '#'};
    // With a real buffer, a size of 0 or below writes nothing, not even a NUL, and returns 0.
    EXPECT_EQ(STR_Printf(buf, 0, "abc"), 0);
    EXPECT_EQ(STR_Printf(buf, -3, "abc"), 0);
    EXPECT_EQ(buf[0], '#');
}

TEST(Printf, VariadicArgumentsKeepTheirTypesMeaning) {
    char buf[64];
    // Each variadic argument is read by its conversion: int16_t -1 under %hx prints FFFFFFFF, and
    // uint32_t 0xFFFFFFFF under %ld prints -1.
    int16_t n = STR_Printf(buf, sizeof buf, "%hd %hx %d %s %c %t %ld", int16_t{-2}, int16_t{-1}, -7,
                           "ok", 'Z', FCC("VxRb"), uint32_t{0xFFFFFFFF});
    EXPECT_STREQ(buf, "-2 FFFFFFFF -7 ok Z VxRb -1");
    EXPECT_EQ(n, static_cast<int16_t>(std::strlen(buf)));
}

struct CopyCase {
    const char* src;
    int32_t size;
    const char* expected;
    int16_t result;
};

TEST(CopyN, CopiesAtMostSizeMinusOne) {
    // At most size - 1 characters are copied and a NUL follows, so size 4 gives "Mem". A null
    // source yields an empty string.
    const CopyCase cases[] = {
        {"Memo", 10, "Memo", 4}, {"Memo", 5, "Memo", 4}, {"Memo", 4, "Mem", 3},
        {"Memo", 1, "", 0},      {"", 8, "", 0},         {nullptr, 8, "", 0},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.size);
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(STR_CopyN(buf, c.src, c.size), c.result);
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(buf[c.size], '#');
    }
}

TEST(CopyN, NullDestinationAndSizesWithoutRoom) {
    // A null destination returns the length that would be copied under the same size, e.g. 2 for
    // size 3.
    EXPECT_EQ(STR_CopyN(nullptr, "Memo", 10), 4);
    EXPECT_EQ(STR_CopyN(nullptr, "Memo", 3), 2);
    EXPECT_EQ(STR_CopyN(nullptr, "Memo", 0), 0);
    char buf[2] = {'#', '#'};
    EXPECT_EQ(STR_CopyN(buf, "Memo", 0), 0);
    EXPECT_EQ(buf[0], '#') << "size 0 leaves no room even for the NUL";
}

TEST(Copy, OverlappingRangesInBothDirections) {
    char buf[16] = "abcdef";
    // Overlap works in both directions: copying "abcdef" two bytes later yields "ababcdef", and
    // copying from three bytes in yields "bcdef".
    STR_Copy(buf + 2, buf);
    EXPECT_STREQ(buf, "ababcdef");
    STR_Copy(buf, buf + 3);
    EXPECT_STREQ(buf, "bcdef");
    char other[16] = "0123456789";
    EXPECT_EQ(STR_CopyN(other, other + 4, 4), 3);
    EXPECT_STREQ(other, "456");
}

TEST(Cat, AppendsAndStaysWithinSize) {
    char buf[16] = "ab";
    EXPECT_EQ(STR_Cat(buf, "cd"), buf);
    EXPECT_STREQ(buf, "abcd");

    char a[16] = "ab";
    // The size bounds the whole buffer, old text included: "ab" plus "cdef" in size 5 leaves room
    // for 2 more characters and the NUL. The result is the new length, or the old length when
    // nothing is appended.
    EXPECT_EQ(STR_CatN(a, "cdef", 5), 4);
    EXPECT_STREQ(a, "abcd");
    EXPECT_EQ(STR_CatN(a, "x", 5), 4) << "already full: the old length";
    EXPECT_STREQ(a, "abcd");
    EXPECT_EQ(STR_CatN(a, "x", 3), 4) << "longer than the size: left alone";
    EXPECT_STREQ(a, "abcd");
    EXPECT_EQ(STR_CatN(a, "xy", 16), 6);
    EXPECT_STREQ(a, "abcdxy");
}

struct CompareCase {
    const char* a;
    const char* b;
    int32_t n;
    int16_t expected;
};

TEST(Compare, WholeStringsAsUnsignedBytes) {
    // Returns only -1, 0 or 1 and compares bytes as unsigned; a string that is a prefix of the
    // other sorts first.
    EXPECT_EQ(STR_Compare("abc", "abd"), -1);
    EXPECT_EQ(STR_Compare("abd", "abc"), 1);
    EXPECT_EQ(STR_Compare("abc", "abc"), 0);
    EXPECT_EQ(STR_Compare("ab", "abc"), -1);
    EXPECT_EQ(STR_Compare("\xE9", "a"), 1) << "0xE9 sorts above ASCII";
}

TEST(Compare, BoundedComparisonsAsSigned8Bit) {
    // The bounded form returns the difference of the first unequal bytes, taken as signed 8-bit
    // values. 0xE9 is -23, so against 'a' (97) it gives -120. A string that ends early counts its
    // NUL, as in 0 - 'c'. A bound of 0 compares nothing and gives 0.
    const CompareCase cases[] = {
        {"abc", "abd", 3, 'c' - 'd'},
        {"abc", "abd", 2, 0},
        {"ab", "abc", 5, -'c'},
        {"abc", "ab", 5, 'c'},
        {"same", "same", 10, 0},
        {"x", "y", 0, 0},
        {"\xE9", "a", 1, -23 - 'a'},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(STR_CompareN(c.a, c.b, c.n), c.expected);
    }
}

TEST(Compare, NoCaseBoundedFoldsOnlyAsciiLetters) {
    const CompareCase cases[] = {
        {"abc", "ABD", 3, -1},
        {"Hello", "hELLO", 5, 0},
        {"a[", "A{", 2, '[' - '{'},
        {"\xE9", "\xC9", 1, -23 - (-55)},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(STR_CompareNoCaseN(c.a, c.b, c.n), c.expected);
    }
}

TEST(Compare, NoCaseWholeStrings) {
    EXPECT_EQ(STR_CompareNoCase("abc", "ABC"), 0);
    EXPECT_LT(STR_CompareNoCase("ABC", "abd"), 0);
    EXPECT_GT(STR_CompareNoCase("Zebra", "apple"), 0);
    EXPECT_LT(STR_CompareNoCase("ab", "ABC"), 0);
    EXPECT_GT(STR_CompareNoCase("\xE9", "Z"), 0) << "accented letters compare unsigned";
    EXPECT_NE(STR_CompareNoCase("\xE9", "\xC9"), 0) << "only A-Z fold";
}

TEST(Numbers, ParseDecimalAndHex) {
    // Leading spaces and a sign are accepted, and parsing stops at the first non-digit; text with
    // no digits gives 0. The value wraps in 32 bits: 4294967297 is 2^32 + 1, hence 1.
    EXPECT_EQ(STR_ToInt("  -123abc"), -123);
    EXPECT_EQ(STR_ToInt("+42"), 42);
    EXPECT_EQ(STR_ToInt("x12"), 0);
    EXPECT_EQ(STR_ToInt(""), 0);
    EXPECT_EQ(STR_ToInt("-2147483648"), INT32_MIN);
    EXPECT_EQ(STR_ToInt("4294967297"), 1) << "wraps in 32 bits";

    int16_t digits = -1;
    // At most 8 hex digits are read, in either case. The number of digits used goes to the second
    // argument when it is not null, and no digits gives 0.
    EXPECT_EQ(STR_HexToInt("1aF;", &digits), 0x1AFu);
    EXPECT_EQ(digits, 3);
    EXPECT_EQ(STR_HexToInt("123456789", &digits), 0x12345678u);
    EXPECT_EQ(digits, 8);
    EXPECT_EQ(STR_HexToInt("FFFFFFFF", nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(STR_HexToInt("g1", &digits), 0u);
    EXPECT_EQ(digits, 0);
}

TEST(Numbers, FormatDecimalAndHex) {
    char buf[16];
    // Both return the number of characters, also with a null destination. FromHex prints uppercase
    // without leading zeros, and 0 as a single digit.
    EXPECT_EQ(STR_FromInt(buf, INT32_MIN), 11);
    EXPECT_STREQ(buf, "-2147483648");
    EXPECT_EQ(STR_FromInt(nullptr, 1234), 4);
    EXPECT_EQ(STR_FromHex(buf, 0), 1);
    EXPECT_STREQ(buf, "0");
    EXPECT_EQ(STR_FromHex(buf, 0xABC), 3);
    EXPECT_STREQ(buf, "ABC");
    EXPECT_EQ(STR_FromHex(nullptr, 0xFFFFFFFF), 8);
    // The size includes the NUL, so -12345 in size 4 keeps "-12".
    EXPECT_EQ(STR_IntToText(buf, -12345, 4), 3);
    EXPECT_STREQ(buf, "-12");
}

} // namespace
