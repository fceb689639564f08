// The line layout of fields that caret movement, the pen and the drawing
// share: wrapping, line breaks, alignment, masking, and caret positions
// that map back to the same text offsets.
#include "tests/widgets/widgets_fixture.h"

#include <algorithm>
#include <cstring>

namespace widgettest {
namespace {

// Adds two helpers to the widget fixture: one builds a form with a single field, and the other
// measures text with font 0 on its own, so the tests can check the layout's line widths against
// it.
class LayoutTest : public WidgetsTest {
  protected:
    // Builds a form holding one FELD object tagged fld1 at (4, 4) with the given size and extra
    // attributes, then returns that object. Each call replaces the form built before, because
    // build() frees it first.
    FormObject* field(const std::string& s, const std::string& attrs, int width = 60, int height = 60) {
        build(object("FELD", tag("fld1") + rect(4, 4, width, height) + attrs + text(s)));
        return find("fld1");
    }
    static int16_t width_of(const std::string& s) {
        return TXT_TextWidth(nullptr, s.data(), static_cast<int32_t>(s.size()), {{txtTagFont, 0}});
    }
};

TEST_F(LayoutTest, WrappedLinesFitAndCoverEveryWord) {
    const std::string s = "The quick brown fox jumps over the lazy dog\nand a second paragraph";
    FormObject* f = field(s, "Mlin");
    CtlFieldLayout layout;
    ctl_field_layout(f, &layout);
    ASSERT_GT(layout.lines.size(), 3u);
    std::string words;
    int prevEnd = 0;
    for (const CtlLine& l : layout.lines) {
        const std::string part = s.substr(static_cast<size_t>(l.start), static_cast<size_t>(l.length));
        EXPECT_GE(l.start, prevEnd);
        EXPECT_EQ(l.width, width_of(part));
        // Only lines that contain a blank must fit the area, so a line holding one word wider than
        // the field is allowed.
        if (part.find(' ') != std::string::npos) {
            EXPECT_LE(l.width, layout.area.width) << part;
        }
        EXPECT_EQ(part.find('\n'), std::string::npos);
        // What lies between two lines is only blanks and one line break.
        for (int i = prevEnd; i < l.start; ++i) EXPECT_TRUE(s[i] == ' ' || s[i] == '\n') << i;
        words += part + " ";
        prevEnd = l.start + l.length;
    }
    // The last line must end exactly at the end of the text, so no trailing characters are
    // dropped.
    EXPECT_EQ(prevEnd, static_cast<int>(s.size()));
    // No word was split or lost.
    std::string expected = s;
    std::replace(expected.begin(), expected.end(), '\n', ' ');
    // Squeezing turns each run of blanks into one and removes trailing blanks. This makes the
    // rebuilt words, joined with one blank per line, equal to the text with its line break turned
    // into a blank.
    auto squeeze = [](std::string t) {
        t.erase(std::unique(t.begin(), t.end(), [](char a, char b) { return a == ' ' && b == ' '; }), t.end());
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    };
    EXPECT_EQ(squeeze(words), squeeze(expected));
}

TEST_F(LayoutTest, EveryCaretPositionMapsBackToItsOffset) {
    // The attribute strings contain blanks, so only the known names are copied into items; for
    // example, "Mlin Raln" becomes "MlinRaln".
    for (const char* attrs : {"Mlin", "", "Mlin Raln", "Raln"}) {
        std::string flags = attrs;
        std::string items;
        if (flags.find("Mlin") != std::string::npos) items += "Mlin";
        if (flags.find("Raln") != std::string::npos) items += "Raln";
        const std::string s = "Wrap this text, please.\n\nAfter an empty line";
        FormObject* f = field(s, items, 70, 200);
        CtlFieldLayout layout;
        ctl_field_layout(f, &layout);
        for (const CtlLine& l : layout.lines) {
            for (int16_t o = l.start; o <= l.start + l.length; ++o) {
                // An offset at the end of one line can also be the start of the next. Only the
                // line that ctl_field_line_of gives for it is checked, so each such offset is
                // tested once.
                if (ctl_field_line_of(layout, o) != &l - &layout.lines[0]) continue;
                int16_t x = 0, y = 0;
                ctl_field_caret_xy(f, layout, o, &x, &y);
                // The caret's y is the top of its line, so y + 1 places the hit test inside that
                // line and not on the edge with the line above.
                EXPECT_EQ(ctl_field_offset_at(f, layout, x, static_cast<int16_t>(y + 1)), o)
                    << attrs << " offset " << o;
            }
        }
    }
}

TEST_F(LayoutTest, LineBreaksMakeLines) {
    struct Case {
        const char* text;
        size_t lines;
    } cases[] = {{"", 1}, {"a", 1}, {"a\n", 2}, {"a\r\nb", 2}, {"a\n\rb", 2}, {"a\n\nb", 3}};
    for (const Case& c : cases) {
        FormObject* f = field(c.text, "Mlin", 200);
        CtlFieldLayout layout;
        ctl_field_layout(f, &layout);
        EXPECT_EQ(layout.lines.size(), c.lines) << c.text;
        // The control's item count must agree with the number of layout lines.
        EXPECT_EQ(GUI_ControlItemCount(f), static_cast<int16_t>(c.lines));
    }
    // A caret after a final line break stands at the start of the empty last line.
    FormObject* f = field("ab\n", "Mlin", 200);
    CtlFieldLayout layout;
    ctl_field_layout(f, &layout);
    int16_t x = 0, y = 0;
    // Offset 3 is the end of "ab\n", just after the final break.
    ctl_field_caret_xy(f, layout, 3, &x, &y);
    EXPECT_EQ(x, layout.area.left);
    EXPECT_EQ(y, layout.area.top + layout.lineHeight);
}

TEST_F(LayoutTest, SingleLineFieldKeepsOneLineAndAlignsRight) {
    FormObject* f = field("left or right", "Raln", 100, 12);
    CtlFieldLayout layout;
    ctl_field_layout(f, &layout);
    ASSERT_EQ(layout.lines.size(), 1u);
    // 13 is the whole of "left or right", so the single line is not wrapped even though it is
    // narrow.
    EXPECT_EQ(layout.lines[0].length, 13);
    // Right alignment puts the line's right edge exactly on the right edge of the area.
    EXPECT_EQ(layout.lines[0].x + layout.lines[0].width, layout.area.left + layout.area.width);

    // A line break ends what a single line shows.
    FormObject* g = field("one\ntwo", "", 100, 12);
    ctl_field_layout(g, &layout);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].length, 3);
}

