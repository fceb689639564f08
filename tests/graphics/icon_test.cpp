// The main window's icon: the program's picture when its resources are
// there, the icon drawn in code when they are not.
#include "tests/graphics/gfx_fixture.h"
#include "tests/support/test_env.h"
#include "vesk/plat_src/file/fileio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 32;

uint32_t icon_pixel(const std::vector<uint8_t>& icon, int x, int y) {
    const uint8_t* p = icon.data() + (y * kSide + x) * 3;
    return static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
}

// The picture's pixels as its XPM source gives them, "None" as white: what
// the icon must show, since every colour it uses is one of the display's.
std::vector<uint32_t> xpm_colours(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        size_t a = line.find('"'), b = line.rfind('"');
        if (a != std::string::npos && b > a) lines.push_back(line.substr(a + 1, b - a - 1));
    }
    std::vector<uint32_t> out;
    if (lines.empty()) return out;
    int w = 0, h = 0, colours = 0, cpp = 0;
    if (std::sscanf(lines[0].c_str(), "%d %d %d %d", &w, &h, &colours, &cpp) != 4 || cpp != 1 ||
        w != kSide || h != kSide || lines.size() < size_t(1 + colours + h))
        return out;
    std::map<char, uint32_t> table;
    for (int i = 1; i <= colours; ++i) {
        const std::string& c = lines[size_t(i)];
        size_t hash = c.find('#');
        table[c[0]] = hash == std::string::npos ? 0xFFFFFF : std::strtoul(c.c_str() + hash + 1, nullptr, 16);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(table.at(lines[size_t(1 + colours + y)][size_t(x)]));
    return out;
}

TEST(WindowIcon, ComesFromTheProgramsPicture) {
    TempHome home;
    HOST_Install(&HEADLESS());
    ASSERT_EQ(MEM_Init(), 0);
    ASSERT_EQ(FILE_Init(), 0);
    ASSERT_EQ(GFX_Start(), 0);
    const std::vector<uint8_t> icon = HEADLESS().icon_pixels();
    GFX_Stop();
    FILE_Shutdown();
    MEM_Shutdown();

    const std::vector<uint32_t> expected =
        xpm_colours(std::string(VESK_SOURCE_DIR) + "/resources/safe/bitmaps/app_1x.xpm");
    ASSERT_EQ(expected.size(), size_t(kSide * kSide));
    ASSERT_EQ(icon.size(), size_t(kSide * kSide * 3));
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (icon_pixel(icon, x, y) != expected[size_t(y * kSide + x)] && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex
                              << icon_pixel(icon, x, y) << " instead of "
                              << expected[size_t(y * kSide + x)];
    EXPECT_EQ(wrong, 0);
}

// GfxTest starts no file module, so no resource can be found.
TEST_F(GfxTest, WithoutThePictureTheDrawnIconIsUsed) {
    const std::vector<uint8_t>& icon = HEADLESS().icon_pixels();
    ASSERT_EQ(icon.size(), size_t(kSide * kSide * 3));
    std::set<uint32_t> colours;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) colours.insert(icon_pixel(icon, x, y));
    EXPECT_GE(colours.size(), 3u) << "a picture, not a plain square";
    EXPECT_NE(icon_pixel(icon, 0, 0), 0xFFFFFFu) << "the drawn icon has no white background";
}

} // namespace
