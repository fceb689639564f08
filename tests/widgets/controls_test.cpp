// Buttons, push-button groups, check boxes, lists and the popup list, drag
// bars, tab pages, item texts, sorting and the actions controls carry.
#include "tests/widgets/widgets_fixture.h"
#include "vesk/plat_src/security/cipher_list.h"
#include "vesk/plat_src/security/encrypt.h"

#include <cstring>

namespace widgettest {
namespace {

// Builds n text attributes named item0 up to item{n-1}, so list tests can refer to an item by its
// index; items(3) gives item0, item1 and item2.
std::string items(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += text("item" + std::to_string(i));
    return s;
}

// Three rows of the default font's 22-pixel lines.
constexpr int kThreeRows = 33;

// Adds helpers to the widget fixture: a list builder, taps at a control's centre, reading back one
// posted event, and finding the newest recorded form message of a given kind.
class ControlsTest : public WidgetsTest {
  protected:
    // Each call rebuilds the whole form, so an earlier list from the same test is gone; attrs come
    // before the item texts, and kind lets the same helper build a check list ("CLST").
    FormObject* list(int n, const std::string& attrs = "", const char* kind = "LIST") {
        build(object(kind, tag("lst1") + rect(10, 10, 80, kThreeRows) + attrs + items(n)));
        return find("lst1");
    }
    // Calls the control's pen-down handler directly; pen messages queued earlier with pen() are
    // what that handler then reads as the moves and the release, which is why the drag tests post
    // their events first and tap last.
    static void tap(Form* f, FormObject* o, int16_t x, int16_t y) { GUI_ControlPenDown(f, o, x, y); }
    // Integer halves of the object's rectangle; for a rectangle at (10,10) sized 30 by 12 this
    // gives x 25 and y 16.
    static int16_t centre_x(const FormObject* o) { return static_cast<int16_t>(o->rect.left + o->rect.width / 2); }
    static int16_t centre_y(const FormObject* o) { return static_cast<int16_t>(o->rect.top + o->rect.height / 2); }
    // Returns only the event's type, or 0 when GUI_EventGet reports anything but 0, so an empty
    // queue compares as 0.
    static uint32_t take_event() {
        uint32_t type = 0;
        return GUI_EventGet(&type, nullptr, 0, 0) == 0 ? type : 0;
    }
    // Walks the recorded messages from the newest back, so with several messages of one kind the
    // checks see the latest; nullptr when none was recorded.
    const Message* last(int16_t message) const {
        for (auto it = messages().rbegin(); it != messages().rend(); ++it)
            if (it->message == message) return &*it;
        return nullptr;
    }
};

// pus1 to pus3 share group 1 with pus1 selected at start; pus4 is the selected one of group 2, and
// a group 1 tap must not touch it.
TEST_F(ControlsTest, PushGroupSelectsTheTappedOneAndClearsTheOthers) {
    build(object("PUSH", tag("pus1") + rect(10, 10, 30, 12) + value("Grup", 1) + "Slct" + text("A")) +
          object("PUSH", tag("pus2") + rect(50, 10, 30, 12) + value("Grup", 1) + text("B")) +
          object("PUSH", tag("pus3") + rect(90, 10, 30, 12) + value("Grup", 1) + text("C")) +
          object("PUSH", tag("pus4") + rect(130, 10, 30, 12) + value("Grup", 2) + "Slct" + text("D")));
    FormObject* second = find("pus2");
    tap(form, second, centre_x(second), centre_y(second));
    EXPECT_EQ(find("pus1")->value, 0);
    EXPECT_EQ(second->value, 1);
    EXPECT_EQ(find("pus3")->value, 0);
    EXPECT_EQ(find("pus4")->value, 1) << "another group is left alone";
    // Tapping the selected one of a group keeps it selected.
    tap(form, second, centre_x(second), centre_y(second));
    EXPECT_EQ(second->value, 1);
    // The control message's a field carries the tapped control's tag, packed the same way as
    // FCC("pus2").
    const Message* m = last(formMsgControl);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->a, static_cast<intptr_t>(FCC("pus2")));
}

// Without a group each tap flips the value between 0 and 1; comparing against the value read
// before the first tap makes the check hold whichever state the control starts in.
TEST_F(ControlsTest, PushAndCheckWithoutGroupToggle) {
    build(object("PUSH", tag("pus1") + rect(10, 10, 30, 12) + text("A")) +
          object("CHEK", tag("chk1") + rect(10, 30, 60, 12) + "Chek" + text("B")));
    for (const char* t : {"pus1", "chk1"}) {
        FormObject* o = find(t);
        const int16_t before = o->value;
        tap(form, o, centre_x(o), centre_y(o));
        EXPECT_EQ(o->value, before ? 0 : 1) << t;
        tap(form, o, centre_x(o), centre_y(o));
        EXPECT_EQ(o->value, before) << t;
    }
}

// The "DONE" after "Rtrn" is the button's action; a release inside sends one control message and
// one pen-up, drops the value back to 0, then stores DONE in form->result.
TEST_F(ControlsTest, ButtonReleasedInsideSendsMessageThenRunsItsAction) {
    build(object("BUTN", tag("RTRN") + rect(10, 10, 40, 12) + "Rtrn" + "DONE" + text("Go")));
    FormObject* b = find("RTRN");
    tap(form, b, centre_x(b), centre_y(b));
    EXPECT_EQ(b->value, 0);
    ASSERT_EQ(count(formMsgControl), 1);
    EXPECT_EQ(count(formMsgPenUp), 1);
    EXPECT_EQ(form->result, FCC("DONE"));

    // A handler that answers message 8 keeps the action from running.
    form->result = 0;
    handler_answer() = 1;
    tap(form, b, centre_x(b), centre_y(b));
    EXPECT_EQ(form->result, 0u);
}

// The pen goes down on the button, leaves to (300,300), comes back and is released on it; having
// once left, the release counts as outside, so only the pen-up is recorded and no action runs.
TEST_F(ControlsTest, ButtonLeftByThePenStaysReleased) {
    build(object("BUTN", tag("RTRN") + rect(10, 10, 40, 12) + "Rtrn" + "DONE" + text("Go")));
    FormObject* b = find("RTRN");
    pen(HostMsg::LeftDown, centre_x(b), centre_y(b));
    pen(HostMsg::PointerMove, 300, 300);
    pen(HostMsg::PointerMove, centre_x(b), centre_y(b));
    pen(HostMsg::LeftUp, centre_x(b), centre_y(b));
    tap(form, b, centre_x(b), centre_y(b));
    EXPECT_EQ(b->value, 0);
    EXPECT_EQ(count(formMsgControl), 0);
    EXPECT_EQ(count(formMsgPenUp), 1);
    EXPECT_EQ(form->result, 0u);
}

// The second build argument makes the form modal; a button with no action, run with no pen
// position (-1,-1), ends the form with its own tag as the result.
TEST_F(ControlsTest, ModalButtonWithoutActionEndsTheFormWithItsTag) {
    build(object("BUTN", tag("CANC") + rect(10, 10, 40, 12) + text("Cancel")), true);
    GUI_ControlAction(find("CANC"), form, -1, -1);
    EXPECT_EQ(form->result, FCC("CANC"));
}

// Cases on a three-item list: Vlup from 0 stays 0 and from 2 gives 1; Vldn from 2 stays 2 and from
// 0 gives 1. The control message names the list even when the value could not move.
TEST_F(ControlsTest, ValueActionsStopAtTheEnds) {
    struct Case {
        const char* action;
        int start;
        int expected;
    } cases[] = {{"Vlup", 0, 0}, {"Vlup", 2, 1}, {"Vldn", 2, 2}, {"Vldn", 0, 1}};
    for (const Case& c : cases) {
        build(object("LIST", tag("lst1") + rect(10, 10, 80, kThreeRows) + items(3)) +
              object("BUTN", tag("step") + rect(100, 10, 20, 12) + c.action + "lst1" + text("^")));
        // Sets the value field directly, without GUI_ControlSetValue, and clears messages so
        // last() only sees what the action sends.
        find("lst1")->value = static_cast<int16_t>(c.start);
        messages().clear();
        GUI_ControlAction(find("step"), form, -1, -1);
        EXPECT_EQ(find("lst1")->value, c.expected) << c.action << " from " << c.start;
        const Message* m = last(formMsgControl);
        ASSERT_NE(m, nullptr) << c.action;
        EXPECT_EQ(m->a, static_cast<intptr_t>(FCC("lst1")));
    }
}

// KDwn posts its value when that is non-zero and otherwise the label's first character: "7" posts
// '7', value 'A' wins over the label, and "Back" posts 'B'.
TEST_F(ControlsTest, KeyDownActionPostsItsCharacterOrTheLabel) {
    struct Case {
        int arg;
        const char* label;
        uint32_t posted;
    } cases[] = {{0, "7", '7'}, {'A', "7", 'A'}, {0, "Back", 'B'}};
    for (const Case& c : cases) {
        build(object("BUTN", tag("key1") + rect(10, 10, 20, 12) + value("KDwn", c.arg) + text(c.label)));
        GUI_ControlAction(find("key1"), form, -1, -1);
        EXPECT_EQ(take_event(), c.posted) << c.label;
    }
}

// Eight items in three rows: Scdn moves the top 0 to 3; the next Scdn would reach 6 but stops at 8
// - 3 = 5; Scup then gives 5 - 3 = 2. Each action sends one control message, three in all.
TEST_F(ControlsTest, ScrollActionsMoveTheNamedListByAPage) {
    build(object("LIST", tag("lst1") + rect(10, 10, 80, kThreeRows) + items(8)) +
          object("BUTN", tag("down") + rect(100, 10, 20, 12) + "Scdn" + "lst1" + text("v")) +
          object("BUTN", tag("up  ") + rect(100, 30, 20, 12) + "Scup" + "lst1" + text("^")));
    FormObject* l = find("lst1");
    GUI_ControlAction(find("down"), form, -1, -1);
    EXPECT_EQ(ctl_list_top(l), 3);
    GUI_ControlAction(find("down"), form, -1, -1);
    EXPECT_EQ(ctl_list_top(l), 5) << "the last page ends with the last item";
    GUI_ControlAction(find("up  "), form, -1, -1);
    EXPECT_EQ(ctl_list_top(l), 2);
    EXPECT_EQ(count(formMsgControl), 3);
}

// Ten items in three rows allow tops 0 to 7. A result of 1 means nothing moved: a line up from 0,
// and a line down at 7. A page is three rows, so a page from 2 gives 5, and five pages from 5 stop
// at 7 yet still return 0 because the top moved.
TEST_F(ControlsTest, ListScrollingKeepsTheTopWithinTheItems) {
    FormObject* l = list(10);
    ASSERT_EQ(ctl_list_rows(l), 3);
    struct Step {
        bool byLines;
        int amount;
        Err result;
        int top;
    } steps[] = {{true, -1, 1, 0}, {true, 2, 0, 2}, {false, 1, 0, 5},
                 {false, 5, 0, 7}, {true, 1, 1, 7}, {false, -9, 0, 0}};
    for (const Step& s : steps) {
        EXPECT_EQ(GUI_ControlScroll(l, s.byLines, static_cast<int16_t>(s.amount), false), s.result);
        EXPECT_EQ(ctl_list_top(l), s.top) << s.byLines << " " << s.amount;
    }
    // Two items fit in three rows, so the list cannot scroll at all and any scroll returns 1.
    FormObject* shortList = list(2);
    EXPECT_EQ(GUI_ControlScroll(shortList, true, 1, false), 1);
    EXPECT_EQ(ctl_list_top(shortList), 0);
}

// Setting value 6 scrolls so that 6 is the bottom visible row (top 4); after a page move up the
// top is 4 and the selection is pulled onto 6, the nearest visible row.
TEST_F(ControlsTest, SelectionMovesAndScrollsIntoView) {
    FormObject* l = list(10, "Bsel");
    EXPECT_EQ(GUI_ControlSetValue(l, 6), 0);
    EXPECT_EQ(ctl_list_top(l), 4);
    EXPECT_TRUE(GUI_ControlMoveSelection(l, 9, false));
    EXPECT_EQ(l->value, 9);
    EXPECT_FALSE(GUI_ControlMoveSelection(l, 1, false));
    EXPECT_TRUE(GUI_ControlMoveSelection(l, -1, true));
    EXPECT_EQ(ctl_list_top(l), 4);
    EXPECT_EQ(l->value, 6) << "the selection follows into the visible rows";
    // ScrollToSelection moves the view to the selection (top 4 for item 6); SelectionToView
    // instead moves the selection into the view, so with rows 0 to 2 showing item 6 becomes 2.
    ctl_list_set_top(l, 0);
    EXPECT_EQ(GUI_ControlCommand(l, ctlScrollToSelection), 0);
    EXPECT_EQ(ctl_list_top(l), 4);
    ctl_list_set_top(l, 0);
    EXPECT_EQ(GUI_ControlCommand(l, ctlSelectionToView), 0);
    EXPECT_EQ(l->value, 2);
}

// lh is one row's height; textX lies just inside the left edge, arrowX half a row inside the right
// edge in the arrow column, row2 and row0 are the middles of the third and first visible rows.
TEST_F(ControlsTest, ListPenSelectsRowsAndArrowRowsScrollByAPage) {
    FormObject* l = list(10);
    const int16_t lh = ctl_list_line_height(l);
    const int16_t textX = static_cast<int16_t>(l->rect.left + 4);
    const int16_t arrowX = static_cast<int16_t>(l->rect.left + l->rect.width - lh / 2);
    const int16_t row2 = static_cast<int16_t>(l->rect.top + 2 * lh + lh / 2);
    const int16_t row0 = static_cast<int16_t>(l->rect.top + lh / 2);
    tap(form, l, textX, static_cast<int16_t>(l->rect.top + lh + 2));
    EXPECT_EQ(l->value, 1);
    EXPECT_EQ(count(formMsgControl), 1);
    // The arrow on the bottom row pages down by three rows without changing the selection or
    // sending a message, and leaves no highlight behind once the pen is up.
    tap(form, l, arrowX, row2);
    EXPECT_EQ(ctl_list_top(l), 3);
    EXPECT_EQ(l->value, 1) << "an arrow only scrolls";
    EXPECT_EQ(count(formMsgControl), 1);
    EXPECT_EQ(ctl_highlight().obj, nullptr) << "the arrow is unlit after release";
    tap(form, l, arrowX, row0);
    EXPECT_EQ(ctl_list_top(l), 0);
    // Without rows above, the top row's arrow column is an ordinary row.
    tap(form, l, arrowX, row0);
    EXPECT_EQ(l->value, 0);
}

// With Bsel, only a tap on the check column toggles the mark and a tap on the text just selects;
// without Bsel a tap on the text toggles the mark as well. Every case selects row 0.
TEST_F(ControlsTest, CheckListTogglesMarks) {
    struct Case {
        const char* attrs;
        bool onCheckColumn;
        uint16_t mark;
    } cases[] = {{"Bsel", true, 1}, {"Bsel", false, 0}, {"", false, 1}};
    for (const Case& c : cases) {
        FormObject* l = list(3, c.attrs, "CLST");
        ASSERT_NE(l->itemFlags, nullptr);
        const int16_t x = static_cast<int16_t>(c.onCheckColumn ? l->rect.left + 2
                                                               : l->rect.left + ctl_list_check_width(l) + 4);
        tap(form, l, x, static_cast<int16_t>(l->rect.top + 2));
        EXPECT_EQ(l->value, 0);
        EXPECT_EQ(l->itemFlags[0], c.mark) << c.attrs << " " << c.onCheckColumn;
    }
}

// The list holds apple, pear, fig, kiwi and plum, starting at 1 (pear). Two MVDN give kiwi (3);
// two MVUP go 0 then wrap to 4; four MVDN go 2, 3, 4 and wrap to 0. Typing 'P' searches from fig
// onward and finds plum (4); a second 'p' searches on from apple and finds pear (1). Escape (27),
// MVLF, BACK and MENU all cancel with -1.
TEST_F(ControlsTest, PopupListKeys) {
    struct Case {
        std::vector<uint32_t> events;
        int16_t chosen;
    } cases[] = {
        {{FCC("MVDN"), FCC("MVDN"), FCC("SLCT")}, 3},
        {{FCC("MVUP"), 13}, 0},
        {{FCC("MVUP"), FCC("MVUP"), 10}, 4} /* from the first to the last */,
        {{FCC("MVDN"), FCC("MVDN"), FCC("MVDN"), FCC("MVDN"), FCC("SLCT")}, 0} /* and back */,
        {{FCC("WDN2"), FCC("SCDN"), FCC("SLCT")}, 3},
        {{'P', FCC("SLCT")}, 4} /* typeahead from the item after the selection */,
        {{'P', 'p', FCC("SLCT")}, 1} /* cyclic, ignoring case */,
        {{FCC("MVDN"), 27}, -1},
        {{FCC("MVDN"), FCC("MVLF")}, -1},
        {{FCC("BACK")}, -1},
        {{FCC("MENU")}, -1},
    };
    for (const Case& c : cases) {
        build(object("LIST", tag("lst1") + rect(10, 10, 80, 60) + "Nonu" + text("apple") +
                                 text("pear") + text("fig") + text("kiwi") + text("plum")));
        FormObject* l = find("lst1");
        l->value = 1;
        // GUI_ListPopup runs its own event loop until a choice or a cancel, so every key must be
        // queued before it is called; the ASSERT stops a case whose queue is already full.
        for (uint32_t e : c.events) ASSERT_EQ(GUI_EventPost(e, e, 0, eventSourceFinal), 0);
        EXPECT_EQ(GUI_ListPopup(l), c.chosen) << c.events.size() << " events, first " << c.events[0];
        // A choice becomes the list's value, while a cancel keeps the value 1 set before the
        // popup.
        EXPECT_EQ(l->value, c.chosen >= 0 ? c.chosen : 1);
        // The popup shows and moves the list only while it is open; afterwards it must be unusable
        // again and back at its built left edge.
        EXPECT_TRUE(l->flags & objNotUsable) << "the list is hidden again";
        EXPECT_EQ(l->rect.left, 20) << "its place is restored";
    }
}

// A 40-item list placed near the form's bottom right cannot open where it stands; the poll source
// records the rectangle the popup really uses, and Escape then ends the popup with -1.
TEST_F(ControlsTest, PopupListFitsInsideTheForm) {
    build(object("LIST", tag("lst1") + rect(300, 230, 80, 200) + "Nonu" + items(40)));
    FormObject* l = find("lst1");
    Rect seen{};
    // The popup runs with its own rectangle; look at it from the loop.
    struct Peek {
        // Copies the target's current rectangle on every poll, so after the loop rect() holds the
        // last one seen while the popup was open.
        static bool poll() {
            FormObject* o = target();
            if (o) rect() = o->rect;
            return false;
        }
        // A local class cannot have static data members, and the poll callback is a plain function
        // pointer with no context argument, so the target and the rectangle live in function-local
        // statics.
        static FormObject*& target() {
            static FormObject* t = nullptr;
            return t;
        }
        static Rect& rect() {
            static Rect r{};
            return r;
        }
    };
    Peek::target() = l;
    HOST_AddPollSource(Peek::poll);
    ASSERT_EQ(GUI_EventPost(27, 27, 0, eventSourceFinal), 0);
    EXPECT_EQ(GUI_ListPopup(l), -1);
    // Removed before any check, so a failed expectation cannot leave a poll source pointing at
    // this test's list.
    HOST_RemovePollSource(Peek::poll);
    seen = Peek::rect();
    const int16_t lh = ctl_list_line_height(l);
    EXPECT_GE(seen.left, 1);
    EXPECT_GE(seen.top, 1);
    EXPECT_LE(seen.left + seen.width, form->rect.width - 1);
    EXPECT_LE(seen.top + seen.height, form->rect.height - 1);
    // The popup's height must be a whole, non-zero number of rows, so clipping it to the form
    // drops rows instead of cutting one in half.
    EXPECT_EQ(seen.height % lh, 0);
    EXPECT_GT(seen.height, 0);
}

// The trigger's Lstg action opens lst1 as a popup; MVDN then SLCT move from "one" to "two", which
// becomes the trigger's label, and the control message names the list rather than the trigger.
TEST_F(ControlsTest, ListTriggerTakesTheChosenItemsText) {
    build(object("PTRG", tag("trig") + rect(10, 10, 60, 12) + "Lstg" + "lst1" + text("choose")) +
          object("LIST", tag("lst1") + rect(10, 30, 60, kThreeRows) + "Nonu" + text("one") +
                     text("two")));
    GUI_EventPost(FCC("MVDN"), 0, 0, eventSourceFinal);
    GUI_EventPost(FCC("SLCT"), 0, 0, eventSourceFinal);
    GUI_ControlAction(find("trig"), form, -1, -1);
    EXPECT_EQ(std::string(find("trig")->texts[0]), "two");
    const Message* m = last(formMsgControl);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->a, static_cast<intptr_t>(FCC("lst1")));

