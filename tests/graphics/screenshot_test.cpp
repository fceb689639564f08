/*
 * Checks the reference sheet end to end: it is drawn into a surface, copied onto the headless
 * host's screen window at offset (5, 5), saved as a PNG under VESK_SCREENS_DIR, and the PNG is
 * read back and compared pixel by pixel with the window. One test draws on a 24-bit window-backed
 * surface and blits it to the screen. The other destroys the window first so the sheet is an 8-bit
 * memory surface, converts it by blit to 16 bits, probes palette indices and RGB555 values at
 * known places, then recreates the window and writes the 16-bit pixels into it by hand before
 * saving.
 */
#include "gfx_fixture.h"

#include "reference_sheet.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Reads an 8-bit RGB PNG into 0x00RRGGBB values; empty when it cannot.
std::vector<uint32_t> read_png(const std::string& path, int* width, int* height) {
    // Uses libpng's simplified API; requesting PNG_FORMAT_RGB makes libpng hand back three bytes
    // per pixel whatever the file stores, so bytes CC, 00, 00 become 0xCC0000.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    std::vector<uint32_t> out;
    // The bound stops at the last whole three-byte pixel.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        out.push_back(static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
    return out;
}

class ScreenshotTest : public GfxTest {
  protected:
    // Creates the screenshots folder on every call so the save below always has a place to write.
    std::string path(const char* name) {
        std::filesystem::create_directories(VESK_SCREENS_DIR);
        return std::string(VESK_SCREENS_DIR) + "/" + name;
    }
    // Saving and reading back proves save_png writes exactly the window's pixels. An unreadable
    // file leaves w and h at 0, so the size assertions fail before the loop indexes an empty
    // vector.
    void check_saved(const std::string& file) {
        ASSERT_TRUE(HEADLESS().save_png(file.c_str()));
        int w = 0, h = 0;
        std::vector<uint32_t> png = read_png(file, &w, &h);
        HostPixels px = HEADLESS().window_pixels();
        ASSERT_EQ(w, px.width);
        ASSERT_EQ(h, px.height);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(png[y * w + x], screen_pixel(x, y)) << x << "," << y;
    }
};

TEST_F(ScreenshotTest, ReferenceSheetThroughAWindowBackedSurface) {
    Surface* sheet = nullptr;
    Surface* screen = nullptr;
    ASSERT_EQ(SURF_Create(&sheet, 430, 290, 24, 0), 0);
    ASSERT_EQ(SURF_GetScreen(&screen), 0);
    draw_reference_sheet(sheet);
    GFX_FillRect(screen, nullptr, 0, 0, screen->width, screen->height, 0x404040, 0);
    ASSERT_EQ(
        SURF_Blit(screen, nullptr, 5, 5, 0, 0, sheet->width, sheet->height, sheet, nullptr, 0), 0);
    // Sheet point (10, 10), shifted by the blit offset of 5, lies inside the red filled rectangle.
    EXPECT_EQ(screen_pixel(5 + 10, 5 + 10), 0xCC0000u);
    // Sheet point (30, 181) is the first row inside the black frame of the first gradient button,
    // which starts at y 180.
    EXPECT_EQ(screen_pixel(5 + 30, 5 + 181), 0xF0F0F0u) << "the top band below the frame";
    check_saved(path("reference_sheet.png"));
    SURF_Free(&screen);
    SURF_Free(&sheet);
}

TEST_F(ScreenshotTest, ReferenceSheetByTheLibraryOnEightBits) {
    // The same sheet drawn by the library on an 8-bit memory surface and
    // shown through the row converter (8 -> 16 -> the screen's colours).
    HEADLESS().destroy_window();
    Surface* sheet = nullptr;
    ASSERT_EQ(SURF_Create(&sheet, 430, 290, 8, 0), 0);
    Surface* wide = nullptr;
    ASSERT_EQ(SURF_Create(&wide, 430, 290, 16, 0), 0);
    draw_reference_sheet(sheet);
    ASSERT_EQ(SURF_Blit(wide, nullptr, 0, 0, 0, 0, 430, 290, sheet, nullptr, 0), 0);

    // Probes at known places of the sheet. Each colour becomes the index of
    // the nearest default palette entry (215 - 18 (r/45) - BlueStep[b/45] -
    // g/45, greys by GreyIndex[r/16], black 255); the 16-bit copy, a plain
    // memory surface, holds that entry's RGB555 value high byte first.
    struct Probe { int16_t x, y; uint32_t index, rgb555; const char* what; };
    const Probe probes[] = {
        {5, 5, 0, 0x7FFF, "F4F4F4 ground: GreyIndex[15] = 0, white"},
        {40, 30, 143, 0x6442, "CC0000 rectangle: entry 143 is CC1111"},
        {250, 30, 0, 0x7FFF, "inside the black frame"},
        {220, 30, 255, 0x0000, "the black frame's left edge"},
        {195, 142, 101, 0x0859, "0000CC rounded rectangle: entry 101 is 1111CC"},
        {230, 142, 0, 0x7FFF, "the white rounded rectangle erased inside it"},
        {160, 252, 99, 0x0999, "0066CC arrow: entry 99 is 1166CC"},
        {80, 100, 255, 0x0000, "the horizontal black line from (50, 100)"},
        {80, 103, 0, 0x7FFF, "just below that line"},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(pixel(sheet, p.x, p.y), p.index);
        EXPECT_EQ(pixel(wide, p.x, p.y), p.rgb555);
    }
    // The window is recreated only after the probes, so the surfaces above stay plain memory
    // surfaces.
    ASSERT_TRUE(HEADLESS().create_window("sheet", 640, 400, nullptr));
    Surface* screen = nullptr;
    ASSERT_EQ(SURF_GetScreen(&screen), 0);
    GFX_FillRect(screen, nullptr, 0, 0, screen->width, screen->height, 0x404040, 0);
    HostPixels px = HEADLESS().window_pixels();
    // Each 16-bit value is read high byte first and spread over three window bytes, byte 0 from
    // bits 0..4 and byte 2 from bits 10..14, each shifted left by 3; the probe value 0x6442 gives
    // bytes 16, 16 and 200, and 0x7FFF gives 248 in all three.
    for (int y = 0; y < 290; ++y)
        for (int x = 0; x < 430; ++x) {
            const uint8_t* p = wide->pixels + y * wide->rowBytes + 2 * x;
            uint32_t v = static_cast<uint32_t>(p[0] << 8 | p[1]);
            uint8_t* q = px.pixels + (y + 5) * px.rowBytes + (x + 5) * 3;
            q[0] = static_cast<uint8_t>((v & 0x1F) << 3);
            q[1] = static_cast<uint8_t>(((v >> 5) & 0x1F) << 3);
            q[2] = static_cast<uint8_t>(((v >> 10) & 0x1F) << 3);
        }
    check_saved(path("reference_sheet_8bit.png"));
    SURF_Free(&screen);
    SURF_Free(&wide);
    SURF_Free(&sheet);
}

} // namespace
