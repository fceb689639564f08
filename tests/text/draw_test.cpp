// Pixels drawn by TXT_DrawText: carets, ellipses, selections, fills, lines,
// symbols, tree glyphs, inline bitmaps, clipping and draw ranges.
#include "text_fixture.h"

#include <algorithm>
#include <vector>

namespace {

using DrawTest = TextTest;

// Background for tests that must tell the text's own white box apart from pixels the draw left
// alone.
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// Length 0 measures up to the terminating NUL, as every call with 0 in these tests relies on.
int16_t width_of(const char* text) { return TXT_TextWidth(nullptr, text, 0); }

TEST_F(DrawTest, CaretAtIndexTwoOfAbcIsTwoBlackColumnsBetweenBAndC) {
    make_surface(100, 40);
    int16_t cx = -1, cy = -1;
    ASSERT_EQ(TXT_DrawText(surface, nullptr, "abc", 0, 10, 5,
                           {{txtTagSelStart, 2}, {txtTagSelLength, 0}, {txtTagCaretX, &cx},
                            {txtTagCaretY, &cy}}),
              0);
    // The caret x is the text's x plus the width of the characters before index 2, and cy is the
    // top of the line.
    EXPECT_EQ(cx, 10 + width_of("ab"));
    EXPECT_EQ(cy, 5);
    // Rows 5 to 25 inclusive: 21 rows of the 22-pixel line, two columns wide.
    for (int32_t y = 5; y <= 5 + 22 - 2; ++y) {
        EXPECT_EQ(pixel(cx, y), kBlack) << y;
        EXPECT_EQ(pixel(cx + 1, y), kBlack) << y;
    }
    EXPECT_EQ(pixel(cx, 5 + 21), kWhite) << "the caret ends two pixels above the next line";
    EXPECT_EQ(pixel(cx - 1, 5), kWhite);
    EXPECT_EQ(pixel(cx + 2, 5), kWhite);
    EXPECT_GT(count_not(10, 8, cx - 10, 16, kWhite), 10) << "a and b on the left";
    EXPECT_GT(count_not(cx + 2, 8, 10, 16, kWhite), 5) << "c on the right";
}

TEST_F(DrawTest, EllipsisEndsALineThatCannotHoldTheRest) {
    make_surface(300, 30);
    const char* text = "The quick brown fox jumps over";
    int16_t dots = width_of("...");
    int32_t n = 0, fitted = 0;
    // Fits without word breaks into the width that remains after the dots are reserved, giving n
    // characters of width fitted.
    TXT_FitText(nullptr, text, 0, 100 - dots, false, &n, &fitted);
    int16_t w = 0, end = 0;
    ASSERT_EQ(TXT_DrawText(surface, nullptr, text, 0, 0, 0,
                           {{txtTagWidth, 100}, {txtTagFlags, txtEllipsis}, {txtTagOutWidth, &w},
                            {txtTagOutEnd, &end}}),
              0);
    // The drawn line is the fitted prefix plus the dots, so its width is fitted + dots and stays
    // within 100.
    EXPECT_EQ(w, fitted + dots);
    EXPECT_LE(w, 100);
    EXPECT_GE(end, n);
    std::vector<int32_t> ink = inked_columns(0, 0, 300, 30, kWhite);
    ASSERT_FALSE(ink.empty());
    EXPECT_LE(ink.back(), w);
    EXPECT_GE(ink.back(), fitted + dots / 2) << "the dots follow the text";
    // The dots are three separate marks on the baseline after the text.
    std::vector<int32_t> dotCols = inked_columns(fitted, 0, dots + 1, 30, kWhite);
    int marks = 0;
    // A new mark starts at the first inked column and at every inked column not next to the
    // previous one, so three separate runs of columns count 3.
    for (size_t i = 0; i < dotCols.size(); ++i) marks += i == 0 || dotCols[i] != dotCols[i - 1] + 1;
    EXPECT_EQ(marks, 3);

    // Without the flag the line is only cut; measuring never adds dots.
    int32_t plain = 0;
    TXT_FitText(nullptr, text, 0, 100, false, nullptr, &plain);
    ASSERT_EQ(TXT_DrawText(surface, nullptr, text, 0, 0, 0, {{txtTagWidth, 100}, {txtTagOutWidth, &w}}), 0);
    EXPECT_EQ(w, plain);
    EXPECT_EQ(TXT_TextWidth(nullptr, text, 0, {{txtTagWidth, 100}, {txtTagFlags, txtEllipsis}}), plain);
    // Only blanks left over: no dots.
    int16_t abc = width_of("abc");
    ASSERT_EQ(TXT_DrawText(surface, nullptr, "abc   \n ", 0, 0, 0,
                           {{txtTagWidth, abc + 1}, {txtTagFlags, txtEllipsis}, {txtTagOutWidth, &w}}),
              0);
    // The reported width ends at "abc"; the blanks after it add nothing to it and no dots are
    // drawn.
    EXPECT_EQ(w, abc);
}

TEST_F(DrawTest, EllipsisOnTheLastLineThatFitsTheClip) {
    make_surface(200, 50);
    int16_t w = 0, h = 0;
    // Four 22-pixel lines on a 50-pixel surface: only rows 0 to 43 hold whole lines, so "bbb" is
    // the last line drawn, it carries the dots, and the reported width is that line's.
    ASSERT_EQ(TXT_DrawText(surface, nullptr, "aaa\nbbb\nccc\nddd", 0, 0, 0,
                           {{txtTagWrapWidth, 200}, {txtTagFlags, txtEllipsis}, {txtTagOutWidth, &w},
                            {txtTagOutHeight, &h}}),
              0);
    EXPECT_EQ(h, 44) << "two lines fit in 50 pixels";
    EXPECT_EQ(w, width_of("bbb") + width_of("..."));
    // The 6 rows below the second line stay white, so no partial third line is drawn.
    EXPECT_EQ(count_not(0, 44, 200, 6, kWhite), 0);
}

TEST_F(DrawTest, SelectionBackgroundCoversTheSelectedCharactersAndTabs) {
    make_surface(200, 30);
    // A selection starting at 1 with length 2 covers b and c, so the default yellow spans from
    // width("a") to width("abc") - 1 and stops before d.
    ASSERT_EQ(TXT_DrawText(surface, nullptr, "abcd", 0, 0, 0, {{txtTagSelStart, 1}, {txtTagSelLength, 2}}), 0);
    int16_t a = width_of("a"), abc = width_of("abc"), abcd = width_of("abcd");
    EXPECT_EQ(pixel(a - 1, 0), kWhite);
    EXPECT_EQ(pixel(a, 0), 0xFFFF00u);
    EXPECT_EQ(pixel(abc - 1, 0), 0xFFFF00u);
    EXPECT_EQ(pixel(abc, 0), kWhite);
    // More than half of the 22-row band must be yellow; the glyphs cover the rest.
    EXPECT_GT(count(a, 0, abc - a, 22, 0xFFFF00), (abc - a) * 22 / 2) << "behind the ink";
    EXPECT_EQ(count(abcd, 0, 100, 22, 0xFFFF00), 0);

    GFX_FillRect(surface, nullptr, 0, 0, 200, 30, kWhite, 0);
    // The selection covers a and the tab, and the tab runs to the stop at 40, so columns up to 39
    // are green on the last row too, while b, which starts at 40, is not.
    ASSERT_EQ(TXT_DrawText(surface, nullptr, "a\tb", 0, 0, 0,
                           {{txtTagSelStart, 0}, {txtTagSelLength, 2}, {txtTagSelColor, 0x00FF00}}),
              0);
    EXPECT_EQ(pixel(a + 2, 0), 0x00FF00u) << "the tab's gap";
    EXPECT_EQ(pixel(39, 21), 0x00FF00u);
    EXPECT_EQ(pixel(40, 0), kWhite) << "b is not selected";
}

TEST_F(DrawTest, BackgroundsAndLinesFollowTheFlags) {
    int16_t w = width_of("Ab");
    // Each case draws "Ab" on a grey surface with width 150 and samples one pixel. Row 21 is the
    // last row of the 22-pixel line, where rules and underlines go. Columns 140 to 149 lie past
    // the run but inside the width limit.
    struct Case {
        uint32_t flags;
        int32_t x, y;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 1, 0, kWhite},                       // the run's box in the background colour
        {0, 140, 0, kGrey},                      // nothing beyond the run
        {txtInverse, 1, 0, kBlack},              // colours change places
        {txtTransparent, 1, 0, kGrey},           // no box at all
        {txtFillLines, 140, 0, kWhite},          // across the width limit
        {txtFillLines, 150, 0, kGrey},           // and no further
        {txtFillLines | txtRuled, 140, 20, kWhite},
        {txtFillLines | txtRuled, 140, 21, 0xAAAAAA}, // ruled line, not filled over
        {txtRuled, 149, 21, 0xAAAAAA},
        {txtUnderline, 1, 21, kBlack},
        {txtUnderline, w - 1, 21, kBlack},
        {txtUnderline, w + 1, 21, kGrey},
    };
    for (const Case& c : cases) {
        make_surface(200, 30, kGrey);
        ASSERT_EQ(TXT_DrawText(surface, nullptr, "Ab", 0, 0, 0, {{txtTagWidth, 150}, {txtTagFlags, c.flags}}), 0);
        EXPECT_EQ(pixel(c.x, c.y), c.expected) << std::hex << c.flags << std::dec << " " << c.x << "," << c.y;
        SURF_Free(&surface);
    }
    make_surface(200, 30, kGrey);
    ASSERT_EQ(TXT_DrawText(surface, nullptr, "Ab", 0, 0, 0,
                           {{txtTagWidth, 150}, {txtTagFlags, txtRuled}, {txtTagRuleColor, 0x0000FF}}),
              0);
    // txtTagRuleColor replaces the 0xAAAAAA of the rule on row 21.
    EXPECT_EQ(pixel(100, 21), 0x0000FFu);
    // Right-aligned, the fill reaches to the left of x.
    GFX_FillRect(surface, nullptr, 0, 0, 200, 30, kGrey, 0);
    // With txtRight the 150-pixel line ends at x 180, so the fill lies between 180 - 150 = 30 and
    // 180, as the samples at 29, 31 and 181 check.
    ASSERT_EQ(TXT_DrawText(surface, nullptr, "Ab", 0, 180, 0,
                           {{txtTagWidth, 150}, {txtTagFlags, txtFillLines | txtRight}}),
              0);
    EXPECT_EQ(pixel(31, 0), kWhite);
    EXPECT_EQ(pixel(29, 0), kGrey);
    EXPECT_EQ(pixel(181, 0), kGrey);
}

