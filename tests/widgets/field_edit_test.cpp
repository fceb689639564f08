// Text fields: typing limits, line breaks, deleting, numeric input, caret
// movement by characters, words and lines, Shift selection, the clipboard
// and the one-level undo.
#include "tests/widgets/widgets_fixture.h"
#include "vesk/common/timeutil.h"

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace widgettest {
namespace {

// Character codes the field receives as keys; Escape behaves like Backspace in the deleting cases.
constexpr uint32_t kEnter = 13;
constexpr uint32_t kBackspace = 8;
constexpr uint32_t kEscape = 27;
constexpr uint32_t kDelete = 127;
// Indices into the headless host's keys_down table; setting one holds that modifier down for the
// events that follow.
constexpr uint16_t kVkShift = 16;
constexpr uint16_t kVkAlt = 18;

// Adds a builder for a single field and helpers to set and read its selection.
class FieldTest : public WidgetsTest {
  protected:
    // A field tagged "fld1" with the given text and attributes.
    FormObject* field(const std::string& initial, const std::string& attrs = "",
                      int width = 100, int height = 12) {
        // Each call rebuilds the form; an empty initial text adds no text attribute, so the field
        // starts with no text at all (textCount 0).
        build(object("FELD", tag("fld1") + rect(4, 4, width, height) + attrs +
                                 (initial.empty() ? "" : text(initial))));
        return find("fld1");
    }
    // An ASSERT inside a helper ends only the helper, so a refused selection is reported but the
    // test itself goes on.
    static void select(FormObject* f, int start, int end) {
        ASSERT_EQ(GUI_ControlCommand(f, ctlSetSelection, start, end), 0);
    }
    static std::pair<int, int> sel(FormObject* f) {
        int16_t s = -1, e = -1;
        selection(f, &s, &e);
        return {s, e};
    }
};

// Maxc 20 with 20 characters refuses an insert at the end. Replacing the three selected characters
// at 5 to 8 with one gives 20 - 3 + 1 = 18, which fits, and leaves the caret after the x at 6.
TEST_F(FieldTest, FullFieldRefusesACharacterButReplacesASelection) {
    FormObject* f = field(std::string(20, 'a'), value("Maxc", 20));
    select(f, 20, 20);
    EXPECT_FALSE(GUI_FieldHandleEvent(f, 'x'));
    EXPECT_EQ(field_text(f), std::string(20, 'a'));

    select(f, 5, 8);
    EXPECT_TRUE(GUI_FieldHandleEvent(f, 'x'));
    EXPECT_EQ(field_text(f), std::string(5, 'a') + "x" + std::string(12, 'a'));
    EXPECT_EQ(sel(f), std::make_pair(6, 6));
}

// A multi-line field takes Enter, line feed and Tab, storing both Enter and line feed as '\n'; a
// single-line field refuses all three and keeps its text.
TEST_F(FieldTest, EnterAndTabOnlyTakenByAMultiLineField) {
    struct Case {
        bool multi;
        uint32_t ch;
        bool taken;
        const char* after;
    } cases[] = {
        {true, kEnter, true, "ab\n"}, {true, 10, true, "ab\n"}, {true, 9, true, "ab\t"},
        {false, kEnter, false, "ab"}, {false, 10, false, "ab"}, {false, 9, false, "ab"},
    };
    for (const Case& c : cases) {
        FormObject* f = field("ab", c.multi ? "Mlin" : "", 100, 40);
        select(f, 2, 2);
        EXPECT_EQ(GUI_FieldHandleEvent(f, c.ch), c.taken) << c.multi << " " << c.ch;
        EXPECT_EQ(field_text(f), c.after) << c.multi << " " << c.ch;
    }
}

// The modal form has the focus on OKAY; Enter in the single-line field is not typed into it but
// activates the focused button, which ends the form with its tag.
TEST_F(FieldTest, EnterInASingleLineFieldActivatesTheFocusedButton) {
    build(object("FELD", tag("fld1") + rect(4, 4, 100, 12) + text("ab")) +
              object("BUTN", tag("OKAY") + rect(4, 30, 40, 12) + text("OK")),
          true);
    GUI_ControlSetValue(find("fld1"), 5);
    form->focus = FCC("OKAY");
    FourCC result = 0;
    EXPECT_TRUE(GUI_FormDispatchEvent(form, &result, kEnter, true, false));
    EXPECT_EQ(result, FCC("OKAY"));
    EXPECT_EQ(field_text(find("fld1")), "ab");
}

// Backspace and Escape remove the character before the caret and Delete the one after; with a
// selection both remove it. At the ends nothing is removed, yet the key still counts as taken.
TEST_F(FieldTest, DeletingKeys) {
    struct Case {
        int start, end;
        uint32_t key;
        const char* after;
        int caret;
    } cases[] = {
        {2, 2, kBackspace, "acd", 1}, {2, 2, kEscape, "acd", 1}, {2, 2, kDelete, "abd", 2},
        {1, 3, kBackspace, "ad", 1},  {1, 3, kDelete, "ad", 1},   {0, 0, kBackspace, "abcd", 0},
        {4, 4, kDelete, "abcd", 4},
    };
    for (const Case& c : cases) {
        FormObject* f = field("abcd");
        select(f, c.start, c.end);
        EXPECT_TRUE(GUI_FieldHandleEvent(f, c.key));
        EXPECT_EQ(field_text(f), c.after) << c.start << "-" << c.end << " key " << c.key;
        EXPECT_EQ(sel(f), std::make_pair(c.caret, c.caret)) << c.start << " key " << c.key;
    }
}

// The field has no text yet, and the first character typed creates it.
TEST_F(FieldTest, EmptyFieldTakesTheFirstCharacter) {
    FormObject* f = field("");
    EXPECT_EQ(f->textCount, 0);
    EXPECT_TRUE(type(f, "q"));
    EXPECT_EQ(field_text(f), "q");
}

// Numb takes digits, '-', '.' and ',' and refuses letters, space, '+' and '/'; Backspace still
// edits.
TEST_F(FieldTest, NumericFieldAcceptsOnlyDigitsAndSigns) {
    FormObject* f = field("", "Numb");
    for (char c : std::string("0123456789-.,")) EXPECT_TRUE(GUI_FieldHandleEvent(f, c)) << c;
    for (char c : std::string("aZ +/")) EXPECT_FALSE(GUI_FieldHandleEvent(f, c)) << c;
    EXPECT_EQ(field_text(f), "0123456789-.,");
    EXPECT_TRUE(GUI_FieldHandleEvent(f, kBackspace));
    EXPECT_EQ(field_text(f), "0123456789-.");
}

// Nedt refuses both characters and caret moves.
TEST_F(FieldTest, NotEditableFieldTakesNothing) {
    FormObject* f = field("abc", "Nedt");
    EXPECT_FALSE(GUI_FieldHandleEvent(f, 'x'));
    EXPECT_FALSE(GUI_FieldHandleEvent(f, FCC("MVLF")));
    EXPECT_EQ(field_text(f), "abc");
}

// In "one  two\nthree" Alt+right stops at 3, 8 and 14, the end; Alt+left stops at 9, 5 and 0. At
// either end the key is still taken but the caret stays put.
TEST_F(FieldTest, AltMovesByWords) {
    const std::string s = "one  two\nthree";
    FormObject* f = field(s, "Mlin", 200, 40);
    select(f, 0, 0);
    HEADLESS().keys_down[kVkAlt] = true;
    for (int expected : {3, 8, 14, 14}) {
        EXPECT_TRUE(GUI_FieldHandleEvent(f, FCC("MVRT")));
        EXPECT_EQ(sel(f), std::make_pair(expected, expected));
    }
    for (int expected : {9, 5, 0, 0}) {
        EXPECT_TRUE(GUI_FieldHandleEvent(f, FCC("MVLF")));
        EXPECT_EQ(sel(f), std::make_pair(expected, expected));
    }
}

// The anchor is 2: two rights give 2 to 4, and three lefts pass back over the anchor to 1 to 2.
TEST_F(FieldTest, ShiftGrowsAndShrinksTheSelectionFromItsAnchor) {
    FormObject* f = field("abcdef");
    select(f, 2, 2);
    HEADLESS().keys_down[kVkShift] = true;
    GUI_FieldHandleEvent(f, FCC("MVRT"));
    GUI_FieldHandleEvent(f, FCC("MVRT"));
    EXPECT_EQ(sel(f), std::make_pair(2, 4));
    for (int i = 0; i < 3; ++i) GUI_FieldHandleEvent(f, FCC("MVLF"));
    EXPECT_EQ(sel(f), std::make_pair(1, 2));
    HEADLESS().keys_down[kVkShift] = false;
    // Without Shift a selection collapses to the side moved towards.
    GUI_FieldHandleEvent(f, FCC("MVRT"));
    EXPECT_EQ(sel(f), std::make_pair(2, 2));
    GUI_FieldHandleEvent(f, FCC("MVRT"));
    EXPECT_EQ(sel(f), std::make_pair(3, 3));
}

// The caret x of an offset; and a check that the selection's start lies on
// the line and is the offset of that line nearest to x.
int16_t caret_x(FormObject* f, int16_t o) {
    CtlFieldLayout layout;
    ctl_field_layout(f, &layout);
    int16_t x = 0, y = 0;
    ctl_field_caret_xy(f, layout, o, &x, &y);
    return x;
}

// Requires the selection's start to be on the given line, then compares its distance from x with
// every caret position on that line, including the one after its last character.
void expect_nearest(FormObject* f, int line, int16_t x) {
    CtlFieldLayout layout;
    ctl_field_layout(f, &layout);
    int16_t o = -1, e = -1;
    WidgetsTest::selection(f, &o, &e);
    ASSERT_EQ(ctl_field_line_of(layout, o), line);
    const CtlLine& l = layout.lines[static_cast<size_t>(line)];
    for (int16_t other = l.start; other <= l.start + l.length; ++other)
        EXPECT_LE(std::abs(caret_x(f, o) - x), std::abs(caret_x(f, other) - x)) << other;
}

// The caret sits at 2 on the first line, where MVUP is refused and nothing moves. MVDN and WDN1
// each go down a line, nearest to the starting x; MVDN on the last line is refused.
TEST_F(FieldTest, UpAndDownMoveByLinesButNotPastTheEnds) {
    FormObject* f = field("first\nsecond\nthird", "Mlin", 200, 40);
    select(f, 2, 2);
    const int16_t x = caret_x(f, 2);
    EXPECT_FALSE(GUI_FieldHandleEvent(f, FCC("MVUP")));
    EXPECT_EQ(sel(f), std::make_pair(2, 2));
    EXPECT_TRUE(GUI_FieldHandleEvent(f, FCC("MVDN")));
    expect_nearest(f, 1, x);
    EXPECT_TRUE(GUI_FieldHandleEvent(f, FCC("WDN1")));
    expect_nearest(f, 2, x);
    const int16_t onLast = static_cast<int16_t>(sel(f).first);
    EXPECT_FALSE(GUI_FieldHandleEvent(f, FCC("MVDN")));
    HEADLESS().keys_down[kVkShift] = true;
    EXPECT_TRUE(GUI_FieldHandleEvent(f, FCC("MVUP")));
    EXPECT_EQ(sel(f).second, onLast);
    expect_nearest(f, 1, x);

    FormObject* single = field("one line");
    select(single, 3, 3);
    EXPECT_FALSE(GUI_FieldHandleEvent(single, FCC("MVUP")));
    EXPECT_FALSE(GUI_FieldHandleEvent(single, FCC("MVDN")));
}

TEST_F(FieldTest, CaretLineScrollsIntoView) {
    // Two visible lines (the line height is 22 pixels).
    FormObject* f = field("l1\nl2\nl3\nl4\nl5", "Mlin", 100, 22);
    select(f, 0, 0);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(GUI_FieldHandleEvent(f, FCC("MVDN")));
    EXPECT_EQ(f->edit->firstLine, 3);
    select(f, 0, 0);
    EXPECT_EQ(f->edit->firstLine, 0);
}

// The ten clipboard characters lose their two '\r', so eight are inserted at 1 and selected from 1
// to 9.
TEST_F(FieldTest, PasteDropsCarriageReturnsAndSelectsWhatItInserted) {
    FormObject* f = field("<>");
    HEADLESS().clipboard = "one\r\ntwo\r\n";
    select(f, 1, 1);
    EXPECT_EQ(GUI_ControlCommand(f, ctlPaste), 0);
    EXPECT_EQ(field_text(f), "<one\ntwo\n>");
    EXPECT_EQ(sel(f), std::make_pair(1, 9));
}

// Maxc 8 with six characters and two selected leaves room for 8 - 6 + 2 = 4, so only "1234" goes
// in.
TEST_F(FieldTest, PasteReplacesTheSelectionAndKeepsTheMaximum) {
    FormObject* f = field("abcdef", value("Maxc", 8));
    HEADLESS().clipboard = "12345";
    select(f, 1, 3);
    EXPECT_EQ(GUI_ControlCommand(f, ctlPaste), 0);
    EXPECT_EQ(field_text(f), "a1234def");
}

// The clipboard is not filled in this test, so the paste still returns 0 but leaves the text and
// the selection as they were.
TEST_F(FieldTest, PasteWithoutClipboardTextChangesNothing) {
    FormObject* f = field("abc");
    select(f, 0, 3);
    EXPECT_EQ(GUI_ControlCommand(f, ctlPaste), 0);
    EXPECT_EQ(field_text(f), "abc");
    EXPECT_EQ(sel(f), std::make_pair(0, 3));
}

// With an empty selection neither copy nor cut touches the clipboard or the text.
TEST_F(FieldTest, CopyAndCutWorkOnTheSelectionOnly) {
    FormObject* f = field("hello world");
    HEADLESS().clipboard = "old";
    select(f, 3, 3);
    EXPECT_EQ(GUI_ControlCommand(f, ctlCopy), 0);
    EXPECT_EQ(GUI_ControlCommand(f, ctlCut), 0);
    EXPECT_EQ(HEADLESS().clipboard, "old");
    EXPECT_EQ(field_text(f), "hello world");

    select(f, 6, 11);
    EXPECT_EQ(GUI_ControlCommand(f, ctlCopy), 0);
    EXPECT_EQ(HEADLESS().clipboard, "world");
    select(f, 0, 6);
    EXPECT_EQ(GUI_ControlCommand(f, ctlCut), 0);
    EXPECT_EQ(HEADLESS().clipboard, "hello ");
    EXPECT_EQ(field_text(f), "world");
}

// The typed " going" is one undo step; undo restores "keep" with the caret at 4, and a second undo
// brings the edit back.
TEST_F(FieldTest, UndoTwiceRestoresTheEdit) {
    FormObject* f = field("keep");
    select(f, 4, 4);
    EXPECT_TRUE(type(f, " going"));
    EXPECT_EQ(field_text(f), "keep going");
    EXPECT_EQ(GUI_ControlCommand(f, ctlUndo), 0);
    EXPECT_EQ(field_text(f), "keep");
    EXPECT_EQ(sel(f), std::make_pair(4, 4));
    EXPECT_EQ(GUI_ControlCommand(f, ctlUndo), 0);
    EXPECT_EQ(field_text(f), "keep going");
}

// Typing at another place starts a new step, so undo takes back only the "X".
TEST_F(FieldTest, TypingElsewhereStartsANewUndoStep) {
    FormObject* f = field("abc");
    select(f, 3, 3);
    type(f, "de");
    select(f, 0, 0);
    type(f, "X");
    EXPECT_EQ(field_text(f), "Xabcde");
    GUI_ControlCommand(f, ctlUndo);
    EXPECT_EQ(field_text(f), "abcde");
}

// The undo was saved by fld1, so undo on fld2 returns -1 and leaves both fields alone.
TEST_F(FieldTest, UndoBelongsToTheFieldThatSavedIt) {
    build(object("FELD", tag("fld1") + rect(4, 4, 100, 12) + text("one")) +
          object("FELD", tag("fld2") + rect(4, 30, 100, 12) + text("two")));
    FormObject* a = find("fld1");
    FormObject* b = find("fld2");
    GUI_ControlCommand(a, ctlSetSelection, 3, 3);
    type(a, "!");
    EXPECT_EQ(GUI_ControlCommand(b, ctlUndo), -1);
    EXPECT_EQ(field_text(b), "two");
    EXPECT_EQ(GUI_ControlCommand(a, ctlUndo), 0);
    EXPECT_EQ(field_text(a), "one");
}

// The third argument limits the insert to two characters, so only "bc" of "bcXX" goes in; the
// deleted "ab" is then restored by undo.
TEST_F(FieldTest, InsertAndDeleteCommands) {
    FormObject* f = field("ad");
    select(f, 1, 1);
    EXPECT_EQ(GUI_ControlCommand(f, ctlInsert, reinterpret_cast<intptr_t>("bcXX"), 2, 0), 0);
    EXPECT_EQ(field_text(f), "abcd");
    select(f, 0, 2);
    EXPECT_EQ(GUI_ControlCommand(f, ctlDelete), 0);
    EXPECT_EQ(field_text(f), "cd");
    EXPECT_EQ(GUI_ControlCommand(f, ctlUndo), 0);
    EXPECT_EQ(field_text(f), "abcd");
}

// Value 2 collapses a selection to its start; 3 and 4 select all from a caret, while 4 on a full
// selection collapses it to 0; 5 puts the caret at the end. Each gives the field the text focus.
TEST_F(FieldTest, ValuesMoveTheCaretAndGiveTheFocus) {
    FormObject* f = field("text");
    struct Case {
        int value;
        std::pair<int, int> before, after;
    } cases[] = {
        {2, {1, 3}, {1, 1}}, {3, {1, 1}, {0, 4}}, {4, {1, 1}, {0, 4}},
        {4, {0, 4}, {0, 0}}, {5, {0, 0}, {4, 4}},
    };
    for (const Case& c : cases) {
        select(f, c.before.first, c.before.second);
        EXPECT_EQ(GUI_ControlSetValue(f, c.value), 0);
        EXPECT_EQ(sel(f), c.after) << "value " << c.value;
        EXPECT_EQ(form->textFocus, FCC("fld1"));
    }
    // Value 0 takes the text focus away; a null object gives errCtlNullObject.
    EXPECT_EQ(GUI_ControlSetValue(f, 0), 0);
    EXPECT_EQ(form->textFocus, kGuiNoFocus);
    EXPECT_EQ(GUI_ControlSetValue(nullptr, 1), errCtlNullObject);
}

// Editing commands on a button or a list return -1; with no object and no field holding the text
// focus, select all returns -1 too.
TEST_F(FieldTest, CommandsWithoutAFieldDoNotApply) {
    build(object("BUTN", tag("OKAY") + rect(4, 4, 40, 12) + text("OK")) +
          object("LIST", tag("lst1") + rect(4, 30, 60, 33) + text("a")));
    for (const char* t : {"OKAY", "lst1"})
        for (int16_t cmd : {ctlCut, ctlCopy, ctlPaste, ctlSelectAll, ctlUndo, ctlInsert, ctlDelete})
            EXPECT_EQ(GUI_ControlCommand(find(t), cmd, reinterpret_cast<intptr_t>("x")), -1)
                << t << " " << cmd;
    // No object and no text-focus field.
    EXPECT_EQ(GUI_ControlCommand(nullptr, ctlSelectAll), -1);
}

// Replacing the text leaves the caret after its nine characters.
TEST_F(FieldTest, SetTextPutsTheCaretAtTheEnd) {
    FormObject* f = field("old");
    select(f, 0, 1);
    EXPECT_EQ(GUI_ControlSetText(f, 0, "brand new"), 0);
    EXPECT_EQ(field_text(f), "brand new");
    EXPECT_EQ(sel(f), std::make_pair(9, 9));
}

// ctlFieldFlags replaces the whole set: the field built with Undr ends up with only numeric and
// not-editable set, and a digit is refused because the field cannot be edited.
TEST_F(FieldTest, FieldFlagsAreSetTogether) {
    FormObject* f = field("x", "Undr");
    EXPECT_EQ(GUI_ControlCommand(f, ctlFieldFlags, 4 | 8), 1);
    EXPECT_EQ(f->flags & (objUnderline | objNoTap | objNumeric | objNoEdit), objNumeric | objNoEdit);
    EXPECT_FALSE(GUI_FieldHandleEvent(f, '1'));
}

// The field text is compared with what TIM_FormatDate and TIM_FormatTime make of the same parts,
// and ctlGetDate gives back exactly the seconds that were set.
TEST_F(FieldTest, DateAndTimeBecomeTheText) {
    FormObject* f = field("");
    const uint32_t when = TIM_DateToSeconds(3, 9, 2011, 14, 5, 0);
    EXPECT_EQ(GUI_ControlCommand(f, ctlSetDate, when), 0);
    char expected[16];
    TIM_FormatDate(expected, 3, 9, 2011, false);
    EXPECT_EQ(field_text(f), expected);
    EXPECT_EQ(static_cast<uint32_t>(GUI_ControlCommand(f, ctlGetDate)), when);
    EXPECT_EQ(GUI_ControlCommand(f, ctlSetTime, when), 0);
    TIM_FormatTime(expected, 14, 5);
    EXPECT_EQ(field_text(f), expected);
}

// A password field replaces its text at every keystroke; the text it
// gives up must not stay readable in freed memory.
TEST_F(FieldTest, ReplacedTextIsWipedBeforeItIsFreed) {
#if !defined(__SANITIZE_ADDRESS__)
    // Reading freed memory is only well defined to look at under AddressSanitizer, so other builds
    // skip.
    GTEST_SKIP() << "freed memory can be looked at only under AddressSanitizer";
#else
    FormObject* f = field("Geheim");
    select(f, 6, 6);
    // The old block's address and length are kept before the keystroke replaces the text.
    char* before = f->texts[0];
    const size_t size = std::strlen(before);
    ASSERT_TRUE(GUI_FieldHandleEvent(f, 'X'));
    ASSERT_EQ(field_text(f), "GeheimX");
    ASSERT_NE(f->texts[0], before) << "the text was replaced by a new block";
    // Freed blocks stay in the sanitizer's quarantine, unfilled.
    __asan_unpoison_memory_region(before, size);
    const std::string left(before, size);
    __asan_poison_memory_region(before, size);
    // Every byte must be zero, which shows the old text was overwritten before its block was
    // freed.
    EXPECT_EQ(left, std::string(size, '\0'));
#endif
}

} // namespace
} // namespace widgettest