    // A cancelled popup (Escape) leaves the label from the last choice and sends no control
    // message.
    messages().clear();
    GUI_EventPost(27, 0, 0, eventSourceFinal);
    GUI_ControlAction(find("trig"), form, -1, -1);
    EXPECT_EQ(std::string(find("trig")->texts[0]), "two");
    EXPECT_EQ(count(formMsgControl), 0);
}

// With a maximum of 0 the bar has nowhere to go, so a tap near its far end changes nothing and
// records no message at all.
TEST_F(ControlsTest, DragBarWithoutMaximumIgnoresThePen) {
    build(object("HDRG", tag("bar1") + rect(10, 10, 100, 10) + value("DMax", 0)));
    FormObject* bar = find("bar1");
    tap(form, bar, static_cast<int16_t>(bar->rect.left + bar->rect.width - 5), centre_y(bar));
    EXPECT_EQ(bar->value, 0);
    EXPECT_TRUE(messages().empty());
}

// Maximum 10 and a page of 3. A tap past the knob goes from 0 to 3 and before it from 5 to 2; on
// the vertical bar 9 + 3 stops at 10 and 2 - 3 stops at 0. The d field of the final control
// message is compared with a different value in each case.
TEST_F(ControlsTest, DragBarStepsByAPageBeforeAndAfterTheKnob) {
    struct Case {
        const char* kind;
        bool after;
        int start, expected;
        intptr_t result;
    } cases[] = {{"HDRG", true, 0, 3, 4},  {"HDRG", false, 5, 2, 3}, {"VDRG", true, 9, 10, 2},
                 {"VDRG", false, 2, 0, 1}};
    for (const Case& c : cases) {
        const bool vertical = std::string(c.kind) == "VDRG";
        build(object(c.kind, tag("bar1") + (vertical ? rect(10, 10, 10, 100) : rect(10, 10, 100, 10)) +
                                 value("DMax", 10) + value("DNob", 3)));
        FormObject* bar = find("bar1");
        GUI_ControlSetValue(bar, c.start);
        messages().clear();
        // 5 is just inside the bar's start and 195 near its far end as laid out.
        const int16_t along = static_cast<int16_t>(c.after ? 195 : 5);
        const int16_t x = vertical ? centre_x(bar) : static_cast<int16_t>(bar->rect.left + along);
        const int16_t y = vertical ? static_cast<int16_t>(bar->rect.top + along) : centre_y(bar);
        tap(form, bar, x, y);
        EXPECT_EQ(bar->value, c.expected) << c.kind << " " << c.after;
        EXPECT_EQ(count(formMsgDragValue), c.expected != c.start ? 1 : 0);
        const Message* m = last(formMsgControl);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->d, c.result) << c.kind << " " << c.after;
    }
}