TEST_F(DrawTest, DrawRangesDrawOnlyTheirLines) {
    make_surface(100, 80);
    ASSERT_EQ(TXT_DrawText(surface, nullptr, "a\nb\nc", 0, 0, 0,
                           {{txtTagWrapWidth, 100}, {txtTagDrawFrom, 2}, {txtTagDrawTo, 2}}),
              0);
    // Lines occupy rows 0, 22 and 44 onward, and with both tags at 2 only the middle band gets
    // ink.
    EXPECT_EQ(count_not(0, 0, 100, 22, kWhite), 0);
    EXPECT_GT(count_not(0, 22, 100, 22, kWhite), 5);
    EXPECT_EQ(count_not(0, 44, 100, 36, kWhite), 0);
}

TEST_F(DrawTest, TextStaysInsideTheClipAndIsPlacedFromItsCorner) {
    make_surface(100, 60);
    Rect clip{20, 10, 40, 30};
    SURF_SetClip(surface, &clip);
    int16_t h = 0;
    // Drawn at (0, 0) but placed from the clip's corner at (20, 10). The clip is 30 pixels high
    // and holds one 22-pixel line; a second line would end at 44.
    ASSERT_EQ(TXT_DrawText(surface, nullptr, "WWWWWWWWWW\nxx\nyy", 0, 0, 0,
                           {{txtTagWrapWidth, 1000}, {txtTagOutHeight, &h}}),
              0);
    EXPECT_EQ(h, 22) << "a second line would end below the clip";
    SURF_SetClip(surface, nullptr);
    EXPECT_GT(count_not(20, 10, 40, 30, kWhite), 20);
    // The four bands around the clip must stay white: rows 0 to 9, columns 0 to 19, columns 60 to
    // 99 and rows 40 to 59.
    EXPECT_EQ(count_not(0, 0, 100, 10, kWhite), 0);
    EXPECT_EQ(count_not(0, 0, 20, 60, kWhite), 0);
    EXPECT_EQ(count_not(60, 0, 40, 60, kWhite), 0);
    EXPECT_EQ(count_not(0, 40, 100, 20, kWhite), 0);
}

