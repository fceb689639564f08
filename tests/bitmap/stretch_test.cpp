/*
 * Checks SURF_StretchBlit on memory surfaces: enlarging by repeating source pixels, shrinking by
 * skipping them under a destination clip, the calls it rejects, and converting 8-bit indices into
 * 24-bit colours. Surfaces from numbered() let each expected value name the source pixel it came
 * from, and the fixture's value() and pixel() read the results back.
 */
#include "bitmap_fixture.h"

#include <cstring>

namespace {

// An 8-bit memory surface whose pixel (x, y) holds 10 * y + x.
Surface* numbered(int16_t w, int16_t h) {
    Surface* s = nullptr;
    // Returns null when creation fails, which callers catch with ASSERT_NE.
    if (SURF_Create(&s, w, h, 8, 0) != 0) return nullptr;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s->pixels[y * s->rowBytes + x] = static_cast<uint8_t>(10 * y + x);
    return s;
}

// Each source pixel becomes a 2 by 2 block at (1, 1). For example, destination (3, 2) maps back to
// source (1, 1), which holds 11.
TEST_F(BitmapTest, StretchRepeatsEachSourcePixel) {
    Surface* src = numbered(2, 2);
    Surface* dst = nullptr;
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(SURF_Create(&dst, 8, 8, 8, 0), 0);
    ASSERT_EQ(SURF_StretchBlit(dst, 1, 1, 4, 4, src, 0, 0, 2, 2, 0), 0);
    const uint32_t expected[4][4] = {
        {0, 0, 1, 1}, {0, 0, 1, 1}, {10, 10, 11, 11}, {10, 10, 11, 11}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(value(dst, x + 1, y + 1), expected[y][x]);
    // (5, 1) is the first column right of the target, and (0, 0) lies before it, so both keep the
    // value they were created with.
    EXPECT_EQ(value(dst, 5, 1), 0u);
    EXPECT_EQ(value(dst, 0, 0), 0u);
    SURF_Free(&src);
    SURF_Free(&dst);
}

TEST_F(BitmapTest, StretchShrinksAndFollowsALeftClipCut) {
    Surface* src = numbered(8, 2);
    Surface* dst = nullptr;
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(SURF_Create(&dst, 8, 8, 8, 0), 0);
    std::memset(dst->pixels, 99, static_cast<size_t>(dst->rowBytes * 8));
    // The clip allows columns 2 to 7. Destination x takes source 2x, so columns 2 and 3 get 4 and
    // 6, while the clipped columns 0 and 1 and the untargeted column 4 keep 99.
    Rect clip{2, 0, 6, 8};
    SURF_SetClip(dst, &clip);
    // 8 source pixels onto 4: every other one; the clip cuts the first 2.
    ASSERT_EQ(SURF_StretchBlit(dst, 0, 0, 4, 1, src, 0, 0, 8, 1, 0), 0);
    EXPECT_EQ(value(dst, 0, 0), 99u);
    EXPECT_EQ(value(dst, 1, 0), 99u);
    EXPECT_EQ(value(dst, 2, 0), 4u);
    EXPECT_EQ(value(dst, 3, 0), 6u);
    EXPECT_EQ(value(dst, 4, 0), 99u);
    SURF_Free(&src);
    SURF_Free(&dst);
}

TEST_F(BitmapTest, StretchWithNothingLeftFails) {
    Surface* src = numbered(4, 4);
    Surface* dst = nullptr;
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(SURF_Create(&dst, 8, 8, 8, 0), 0);
    struct Case {
        int16_t dx, dy, dw, dh, sx, sy, sw, sh;
    } cases[] = {
        {0, 0, 0, 4, 0, 0, 4, 4},  // empty destination
        {0, 0, 4, 4, 0, 0, 0, 4},  // empty source
        {9, 0, 4, 4, 0, 0, 4, 4},  // right of the surface
        {0, -5, 4, 4, 0, 0, 4, 4}, // above the surface
        {0, 0, 4, 4, 2, 2, 4, 4},  // source rectangle outside the source
    };
    // None of these cases leaves a pixel to draw. The destination may have zero width, start at x
    // = 9 on an 8-wide surface, or end at y = -1. The source rectangle may span 2 to 5 in a 4 by 4
    // source.
    for (const Case& c : cases)
        EXPECT_EQ(SURF_StretchBlit(dst, c.dx, c.dy, c.dw, c.dh, src, c.sx, c.sy, c.sw, c.sh, 0),
                  errGfxFail);
    SURF_Free(&src);
    SURF_Free(&dst);
}

TEST_F(BitmapTest, StretchConvertsBetweenDepths) {
    Surface* src = nullptr;
    Surface* dst = nullptr;
    ASSERT_EQ(SURF_Create(&src, 2, 1, 8, 0), 0);
    src->pixels[0] = static_cast<uint8_t>(GFX_ColorToIndex(0xFF0000));
    src->pixels[1] = static_cast<uint8_t>(GFX_ColorToIndex(0x0000FF));
    ASSERT_EQ(SURF_Create(&dst, 8, 4, 24, 0), 0);
    ASSERT_EQ(SURF_StretchBlit(dst, 0, 0, 4, 2, src, 0, 0, 2, 1, 0), 0);
    // Destination (1, 1) comes from source (0, 0) and (2, 0) from source (1, 0). The expected
    // value is the palette entry of each index, not the colour that was asked for.
    EXPECT_EQ(pixel(dst, 1, 1), GFX_DefaultPaletteEntry(GFX_ColorToIndex(0xFF0000)));
    EXPECT_EQ(pixel(dst, 2, 0), GFX_DefaultPaletteEntry(GFX_ColorToIndex(0x0000FF)));
    SURF_Free(&src);
    SURF_Free(&dst);
}

} // namespace