// Maximum 100 with a page of 10; the pen goes down on the knob's centre, moves half a span, then
// four spans further, which would pass the end, so the value is clamped at 100.
TEST_F(ControlsTest, DraggingTheKnobFollowsThePen) {
    build(object("HDRG", tag("bar1") + rect(0, 10, 100, 10) + value("DMax", 100) + value("DNob", 10)));
    FormObject* bar = find("bar1");
    // The geometry is filled in first so knobGeometry holds the values the knob position and span
    // are derived from.
    ctl_dragbar_geometry(bar);
    const int16_t* g = bar->knobGeometry;
    const int16_t knobX = static_cast<int16_t>(bar->rect.left + g[2] + g[0] + g[1] / 2);
    const int32_t span = g[3] - g[1] - 2;
    pen(HostMsg::LeftDown, knobX, centre_y(bar));
    pen(HostMsg::PointerMove, knobX + span / 2, centre_y(bar));
    pen(HostMsg::PointerMove, knobX + 4 * span, centre_y(bar));
    pen(HostMsg::LeftUp, knobX + 4 * span, centre_y(bar));
    tap(form, bar, knobX, centre_y(bar));
    EXPECT_EQ(bar->value, 100) << "kept within the maximum";
    // One drag-value message for each move that changed the value, two in all, the first naming
    // bar1.
    EXPECT_EQ(count(formMsgDragValue), 2);
    EXPECT_EQ(messages().front().message, formMsgDragValue);
    EXPECT_EQ(messages().front().a, static_cast<intptr_t>(FCC("bar1")));
    const Message* m = last(formMsgControl);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->d, 6);
}

