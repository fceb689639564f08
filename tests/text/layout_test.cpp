// Layout and measuring rules: line heights, text sizes, line breaks,
// wrapping, fitting, tabs, alignment, carets and hit tests.
#include "text_fixture.h"

#include "vesk/plat_src/host/host_fonts.h"

#include <string>

namespace {

using LayoutTest = TextTest;

// Width of the NUL-terminated text in the given font, with no other tags.
int16_t width_of(const char* text, uint32_t font = 0) {
    return TXT_TextWidth(nullptr, text, 0, {{txtTagFont, font}});
}

TEST_F(LayoutTest, LineHeightsFollowTheTextSize) {
    struct Case {
        uint32_t font;
        int16_t at100, at150;
    };
    // Option 2 is the text size in percent. Going from 100 to 150 leaves fonts 3, 4 and 5
    // unchanged and enlarges the rest, e.g. font 0 from 22 to 30; font 12 matches font 8.
    const Case cases[] = {{0, 22, 30}, {1, 22, 30}, {2, 27, 37}, {3, 22, 22}, {4, 22, 22},
                          {5, 16, 16}, {6, 29, 40}, {7, 29, 40}, {8, 19, 25}, {12, 19, 25}};
    for (const Case& c : cases) EXPECT_EQ(TXT_LineHeight(c.font), c.at100) << c.font;
    ASSERT_EQ(FNT_SetOption(2, 150), 0);
    for (const Case& c : cases) EXPECT_EQ(TXT_LineHeight(c.font), c.at150) << c.font;
    TXT_Stop();
    EXPECT_EQ(TXT_LineHeight(0), 11) << "without the module";
}

TEST_F(LayoutTest, TextSizeOptionDropsTheCachedFonts) {
    int16_t small = width_of("Kontonummer");
    TextModule* m = TXT_Module();
    ASSERT_NE(m->fonts[0], nullptr);
    EXPECT_EQ(m->cellHeights[0], 16);
    EXPECT_EQ(HOST_FontBoxHeight(m->fonts[0]), 16);
    // Opens font 1 as well, so the emptiness check below covers more than one cached font.
    width_of("x", 1);
    ASSERT_EQ(FNT_SetOption(2, 150), 0);
    EXPECT_EQ(FNT_GetOption(2), 150);
    for (HostFont* f : m->fonts) EXPECT_EQ(f, nullptr);
    EXPECT_EQ(HOST_FontOpenCount(), 0) << "the host fonts were given back";
    int16_t large = width_of("Kontonummer");
    // The 16-pixel cell at 100 per cent becomes 16 * 150 / 100 = 24.
    EXPECT_EQ(m->cellHeights[0], 24);
    EXPECT_GT(HOST_FontBoxHeight(m->fonts[0]), 16);
    EXPECT_GT(large, small * 5 / 4);
}

TEST_F(LayoutTest, OptionsWithoutAndWithTheModule) {
    EXPECT_EQ(FNT_GetOption(1), 1);
    EXPECT_EQ(FNT_GetOption(2), 100);
    EXPECT_EQ(FNT_SetOption(1, 0), 0);
    EXPECT_EQ(FNT_GetOption(1), 0);
    // An unknown option number reads as 0.
    EXPECT_EQ(FNT_GetOption(7), 0);
    TXT_Stop();
    EXPECT_EQ(HOST_FontOpenCount(), 0);
    // Once TXT_Stop has run, setting an option returns 0xFFFF and every option reads 0. Drawing
    // then returns errTextNotStarted, and the measuring calls give 0 or false.
    EXPECT_EQ(FNT_SetOption(2, 120), 0xFFFF);
    EXPECT_EQ(FNT_GetOption(2), 0);
    EXPECT_EQ(TXT_DrawText(nullptr, nullptr, "a", 0, 0, 0), errTextNotStarted);
    EXPECT_EQ(TXT_TextWidth(nullptr, "abc", 0), 0);
    EXPECT_EQ(TXT_TextHeight(nullptr, "abc", 0), 0);
    EXPECT_FALSE(TXT_FitText(nullptr, "abc", 0, 100, false, nullptr, nullptr));
}

// Font 12 measures the same as font 8, and its use fills slot 8 with a 13-pixel cell.
TEST_F(LayoutTest, FontNumbersAboveSevenUseTheSmallFont) {
    EXPECT_EQ(width_of("Small text", 12), width_of("Small text", 8));
    EXPECT_LT(width_of("Small text", 12), width_of("Small text", 0));
    EXPECT_NE(TXT_Module()->fonts[8], nullptr);
    EXPECT_EQ(TXT_Module()->cellHeights[8], 13);
}

TEST_F(LayoutTest, LineBreaksCountOnceInEitherOrder) {
    struct Case {
        const char* text;
        int16_t lines;
    };
    // A CR LF or LF CR pair is one break, while a repeated CR or LF counts twice. So "a\n\r\n\rb"
    // holds two pairs and gives 3 lines. A break at the very end adds no line, but one at the
    // start does.
    const Case cases[] = {{"a\r\nb", 2}, {"a\n\rb", 2}, {"a\n\nb", 3}, {"a\r\rb", 3},
                          {"a\nb", 2},   {"a\nb\n", 2}, {"a\n\r\n\rb", 3}, {"\na", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(TXT_TextHeight(nullptr, c.text, 0, {{txtTagWrapWidth, 500}}), c.lines * 22)
            << c.text;
    EXPECT_EQ(TXT_TextHeight(nullptr, "a\nb", 0), 22) << "one line without wrapping";
}

TEST_F(LayoutTest, LineSpacing) {
    // Tag 8: 0 tight, 1 normal (no change), 2 double, anything else no change.
    struct Case {
        int32_t spacing;
        int16_t secondLineTop, height;
    };
    // Tight spacing moves the second line up one pixel, from 22 to 21, and double spacing puts it
    // at 44. The total height is always the second line's top plus 22.
    const Case cases[] = {{1, 22, 44}, {0, 21, 43}, {2, 44, 66}, {7, 22, 44}};
    for (const Case& c : cases) {
        int16_t y = -1, h = -1;
        // SelStart 2 puts the caret at the start of "b", so CaretY reports the second line's top.
        ASSERT_EQ(TXT_DrawText(nullptr, nullptr, "a\nb", 0, 0, 0,
                               {{txtTagWrapWidth, 300}, {txtTagSpacing, c.spacing},
                                {txtTagSelStart, 2}, {txtTagCaretY, &y}, {txtTagOutHeight, &h}}),
                  0);
        EXPECT_EQ(y, c.secondLineTop) << c.spacing;
        EXPECT_EQ(h, c.height) << c.spacing;
        EXPECT_EQ(TXT_TextHeight(nullptr, "a\nb", 0, {{txtTagWrapWidth, 300}, {txtTagSpacing, c.spacing}}),
                  c.height);
    }
}

TEST_F(LayoutTest, WrapBreaksAtWordsAndSplitsLongWords) {
    int16_t limit = static_cast<int16_t>(width_of("three four") + 1);
    int16_t w = 0, h = 0, end = 0;
    // The limit is one pixel wider than "three four", which wraps the text into two lines. The
    // reported width is "three four", and the end is the full length, 18.
    ASSERT_EQ(TXT_DrawText(nullptr, nullptr, "one two three four", 0, 0, 0,
                           {{txtTagWrapWidth, limit}, {txtTagOutWidth, &w}, {txtTagOutHeight, &h},
                            {txtTagOutEnd, &end}}),
              0);
    EXPECT_EQ(h, 44);
    EXPECT_EQ(w, width_of("three four"));
    EXPECT_EQ(end, 18);
    limit = static_cast<int16_t>(width_of("abcd") + 1);
    EXPECT_EQ(TXT_TextHeight(nullptr, "abcdefghij", 0, {{txtTagWrapWidth, limit}}), 66);
    // A limit narrower than any character still shows every character.
    EXPECT_EQ(TXT_TextHeight(nullptr, "WWW", 0, {{txtTagWrapWidth, 2}}), 66);
    // Without wrapping only the first line is laid out, cut at a character.
    limit = static_cast<int16_t>(width_of("one two") + 1);
    ASSERT_EQ(TXT_DrawText(nullptr, nullptr, "one two  three four", 0, 0, 0,
                           {{txtTagWidth, limit}, {txtTagOutHeight, &h}, {txtTagOutEnd, &end},
                            {txtTagOutWidth, &w}}),
              0);
    EXPECT_EQ(h, 22);
    EXPECT_EQ(w, width_of("one two"));
    EXPECT_EQ(end, 9) << "the part that fits, and the blanks after it";
}

TEST_F(LayoutTest, FitTextBreaksAtWordsAndTabs) {
    int32_t n = -1, w = -1;
    int32_t width = width_of("hello wor");
    // The fifth argument asks for word breaks. The result is true only when the whole text fits,
    // as with width 1000 below.
    EXPECT_FALSE(TXT_FitText(nullptr, "hello   world", 0, width_of("hello   wor"), true, &n, &w));
    EXPECT_EQ(n, 5) << "at the first of the spaces before the cut word";
    EXPECT_EQ(w, width_of("hello"));
    EXPECT_FALSE(TXT_FitText(nullptr, "hello world", 0, width, false, &n, &w));
    EXPECT_EQ(n, 9);
    EXPECT_EQ(w, width);
    EXPECT_TRUE(TXT_FitText(nullptr, "hello world", 0, 1000, true, &n, &w));
    EXPECT_EQ(n, 11);
    EXPECT_FALSE(TXT_FitText(nullptr, "helloworld", 0, width_of("hellow"), true, &n, nullptr));
    EXPECT_EQ(n, 6) << "a single word is cut where it stops fitting";
    // Tabs go to the next multiple of the tab width (40).
    EXPECT_EQ(width_of("a\tb"), 40 + width_of("b"));
    EXPECT_EQ(width_of("\t\t"), 80);
    EXPECT_EQ(TXT_TextWidth(nullptr, "a\tb", 0, {{txtTagTabWidth, 30}}), 30 + width_of("b"));
    int32_t tabbed = 40 + width_of("c") + 1;
    // Width 40 + width("c") + 1 holds a, b, the tab to the stop at 40 and c, but not d: n is 4 and
    // the width is 40 + width("c").
    EXPECT_FALSE(TXT_FitText(nullptr, "ab\tcdefgh", 0, tabbed, false, &n, &w));
    EXPECT_EQ(n, 4) << "the tab stop, not the tab's glyph, decides";
    EXPECT_EQ(w, 40 + width_of("c"));
    EXPECT_FALSE(TXT_FitText(nullptr, "ab\tcd efgh", 0, 39, false, &n, &w));
    EXPECT_EQ(n, 2) << "a tab whose stop lies beyond the width is not taken";
    EXPECT_EQ(w, width_of("ab"));
    // txtCutAtTab stops before the tab even though "ab\tc" would fit.
    EXPECT_FALSE(TXT_FitText(nullptr, "ab\tcdefgh", 0, tabbed, false, &n, &w, {{txtTagFlags, txtCutAtTab}}));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(w, width_of("ab"));
    // The width 40 + width("cd ef") reaches into "efgh", so the word break falls after "cd": n is
    // 5, counting a, b, the tab, c and d.
    EXPECT_FALSE(TXT_FitText(nullptr, "ab\tcd efgh", 0, 40 + width_of("cd ef"), true, &n, &w));
    EXPECT_EQ(n, 5) << "word breaks after tabs";
}

TEST_F(LayoutTest, AlignmentPlacesEachLine) {
    int16_t w = width_of("abc");
    struct Case {
        uint32_t flags;
        int32_t x;
    };
    // x 200 is the anchor: left-aligned text starts there and right-aligned text ends there. The
    // two centre flags round half the width differently; for w 21 they give 189 and 190.
    const Case cases[] = {{0, 200},
                          {txtRight, 200 - w},
                          {txtCentre, 200 - (w + 1) / 2},
                          {txtCentreOther, 200 - (w - 1) / 2}};
    for (const Case& c : cases) {
        int16_t cx = 0;
        ASSERT_EQ(TXT_DrawText(nullptr, nullptr, "abc", 0, 200, 10,
                               {{txtTagFlags, c.flags}, {txtTagSelStart, 0}, {txtTagCaretX, &cx}}),
                  0);
        EXPECT_EQ(cx, c.x) << c.flags;
    }
    int16_t cy = 0;
    // Two lines are 44 high. txtMiddle centres them on y 100, so the first line's top is 100 - 44
    // / 2 = 78; txtBottom ends them at 100, top 56.
    ASSERT_EQ(TXT_DrawText(nullptr, nullptr, "ab\ncd", 0, 0, 100,
                           {{txtTagWrapWidth, 300}, {txtTagFlags, txtMiddle}, {txtTagSelStart, 0},
                            {txtTagCaretY, &cy}}),
              0);
    EXPECT_EQ(cy, 100 - 22);
    ASSERT_EQ(TXT_DrawText(nullptr, nullptr, "ab\ncd", 0, 0, 100,
                           {{txtTagWrapWidth, 300}, {txtTagFlags, txtBottom}, {txtTagSelStart, 0},
                            {txtTagCaretY, &cy}}),
              0);
    EXPECT_EQ(cy, 100 - 44);
}

TEST_F(LayoutTest, CaretPositions) {
    struct Case {
        const char* text;
        int32_t index;
        int16_t x, y;
    };
    int16_t ab = width_of("ab");
    // The text sits at (10, 5) with 22-pixel lines, so a caret on the second line has y 27.
    const Case cases[] = {
        {"abc", 2, static_cast<int16_t>(10 + ab), 5},
        {"abc", 0, 10, 5},
        {"abc", 3, static_cast<int16_t>(10 + width_of("abc")), 5},
        {"ab\ncd", 4, static_cast<int16_t>(10 + width_of("c")), 27},
        {"ab\n", 3, 10, 27},           // after a final line break: the empty line below
        {"ab\t", 3, 10 + 40, 5},       // after a final tab: the tab stop
        {"", 0, 10, 5},                // an empty text still shows where typing goes
    };
    for (const Case& c : cases) {
        int16_t x = -1, y = -1;
        ASSERT_EQ(TXT_DrawText(nullptr, nullptr, c.text, 0, 10, 5,
                               {{txtTagWrapWidth, 300}, {txtTagSelStart, c.index}, {txtTagCaretX, &x},
                                {txtTagCaretY, &y}}),
                  0);
        EXPECT_EQ(x, c.x) << c.text << " @" << c.index;
        EXPECT_EQ(y, c.y) << c.text << " @" << c.index;
    }
}

TEST_F(LayoutTest, HitTestAddsTheIndexUnderThePoint) {
    int16_t a = width_of("a"), ab = width_of("ab"), abc = width_of("abc");
    struct Case {
        int32_t x, y;
        int16_t expected; // -1: no hit, the variable keeps 100
    };
    // Text "abc\ndef" at (10, 5): line 1 is y 5..26, line 2 27..48.
    const Case cases[] = {
        {10, 5, 100},                    // on the left edge of "a"
        {10 + a / 2 - 1, 10, 100},       // left half of "a"
        {10 + a + (ab - a) / 2 + 1, 10, 102}, // right half of "b": after it
        {10 + ab + 1, 26, 102},          // left part of "c", last row of the line
        {10 + abc + 50, 10, 103},        // after the line: its end
        {12, 30, 104},                   // line 2 starts at index 4
        {9, 10, -1},                     // left of the line: no hit
        {20, 60, -1},                    // below the text: no hit
    };
    for (const Case& c : cases) {
        // hit starts at 100 and the index under the point is added to it, so 103 means index 3. A
        // miss and index 0 both leave 100.
        int16_t hit = 100;
        ASSERT_EQ(TXT_DrawText(nullptr, nullptr, "abc\ndef", 0, 10, 5,
                               {{txtTagWrapWidth, 300}, {txtTagHit, &hit}, {txtTagHitX, c.x},
                                {txtTagHitY, c.y}}),
                  0);
        EXPECT_EQ(hit, c.expected < 0 ? 100 : c.expected) << c.x << "," << c.y;
    }
}

TEST_F(LayoutTest, EmptyTextReportsTheLineHeight) {
    EXPECT_EQ(TXT_TextHeight(nullptr, "", 0), 22);
    EXPECT_EQ(TXT_TextHeight(nullptr, "", 0, {{txtTagFont, 5}}), 16);
    EXPECT_EQ(TXT_TextWidth(nullptr, "", 0), 0);
    EXPECT_EQ(TXT_TextWidth(nullptr, nullptr, 0), 0);
}

// The last line given to the tag reporter, set by capture.
std::string reported;
void capture(const char* line) { reported = line; }

TEST_F(LayoutTest, UnknownTagFailsAndIsReported) {
    Surface* s = make_surface(100, 40);
    reported.clear();
    TAG_SetReporter(capture);
    // Tag 21 follows a valid font tag, yet drawing rejects the whole list with 0xF501 and reports
    // the message before any pixel is set.
    Err err = TXT_DrawText(s, nullptr, "abc", 0, 0, 0, {{txtTagFont, 1}, {21, 0}});
    TAG_SetReporter(nullptr);
    EXPECT_EQ(err, 0xF501);
    EXPECT_EQ(reported, "TXT_DrawText: Bad parameters (non-longword aligned tag?)");
    EXPECT_EQ(count_not(0, 0, 100, 40, 0xFFFFFF), 0) << "nothing is drawn";
    // Tags 1, 22, 30 and 36 are refused in the same way, even with no surface.
    for (uint32_t tag : {1u, 22u, 30u, 36u}) {
        TAG_SetReporter(capture);
        EXPECT_EQ(TXT_DrawText(nullptr, nullptr, "abc", 0, 0, 0, {{tag, 0}}), 0xF501) << tag;
        TAG_SetReporter(nullptr);
    }
    // The measuring operations stop reading at an unknown tag instead.
    EXPECT_EQ(TXT_TextWidth(nullptr, "abc", 0, {{21, 0}, {txtTagFont, 1}}), width_of("abc"));
    // Font 1 measures differently from font 0, so the equal width above shows that the font tag
    // after tag 21 was never read.
    EXPECT_NE(width_of("abc", 1), width_of("abc"));
}

TEST_F(LayoutTest, SymbolFontsMeasureOneSymbol) {
    // A symbol font measures one symbol whatever the length: two code-9 bytes in font 3 still give
    // 22. Font 4 gives 24 for codes 0 and 1 and 16 for code 2; font 5 gives 22 x 16.
    EXPECT_EQ(TXT_TextWidth(nullptr, "\x07", 1, {{txtTagFont, 3}}), 22);
    EXPECT_EQ(TXT_TextWidth(nullptr, "\x09\x09", 2, {{txtTagFont, 3}}), 22) << "code 9 is no tab here";
    EXPECT_EQ(TXT_TextWidth(nullptr, "\0", 1, {{txtTagFont, 4}}), 24);
    EXPECT_EQ(TXT_TextWidth(nullptr, "\x01", 1, {{txtTagFont, 4}}), 24);
    EXPECT_EQ(TXT_TextWidth(nullptr, "\x02", 1, {{txtTagFont, 4}}), 16);
    EXPECT_EQ(TXT_TextWidth(nullptr, "\x01", 1, {{txtTagFont, 5}}), 22);
    EXPECT_EQ(TXT_TextHeight(nullptr, "\x01", 1, {{txtTagFont, 5}}), 16);
}

TEST_F(LayoutTest, TreeGlyphTakesHalfACell) {
    // Each line glyph adds 8 pixels ahead of the text, both at the start and right after a tab
    // stop at 40.
    EXPECT_EQ(width_of("\x11" "abc"), 8 + width_of("abc"));
    EXPECT_EQ(width_of("a\t\x13" "b"), 40 + 8 + width_of("b")) << "a run begins after a tab";
}

} // namespace
