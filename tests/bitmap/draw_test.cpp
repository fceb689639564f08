/*
 * These tests draw BMAP families built in memory with BMP_DrawData and BMP_DrawDataSized, then
 * read back the target surface. They cover which variant is picked at the plain and display scale,
 * doubling of a one-pixel variant, and refusal when no variant suits the scale or depth. They also
 * cover host-dependent transparency, centring, clip-relative placement, drawing onto low-depth
 * memory surfaces, the not-started error, and refusal of damaged bodies. Each case first paints
 * the surface green and uses changed() to find the pixels the draw touched.
 */
#include "bitmap_fixture.h"

#include "vesk/common/sysinfo.h"

#include <algorithm>
#include <cstring>

namespace {

using rescomp::BitmapVariant;

// The background every test paints first. No picture here uses it, so changed() finds only the
// drawn pixels.
constexpr uint32_t kGreen = 0x00FF00;
// The two 8-bit variants have different colours, so the pixel drawn shows which density was
// chosen.
constexpr uint32_t kSmallColour = 0xCC3333; // the 8 x 7 8-bit variant
constexpr uint32_t kLargeColour = 0x3366CC; // the 16 x 14 8-bit variant

// On hosts at or above this version, the tests expect transparent, white and clear 1-bit pixels to
// leave the background showing.
bool host_is_transparent() {
    return SYS_HostFeature(sysFeatureOsVersion) >= 0x5000000;
}

// Variants 8 x 7 at depths 2, 4, 8 and 16 x 14 at depths 2, 4, 8 of a
// picture 8 x 7 units big; each 8-bit variant has its own colour.
std::string two_density_family() {
    // The nominal size is 8 x 7 units, so the 8 x 7 variants are one pixel per unit and the 16 x
    // 14 variants are two.
    return rescomp::build_bitmap(1, 0, 8, 7,
                                 {BitmapVariant{BitmapTest::solid(8, 7, 0x555555), 2},
                                  BitmapVariant{BitmapTest::solid(8, 7, 0x555555), 4},
                                  BitmapVariant{BitmapTest::solid(8, 7, kSmallColour), 8},
                                  BitmapVariant{BitmapTest::solid(16, 14, 0x555555), 2},
                                  BitmapVariant{BitmapTest::solid(16, 14, 0x555555), 4},
                                  BitmapVariant{BitmapTest::solid(16, 14, kLargeColour), 8}});
}

TEST_F(BitmapTest, ChoosesTheVariantForTheTargetScale) {
    struct Case {
        uint32_t flags;
        uint32_t colour;
        int16_t size;
    } cases[] = {
        {0, kSmallColour, 8},               // 8 x 7 scores 16, 16 x 14 is too dense
        {bmpDisplayScale, kLargeColour, 16} // 16 x 14 scores 16, 8 x 7 scores 28
    };
    const std::string body = two_density_family();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Surface* s = nullptr;
        ASSERT_EQ(SURF_Create(&s, 40, 40, 24, 0), 0);
        fill(s, kGreen);
        EXPECT_EQ(BMP_DrawDataSized(s, nullptr, body.data(), static_cast<uint32_t>(body.size()), 3,
                                    4, c.flags),
                  0);
        // Pixel (5,6) lies inside the drawing at (3,4) for both sizes.
        EXPECT_EQ(pixel(s, 5, 6), shown(c.colour));
        Rect box = changed(s, kGreen);
        EXPECT_EQ(box.left, 3);
        EXPECT_EQ(box.top, 4);
        EXPECT_EQ(box.width, c.size);
        // The height follows the 8 : 7 shape: 8 wide gives 7 tall, and 16 wide gives 14 tall.
        EXPECT_EQ(box.height, c.size * 7 / 8);
        SURF_Free(&s);
    }
}

