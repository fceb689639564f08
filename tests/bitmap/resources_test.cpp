// The program's own bitmaps, read from the resource container: their
// descriptions, that each one draws, and a screenshot of all of them at
// both densities for people to look at.
#include "bitmap_fixture.h"

#include "tests/support/test_env.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/text/text_internal.h"

#include <filesystem>

namespace {

// Each test starts with the file layer up and a freshly started resource container. Stopping first
// means the start below begins from a stopped resource layer, whatever state earlier setup left.
class ProgramBitmaps : public BitmapTest {
  protected:
    void SetUp() override {
        BitmapTest::SetUp();
        ASSERT_EQ(FILE_Init(), 0);
        RES_Stop();
        ASSERT_EQ(RES_Start(), 0);
    }
    // Shuts down in the reverse order of SetUp, so the resource layer is stopped before the file
    // layer it reads through goes away.
    void TearDown() override {
        RES_Stop();
        FILE_Shutdown();
        BitmapTest::TearDown();
    }
    // As a member, this is constructed with the fixture before SetUp runs and destroyed after
    // TearDown.
    TempHome home_;
};

// Reads one pixel of the headless window, which uses three bytes per pixel. p[2] becomes the top
// byte of the result, so the stored bytes {0xF0, 0xF0, 0xF0} come back as the background colour
// 0xF0F0F0.
uint32_t screen_colour(int32_t x, int32_t y) {
    HostPixels px = HEADLESS().window_pixels();
    const uint8_t* p = px.pixels + y * px.rowBytes + x * 3;
    return static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
}

// Puts the tens digit of n into the second-to-last byte of the code and the units digit into the
// last byte. For n = 41 it adds 0x0401, giving "@i41" as listed in DescribesSizeAndDepths. This
// holds only for n from 0 to 99.
FourCC store_icon(int n) {
    return FCC("@i00") + static_cast<FourCC>((n / 10) << 8 | (n % 10));
}

TEST_F(ProgramBitmaps, DescribesSizeAndDepths) {
    struct Case {
        uint32_t id;
        int16_t width, height;
        uint32_t mask;
    } cases[] = {
        {FCC("@i00"), 16, 16, 0x80}, {FCC("@i41"), 16, 16, 0x80}, {FCC("@FIL"), 12, 12, 0x81},
        {FCC("@Lck"), 12, 12, 0x81}, {10004, 20, 20, 0x80},       {10007, 20, 20, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        int16_t w = 0, h = 0;
        // reserved starts non-zero, so the check of 0 below proves that the call wrote it.
        uint32_t mask = 0, reserved = 1;
        ASSERT_EQ(BMP_GetInfo(c.id, &w, &h, &mask, &reserved), 0);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(reserved, 0u);
    }
    // Every out-pointer may be null. An unknown four-character code and an unknown number both
    // fail with errGfxFail.
    EXPECT_EQ(BMP_GetInfo(FCC("@FIL"), nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(BMP_GetInfo(FCC("@zzz"), nullptr, nullptr, nullptr, nullptr), errGfxFail);
    EXPECT_EQ(BMP_GetInfo(59999, nullptr, nullptr, nullptr, nullptr), errGfxFail);
}

TEST_F(ProgramBitmaps, TextDrawerMeasuresAndDrawsNamedBitmaps) {
    BMP_InstallTextDrawer();
    TxtBitmapDrawer drawer = txt_bitmap_drawer();
    ASSERT_NE(drawer, nullptr);
    int16_t w = 0, h = 0;
    // With a null surface the drawer only measures, reporting the 12 by 12 unit size of "@FOL".
    EXPECT_TRUE(drawer(nullptr, FCC("@FOL"), 0, 0, 0, &w, &h));
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 12);
    EXPECT_FALSE(drawer(nullptr, FCC("@zzz"), 0, 0, 0, &w, &h));
    Surface* s = nullptr;
    ASSERT_EQ(SURF_Create(&s, 40, 40, 24, 0), 0);
    fill(s, 0xFFFFFF);
    EXPECT_TRUE(drawer(s, FCC("@FOL"), 5, 6, bmpDisplayScale, &w, &h));
    // The box covers every pixel that no longer holds the white fill, so it must lie at or beyond
    // the (5, 6) origin.
    Rect box = changed(s, 0xFFFFFF);
    EXPECT_GE(box.left, 5);
    EXPECT_GE(box.top, 6);
    EXPECT_GT(box.width, 12) << "drawn at two pixels per unit";
    SURF_Free(&s);
}

TEST_F(ProgramBitmaps, MissingResourceDrawsNothing) {
    Surface* s = nullptr;
    ASSERT_EQ(SURF_Create(&s, 20, 20, 24, 0), 0);
    fill(s, 0x00FF00);
    // BMP_Draw reports a missing resource as errFail, not the errGfxFail of BMP_GetInfo, and the
    // green fill must stay untouched.
    EXPECT_EQ(BMP_Draw(s, nullptr, FCC("@zzz"), 0, 0, 0), errFail);
    EXPECT_EQ(changed(s, 0x00FF00).width, 0);
    SURF_Free(&s);
}

// Runs once per density over all 42 store icons. Each icon is drawn on a fresh white surface, must
// stay inside a side of 16 or 32, and must cover at least a quarter of that square. With scaling
// that means 32 * 32 / 4 = 256 pixels.
TEST_F(ProgramBitmaps, EveryStoreIconIsDistinctAtBothDensities) {
    for (uint32_t flags : {0u, bmpDisplayScale}) {
        std::vector<std::string> seen;
        for (int n = 0; n < 42; ++n) {
            SCOPED_TRACE(n);
            Surface* s = nullptr;
            ASSERT_EQ(SURF_Create(&s, 40, 40, 24, 0), 0);
            fill(s, 0xFFFFFF);
            ASSERT_EQ(BMP_Draw(s, nullptr, store_icon(n), 0, 0, flags), 0);
            Rect box = changed(s, 0xFFFFFF);
            const int side = flags ? 32 : 16;
            EXPECT_LE(box.left + box.width, side);
            EXPECT_LE(box.top + box.height, side);
            EXPECT_GE(box.width * box.height, side * side / 4) << "the picture fills its box";
            // Copies whole rows of the surface, untouched white columns included. Those columns
            // are equal for every icon, so only the icon itself can make two copies differ.
            std::string pixels(reinterpret_cast<const char*>(s->pixels),
                               static_cast<size_t>(s->rowBytes * side));
            EXPECT_EQ(std::find(seen.begin(), seen.end(), pixels), seen.end());
            seen.push_back(pixels);
            SURF_Free(&s);
        }
    }
}

TEST_F(ProgramBitmaps, ScreenshotOfEveryBitmap) {
    Surface* screen = nullptr;
    ASSERT_EQ(SURF_GetScreen(&screen), 0);
    HostPixels px = HEADLESS().window_pixels();
    ASSERT_GE(px.width, 620);
    ASSERT_GE(px.height, 330);
    GFX_FillRect(screen, nullptr, 0, 0, static_cast<int16_t>(px.width),
                 static_cast<int16_t>(px.height), 0xF0F0F0, 0);
    // Store icons: two pixels per unit above, one pixel per unit below.
    for (int n = 0; n < 42; ++n) {
        // Fourteen icons per row, 44 pixels apart, with rows 64 apart. n = 41 lands at x = 580, so
        // its 32-pixel scaled copy ends at 612, inside the 620 checked above.
        int16_t x = static_cast<int16_t>(8 + (n % 14) * 44),
                y = static_cast<int16_t>(8 + (n / 14) * 64);
        ASSERT_EQ(BMP_Draw(screen, nullptr, store_icon(n), x, y, bmpDisplayScale), 0) << n;
        // The unscaled copy sits 8 pixels in and 38 pixels down from the scaled one. For the last
        // row that puts it at y = 174, ending at 190, above the next block at 208.
        ASSERT_EQ(BMP_Draw(screen, nullptr, store_icon(n), static_cast<int16_t>(x + 8),
                           static_cast<int16_t>(y + 38), 0),
                  0)
            << n;
    }
    const uint32_t others[] = {FCC("@FIL"), FCC("@DOC"), FCC("@TXT"), FCC("@FOL"), FCC("@Lck"),
                               10004,       10005,       10006,       10007,       FCC("@App")};
    int16_t x = 8;
    for (uint32_t id : others) {
        int16_t w = 0, h = 0;
        ASSERT_EQ(BMP_GetInfo(id, &w, &h, nullptr, nullptr), 0) << id;
        ASSERT_EQ(BMP_Draw(screen, nullptr, id, x, 208, bmpDisplayScale), 0) << id;
        // The unscaled copy goes below the scaled one, whose height is 2 * h.
        ASSERT_EQ(BMP_Draw(screen, nullptr, id, x, static_cast<int16_t>(216 + 2 * h), 0), 0) << id;
        // Each bitmap advances x by its scaled width plus a 12-pixel gap.
        x = static_cast<int16_t>(x + 2 * w + 12);
    }
    // (24, 24) lies inside the first scaled icon, which spans 8 to 40, so it must not show the
    // background.
    EXPECT_NE(screen_colour(8 + 16, 8 + 16), 0xF0F0F0u) << "the first icon shows";
    std::filesystem::create_directories(VESK_SCREENS_DIR);
    EXPECT_TRUE(HEADLESS().save_png(VESK_SCREENS_DIR "/bitmaps.png"));
    SURF_Free(&screen);
}

} // namespace