// SAll makes the first tap take the focus and select all 14 characters of "drag across me".
TEST_F(ControlsTest, FieldPenSetsTheCaretAndDragSelects) {
    build(object("FELD", tag("fld1") + rect(10, 10, 150, 12) + "SAll" + text("drag across me")));
    FormObject* f = find("fld1");
    tap(form, f, centre_x(f), centre_y(f));
    EXPECT_EQ(form->textFocus, FCC("fld1"));
    int16_t s = -1, e = -1;
    selection(f, &s, &e);
    EXPECT_EQ(s, 0) << "SAll selects all";
    EXPECT_EQ(e, 14);

    // The caret x positions of offsets 2 and 9 come from the field's own layout, so the drag
    // starts and ends exactly on those offsets whatever the font is.
    CtlFieldLayout layout;
    ctl_field_layout(f, &layout);
    int16_t x2 = 0, x9 = 0, y = 0;
    ctl_field_caret_xy(f, layout, 2, &x2, &y);
    ctl_field_caret_xy(f, layout, 9, &x9, &y);
    const int16_t row = centre_y(f);
    pen(HostMsg::LeftDown, x2, row);
    pen(HostMsg::PointerMove, x9, row);
    pen(HostMsg::LeftUp, x9, row);
    tap(form, f, x2, row);
    selection(f, &s, &e);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 9);
    // Releasing the pen must also end drag selection, so later moves no longer extend it.
    EXPECT_EQ(f->edit->dragSelect, 0);
}