// txtMeasureOnly suppresses the underline and the caret implied by txtTagSelStart, yet the width
// is still reported.
TEST_F(DrawTest, MeasureOnlyDrawsNothing) {
    make_surface(100, 30);
    int16_t w = 0;
    ASSERT_EQ(TXT_DrawText(surface, nullptr, "abc", 0, 0, 0,
                           {{txtTagFlags, txtMeasureOnly | txtUnderline}, {txtTagSelStart, 1},
                            {txtTagOutWidth, &w}}),
              0);
    EXPECT_EQ(w, width_of("abc"));
    EXPECT_EQ(count_not(0, 0, 100, 30, kWhite), 0);
}

TEST_F(DrawTest, SymbolShapes) {
    struct Case {
        uint32_t font;
        char code;
        int32_t x, y;
        uint32_t expected;
    };
    // Fonts 3, 4 and 5 draw shapes chosen by code. Each case draws one symbol at (0, 0) on grey
    // and samples one pixel: grey is outside the symbol's box, white is the box and black is the
    // shape.
    const Case cases[] = {
        // Check box: frame of 12 at (4, 4) in a 24 x 20 box.
        {4, 0, 4, 4, kBlack}, {4, 0, 15, 15, kBlack}, {4, 0, 10, 10, kWhite},
        {4, 0, 23, 19, kWhite}, {4, 0, 23, 20, kGrey},
        // Checked: an 8-pixel square 2 pixels in from the frame.
        {4, 1, 6, 6, kBlack}, {4, 1, 13, 13, kBlack}, {4, 1, 5, 5, kWhite}, {4, 1, 14, 14, kWhite},
        // Triangles left (filled, outline) and right.
        {4, 2, 7, 10, kBlack}, {4, 5, 7, 10, kWhite}, {4, 5, 10, 10, kBlack}, {4, 2, 14, 19, kWhite},
        {4, 2, 15, 10, kGrey}, {4, 3, 5, 10, kBlack}, {4, 6, 5, 10, kWhite}, {4, 6, 2, 10, kBlack},
        // Block arrows in a 22 x 22 box.
        {3, 7, 11, 8, kBlack}, {3, 7, 11, 13, kBlack}, {3, 7, 4, 8, kWhite}, {3, 7, 21, 21, kWhite},
        {3, 8, 11, 10, kBlack}, {3, 8, 11, 15, kBlack}, {3, 8, 4, 15, kWhite},
        // The list symbol has no box.
        {3, 9, 4, 4, kBlack}, {3, 9, 17, 21, kBlack}, {3, 9, 10, 8, kBlack}, {3, 9, 10, 10, kGrey},
        {3, 9, 1, 1, kGrey},
        // Small triangles in a 20 x 12 box two pixels down.
        {5, 1, 1, 1, kGrey}, {5, 1, 1, 2, kWhite}, {5, 1, 10, 8, kBlack}, {5, 3, 10, 8, kWhite},
        {5, 3, 10, 11, kBlack}, {5, 2, 10, 5, kBlack}, {5, 4, 10, 5, kWhite}, {5, 4, 10, 3, kBlack},
        // Other codes draw nothing.
        {4, 4, 1, 1, kGrey}, {5, 0, 10, 8, kGrey}, {3, 1, 11, 8, kGrey},
    };
    for (const Case& c : cases) {
        make_surface(40, 30, kGrey);
        // Passing &c.code with length 1 hands over exactly one byte, so code 0 is drawn instead of
        // ending the text.
        ASSERT_EQ(TXT_DrawText(surface, nullptr, &c.code, 1, 0, 0, {{txtTagFont, c.font}}), 0);
        EXPECT_EQ(pixel(c.x, c.y), c.expected)
            << "font " << c.font << " code " << int(c.code) << " at " << c.x << "," << c.y;
        SURF_Free(&surface);
    }
    // Inverse exchanges the box and the shape colours.
    make_surface(40, 30, kGrey);
    // With code 1 inverted, the box at (1, 1) turns black and the inner square at (10, 10) turns
    // white.
    ASSERT_EQ(TXT_DrawText(surface, nullptr, "\x01", 1, 0, 0, {{txtTagFont, 4}, {txtTagFlags, txtInverse}}), 0);
    EXPECT_EQ(pixel(1, 1), kBlack);
    EXPECT_EQ(pixel(10, 10), kWhite);
}