TEST_F(LayoutTest, MaskedFieldIsMeasuredAsStars) {
    FormObject* f = field("WWWW", "Mask", 100, 12);
    CtlFieldLayout layout;
    ctl_field_layout(f, &layout);
    EXPECT_TRUE(layout.masked);
    EXPECT_EQ(layout.lines[0].width, width_of("****"));
    // This check only holds because the two strings measure differently, so together with the
    // check above it shows that the layout measured the stars and not the real text.
    EXPECT_NE(layout.lines[0].width, width_of("WWWW"));
}

TEST_F(LayoutTest, ScrolledFieldPlacesLinesFromItsFirstVisibleLine) {
    // Each line is one digit plus a break, so line n starts at offset 2n. With firstLine at 2,
    // offset 4 belongs to the first visible line and maps to the area's top.
    FormObject* f = field("1\n2\n3\n4\n5\n6", "Mlin", 60, 22);
    ASSERT_EQ(GUI_ControlScroll(f, true, 2, false), 0);
    EXPECT_EQ(f->edit->firstLine, 2);
    CtlFieldLayout layout;
    ctl_field_layout(f, &layout);
    int16_t x = 0, y = 0;
    ctl_field_caret_xy(f, layout, 4, &x, &y); // start of the third line
    EXPECT_EQ(y, layout.area.top);
    EXPECT_EQ(ctl_field_offset_at(f, layout, layout.area.left, static_cast<int16_t>(layout.area.top + 1)), 4);
    // Scrolling stops where the last line is at the bottom.
    EXPECT_EQ(GUI_ControlScroll(f, false, 5, false), 0);
    EXPECT_EQ(f->edit->firstLine, 4);
    EXPECT_EQ(GUI_ControlScroll(f, true, 1, false), 1);
}

TEST_F(LayoutTest, ClickPlaysUnlessSilent) {
    for (const char* attrs : {"", "Slnt"}) {
        build(object("BUTN", tag("btn1") + rect(0, 0, 40, 12) + attrs + text("b")));
        // The sounds are cleared after build(), so only sounds from the pen-down are counted.
        HEADLESS().sounds.clear();
        FormObject* b = find("btn1");
        GUI_ControlPenDown(form, b, 4, 4);
        // A sound must have been played exactly when the button lacks Slnt.
        EXPECT_EQ(HEADLESS().sounds.empty(), std::strcmp(attrs, "Slnt") == 0) << attrs;
    }
}

} // namespace
} // namespace widgettest