TEST_F(BitmapTest, DoublesAOnePixelVariantAtTheDisplayScale) {
    const std::string body = family(8, 7, {BitmapVariant{solid(8, 7, kSmallColour), 8}});
    Surface* s = nullptr;
    ASSERT_EQ(SURF_Create(&s, 40, 40, 24, 0), 0);
    fill(s, kGreen);
    ASSERT_EQ(BMP_DrawData(s, nullptr, body.data(), 0, 0, bmpDisplayScale), 0);
    Rect box = changed(s, kGreen);
    // With only the one-pixel-per-unit variant available, the display scale draws it doubled, at
    // 16 x 14.
    EXPECT_EQ(box.width, 16);
    EXPECT_EQ(box.height, 14);
    SURF_Free(&s);
}

TEST_F(BitmapTest, ADenserOnlyVariantIsNoCandidateAtScale256) {
    const std::string body = family(8, 7, {BitmapVariant{solid(16, 14, kLargeColour), 8}});
    Surface* s = nullptr;
    ASSERT_EQ(SURF_Create(&s, 40, 40, 24, 0), 0);
    fill(s, kGreen);
    // The only variant is denser than scale 256 needs, so the draw fails and leaves every pixel
    // green. At the display scale the same body draws.
    EXPECT_EQ(BMP_DrawData(s, nullptr, body.data(), 0, 0, 0), errFail);
    EXPECT_EQ(changed(s, kGreen).width, 0);
    EXPECT_EQ(BMP_DrawData(s, nullptr, body.data(), 0, 0, bmpDisplayScale), 0);
    SURF_Free(&s);
}

TEST_F(BitmapTest, NoVariantAtOrBelowTheTargetDepth) {
    const std::string body = family(8, 7, {BitmapVariant{solid(8, 7, kSmallColour), 8}});
    Surface* s = nullptr;
    ASSERT_EQ(SURF_Create(&s, 16, 16, 4, 0), 0);
    // The only variant is 8-bit and the surface is 4-bit, so no variant fits and nothing is drawn.
    EXPECT_EQ(BMP_DrawData(s, nullptr, body.data(), 0, 0, 0), errFail);
    SURF_Free(&s);
}

TEST_F(BitmapTest, WhiteLeavesTheBackgroundOnTheHostPath) {
    // Left half white, right half red.
    rescomp::XpmPicture p = solid(8, 4, 0xFFFFFF);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x)
            p.pixels[static_cast<size_t>(y * 8 + x)] = 0xFF0000;
    const std::string body = family(8, 4, {BitmapVariant{p, 8}});
    Surface* s = nullptr;
    ASSERT_EQ(SURF_Create(&s, 20, 20, 24, 0), 0);
    fill(s, kGreen);
    ASSERT_EQ(BMP_DrawData(s, nullptr, body.data(), 2, 2, 0), 0);
    // Drawn at (2,2), surface (3,3) is picture column 1 in the white half, and (7,3) is column 5
    // in the red half.
    EXPECT_EQ(pixel(s, 3, 3), host_is_transparent() ? kGreen : 0xFFFFFFu);
    EXPECT_EQ(pixel(s, 7, 3), shown(0xFF0000));
    SURF_Free(&s);
}

TEST_F(BitmapTest, OneBitVariantOnTheScreenIsBlackOnPaletteWhite) {
    rescomp::XpmPicture p = solid(8, 2, 0xFFFFFF);
    // Only picture pixels (0,0) and (1,1) are black; the rest is white.
    p.pixels[0] = p.pixels[9] = 0;
    const std::string body = family(8, 2, {BitmapVariant{p, 1}});
    Surface* screen = nullptr;
    ASSERT_EQ(SURF_GetScreen(&screen), 0);
    GFX_FillRect(screen, nullptr, 0, 0, 30, 30, kGreen, 0);
    ASSERT_EQ(BMP_DrawData(screen, nullptr, body.data(), 10, 10, 0), 0);
    HostPixels px = HEADLESS().window_pixels();
    auto at = [&](int x, int y) {
        const uint8_t* q = px.pixels + y * px.rowBytes + x * 3;
        return static_cast<uint32_t>(q[2] << 16 | q[1] << 8 | q[0]);
    };
    EXPECT_EQ(at(10, 10), 0u);
    EXPECT_EQ(at(11, 11), 0u);
    // Picture pixel (1,0) is white. It shows the background on transparent hosts, and palette
    // entry 0 elsewhere.
    EXPECT_EQ(at(11, 10), host_is_transparent() ? kGreen : GFX_DefaultPaletteEntry(0));
    SURF_Free(&screen);
}