// Without SAll, a tap at offset 4's caret position gives the field the focus and a caret collapsed
// at 4.
TEST_F(ControlsTest, FieldTappedWithoutFocusTakesItAndTheCaret) {
    build(object("FELD", tag("fld1") + rect(10, 10, 150, 12) + text("tap in here")));
    FormObject* f = find("fld1");
    CtlFieldLayout layout;
    ctl_field_layout(f, &layout);
    int16_t x = 0, y = 0;
    ctl_field_caret_xy(f, layout, 4, &x, &y);
    tap(form, f, x, centre_y(f));
    EXPECT_EQ(form->textFocus, FCC("fld1"));
    int16_t s = -1, e = -1;
    selection(f, &s, &e);
    EXPECT_EQ(s, 4);
    EXPECT_EQ(e, 4);
}

// Labels tagged with the same page id, like lab1 and lab3 with pgA1, are shown and hidden
// together; showing tab 0 hides only lab2.
TEST_F(ControlsTest, TabPagesShowOnePageAtATime) {
    build(object("TABL", tag("tabs") + rect(0, 0, 100, 12) + text("One") + text("Two")) +
          object("LABL", tag("lab1") + rect(0, 20, 40, 10) + "Tbtg" + "pgA1" + text("a")) +
          object("LABL", tag("lab2") + rect(0, 40, 40, 10) + "Tbtg" + "pgB1" + text("b")) +
          object("LABL", tag("lab3") + rect(0, 60, 40, 10) + "Tbtg" + "pgA1" + text("c")));
    FormObject* tab = find("tabs");
    auto hidden = [&](const char* t) { return (find(t)->flags & objHiddenByLayout) != 0; };
    ASSERT_EQ(GUI_TabShow(form, FCC("tabs"), 0, 0, nullptr, false), 0);
    EXPECT_FALSE(hidden("lab1"));
    EXPECT_TRUE(hidden("lab2"));
    EXPECT_FALSE(hidden("lab3"));
    // Passing an object shows the page that holds it, here tab 1 for lab2; passing 1 as the third
    // argument instead steps to the next tab, wrapping from the last back to 0.
    ASSERT_EQ(GUI_TabShow(form, FCC("tabs"), 0, 0, find("lab2"), false), 0);
    EXPECT_EQ(tab->value, 1);
    EXPECT_TRUE(hidden("lab1"));
    EXPECT_FALSE(hidden("lab2"));
    ASSERT_EQ(GUI_TabShow(form, FCC("tabs"), 1, 0, nullptr, false), 0);
    EXPECT_EQ(tab->value, 0) << "stepping wraps around";
    // A tap on the second tab.
    const Rect second = ctl_tab_rect(tab, 1);
    tap(form, tab, static_cast<int16_t>(second.left + 2), static_cast<int16_t>(second.top + 2));
    EXPECT_EQ(tab->value, 1);
    EXPECT_TRUE(hidden("lab3"));
    // An unknown tab tag gives 0xF001 and changes nothing.
    EXPECT_EQ(GUI_TabShow(form, FCC("none"), 0, 0, nullptr, false), 0xF001);
}

