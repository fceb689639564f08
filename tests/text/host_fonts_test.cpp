/*
 * Tests the host font layer directly: opening fonts by cell height and weight, the box heights
 * that result, sharing of open fonts with reference counts, fitting text to a width, single-byte
 * text and clipped drawing into a raw three-byte-per-pixel buffer. Tests open fonts through
 * FontRef so each font is released when its scope ends.
 */
#include "vesk/plat_src/host/host_fonts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Releasing on destruction keeps a failed assertion from leaving the open count raised, which
// FontsAreSharedByCellAndWeightAndClosedWithTheLastReference reads.
struct FontRef {
    HostFont* f;
    FontRef(int32_t cell, int32_t weight) : f(HOST_FontOpen(cell, weight)) {}
    ~FontRef() { HOST_FontRelease(&f); }
};

TEST(HostFonts, CellHeightsOfTheProgramsFontsAreMetExactly) {
    for (int32_t cell : {13, 16, 21, 23}) {
        FontRef r(cell, 100);
        ASSERT_NE(r.f, nullptr);
        EXPECT_EQ(HOST_FontBoxHeight(r.f), cell) << cell;
    }
}

// Bold at every cell from 6 to 48: the box may never exceed the cell and may fall short of it by
// at most 3 pixels.
TEST(HostFonts, LineBoxNeverExceedsTheCell) {
    for (int32_t cell = 6; cell <= 48; ++cell) {
        FontRef r(cell, 700);
        ASSERT_NE(r.f, nullptr);
        EXPECT_LE(HOST_FontBoxHeight(r.f), cell);
        EXPECT_GE(HOST_FontBoxHeight(r.f), cell - 3) << "the largest size that fits was not taken";
    }
}

TEST(HostFonts, FontsAreSharedByCellAndWeightAndClosedWithTheLastReference) {
    int32_t before = HOST_FontOpenCount();
    HostFont* a = HOST_FontOpen(16, 100);
    HostFont* b = HOST_FontOpen(16, 100);
    HostFont* bold = HOST_FontOpen(16, 700);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, bold);
    // a and b are the same font, so three opens add only two.
    EXPECT_EQ(HOST_FontOpenCount(), before + 2);
    EXPECT_GT(HOST_FontWidth(bold, "Wombat", 6), HOST_FontWidth(a, "Wombat", 6));
    HOST_FontRelease(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(HOST_FontOpenCount(), before + 2) << "b still holds it";
    HOST_FontRelease(&b);
    HOST_FontRelease(&bold);
    EXPECT_EQ(HOST_FontOpenCount(), before);
}

TEST(HostFonts, FitAgreesWithTheWidthOfThePrefix) {
    FontRef r(16, 100);
    const char* text = "Kontonummer: 1234 5678 AVATAR";
    int32_t len = 29;
    // Widths range from zero to far beyond the whole text. For each one, the n characters fitted
    // must measure exactly w and no more than width, and one more character must overflow.
    for (int32_t width : {0, 1, 7, 30, 57, 100, 150, 1000}) {
        int32_t w = -1;
        int32_t n = HOST_FontFit(r.f, text, len, width, &w);
        EXPECT_EQ(w, HOST_FontWidth(r.f, text, n)) << width;
        EXPECT_LE(w, width);
        if (n < len) {
            EXPECT_GT(HOST_FontWidth(r.f, text, n + 1), width) << width;
        }
    }
}

TEST(HostFonts, TextIsWindows1252) {
    // Accented letters have the advance of their base letter in these faces;
    // misread as UTF-8 they would become replacement glyphs.
    FontRef r(16, 100);
    const std::pair<const char*, const char*> pairs[] = {
        {"\xC4", "A"}, {"\xE4", "a"}, {"\xF6", "o"}, {"\xFC", "u"}, {"\xE9", "e"}};
    for (auto [accented, plain] : pairs)
        EXPECT_EQ(HOST_FontWidth(r.f, accented, 1), HOST_FontWidth(r.f, plain, 1)) << plain;
    EXPECT_GT(HOST_FontWidth(r.f, "\x80", 1), 0) << "the euro sign";
    EXPECT_EQ(HOST_FontWidth(r.f, "ab\0cd", 5), HOST_FontWidth(r.f, "ab", 2)) << "stops at NUL";
}

TEST(HostFonts, DrawingBlendsInsideTheClipOnly) {
    FontRef r(16, 100);
    std::vector<uint8_t> buf(60 * 3 * 20, 0xFF);
    HostPixels px{buf.data(), 60 * 3, 60, 20};
    // Drawn from x -5, and only columns 10 to 29 may change. The returned width exceeds 30, so the
    // text runs past the clip on the right.
    int32_t w = HOST_FontDraw(r.f, "WWWWWW", 6, px, -5, 2, 10, 0, 30, 20, 0x0000FF);
    EXPECT_GT(w, 30);
    int inside = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            const uint8_t* p = &buf[y * 180 + x * 3];
            bool touched = p[0] != 0xFF || p[1] != 0xFF || p[2] != 0xFF;
            if (x < 10 || x >= 30) {
                ASSERT_FALSE(touched) << x << "," << y;
            }
            if (touched) {
                ++inside;
                // Blending blue text over white lowers only the other two channels, so byte 0
                // stays 0xFF.
                EXPECT_EQ(p[0], 0xFF) << "blue channel of a blue text on white";
            }
        }
    EXPECT_GT(inside, 20);
}

} // namespace