TEST_F(BitmapTest, CentringFlagsMoveByHalfTheNominalSize) {
    const std::string body = family(8, 6, {BitmapVariant{solid(8, 6, kSmallColour), 8}});
    struct Case {
        uint32_t flags;
        int16_t left, top;
    } cases[] = {
        {bmpCentreX, 16, 20},
        {bmpCentreY, 20, 17},
        {bmpCentreX | bmpCentreY | bmpDisplayScale, 12, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Surface* s = nullptr;
        ASSERT_EQ(SURF_Create(&s, 40, 40, 24, 0), 0);
        fill(s, kGreen);
        ASSERT_EQ(BMP_DrawData(s, nullptr, body.data(), 20, 20, c.flags), 0);
        Rect box = changed(s, kGreen);
        EXPECT_EQ(box.left, c.left);
        EXPECT_EQ(box.top, c.top);
        SURF_Free(&s);
    }
}

TEST_F(BitmapTest, PositionIsRelativeToTheClipAndCutByIt) {
    const std::string body = family(8, 8, {BitmapVariant{solid(8, 8, kSmallColour), 8}});
    Surface* s = nullptr;
    ASSERT_EQ(SURF_Create(&s, 40, 40, 24, 0), 0);
    fill(s, kGreen);
    // The clip's left edge is 10, its top 10, its width 5 and its height 20. Position (1,2)
    // therefore lands at (11,12), and only columns 11 to 14 fall inside.
    Rect clip{10, 10, 5, 20};
    SURF_SetClip(s, &clip);
    ASSERT_EQ(BMP_DrawData(s, nullptr, body.data(), 1, 2, 0), 0);
    Rect box = changed(s, kGreen);
    EXPECT_EQ(box.left, 11);
    EXPECT_EQ(box.top, 12);
    EXPECT_EQ(box.width, 4) << "cut at the clip's right edge";
    EXPECT_EQ(box.height, 8);
    SURF_Free(&s);
}

TEST_F(BitmapTest, LibraryPathConvertsOntoMemorySurfaces) {
    const std::string body = two_density_family();
    struct Case {
        int16_t depth;
        uint32_t expected;
    } cases[] = {
        {2, 2},                                      // the 2-bit grey of 0x555555
        {8, rescomp::colour_to_index(kSmallColour)}, // the 8-bit variant's index
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        Surface* s = nullptr;
        ASSERT_EQ(SURF_Create(&s, 24, 24, c.depth, 0), 0);
        ASSERT_EQ(BMP_DrawData(s, nullptr, body.data(), 4, 4, 0), 0);
        // At (4,4), the 8 x 7 picture covers columns 4 to 11 and rows 4 to 10. These are its two
        // corners, and just outside it the fresh surface reads 0.
        EXPECT_EQ(value(s, 4, 4), c.expected);
        EXPECT_EQ(value(s, 11, 10), c.expected);
        EXPECT_EQ(value(s, 12, 4), 0u) << "right of the picture";
        EXPECT_EQ(value(s, 4, 11), 0u) << "below the picture";
        SURF_Free(&s);
    }
}

TEST_F(BitmapTest, WithoutTheGraphicsModule) {
    const std::string body = two_density_family();
    GFX_Stop();
    // After GFX_Stop, both entry points return errGfxNotStarted, even with a null surface. The
    // module is restarted so that TearDown's GFX_Stop is balanced.
    EXPECT_EQ(BMP_DrawData(nullptr, nullptr, body.data(), 0, 0, 0), errGfxNotStarted);
    EXPECT_EQ(BMP_Draw(nullptr, nullptr, 2000, 0, 0, 0), errGfxNotStarted);
    ASSERT_EQ(GFX_Start(), 0);
}

// Damaged bodies: each is a copy of exactly the given bytes, so that the
// address sanitizer catches any read beyond them.
TEST_F(BitmapTest, DamagedBodiesAreRefusedWithoutReadingPastThem) {
    const std::string good = family(8, 7, {BitmapVariant{solid(8, 7, kSmallColour), 8}});
    // Both helpers write big-endian, matching the length field read back in compile_test.
    auto put32 = [](std::string& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    auto put16 = [](std::string& b, size_t at, uint32_t v) {
        b[at] = static_cast<char>(v >> 8);
        b[at + 1] = static_cast<char>(v);
    };
    // The items are found by their tags in the good body, and each case edits a field at a fixed
    // offset from one of them.
    const size_t bent = good.find("BENT"), edat = good.find("Edat"), ewid = good.find("Ewid");
    const size_t bwid = good.find("Bwid");
    ASSERT_NE(edat, std::string::npos);
    struct Case {
        const char* what;
        std::string body;
    };
    std::vector<Case> cases;
    auto with = [&](const char* what, auto change) {
        std::string b = good;
        change(b);
        cases.push_back({what, b});
    };
    with("wrong magic", [](std::string& b) { b[0] = 'X'; });
    // Keeps only the 8-byte header and sets its length to 0.
    with("empty", [&](std::string& b) { b.resize(8), put32(b, 4, 0); });
    with("shorter than its header", [](std::string& b) { b.resize(6); });
    with("length beyond the bytes", [&](std::string& b) { put32(b, 4, 0x7FFFFFF0); });
    with("cut in the middle", [](std::string& b) { b.resize(b.size() / 2); });
    with("BENT beyond the body", [&](std::string& b) { put32(b, bent + 4, 0xFFFFFFF0); });
    with("Edat beyond the entry", [&](std::string& b) { put32(b, edat + 4, 0x10000); });
    with("Edat too small for its rows", [&](std::string& b) { put32(b, edat + 4, 20); });
    // A width of 65535 needs far more row bytes than the record holds.
    with("width far beyond the rows", [&](std::string& b) { put16(b, ewid + 6, 0xFFFF); });
    with("depth 3", [&](std::string& b) { put16(b, good.find("Edep") + 6, 3); });
    with("nominal width 0", [&](std::string& b) { put16(b, bwid + 6, 0); });
    with("version 3 header without room", [&](std::string& b) {
        // This byte, 9 into the record after its 8-byte header, is the version byte that holds 2
        // in compile_test's layout. The length 16 + 8 * 7 covers the record header and seven
        // 8-byte rows, leaving nothing for a version-3 header.
        b[edat + 8 + 9] = 3;
        put32(b, edat + 4, 16 + 8 * 7);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Surface* s = nullptr;
        ASSERT_EQ(SURF_Create(&s, 20, 20, 24, 0), 0);
        fill(s, kGreen);
        // A std::string keeps a terminator past its size. The vector holds exactly the body's
        // bytes, so any read past them lands outside the allocation.
        std::vector<uint8_t> exact(c.body.begin(), c.body.end());
        EXPECT_EQ(BMP_DrawDataSized(s, nullptr, exact.data(), static_cast<uint32_t>(exact.size()),
                                    0, 0, 0),
                  errFail);
        // Every refused body must leave the whole surface green.
        EXPECT_EQ(changed(s, kGreen).width, 0);
        SURF_Free(&s);
    }
}

TEST_F(BitmapTest, UnknownItemsAreSkipped) {
    std::string body = family(8, 7, {BitmapVariant{solid(8, 7, kSmallColour), 8}});
    // An unknown 8-byte item before the first one.
    body.insert(8, std::string("Xtra\0\0\0\0", 8));
    // The outer length is rewritten to count the 8 inserted bytes, or the body would end before
    // its last item.
    uint32_t length = static_cast<uint32_t>(body.size() - 8);
    for (int i = 0; i < 4; ++i)
        body[4 + i] = static_cast<char>(length >> (24 - 8 * i));
    Surface* s = nullptr;
    ASSERT_EQ(SURF_Create(&s, 20, 20, 24, 0), 0);
    fill(s, kGreen);
    EXPECT_EQ(BMP_DrawData(s, nullptr, body.data(), 0, 0, 0), 0);
    // The draw succeeds and (0,0) shows the variant's colour, which shows that the unknown item
    // was stepped over.
    EXPECT_EQ(pixel(s, 0, 0), shown(kSmallColour));
    SURF_Free(&s);
}

} // namespace