// Index 2 equals the count of two, so it appends; index 3 is past that and is refused. A null text
// removes the item: item1 moves to index 0 and the mark set on index 2 moves to 1 with it.
TEST_F(ControlsTest, SetTextAppendsReplacesAndRemovesItems) {
    FormObject* l = list(2, "", "CLST");
    EXPECT_EQ(GUI_ControlSetText(l, 3, "x"), 0xF001);
    EXPECT_EQ(GUI_ControlSetText(l, 2, "new"), 0);
    ASSERT_EQ(l->textCount, 3);
    EXPECT_EQ(std::string(l->texts[2]), "new");
    l->itemFlags[2] = 1;
    EXPECT_EQ(GUI_ControlSetText(l, 0, nullptr), 0);
    ASSERT_EQ(l->textCount, 2);
    EXPECT_EQ(std::string(l->texts[0]), "item1");
    EXPECT_EQ(l->itemFlags[1], 1) << "marks move up with their items";
    // After the removal only two items are left, so index 2 is past the end again and removal
    // fails.
    EXPECT_EQ(GUI_ControlSetText(l, 2, nullptr), 0xF001);
    EXPECT_EQ(GUI_ControlSetText(nullptr, 0, "x"), 0xF001);
}

// '&' marks the accelerator: it is dropped from the stored text and the character after it, 'v',
// is recorded with its position 2 in "Save".
TEST_F(ControlsTest, ButtonLabelsTakeTheirAccelerator) {
    build(object("BUTN", tag("btn1") + rect(0, 0, 40, 12) + text("Old")));
    FormObject* b = find("btn1");
    EXPECT_EQ(GUI_ControlSetText(b, 0, "Sa&ve"), 0);
    EXPECT_EQ(std::string(b->texts[0]), "Save");
    EXPECT_EQ(b->accelerator, 'v');
    EXPECT_EQ(b->acceleratorPos, 2);
}

