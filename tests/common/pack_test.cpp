/*
 * Checks STR_Pack and STR_Unpack, which move a list of items (count, size, pointer) between
 * variables and a big-endian byte record. Each item starts at an even offset, a pad byte is
 * skipped rather than written, and the returned length is rounded up to an even number. A null
 * pointer on an item skips its bytes. In STR_Pack a zero count or a text item ends the list, and a
 * null record only measures. Both functions return packTooShort when the record is too small or an
 * item is malformed, and then leave the record or the variables as they were.
 */
#include "vesk/common/pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes take(const uint8_t* p, size_t n) { return Bytes(p, p + n); }

TEST(Pack, ItemsStartAtEvenOffsetsAndPadBytesAreSkipped) {
    uint16_t word = 0x1234;
    uint8_t byte = 0x56;
    uint32_t value = 0x789ABCDE;
    uint8_t record[16];
    std::memset(record, 0xEE, sizeof record);
    int32_t length = STR_Pack(record, sizeof record,
                              {{1, packWord, &word}, {1, 1, &byte}, {1, packLong, &value}});
    // The word takes offsets 0-1 and the byte offset 2; the pad at 3 keeps its 0xEE; the long
    // takes 4-7, for 8 bytes.
    EXPECT_EQ(length, 8);
    EXPECT_EQ(take(record, 9), (Bytes{0x12, 0x34, 0x56, 0xEE, 0x78, 0x9A, 0xBC, 0xDE, 0xEE}));
}

// The shape of a data store's header head: 33 bytes in a 34-byte record.
struct Head {
    // The fields add up to 4*3 + 2*2 + 16 + 1 = 33 bytes with no pad, since every item lands on an
    // even offset.
    uint32_t a, b, c;
    uint16_t d, e;
    uint32_t f[4];
    uint8_t g;
};

TEST(Pack, HeaderShapedRecordRoundTrips) {
    Head in{0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E, 0x0F10, {1, 2, 3, 0xFFFFFFFF}, 0x7F};
    uint8_t record[34];
    std::memset(record, 0, sizeof record);
    auto packed = STR_Pack(record, sizeof record,
                           {{1, 4, &in.a}, {1, 4, &in.b}, {1, 4, &in.c}, {1, 2, &in.d},
                            {1, 2, &in.e}, {4, 4, in.f}, {1, 1, &in.g}});
    // 33 bytes of data round up to 34; f[3] lands at 28-31 and g at 32.
    EXPECT_EQ(packed, 34);
    EXPECT_EQ(take(record, 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(take(record + 12, 4), (Bytes{0x0D, 0x0E, 0x0F, 0x10}));
    EXPECT_EQ(take(record + 28, 5), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));

    Head out{};
    auto unpacked = STR_Unpack(record, 33, true,
                               {{1, 4, &out.a}, {1, 4, &out.b}, {1, 4, &out.c}, {1, 2, &out.d},
                                {1, 2, &out.e}, {4, 4, out.f}, {1, 1, &out.g}});
    EXPECT_EQ(unpacked, 34) << "a 33-byte record reads fully; the length rounds up";
    EXPECT_EQ(out.a, in.a);
    EXPECT_EQ(out.b, in.b);
    EXPECT_EQ(out.c, in.c);
    EXPECT_EQ(out.d, in.d);
    EXPECT_EQ(out.e, in.e);
    EXPECT_EQ(std::memcmp(out.f, in.f, sizeof in.f), 0);
    EXPECT_EQ(out.g, in.g);
}

TEST(Pack, MixedElementsAndFinalText) {
    PackMixed mixed[2] = {{0x01020304, 0x0506, 0x07, 0x08}, {0xA0B0C0D0, 0xE0F0, 0x11, 0x22}};
    int16_t signedWord = -2;
    uint8_t record[32];
    std::memset(record, 0xEE, sizeof record);
    int32_t length = STR_Pack(record, sizeof record,
                              {{2, packMixed, mixed}, {1, packWord, &signedWord}, {1, packText, "hi"},
                               {1, packWord, &signedWord}});
    // Each PackMixed takes 8 bytes (4+2+1+1). The word -2 is stored as FF FE at 16-17, and "hi"
    // with its NUL at 18-20. The word after the text is never written, so record[21] keeps 0xEE.
    EXPECT_EQ(length, 22) << "16 + 2 + 3 with its NUL, rounded up; the text ends the list";
    EXPECT_EQ(take(record, 21),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x11, 0x22, 0xFF,
                     0xFE, 'h', 'i', 0}));
    EXPECT_EQ(record[21], 0xEE);

    PackMixed back[2] = {};
    int16_t word = 0;
    char text[8] = "zzzzzzz";
    // For a text item the count is the size of the destination buffer, here 8.
    EXPECT_EQ(STR_Unpack(record, length, true,
                         {{2, packMixed, back}, {1, packWord, &word}, {sizeof text, packText, text}}),
              22);
    EXPECT_EQ(std::memcmp(back, mixed, sizeof mixed), 0);
    EXPECT_EQ(word, -2);
    EXPECT_STREQ(text, "hi");
}