TEST_F(DrawTest, TreeGlyphs) {
    struct Case {
        char code;
        int32_t x, y;
        uint32_t expected;
    };
    // Codes 17, 18 and 19 at the start of ordinary text draw line glyphs in the 22-pixel line. For
    // example, 19 is black at (0, 0), (0, 11) and (5, 11) but white at (0, 15).
    const Case cases[] = {
        {17, 0, 0, kBlack}, {17, 0, 21, kBlack}, {17, 7, 11, kBlack}, {17, 4, 5, kWhite},
        {19, 0, 0, kBlack}, {19, 0, 11, kBlack}, {19, 0, 15, kWhite}, {19, 5, 11, kBlack},
        {18, 0, 5, kWhite}, {18, 0, 11, kBlack}, {18, 0, 21, kBlack}, {18, 7, 3, kWhite},
    };
    for (const Case& c : cases) {
        make_surface(60, 30, kGrey);
        // The code leads a NUL-terminated string, so length 0 measures through "ab".
        char text[4] = {c.code, 'a', 'b', 0};
        ASSERT_EQ(TXT_DrawText(surface, nullptr, text, 0, 0, 0), 0);
        EXPECT_EQ(pixel(c.x, c.y), c.expected) << int(c.code) << " at " << c.x << "," << c.y;
        SURF_Free(&surface);
    }
}

