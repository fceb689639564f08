/*
 * Drives GFX_ConvertRow through a table of depth pairs. Each case copies a pre-filled destination,
 * converts one source row into it and compares every byte, so bytes the conversion must leave
 * alone keep their fill value. Cases use the module's own 555 palette unless ownPalette is false.
 * Options 2 and 4 select the transparent and byte-swapped paths, as the case names show. Test
 * names come from the name field, so each name must be unique and usable as a gtest identifier.
 */
#include "gfx_fixture.h"

#include <vector>

namespace {

struct ConvertCase {
    const char* name;
    // Bit depths of source and destination. The call passes dd before sd, so a case such as "1to2"
    // has sd 1 and dd 2.
    int16_t sd, dd;
    // One source row. Its byte count, not a pixel count, is what the call passes as the length, so
    // in "1to8" a single source byte yields eight destination bytes.
    std::vector<uint8_t> src;
    // Destination contents before the call. Fill values such as 9 or 7 show which bytes the
    // conversion keeps; the two cases converting to 24 bits expect all three 9s back unchanged.
    std::vector<uint8_t> dstBefore;
    // Option bits. With 2, a source of index 0 (8-bit) or 0xFFFF (16-bit) keeps the destination's
    // fill. With 4, 16-bit values are written or read high byte first: 125 becomes {0x7C, 0x42}
    // instead of {0x42, 0x7C}.
    uint16_t options;
    bool ownPalette; // the module's palette, else none (the built-in one)
    // Whole destination after the call. For "1to2", source 0xA0 holds the pixels 1,0,1,0,0,0,0,0;
    // each 1 becomes 11 and each 0 becomes 00, giving 0xCC then 0x00. For "2to1", 0x1B holds
    // 0,1,2,3; values 2 and 3 give 1, so the result is 0x30.
    std::vector<uint8_t> expected;
};

// Adds the case table to GfxTest, whose SetUp starts the memory and graphics modules before each
// case.
class ConvertRowTest : public GfxTest, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(ConvertRowTest, ConvertsOneRow) {
    const ConvertCase& c = GetParam();
    // Converts into a copy, so the final comparison also covers the bytes the call must not touch.
    std::vector<uint8_t> dst = c.dstBefore;
    // Only the palette and options vary per case; the other two pointer arguments are null
    // throughout.
    GFX_ConvertRow(dst.data(), c.src.data(), c.dd, c.sd, static_cast<int32_t>(c.src.size()),
                   nullptr, c.ownPalette ? GFX_Module()->palette555 : nullptr, nullptr, c.options);
    // Compares whole vectors, so writing too few or too many bytes fails and shows the full
    // contents.
    EXPECT_EQ(dst, c.expected);
}

// 555 values used below: white 0x7FFF, black 0, FF1111 (entry 125) 0x7C42,
// and with the built-in 16-bit table entry 125 is FF0000, 0x7C00.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ConvertRowTest,
    ::testing::Values(
        ConvertCase{"same8", 8, 8, {1, 0, 3}, {9, 9, 9}, 0, true, {1, 0, 3}},
        ConvertCase{"same8_transparent", 8, 8, {1, 0, 3}, {9, 9, 9}, 2, true, {1, 9, 3}},
        ConvertCase{"same16_swapped",
                    16,
                    16,
                    {0x12, 0x34, 0xFF, 0x7F},
                    {0, 0, 0, 0},
                    4,
                    true,
                    {0x34, 0x12, 0x7F, 0xFF}},
        ConvertCase{"same16_transparent",
                    16,
                    16,
                    {0xFF, 0xFF, 0x01, 0x02},
                    {5, 5, 5, 5},
                    2,
                    true,
                    {5, 5, 0x01, 0x02}},
        ConvertCase{"same1", 1, 1, {0xA5}, {0}, 0, true, {0xA5}},
        ConvertCase{"1to2", 1, 2, {0xA0}, {0, 0}, 0, true, {0xCC, 0x00}},
        ConvertCase{"1to4", 1, 4, {0x80}, {0, 0, 0, 0}, 0, true, {0xF0, 0, 0, 0}},
        ConvertCase{"1to8",
                    1,
                    8,
                    {0x81},
                    std::vector<uint8_t>(8, 7),
                    0,
                    true,
                    {255, 0, 0, 0, 0, 0, 0, 255}},
        ConvertCase{"1to16",
                    1,
                    16,
                    {0x40},
                    std::vector<uint8_t>(16, 7),
                    0,
                    true,
                    {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xFF}},
        ConvertCase{"2to1", 2, 1, {0x1B}, {0}, 0, true, {0x30}},
        ConvertCase{"4to1", 4, 1, {0x7F}, {0}, 0, true, {0x40}},
        ConvertCase{"2to4", 2, 4, {0x1B}, {0, 0}, 0, true, {0x04, 0x8C}},
        ConvertCase{"4to2", 4, 2, {0x4F}, {0}, 0, true, {0x70}},
        ConvertCase{"2to8", 2, 8, {0x1B}, {9, 9, 9, 9}, 0, true, {0, 221, 218, 255}},
        ConvertCase{"4to8", 4, 8, {0x01, 0x9F}, {9, 9, 9, 9}, 0, true, {0, 224, 165, 255}},
        ConvertCase{"2to16",
                    2,
                    16,
                    {0xC0},
                    std::vector<uint8_t>(8, 9),
                    0,
                    true,
                    {0, 0, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F}},
        ConvertCase{"8to1", 8, 1, {0, 255, 216, 224}, {0}, 0, true, {0x60}},
        ConvertCase{"8to2", 8, 2, {0, 255, 221, 218}, {0}, 0, true, {0x36}},
        ConvertCase{"8to4", 8, 4, {0, 255}, {0}, 0, true, {0x0F}},
        ConvertCase{"8to16", 8, 16, {0, 125}, {9, 9, 9, 9}, 0, true, {0xFF, 0x7F, 0x42, 0x7C}},
        ConvertCase{"8to16_swapped", 8, 16, {125}, {9, 9}, 4, true, {0x7C, 0x42}},
        ConvertCase{
            "8to16_transparent", 8, 16, {0, 125}, {9, 9, 9, 9}, 2, true, {9, 9, 0x42, 0x7C}},
        ConvertCase{"8to16_builtin", 8, 16, {125}, {9, 9}, 0, false, {0x00, 0x7C}},
        ConvertCase{"16to1", 16, 1, {0xEF, 0x3D, 0x10, 0x42}, {0}, 0, true, {0x80}},
        ConvertCase{"16to2", 16, 2, {0xE0, 0x03, 0x00, 0x00}, {0}, 0, true, {0x30}},
        ConvertCase{"16to4", 16, 4, {0x00, 0x02}, {0}, 0, true, {0x70}},
        ConvertCase{"16to8", 16, 8, {0x00, 0x7C, 0xFF, 0x7F}, {9, 9}, 0, true, {125, 0}},
        ConvertCase{"16to8_swapped", 16, 8, {0x7C, 0x00}, {9}, 4, true, {125}},
        ConvertCase{"24to1", 24, 1, {0x80, 0x80, 0x80, 0x81, 0x80, 0x80}, {0}, 0, true, {0x80}},
        ConvertCase{"24to2", 24, 2, {0, 0x40, 0, 0, 0xFF, 0}, {0}, 0, true, {0x80}},
        ConvertCase{"24to4", 24, 4, {0, 0x10, 0}, {0}, 0, true, {0xE0}},
        ConvertCase{"24to16", 24, 16, {0xFF, 0x11, 0x11}, {0, 0}, 0, true, {0x42, 0x7C}},
        ConvertCase{"24to16_swapped", 24, 16, {0xFF, 0x11, 0x11}, {0, 0}, 4, true, {0x7C, 0x42}},
        ConvertCase{"8to24_writes_nothing", 8, 24, {1}, {9, 9, 9}, 0, true, {9, 9, 9}},
        ConvertCase{"16to24_writes_nothing", 16, 24, {1, 2}, {9, 9, 9}, 0, true, {9, 9, 9}}),
    [](const ::testing::TestParamInfo<ConvertCase>& info) { return std::string(info.param.name); });

} // namespace