TEST(Pack, NullSourceAdvancesWithoutWritingAndCountZeroEnds) {
    uint32_t value = 0x11223344;
    uint16_t word = 0x5566;
    uint8_t record[12];
    std::memset(record, 0xEE, sizeof record);
    int32_t length = STR_Pack(record, sizeof record,
                              {{1, packLong, nullptr}, {1, packWord, &word}, {0, packLong, &value},
                               {1, packLong, &value}});
    // The null long moves past 4 bytes without writing them, and the word fills 4-5. The zero
    // count stops the list before the last long: 6 bytes.
    EXPECT_EQ(length, 6);
    EXPECT_EQ(take(record, 8), (Bytes{0xEE, 0xEE, 0xEE, 0xEE, 0x55, 0x66, 0xEE, 0xEE}));
    EXPECT_EQ(STR_Pack(nullptr, 0, {{1, packLong, nullptr}, {1, packText, "abc"}}), 8)
        << "a null record only measures";
}

TEST(Unpack, MeasuringChangesNoVariable) {
    const uint8_t record[] = {0x00, 0x2A, 0x01, 0xEE, 'n', 'a', 'm', 'e', 0, 0xEE};
    uint16_t word = 7;
    uint8_t byte = 7;
    char text[8] = "keep";
    auto items = {UnpackItem{1, packWord, &word}, UnpackItem{1, 1, &byte},
                  UnpackItem{sizeof text, packText, text}};
    // Word 0x002A at 0-1, byte at 2, pad at 3, then "name" and its NUL at 4-8: 9 bytes rounded to
    // 10. With false the call only measures.
    EXPECT_EQ(STR_Unpack(record, sizeof record, false, items), 10);
    EXPECT_EQ(word, 7);
    EXPECT_EQ(byte, 7);
    EXPECT_STREQ(text, "keep");
    EXPECT_EQ(STR_Unpack(record, sizeof record, true, items), 10);
    EXPECT_EQ(word, 0x2A);
    EXPECT_EQ(byte, 1);
    EXPECT_STREQ(text, "name");
}

TEST(Unpack, NullDestinationSkipsAndLongTextIsCut) {
    const uint8_t record[] = {0xAB, 0xCD, 'l', 'o', 'n', 'g', 'e', 'r', 0};
    char text[4];
    // The skipped word takes 2 bytes and "longer" with its NUL takes 7, so 9 rounds to 10. The
    // 4-byte buffer receives three characters and a NUL.
    EXPECT_EQ(STR_Unpack(record, sizeof record, true, {{1, packWord, nullptr}, {4, packText, text}}),
              10);
    EXPECT_STREQ(text, "lon");
}

TEST(Unpack, DamagedRecordsAreRefusedWithoutChangingAnything) {
    const uint8_t record[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 'a', 'b'};
    struct Case {
        const char* what;
        int32_t size;
        std::vector<UnpackItem> items;
    };
    uint16_t word = 7;
    uint32_t value = 7;
    char text[8] = "keep";
    // Each case fails after its first item, yet word keeps 7, so the whole record is checked
    // before any variable is written. Size 5 ends inside the long at 2-5. In the text case the
    // long is skipped and the text from offset 6 finds no NUL within 7 bytes. In the pad case the
    // word would need offsets 4-5 of a 3-byte record.
    const Case cases[] = {
        {"record ends inside the second item", 5, {{1, packWord, &word}, {1, packLong, &value}}},
        {"text without its NUL", 7, {{1, packWord, &word}, {1, packLong, nullptr}, {8, packText, text}}},
        {"pad byte beyond the end", 3, {{1, 3, nullptr}, {1, 2, &word}}},
        {"negative count", 7, {{1, packWord, &word}, {-1, 4, &value}}},
        {"size below -1", 7, {{1, packWord, &word}, {1, -2, &value}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t result = STR_Unpack(record, c.size, true, std::span<const UnpackItem>(c.items));
        EXPECT_EQ(result, packTooShort);
        EXPECT_EQ(word, 7);
        EXPECT_EQ(value, 7u);
        EXPECT_STREQ(text, "keep");
    }
    // A null record is refused even with a nonzero size.
    EXPECT_EQ(STR_Unpack(nullptr, 10, true, {{1, packWord, &word}}), packTooShort);
}

TEST(Pack, TooSmallBufferIsRefusedUntouched) {
    uint32_t value = 0x11223344;
    uint8_t record[6];
    std::memset(record, 0xEE, sizeof record);
    EXPECT_EQ(STR_Pack(record, sizeof record, {{1, packLong, &value}, {1, packText, "ab"}}),
              packTooShort) << "needs 4 + 3 rounded to 8";
    // The refused pack leaves every byte of the record unchanged.
    EXPECT_EQ(take(record, 6), Bytes(6, 0xEE));
    EXPECT_EQ(STR_Pack(record, 5, {{1, packLong, &value}, {1, 1, &value}}), packTooShort)
        << "5 bytes do not hold the even length 6";
    // A negative count is refused when packing as well as when unpacking.
    EXPECT_EQ(STR_Pack(record, sizeof record, {{-3, packLong, &value}}), packTooShort);
}

} // namespace