// One call seen by fake_bitmaps. Calls are recorded only when a surface is passed, that is, when
// drawing rather than measuring.
struct DrawnBitmap {
    Surface* surface;
    FourCC name;
    int16_t x, y;
    uint32_t flags;
};
// Filled by fake_bitmaps and cleared by the test before each check that reads it.
std::vector<DrawnBitmap> drawn;

// Installed as the bitmap drawer by InlineBitmapMarkers. It knows two names: @Lck at 8 x 7 and
// @BIG at 20 x 20, whose sizes it reports through w and h. Any other name returns false, and the
// marker is then measured as text.
bool fake_bitmaps(Surface* s, FourCC name, int16_t x, int16_t y, uint32_t flags, int16_t* w, int16_t* h) {
    if (name == FCC("@Lck")) *w = 8, *h = 7;
    else if (name == FCC("@BIG")) *w = 20, *h = 20;
    else return false;
    if (s) drawn.push_back({s, name, x, y, flags});
    return true;
}

TEST_F(DrawTest, InlineBitmapMarkers) {
    drawn.clear();
    TXT_SetBitmapDrawer(fake_bitmaps);
    int16_t ab = width_of("ab");
    TagList on = {{txtTagFlags, txtBitmaps}};
    // @Lck doubled is 16 x 14, which fits the 22-pixel line, so it adds 16. @BIG doubled would be
    // 40 x 40, so it keeps 20. The uppercase BM= form is recognised as well.
    EXPECT_EQ(TXT_TextWidth(nullptr, "<bm=@Lck>ab", 0, on), 16 + ab) << "scaled: 7 x 2 fits the line";
    EXPECT_EQ(TXT_TextWidth(nullptr, "<BM=@BIG>ab", 0, on), 20 + ab) << "40 would not: own size";
    int16_t plain = width_of("<bm=@Lck>ab");
    EXPECT_GT(plain, 16 + ab);
    EXPECT_EQ(TXT_TextWidth(nullptr, "<bm=NONE>ab", 0, on), width_of("<bm=NONE>ab"));
    EXPECT_TRUE(drawn.empty()) << "measuring draws nothing";

    make_surface(120, 30, kGrey);
    ASSERT_EQ(TXT_DrawText(surface, nullptr, "<bm=@Lck>ab\t<bm=@BIG>", 0, 5, 3, on), 0);
    // One marker before "ab" and one after the tab.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].name, FCC("@Lck"));
    EXPECT_EQ(drawn[0].x, 5);
    // The scaled 14-pixel height is centred in the line: 3 + (22 - 14) / 2 = 7. The flags are
    // 0x40000000 for this scaled bitmap and 0 for the unscaled one.
    EXPECT_EQ(drawn[0].y, 3 + (22 - 14) / 2);
    EXPECT_EQ(drawn[0].flags, 0x40000000u);
    EXPECT_EQ(drawn[1].x, 5 + 40) << "a run after a tab may begin with a marker";
    // The unscaled 20-pixel height is centred the same way: (22 - 20) / 2 = 1.
    EXPECT_EQ(drawn[1].y, 3 + 1);
    EXPECT_EQ(drawn[1].flags, 0u);
    EXPECT_EQ(pixel(5 + 15, 3), kWhite) << "the marker's box is filled";

    drawn.clear();
    ASSERT_EQ(TXT_DrawText(surface, nullptr, "<bm=@Lck>ab", 0, 0, 0), 0);
    EXPECT_TRUE(drawn.empty()) << "without the flag a marker is text";
    TXT_SetBitmapDrawer(nullptr);
    EXPECT_EQ(TXT_TextWidth(nullptr, "<bm=@Lck>ab", 0, on), plain) << "no bitmap module: text";
}

} // namespace
