/*
 * Checks the drawing primitives by pixel counts and probes, running each test twice through
 * PrimitiveTest. One run uses a 24-bit window-backed surface; the other uses an 8-bit memory
 * surface, where colours are palette indices. Surfaces come from make(), which records them so
 * TearDown frees them before the modules stop; wipe() whitens every pixel and set() asks whether a
 * pixel differs from white. Drawing coordinates are relative to the clip's origin, so clipped
 * tests see output shifted by the clip's corner. The last tests use GfxTest alone: one for a
 * gradient on a deep surface, others for drawing straight to the screen.
 */
#include "gfx_fixture.h"

#include "vesk/plat_src/graphics/primitives.h"

#include <cmath>
#include <vector>

namespace {

// Each test runs on a window-backed 24-bit surface (host drawing) and on a
// plain 8-bit memory surface (the library's drawing).
enum class Kind { Host, Library };

class PrimitiveTest : public GfxTest, public ::testing::WithParamInterface<Kind> {
  protected:
    // The depth decides the path: 24 bits must give a surface with a memory context, and 8 bits
    // one without. The EXPECT checks that pairing.
    Surface* make(int16_t w, int16_t h) {
        Surface* s = nullptr;
        EXPECT_EQ(SURF_Create(&s, w, h, GetParam() == Kind::Host ? 24 : 8, 0), 0);
        EXPECT_EQ(s->memoryContext != nullptr, GetParam() == Kind::Host);
        made_.push_back(s);
        wipe(s);
        return s;
    }
    // Frees every surface this test made before the base TearDown stops the modules.
    void TearDown() override {
        for (Surface*& s : made_)
            SURF_Free(&s);
        GfxTest::TearDown();
    }
    // White everywhere.
    static void wipe(Surface* s) { clear(s, s->depth == 24 ? 0xFF : 0x00); }
    static uint32_t white(const Surface* s) { return s->depth == 24 ? 0xFFFFFF : 0; }
    // The raw value a colour should have on s: the colour itself at 24 bits, or its nearest index
    // at 8 bits (0xFF0000 becomes 125).
    static uint32_t value(const Surface* s, uint32_t color) {
        return s->depth == 24 ? color : GFX_ColorToIndex(color);
    }
    static bool set(const Surface* s, int x, int y) { return pixel(s, x, y) != white(s); }
    static int count_set(const Surface* s) { return count_not(s, white(s)); }
    // Compares only width*depth/8 bytes of each row, ignoring any padding. b must be at least as
    // large as a.
    static bool same_pixels(const Surface* a, const Surface* b) {
        for (int y = 0; y < a->height; ++y)
            if (std::memcmp(a->pixels + y * a->rowBytes, b->pixels + y * b->rowBytes,
                            a->width * a->depth / 8) != 0)
                return false;
        return true;
    }
    std::vector<Surface*> made_;
};

// The clip covers x 10..29 and y 5..14, and fill coordinates start at its corner. The fill's x
// range -5..4 keeps 0..4, which is absolute columns 10..14 on rows 5..7: 5*3 = 15 pixels.
TEST_P(PrimitiveTest, FillRectAtNegativeXFillsTheFirstColumnsOfTheClip) {
    Surface* s = make(40, 20);
    Rect clip{10, 5, 20, 10};
    SURF_SetClip(s, &clip);
    ASSERT_EQ(GFX_FillRect(s, nullptr, -5, 0, 10, 3, 0x000000, 0), 0);
    EXPECT_EQ(count_set(s), 5 * 3);
    EXPECT_TRUE(set(s, 10, 5));
    EXPECT_TRUE(set(s, 14, 7));
    EXPECT_FALSE(set(s, 15, 5));
    EXPECT_FALSE(set(s, 9, 5));
}

TEST_P(PrimitiveTest, RectWithNothingLeftAfterClippingFails) {
    Surface* s = make(40, 20);
    Rect clip{10, 5, 20, 10};
    SURF_SetClip(s, &clip);
    const struct {
        int16_t x, y, w, h;
    } cases[] = {{20, 0, 5, 5}, {0, 10, 5, 5}, {-5, 0, 5, 5}, {0, 0, 0, 5}, {0, -8, 5, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(GFX_FillRect(s, nullptr, c.x, c.y, c.w, c.h, 0, 0), errFail) << c.x << "," << c.y;
    EXPECT_EQ(count_set(s), 0);
    // Filling to the clip's edge stays inside it.
    EXPECT_EQ(GFX_FillRect(s, nullptr, 15, 8, 100, 100, 0, 0), 0);
    // Starting at 15,8 leaves 5 columns and 2 rows before the clip's far edges, so 10 pixels.
    EXPECT_EQ(count_set(s), 5 * 2);
}

TEST_P(PrimitiveTest, LineEndPoints) {
    const bool host = GetParam() == Kind::Host;
    const struct {
        int16_t x1, y1, x2, y2;
        // Expected pixel counts per pen. The host draws nothing for a zero-length line and one
        // pixel fewer on the 0,0 to 3,3 diagonal; both pens draw 5 on each straight line in either
        // direction.
        int hostCount, libraryCount;
    } cases[] = {
        {3, 3, 3, 3, 0, 1}, {0, 0, 4, 0, 5, 5}, {4, 0, 0, 0, 5, 5},
        {0, 0, 0, 4, 5, 5}, {0, 4, 0, 0, 5, 5}, {0, 0, 3, 3, 3, 4},
    };
    Surface* s = make(12, 12);
    for (const auto& c : cases) {
        // Each case starts from white, so counts don't carry over between cases.
        wipe(s);
        ASSERT_EQ(GFX_DrawLine(s, nullptr, c.x1, c.y1, c.x2, c.y2, 0x000000), 0);
        EXPECT_EQ(count_set(s), host ? c.hostCount : c.libraryCount)
            << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
    // Both ends of a horizontal line, and not one pixel more.
    wipe(s);
    // Both ends, 2 and 6, are drawn: the 5 pixels counted above.
    GFX_DrawLine(s, nullptr, 2, 5, 6, 5, 0x000000);
    EXPECT_TRUE(set(s, 2, 5));
    EXPECT_TRUE(set(s, 6, 5));
    EXPECT_FALSE(set(s, 7, 5));
    EXPECT_FALSE(set(s, 1, 5));
}

TEST_P(PrimitiveTest, LinesStayInsideTheClip) {
    Surface* s = make(40, 20);
    Rect clip{10, 5, 20, 10};
    SURF_SetClip(s, &clip);
    GFX_DrawLine(s, nullptr, -10, 2, 100, 2, 0x000000);
    GFX_DrawLine(s, nullptr, 3, -10, 3, 100, 0x000000);
    // Clip row 2 and clip column 3 are absolute row 7 and column 13. Clipping leaves 20 and 10
    // pixels, sharing 13,7, so 29 in all.
    EXPECT_EQ(count_set(s), 20 + 10 - 1);
    EXPECT_TRUE(set(s, 10, 7));
    EXPECT_TRUE(set(s, 29, 7));
    EXPECT_TRUE(set(s, 13, 5));
    EXPECT_TRUE(set(s, 13, 14));
}

TEST_P(PrimitiveTest, DottedLineAlternatesColourAndWhite) {
    Surface* s = make(12, 3);
    GFX_FillRect(s, nullptr, 0, 0, 12, 3, 0x0000FF, 0);
    // From x 0 to 9 the colour lands on even x and white on odd x. Column 10 and the other rows
    // keep the blue fill.
    GFX_DrawDottedLine(s, nullptr, 0, 1, 9, 1, 0xFF0000);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(pixel(s, x, 1), value(s, x % 2 == 0 ? 0xFF0000 : 0xFFFFFF)) << x;
    EXPECT_EQ(pixel(s, 10, 1), value(s, 0x0000FF));
    EXPECT_EQ(pixel(s, 0, 0), value(s, 0x0000FF));
}

TEST_P(PrimitiveTest, FrameIsFourLines) {
    Surface* frame = make(20, 16);
    Surface* lines = make(20, 16);
    // A 10x7 frame at 2,3 spans x 2..11 and y 3..9; its last column is x+w-1 and its last row
    // y+h-1.
    GFX_FrameRect(frame, nullptr, 2, 3, 10, 7, 0x000000);
    GFX_DrawLine(lines, nullptr, 2, 3, 11, 3, 0x000000);
    GFX_DrawLine(lines, nullptr, 2, 3, 2, 9, 0x000000);
    GFX_DrawLine(lines, nullptr, 11, 3, 11, 9, 0x000000);
    GFX_DrawLine(lines, nullptr, 2, 9, 11, 9, 0x000000);
    EXPECT_TRUE(same_pixels(frame, lines));
    // The top and bottom rows have 10 pixels each; the sides have 7 minus the two shared corners,
    // so 5 each: 30 in all.
    EXPECT_EQ(count_set(frame), 2 * 10 + 2 * 5);
    EXPECT_TRUE(set(frame, 11, 9));
    EXPECT_FALSE(set(frame, 12, 9));
}

TEST_P(PrimitiveTest, RoundShapesWithoutRadiusAreRectangles) {
    Surface* a = make(24, 16);
    Surface* b = make(24, 16);
    GFX_FrameRoundRect(a, nullptr, 2, 2, 15, 9, 0, 0x336699, 0);
    GFX_FrameRect(b, nullptr, 2, 2, 15, 9, 0x336699);
    EXPECT_TRUE(same_pixels(a, b)) << "frame with radius 0";

    wipe(a), wipe(b);
    // A negative radius is expected to behave like zero.
    GFX_FillRoundRect(a, nullptr, 2, 2, 15, 9, -4, 0x336699, 0);
    GFX_FillRect(b, nullptr, 2, 2, 15, 9, 0x336699, 0);
    EXPECT_TRUE(same_pixels(a, b)) << "fill with a negative radius";
    EXPECT_EQ(count_set(a), 15 * 9);

    // Erasing without a state or colour paints white.
    GFX_EraseRoundRect(a, nullptr, 4, 4, 3, 3, 0, -1, 0);
    EXPECT_FALSE(set(a, 5, 5));
    EXPECT_EQ(count_set(a), 15 * 9 - 9);
}

TEST_P(PrimitiveTest, RoundedCornersLeaveTheCornersOut) {
    Surface* s = make(40, 30);
    // The box spans 5..34 by 5..24 with radius 6. The corner pixels stay white, the edge
    // mid-points are filled, and nothing lies outside.
    GFX_FillRoundRect(s, nullptr, 5, 5, 30, 20, 6, 0x000000, 0);
    EXPECT_FALSE(set(s, 5, 5));
    EXPECT_FALSE(set(s, 34, 24));
    EXPECT_TRUE(set(s, 20, 5)) << "the straight top edge";
    EXPECT_TRUE(set(s, 5, 15)) << "the straight left edge";
    EXPECT_TRUE(set(s, 34, 15));
    EXPECT_TRUE(set(s, 20, 24));
    EXPECT_FALSE(set(s, 4, 15));
    EXPECT_FALSE(set(s, 20, 25));
    // The frame is the fill's rim: inside the fill, hollow in the middle.
    Surface* f = make(40, 30);
    GFX_FrameRoundRect(f, nullptr, 5, 5, 30, 20, 6, 0x000000, 0);
    // Every frame pixel must also be a fill pixel, so the outline never leaves the fill's shape.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (set(f, x, y)) {
                EXPECT_TRUE(set(s, x, y)) << x << "," << y;
            }
    EXPECT_FALSE(set(f, 20, 15));
    EXPECT_TRUE(set(f, 5, 15));
    // The rim is one pixel wide at the left edge: x 5 is set, x 6 is clear.
    EXPECT_FALSE(set(f, 6, 15));
}

TEST_P(PrimitiveTest, EllipseIsInscribedAndSymmetric) {
    Surface* s = make(30, 20);
    // The box spans 3..23 by 2..12 with its centre at 13,7. The fill touches the four edge
    // mid-points but not the corners.
    GFX_FillEllipse(s, nullptr, 3, 2, 21, 11, 0x000000, 0);
    EXPECT_TRUE(set(s, 13, 2));
    EXPECT_TRUE(set(s, 13, 12));
    EXPECT_TRUE(set(s, 3, 7));
    EXPECT_TRUE(set(s, 23, 7));
    EXPECT_FALSE(set(s, 3, 2));
    EXPECT_FALSE(set(s, 23, 12));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            bool inBox = x >= 3 && x < 24 && y >= 2 && y < 13;
            if (!inBox) {
                EXPECT_FALSE(set(s, x, y)) << x << "," << y;
                continue;
            }
            // Within the box, x mirrors to 3+23-x = 26-x and y to 2+12-y = 14-y.
            EXPECT_EQ(set(s, x, y), set(s, 26 - x, y)) << x << "," << y;
            EXPECT_EQ(set(s, x, y), set(s, x, 14 - y)) << x << "," << y;
        }
    Surface* f = make(30, 20);
    GFX_FrameEllipse(f, nullptr, 3, 2, 21, 11, 0x000000, 0);
    // The frame leaves the centre empty but keeps the edge mid-points.
    EXPECT_FALSE(set(f, 13, 7));
    EXPECT_TRUE(set(f, 3, 7));
    EXPECT_TRUE(set(f, 13, 2));
}

TEST_P(PrimitiveTest, PatternIsAlignedToTheRectangle) {
    Surface* s = make(20, 12);
    const uint8_t pattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    // Pattern rows alternate 0xAA and 0x55, read most significant bit first from the corner at
    // 3,2; a set bit draws the foreground. For example, 4,3 is bit 1 of 0x55, which is set.
    ASSERT_EQ(GFX_DrawRect(s, nullptr, 3, 2, 10, 6, 0xFF0000, 0x00FF00, pattern, 0), 0);
    const uint32_t fg = value(s, 0xFF0000), bg = value(s, 0x00FF00);
    // Inside the border the checkerboard starts with the foreground at the
    // rectangle's corner, whichever way the rectangle is drawn.
    EXPECT_EQ(pixel(s, 4, 3), fg);
    EXPECT_EQ(pixel(s, 5, 3), bg);
    EXPECT_EQ(pixel(s, 5, 4), fg);
    // On the library path the border follows the pattern too. Pixel 12,2 is column 9 of row 0, bit
    // 1 of 0xAA, which is clear; 3,3 is bit 0 of 0x55, also clear.
    EXPECT_EQ(pixel(s, 12, 2), GetParam() == Kind::Host ? fg : bg) << "host draws a solid border";
    EXPECT_EQ(pixel(s, 3, 3), GetParam() == Kind::Host ? fg : bg);
    // Column 13 is one past the rectangle's last column, 12.
    EXPECT_EQ(pixel(s, 13, 2), white(s));
}

TEST_P(PrimitiveTest, PolygonFillsLikeTheRectangleItTraces) {
    Surface* poly = make(30, 20);
    Surface* rect = make(30, 20);
    const GfxPoint square[] = {{0, 0}, {12, 0}, {12, 7}, {0, 7}};
    // Points are offset by 4,3. Vertices at 0..12 and 0..7 fill 12 columns and 7 rows, just as
    // FillRect 4,3,12,7 does, so the far edges stay out.
    ASSERT_EQ(GFX_FillPolygon(poly, nullptr, square, 4, 4, 3, 0x000000), 0);
    GFX_FillRect(rect, nullptr, 4, 3, 12, 7, 0x000000, 0);
    EXPECT_TRUE(same_pixels(poly, rect));
}

TEST_P(PrimitiveTest, PolygonUsesTheEvenOddRule) {
    Surface* s = make(40, 40);
    // A five-pointed star drawn in one stroke: its centre is crossed twice.
    const GfxPoint star[] = {{20, 0}, {32, 36}, {1, 13}, {39, 13}, {8, 36}};
    ASSERT_EQ(GFX_FillPolygon(s, nullptr, star, 5, 0, 0, 0x000000), 0);
    // The one stroke winds twice round the centre, so even-odd leaves it white. Row 38 lies below
    // the lowest points, at 36.
    EXPECT_FALSE(set(s, 20, 20)) << "the centre";
    EXPECT_TRUE(set(s, 20, 6)) << "the top point";
    EXPECT_TRUE(set(s, 6, 14)) << "the left point";
    EXPECT_FALSE(set(s, 20, 38));
}

TEST_P(PrimitiveTest, PolygonPointLimit) {
    Surface* s = make(60, 60);
    auto ring = [](int n) {
        std::vector<GfxPoint> pts;
        for (int i = 0; i < n; ++i) {
            // Points on a circle of radius 25 round 30,30, truncated to int16_t.
            double a = 6.283185307179586 * i / n;
            pts.push_back({static_cast<int16_t>(30 + 25 * std::cos(a)),
                           static_cast<int16_t>(30 + 25 * std::sin(a))});
        }
        return pts;
    };
    std::vector<GfxPoint> many = ring(501);
    // 501 points still return 0 but draw nothing, while 500 points fill the centre.
    EXPECT_EQ(GFX_FillPolygon(s, nullptr, many.data(), 501, 0, 0, 0x000000), 0);
    EXPECT_EQ(count_set(s), 0) << "501 points draw nothing";
    std::vector<GfxPoint> most = ring(500);
    EXPECT_EQ(GFX_FillPolygon(s, nullptr, most.data(), 500, 0, 0, 0x000000), 0);
    EXPECT_TRUE(set(s, 30, 30));
    const GfxPoint two[] = {{0, 0}, {10, 10}};
    wipe(s);
    // Two points enclose no area: the call succeeds and sets no pixels.
    EXPECT_EQ(GFX_FillPolygon(s, nullptr, two, 2, 0, 0, 0x000000), 0);
    EXPECT_EQ(count_set(s), 0);
}

TEST_P(PrimitiveTest, FramePolygonClosesTheOutline) {
    Surface* s = make(20, 20);
    const GfxPoint tri[] = {{0, 0}, {10, 0}, {0, 10}};
    // The offset 2,2 puts the vertices at 2,2, 12,2 and 2,12. The diagonal passes 7,7 because 7+7
    // = 14, like its ends.
    GFX_FramePolygon(s, nullptr, tri, 3, 2, 2, 0x000000);
    EXPECT_TRUE(set(s, 2, 2));
    EXPECT_TRUE(set(s, 11, 2));
    EXPECT_TRUE(set(s, 2, 11));
    EXPECT_TRUE(set(s, 7, 7)) << "the diagonal";
    EXPECT_TRUE(set(s, 2, 7)) << "the closing line back to the first point";
}

TEST_P(PrimitiveTest, CallersStateIsNeverChanged) {
    Surface* s = make(10, 10);
    DrawState state;
    GFX_DrawStateInit(&state);
    GFX_SetForeColor(&state, 0x123456);
    // A byte copy, to compare the whole state after calls that pass their own colours and the
    // gradient flag.
    DrawState copy = state;
    GFX_FillRect(s, &state, 0, 0, 5, 5, 0xFF0000, 0);
    GFX_DrawLine(s, &state, 0, 0, 9, 9, 0x00FF00);
    GFX_FillEllipse(s, &state, 0, 0, 9, 9, 0x0000FF, gfxGradient);
    EXPECT_EQ(std::memcmp(&copy, &state, sizeof state), 0);
    // A negative colour takes the state's.
    wipe(s);
    // Colour -1 takes the state's foreground, 0x123456, which the 8-bit run compares as its
    // nearest index.
    GFX_FillRect(s, &state, 0, 0, 2, 2, -1, 0);
    EXPECT_EQ(pixel(s, 1, 1), value(s, 0x123456));
}

TEST_P(PrimitiveTest, WideLibraryLines) {
    Surface* s = make(20, 10);
    DrawState state;
    GFX_DrawStateInit(&state);
    state.lineWidth = 3;
    GFX_DrawLine(s, &state, 2, 2, 6, 2, 0x000000);
    // The host pen is always one pixel wide.
    EXPECT_EQ(count_set(s), GetParam() == Kind::Host ? 5 : 7 * 3);
}

// Runs every TEST_P once per kind, named Host and Library.
INSTANTIATE_TEST_SUITE_P(Both, PrimitiveTest, ::testing::Values(Kind::Host, Kind::Library),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return info.param == Kind::Host ? std::string("Host")
                                                             : std::string("Library");
                         });

TEST_F(GfxTest, GradientButtonOfHeight32HasBandsOfTwoPixels) {
    Surface* s = nullptr;
    ASSERT_EQ(SURF_Create(&s, 40, 32, 24, 0), 0);
    // Radius 0, so the whole 40x32 box is filled edge to edge in bands.
    ASSERT_EQ(GFX_FillRoundRect(s, nullptr, 0, 0, 40, 32, 0, 0x3366CC, gfxGradient), 0);
    // Bands worked out by hand for 3366CC, quantised to RGB555 as a deep
    // surface shows them.
    const struct {
        int band;
        uint32_t color;
    } cases[] = {{0, 0xF0F0F0}, {1, 0xA8B8D8}, {7, 0x2850A8}, {15, 0x204890}};
    for (const auto& c : cases) {
        EXPECT_EQ(pixel(s, 20, c.band * 2), c.color) << c.band;
        EXPECT_EQ(pixel(s, 20, c.band * 2 + 1), c.color) << c.band;
    }
    // 16 bands of 2 rows cover the 32 rows. Each band's colour, masked by 0xF8F8F8 to the five
    // bits per channel a 555 value keeps, must also hold at both side columns.
    for (int band = 0; band < 16; ++band) {
        uint32_t expect = GFX_GradientBandColor(0x3366CC, band) & 0xF8F8F8;
        EXPECT_EQ(pixel(s, 0, band * 2), expect) << band;
        EXPECT_EQ(pixel(s, 39, band * 2 + 1), expect) << band;
    }
    EXPECT_NE(pixel(s, 20, 1), pixel(s, 20, 2)) << "the first band ends after two rows";
    SURF_Free(&s);
}

TEST_F(GfxTest, PolygonWithoutPixelsFails) {
    // With the window gone, the screen surface has no pixels to fill.
    HEADLESS().destroy_window();
    Surface* screen = nullptr;
    ASSERT_EQ(SURF_GetScreen(&screen), 0);
    const GfxPoint tri[] = {{0, 0}, {10, 0}, {0, 10}};
    EXPECT_EQ(GFX_FillPolygon(screen, nullptr, tri, 3, 0, 0, 0), errGfxFail);
    SURF_Free(&screen);
}

TEST_F(GfxTest, ScreenDrawingShowsOnTheWindow) {
    Surface* screen = nullptr;
    ASSERT_EQ(SURF_GetScreen(&screen), 0);
    int before = HEADLESS().presents;
    const GfxPoint tri[] = {{0, 0}, {20, 0}, {0, 20}};
    // The offset 30,40 puts the triangle's corner there, so 31,41 falls inside it.
    ASSERT_EQ(GFX_FillPolygon(screen, nullptr, tri, 3, 30, 40, 0x00AA00), 0);
    EXPECT_EQ(screen_pixel(31, 41), 0x00AA00u);
    // Drawing on the screen must present the window at least once more.
    EXPECT_GT(HEADLESS().presents, before);
    // With no state and colour -1, the expectations are black dots alternating with white,
    // starting at the left corner.
    GFX_FrameRectDotted(screen, nullptr, 100, 100, 10, 5, -1);
    EXPECT_EQ(screen_pixel(100, 100), 0x000000u) << "black on the screen";
    EXPECT_EQ(screen_pixel(101, 100), 0xFFFFFFu);
    EXPECT_EQ(screen_pixel(102, 100), 0x000000u);
    SURF_Free(&screen);
}

} // namespace