// Sorting moves the mark set on pear to index 3; the selection that was on fig stays at 2 because
// fig itself lands at index 2.
TEST_F(ControlsTest, SortKeepsMarksAndSelectionWithTheirItems) {
    build(object("CLST", tag("lst1") + rect(10, 10, 80, kThreeRows) + text("pear") + text("Apple") +
                             text("fig") + text("banana")));
    FormObject* l = find("lst1");
    l->itemFlags[0] = 1; // pear
    l->value = 2;        // fig
    EXPECT_EQ(GUI_ControlCommand(l, ctlSort), 0);
    const char* expected[] = {"Apple", "banana", "fig", "pear"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(std::string(l->texts[i]), expected[i]);
    EXPECT_EQ(l->itemFlags[3], 1);
    EXPECT_EQ(l->value, 2);

    // A range with its own comparison: by length, longest first.
    const CtlItemCompare longer = [](const char* a, const char* b, intptr_t) -> int16_t {
        return static_cast<int16_t>(std::strlen(b) - std::strlen(a));
    };
    // The range sort gets the comparison function as its last argument; the range 3 to 5 runs past
    // the four items and is refused with -1.
    EXPECT_EQ(GUI_ControlCommand(l, ctlSortRange2, 1, 2, reinterpret_cast<intptr_t>(longer)), 0);
    EXPECT_EQ(std::string(l->texts[1]), "banana");
    EXPECT_EQ(std::string(l->texts[2]), "fig");
    EXPECT_EQ(GUI_ControlCommand(l, ctlSortRange, 3, 5), -1);
}

// With no colour set, get returns -1; a set stores 0x80123456 in extra, the colour together with a
// high 0x80 byte, and setting -1 brings get back to -1.
TEST_F(ControlsTest, ColourAndDataCommands) {
    build(object("BUTN", tag("col1") + rect(0, 0, 40, 12) + text("c")));
    FormObject* o = find("col1");
    EXPECT_EQ(GUI_ControlCommand(o, ctlGetColour), -1);
    EXPECT_EQ(GUI_ControlCommand(o, ctlSetColour, 0x123456), 0);
    EXPECT_EQ(GUI_ControlCommand(o, ctlGetColour), 0x123456);
    EXPECT_EQ(o->extra, 0x80123456u);
    EXPECT_EQ(GUI_ControlCommand(o, ctlSetColour, -1), 0);
    EXPECT_EQ(GUI_ControlCommand(o, ctlGetColour), -1);
    int cookie = 0;
    GUI_ControlCommand(o, ctlSetData, reinterpret_cast<intptr_t>(&cookie));
    EXPECT_EQ(GUI_ControlCommand(o, ctlGetData), reinterpret_cast<intptr_t>(&cookie));
    // ctlFont with 2 sets the font and returns 0; with -1 it only reads the font back, here 2.
    EXPECT_EQ(GUI_ControlCommand(o, ctlFont, 2), 0);
    EXPECT_EQ(GUI_ControlCommand(o, ctlFont, -1), 2);
    EXPECT_EQ(GUI_ControlCommand(o, ctlPopup), -1);
}

// On a one-bit display a colour pick turns dark colours into white and bright ones into black:
// black and dark blue give white, white and yellow give black.
TEST_F(ControlsTest, ColourPickOnAOneBitDisplayFlipsByBrightness) {
    struct Case {
        intptr_t before, after;
    } cases[] = {{0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000}, {0xFFFF00, 0x000000}, {0x000080, 0xFFFFFF}};
    for (const Case& c : cases) {
        // The CPck attribute is followed by four zero bytes in the object's data.
        build(object("BUTN", tag("col1") + rect(0, 0, 40, 12) + "CPck" + std::string(4, '\0') + text("c")));
        form->screenDepth = 1;
        FormObject* o = find("col1");
        GUI_ControlCommand(o, ctlSetColour, c.before);
        GUI_ControlAction(o, form, -1, -1);
        EXPECT_EQ(GUI_ControlCommand(o, ctlGetColour), c.after) << std::hex << c.before;
    }
}

// A field gets the data tag TEXT unless it is Nedt, and only the editable one is counted; its edit
// state starts with lastEditColumn at -1.
TEST_F(ControlsTest, InitGivesFieldsAndBarsTheirDataTags) {
    build(object("FELD", tag("fld1") + rect(0, 0, 40, 12)) +
          object("FELD", tag("fld2") + rect(0, 20, 40, 12) + "Nedt") +
          object("VDRG", tag("bar1") + rect(60, 0, 10, 60) + value("DMax", 40) + value("DNob", 7)));
    EXPECT_EQ(find("fld1")->dataTag, FCC("TEXT"));
    EXPECT_EQ(find("fld2")->dataTag, 0u);
    EXPECT_EQ(form->editableCount, 1);
    ASSERT_NE(find("fld1")->edit, nullptr);
    EXPECT_EQ(find("fld1")->edit->lastEditColumn, -1);
    // A drag bar gets the data tag HAND and takes its maximum and page from DMax and DNob; a set
    // value of 99 is clamped to 40 and still returns 0.
    FormObject* bar = find("bar1");
    EXPECT_EQ(bar->dataTag, FCC("HAND"));
    EXPECT_EQ(ctl_dragbar_maximum(bar), 40);
    EXPECT_EQ(ctl_dragbar_page(bar), 7);
    EXPECT_EQ(GUI_ControlSetValue(bar, 99), 0);
    EXPECT_EQ(bar->value, 40);
}

// Labels, NTap hot spots and non-editable fields refuse the pen, while plain hot spots and REPT
// objects take it.
TEST_F(ControlsTest, PenReachesOnlyKindsThatTakeIt) {
    build(object("LABL", tag("labl") + rect(0, 0, 40, 12) + text("l")) +
          object("HOTS", tag("hot1") + rect(0, 20, 40, 12) + text("h")) +
          object("HOTS", tag("hot2") + rect(0, 40, 40, 12) + "NTap" + text("h")) +
          object("FELD", tag("fld1") + rect(0, 60, 40, 12) + "Nedt") +
          object("REPT", tag("rep1") + rect(0, 80, 40, 12) + text("r")));
    EXPECT_FALSE(GUI_ControlTakesPen(find("labl")));
    EXPECT_TRUE(GUI_ControlTakesPen(find("hot1")));
    EXPECT_FALSE(GUI_ControlTakesPen(find("hot2")));
    EXPECT_FALSE(GUI_ControlTakesPen(find("fld1")));
    EXPECT_TRUE(GUI_ControlTakesPen(find("rep1")));
    // A hot spot reports the pen position at once.
    tap(form, find("hot1"), 7, 45);
    const Message* m = last(formMsgControl);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->d, 7);
    EXPECT_EQ(m->e, 45);
}

