// TXT_DrawRun, the drawer of one segment of a line, called the way the line
// drawer calls it: on a context whose surface is being drawn on.
#include "text_fixture.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/text/text_internal.h"

namespace {

using DrawRunTest = TextTest;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kYellow = 0xFFFF00; // the selection colour at start

// Draws text[a, b) at (x, top) with font 0 and the line height 22, the
// selection given, and returns the width TXT_DrawRun reports.
int32_t draw_run(Surface* surface, const char* text, int32_t a, int32_t b, int32_t x, int32_t top,
                 int32_t selStart = -1, int32_t selLength = 0) {
    TextContext c;
    EXPECT_EQ(txt_prepare(c, TXT_Module(), nullptr, {{txtTagFont, 0}}, nullptr), 0);
    TextDrawTags tags;
    tags.selStart = selStart;
    tags.selLength = selLength;
    c.surface = surface;
    c.fore = kBlack;
    c.back = kWhite;
    SURF_GetClip(surface, &c.clip);
    c.canvas = SURF_GetDC(surface);
    const int32_t w = TXT_DrawRun(c, tags, text, a, b, x, top, 22);
    SURF_ReleaseDC(surface, c.canvas);
    return w;
}

TEST_F(DrawRunTest, TreeGlyphThenCharactersAtTheGivenPlace) {
    make_surface(120, 30, 0x808080);
    // Character 17 is a tee half a cell wide: (22 - 6) / 2 = 8 pixels.
    const char text[] = "xx\021ab"; // character 17 is octal 021
    const int32_t w = draw_run(surface, text, 2, 5, 10, 4);
    EXPECT_EQ(w, 8 + TXT_TextWidth(nullptr, "ab", 0));
    for (int32_t y = 4; y < 4 + 22; ++y)
        EXPECT_EQ(pixel(10, y), kBlack) << "the tee's stem at " << y;
    EXPECT_EQ(pixel(15, 4 + 11), kBlack) << "the tee's arm at mid-height";
    EXPECT_EQ(pixel(15, 5), kWhite) << "the glyph's box is filled with the background";
    EXPECT_EQ(pixel(9, 10), 0x808080u) << "nothing left of x";
    EXPECT_EQ(pixel(10 + w, 10), 0x808080u) << "nothing right of the run";
    EXPECT_GT(count_not(18, 4, w - 8, 22, kWhite), 10) << "a and b after the glyph";
}

TEST_F(DrawRunTest, SelectedCharactersGetTheSelectionBackground) {
    make_surface(120, 30);
    const char text[] = "abc";
    const int32_t ab = TXT_TextWidth(nullptr, "ab", 0);
    const int32_t a = TXT_TextWidth(nullptr, "a", 0);
    EXPECT_EQ(draw_run(surface, text, 0, 3, 0, 0, 1, 1), TXT_TextWidth(nullptr, "abc", 0));
    EXPECT_GT(count(a, 0, ab - a, 22, kYellow), 0) << "b stands on the selection colour";
    EXPECT_EQ(count(0, 0, a, 22, kYellow), 0);
    EXPECT_EQ(count(ab, 0, 20, 22, kYellow), 0);
}

} // namespace