// The list order is "- None -", "XOR", "MDC/MD5-128", "Blowfish-128",
// "AES-128"; the exclusion bits 0x01, 0x08, 0x10, 0x20 and 0x40 leave them
// out in that order.
TEST_F(ControlsTest, CipherListHoldsTheOfferedCiphersInOrder) {
    struct Case { uint16_t exclude; std::vector<std::string> names; };
    const Case cases[] = {
        {0x00, {"- None -", "XOR", "MDC/MD5-128", "Blowfish-128", "AES-128"}},
        {0x01, {"XOR", "MDC/MD5-128", "Blowfish-128", "AES-128"}},
        {0x01 | 0x10 | 0x40, {"XOR", "Blowfish-128"}},
        {0x08 | 0x20, {"- None -", "MDC/MD5-128", "AES-128"}},
        {0x01 | 0x08 | 0x10 | 0x20 | 0x40, {}},
    };
    // Each case refills a list that already holds seven stale items, so the count check shows
    // those are removed, down to an empty list when every bit is set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exclude);
        build(object("LIST", tag("lst1") + rect(0, 0, 80, kThreeRows) + items(7)));
        FormObject* l = find("lst1");
        ASSERT_EQ(ENC_FillCipherList(l, c.exclude), 0);
        ASSERT_EQ(l->textCount, static_cast<int16_t>(c.names.size())) << "stale items are removed";
        for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(std::string(l->texts[i]), c.names[i]);
    }
    // A null list is refused with errGuiBadParams instead of filling anything.
    EXPECT_EQ(ENC_FillCipherList(nullptr, 0), errGuiBadParams);
}

} // namespace
} // namespace widgettest
