// Pixel probes of the controls' drawing: the focus ring, pressed and
// checked looks, list rows and arrows, masked fields, the caret, alert
// icons, and drawing that stays inside each object's rectangle.
#include "gallery_fixture.h"

namespace gallery {
namespace {

// Window colour laid down before each single-object draw here; it is also draw_alone's default
// fill, so any pixel that differs from it was painted by the control under test.
constexpr uint32_t kGround = 0x808080;

// Adds three helpers to the gallery fixture: the object's rectangle in window coordinates, a
// lookup into the form's colour table, and a darkness test used to find ink such as check marks,
// arrows and the caret.
class DrawChecks : public GalleryTest {
  protected:
    // The object's rectangle on the window.
    Rect on_window(const FormObject* o) const {
        // Object rectangles are relative to the form, so the form's left and top are added and the
        // size is kept; a form at 50,40 with an object at 30,20 gives a window rectangle starting
        // at 80,60.
        return Rect{static_cast<int16_t>(form->rect.left + o->rect.left),
                    static_cast<int16_t>(form->rect.top + o->rect.top), o->rect.width,
                    o->rect.height};
    }
    // Indexed by the Colour enum; after build the table holds the form's default colours from
    // GUI_FormDefaultColours.
    uint32_t colour(Colour c) const { return form->colours[c]; }
    // Luminance below 0x60 counts as ink, which keeps light faces, grey ground and fill colours
    // out of the dark counts.
    static bool dark(Pixel p) { return p.luminance() < 0x60; }
};

// Each control kind is drawn three times: without focus, with the focus given by its tag, and with
// the focus given by its id. Only the last two may show pixels in the title colour.
TEST_F(DrawChecks, FocusRingShowsOnlyOnTheFocusedControl) {
    struct Case {
        const char* kind;
        std::string flags;
        std::vector<std::string> texts;
        Rect rect;
    };
    const std::vector<Case> cases = {
        {"BUTN", "", {"OK"}, {20, 20, 90, 28}},
        {"BUTN", "Nfrm", {"Plain"}, {20, 20, 90, 28}},
        {"PUSH", "", {"Daily"}, {20, 20, 90, 28}},
        {"CHEK", "", {"Autolock"}, {20, 20, 130, 22}},
        {"FELD", "", {"text"}, {20, 20, 140, 22}},
        {"FELD", "Undr", {"text"}, {20, 20, 140, 22}},
        {"LIST", "", {"one", "two", "three"}, {20, 20, 140, 66}},
        {"PTRG", "", {"Business"}, {20, 20, 120, 22}},
        {"STRG", "", {"12.05.2024"}, {20, 20, 110, 22}},
        {"HOTS", "", {"Tap"}, {20, 20, 80, 28}},
        {"HDRG", "", {}, {20, 20, 200, 20}},
        {"TABL", "", {"One", "Two"}, {20, 20, 200, 60}},
    };
    // Each case builds a new form, and build frees the previous form first, so only one object
    // exists at a time.
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.kind) + " " + k.flags);
        build({Item{k.kind, k.flags, k.texts, k.rect}});
        FormObject* o = object(0);
        // The ring is recognised by exact equality with the form's cTitle colour entry.
        const uint32_t ring = colour(cTitle);
        draw_alone(o, kGround);
        // build leaves form->focus at kGuiNoFocus, so this first draw must show no ring-coloured
        // pixel at all.
        EXPECT_EQ(count_colour(on_window(o), ring), 0);
        form->focus = o->tag;
        draw_alone(o, kGround);
        // Enough ring pixels to see at once: more than two of the shorter sides.
        const int enough = 2 * std::min(o->rect.width, o->rect.height);
        // For a 90 by 28 button, enough is 2 × 28 = 56, so at least 57 ring pixels are required.
        EXPECT_GT(count_colour(on_window(o), ring), enough);
        // The focus given by the object's id works the same way.
        form->focus = static_cast<uint16_t>(o->id);
        draw_alone(o, kGround);
        EXPECT_GT(count_colour(on_window(o), ring), enough);
    }
}

// Draws each push-style kind released, then pressed (value 1), then released with objInverted set,
// and compares a label-sized patch in the middle of the control across the three draws.
TEST_F(DrawChecks, PressedButtonIsInvertedWhereItsLabelIs) {
    for (const char* kind : {"BUTN", "BTNS", "REPT", "PUSH", "STRG"}) {
        SCOPED_TRACE(kind);
        build({Item{kind, "", {"Label"}, Rect{20, 20, 100, 28}}});
        FormObject* o = object(0);
        const Rect r = on_window(o);
        // A 50 by 16 patch, inset 25 and 6, sits centred in the 100 by 28 control; on the window
        // at 20,20 it spans x 45 to 94 and y 26 to 41.
        const Rect label{static_cast<int16_t>(r.left + 25), static_cast<int16_t>(r.top + 6), 50, 16};
        draw_alone(o);
        const std::vector<uint32_t> released = area(label);
        // A released control may not use the fill colour anywhere in the label patch.
        EXPECT_EQ(count_colour(label, colour(cFill)), 0);
        o->value = 1;
        draw_alone(o);
        const std::vector<uint32_t> pressed = area(label);
        int differ = 0;
        // Counts positions whose colour changed between the two draws; the patch holds 800 pixels,
        // so at least 401 must differ.
        for (size_t i = 0; i < released.size(); i++) differ += released[i] != pressed[i];
        EXPECT_GT(differ, static_cast<int>(released.size()) / 2);
        EXPECT_GT(count_colour(label, colour(cFill)), static_cast<int>(released.size()) / 2);
        // Label pixels now stand out in the text colour.
        EXPECT_GT(count_colour(label, colour(cText)), 0);
        // Invt keeps the pressed look after the release.
        o->value = 0;
        // With value back at 0 but objInverted set, the patch must match the pressed draw pixel
        // for pixel.
        o->flags |= objInverted;
        draw_alone(o);
        EXPECT_EQ(area(label), pressed);
    }
}

// Toggles a check box through 0, 1 and 0 and looks for dark pixels inside the box, then checks
// where the label lies.
TEST_F(DrawChecks, CheckMarkOnlyInACheckedBox) {
    build({Item{"CHEK", "", {"Autolock"}, Rect{20, 20, 140, 22}}});
    FormObject* o = object(0);
    // s is the GUI scale factor; the check box geometry probed below is in multiples of s.
    const int16_t s = static_cast<int16_t>(gui_scaled(1));
    const Rect r = on_window(o);
    // Inside the 11·s box, away from its outline.
    const Rect inside{static_cast<int16_t>(r.left + 2), static_cast<int16_t>(r.top + 2),
                      static_cast<int16_t>(11 * s - 4), static_cast<int16_t>(11 * s - 4)};
    // Ending on 0 again shows that a redraw after checking leaves no mark, since draw_alone
    // refills the window each time.
    for (int16_t value : {0, 1, 0}) {
        o->value = value;
        draw_alone(o);
        if (value)
            EXPECT_GT(count(inside, dark), 10);
        else
            EXPECT_EQ(count(inside, dark), 0);
    }
    // The label starts right of the box's 15·s.
    const Rect labelZone{static_cast<int16_t>(r.left + 15 * s), r.top,
                         static_cast<int16_t>(r.width - 15 * s), r.height};
    EXPECT_GT(count(labelZone, dark), 0);
    // The strip between the box's right edge at 11·s and the label's start at 15·s, with one pixel
    // trimmed at each side; for s = 1 it is 2 pixels wide starting at r.left + 12.
    const Rect gap{static_cast<int16_t>(r.left + 11 * s + 1), r.top, static_cast<int16_t>(4 * s - 2),
                   r.height};
    EXPECT_EQ(count(gap, dark), 0);
}

// Only item 1 has its flag set, so only row 1's check column may hold a mark.
TEST_F(DrawChecks, CheckListMarksFollowTheItemFlags) {
    build({Item{"CLST", "", {"a", "b", "c"}, Rect{20, 20, 160, 66}}}, true);
    FormObject* o = object(0);
    // No selected row, so no selection highlight can darken or recolour the check column.
    o->value = -1;
    o->itemFlags[1] = 1;
    draw_alone(o);
    const int16_t lh = ctl_list_line_height(o);
    const Rect r = on_window(o);
    for (int16_t row = 0; row < 3; row++) {
        // Inside the box of the row's check column, away from its outline.
        const Rect box{static_cast<int16_t>(r.left + 10), static_cast<int16_t>(r.top + row * lh + 6),
                       10, static_cast<int16_t>(lh - 12)};
        if (row == 1)
            EXPECT_GT(count(box, dark), 5) << "row " << row;
        else
            EXPECT_EQ(count(box, dark), 0) << "row " << row;
    }
}

// Each case sets the selected item (value) and the first visible item (extra), then checks one
// probe per visible row for the fill colour.
TEST_F(DrawChecks, OnlyTheSelectedRowIsHighlighted) {
    const std::vector<std::string> items = {"a", "b", "c", "d", "e", "f", "g", "h"};
    struct Case {
        int16_t selected;
        int16_t top;
    };
    // {5, 3} puts the selection on visible row 2; {1, 3} scrolls it above the view, so no row may
    // be highlighted; {-1, 0} selects nothing.
    for (const Case k : {Case{-1, 0}, Case{0, 0}, Case{2, 0}, Case{3, 0}, Case{5, 3}, Case{1, 3}}) {
        SCOPED_TRACE("selected " + std::to_string(k.selected) + " top " + std::to_string(k.top));
        build({Item{"LIST", "", items, Rect{20, 20, 160, 88}}}, true);
        FormObject* o = object(0);
        o->value = k.selected;
        o->extra = static_cast<uint16_t>(k.top);
        draw_alone(o);
        const int16_t lh = ctl_list_line_height(o);
        const Rect r = on_window(o);
        for (int16_t row = 0; row < ctl_list_rows(o); row++) {
            // A probe between the text's end and the arrow column.
            const Pixel p = pixel(r.left + r.width / 2 + 20, r.top + row * lh + lh / 2);
            // A visible row shows item top + row, so it is highlighted only when that item is the
            // selected one.
            const bool selectedRow = k.top + row == k.selected;
            EXPECT_EQ(p.rgb() == colour(cFill), selectedRow) << "row " << row;
        }
    }
}

// Lists of 3, 4 and 8 items in an 88-tall box; the up arrow in row 0 and the down arrow in the
// last visible row must appear only when items are hidden above or below.
TEST_F(DrawChecks, ScrollArrowsOnlyWhenTheListCanScroll) {
    struct Case {
        int16_t items;
        int16_t top;
        bool up, down;
    };
    // With 8 items, top 0 can only scroll down, top 4 can only scroll up, and top 2 can scroll
    // both ways; 3 and 4 items expect no arrow.
    const Case cases[] = {{3, 0, false, false}, {4, 0, false, false}, {8, 0, false, true},
                          {8, 4, true, false},  {8, 2, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.items) + " items from " + std::to_string(k.top));
        std::vector<std::string> texts;
        for (int i = 0; i < k.items; i++) texts.push_back("item");
        build({Item{"LIST", "", texts, Rect{20, 20, 160, 88}}}, true);
        FormObject* o = object(0);
        o->value = -1;
        o->extra = static_cast<uint16_t>(k.top);
        draw_alone(o);
        const int16_t lh = ctl_list_line_height(o);
        const Rect r = on_window(o);
        const int16_t rows = ctl_list_rows(o);
        auto arrow_at = [&](int16_t row) {
            // A square lh − 4 wide inside the rightmost column of the given row, inset 2 on each
            // side.
            const Rect box{static_cast<int16_t>(r.left + r.width - lh + 2),
                           static_cast<int16_t>(r.top + row * lh + 2), static_cast<int16_t>(lh - 4),
                           static_cast<int16_t>(lh - 4)};
            // More than 4 dark pixels in that square counts as an arrow.
            return count(box, dark) > 4;
        };
        EXPECT_EQ(arrow_at(0), k.up);
        EXPECT_EQ(arrow_at(static_cast<int16_t>(rows - 1)), k.down);
    }
}

// Three fields of equal size are drawn together: the masked text, a field holding as many
// asterisks, and the same text unmasked.
TEST_F(DrawChecks, MaskedFieldShowsNoLetters) {
    const std::vector<std::string> texts = {"Secret", "pass word", "Wj"};
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        build({Item{"FELD", "Mask", {t}, Rect{20, 20, 160, 22}},
               Item{"FELD", "", {std::string(t.size(), '*')}, Rect{20, 60, 160, 22}},
               Item{"FELD", "", {t}, Rect{20, 100, 160, 22}}});
        // A full form draw, so all three fields are drawn in one pass with no focus.
        draw();
        const std::vector<uint32_t> masked = area(on_window(object(0)));
        const std::vector<uint32_t> stars = area(on_window(object(1)));
        const std::vector<uint32_t> plain = area(on_window(object(2)));
        // The pixel vectors compare equal only if the masked field's rectangle looks exactly like
        // the asterisk field's; "pass word" shows the space is masked as well.
        EXPECT_EQ(masked, stars) << "as many asterisks as characters, nothing else";
        EXPECT_NE(masked, plain);
    }
}

// A selection of characters 2 to 5 must show only when the field has the form's text focus; then a
// caret is probed at character 2.
TEST_F(DrawChecks, SelectionAndCaretOnlyWithTheTextFocus) {
    build({Item{"FELD", "", {"Homebanking"}, Rect{20, 20, 200, 22}}});
    FormObject* f = object(0);
    const Rect r = on_window(f);
    f->edit->selStart = 2;
    f->edit->selLength = 4;
    draw_alone(f);
    // textFocus is still kGuiNoFocus from build, so the selection stays invisible.
    EXPECT_EQ(count_colour(r, colour(cFill)), 0) << "no selection without the text focus";
    form->textFocus = f->tag;
    draw_alone(f);
    const int selected = count_colour(r, colour(cFill));
    // The lower bound of 20 fill pixels shows that a highlight was drawn at all.
    EXPECT_GT(selected, 20);
    // The highlight covers the selected characters only, not the whole field.
    EXPECT_LT(selected, r.width * r.height / 2);

    // A caret: present while visible, gone when hidden.
    f->edit->selLength = 0;
    // cx and cy come back relative to the form and are moved onto the window below; the probe is a
    // 2 by 10 column starting 4 pixels under cy.
    int16_t cx = 0, cy = 0;
    CtlFieldLayout lay;
    ctl_field_layout(f, &lay);
    ctl_field_caret_xy(f, lay, 2, &cx, &cy);
    const Rect caret{static_cast<int16_t>(form->rect.left + cx), static_cast<int16_t>(form->rect.top + cy + 4), 2, 10};
    // GUI_FieldDrawCaret draws without clearing, so the window is reset first; 20 dark pixels
    // means the whole probe is ink.
    fill_window(kGround);
    GUI_FieldDrawCaret(f, true);
    EXPECT_EQ(count(caret, dark), 20);
    // Hiding must remove at least part of the caret's ink from the probe.
    GUI_FieldDrawCaret(f, false);
    EXPECT_LT(count(caret, dark), 20);
    // The form's blink state decides in a plain redraw.
    form->caretVisible = 1;
    // A plain redraw with caretVisible 1 must draw the full caret again.
    draw_alone(f);
    EXPECT_EQ(count(caret, dark), 20);
}

// Each kind is drawn with value 1 and both focuses on it, the states most likely to spill, and a
// 30-pixel margin around its rectangle must keep the ground colour.
TEST_F(DrawChecks, DrawingStaysInsideTheObject) {
    const std::vector<Item> kinds = {
        Item{"BUTN", "Bfrm", {"&Save"}, Rect{100, 100, 90, 28}},
        Item{"BUTN", "Rfrm", {"Round"}, Rect{100, 100, 90, 28}},
        Item{"PUSH", "", {"Push"}, Rect{100, 100, 90, 28}},
        Item{"CHEK", "", {"A label longer than its box is wide"}, Rect{100, 100, 120, 22}},
        Item{"FELD", "MlinUndr", {"several words on several lines of text"}, Rect{100, 100, 90, 44}},
        Item{"LIST", "", {"a", "b", "c", "d", "e", "f"}, Rect{100, 100, 90, 50}},
        Item{"CLST", "", {"a long item text", "b"}, Rect{100, 100, 60, 44}},
        Item{"PTRG", "", {"A very long trigger label"}, Rect{100, 100, 60, 22}},
        Item{"STRG", "", {"Selector"}, Rect{100, 100, 60, 22}},
        Item{"LABL", "", {"A label with far more words than fit its small rectangle"}, Rect{100, 100, 60, 22}},
        Item{"HOTS", "", {"Hot spot with text"}, Rect{100, 100, 50, 20}},
        Item{"HDRG", "", {}, Rect{100, 100, 120, 20}},
        Item{"VDRG", "", {}, Rect{100, 100, 20, 30}},
        Item{"GRAF", "", {}, Rect{100, 100, 22, 22}},
        Item{"TABL", "", {"First tab", "Second tab", "Third"}, Rect{100, 100, 120, 40}},
        Item{"FBMP", "", {}, Rect{100, 100, 10, 10}, nullptr, false, false, "Imag@FOL"},
    };
    for (const Item& k : kinds) {
        SCOPED_TRACE(std::string(k.kind) + " " + k.flags);
        build({k});
        FormObject* o = object(0);
        o->value = 1;
        form->focus = o->tag;
        form->textFocus = o->tag;
        draw_alone(o, kGround);
        const Rect r = on_window(o);
        // The control's window rectangle grown by 30 on every side.
        const Rect around{static_cast<int16_t>(r.left - 30), static_cast<int16_t>(r.top - 30),
                          static_cast<int16_t>(r.width + 60), static_cast<int16_t>(r.height + 60)};
        int outside = 0, inside = 0;
        for (int32_t y = around.top; y < around.top + around.height; y++)
            for (int32_t x = around.left; x < around.left + around.width; x++) {
                // Half-open bounds: column r.left + r.width is already outside.
                const bool in = x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height;
                const bool changed = pixel(x, y).rgb() != kGround;
                (in ? inside : outside) += changed ? 1 : 0;
            }
        // No changed pixel outside, and at least one inside.
        EXPECT_EQ(outside, 0);
        EXPECT_GT(inside, 0);
    }
}

// The form's surface may carry a clip (the form's rectangle): the object is
// drawn at the same place, and nothing of it outside the clip.
TEST_F(DrawChecks, SamePlaceWhateverTheClip) {
    build({Item{"BUTN", "Bfrm", {"&Save"}, Rect{30, 20, 90, 28}}});
    // The form is moved after build, so the button's window rectangle becomes 80,60 with its 90 by
    // 28 size.
    form->rect = Rect{50, 40, 300, 200};
    FormObject* b = object(0);
    const Rect r = on_window(b);
    draw_alone(b, kGround);
    // Reference pixels drawn while the form has no surface of its own.
    const std::vector<uint32_t> free = area(r);

    Surface* screen = nullptr;
    ASSERT_EQ(SURF_GetScreen(&screen), 0);
    // The form now draws through the screen surface clipped to the form's own rectangle, and the
    // result must not change.
    form->surface = screen;
    SURF_SetClip(screen, &form->rect);
    draw_alone(b, kGround);
    EXPECT_EQ(area(r), free);

    // A clip through the middle of the button keeps its left half only.
    const Rect half{0, 0, static_cast<int16_t>(r.left + r.width / 2), 600};
    SURF_SetClip(screen, &half);
    draw_alone(b, kGround);
    const Rect left{r.left, r.top, static_cast<int16_t>(r.width / 2), r.height};
    const Rect right{static_cast<int16_t>(r.left + r.width / 2), r.top,
                     static_cast<int16_t>(r.width - r.width / 2), r.height};
    // Every pixel of the right half must keep the ground colour.
    EXPECT_EQ(count_colour(right, kGround), right.width * right.height);
    const std::vector<uint32_t> leftNow = area(left);
    int same = 0;
    // free rows are r.width wide, while leftNow rows are left.width wide, hence the two different
    // row strides.
    for (int32_t y = 0; y < left.height; y++)
        for (int32_t x = 0; x < left.width; x++)
            same += leftNow[static_cast<size_t>(y * left.width + x)] == free[static_cast<size_t>(y * r.width + x)];
    EXPECT_EQ(same, left.width * left.height);
    Rect clipAfter{};
    SURF_GetClip(screen, &clipAfter);
    EXPECT_EQ(clipAfter.width, half.width) << "the caller's clip is given back";
    // The form lets go of the screen surface before it is freed.
    form->surface = nullptr;
    SURF_Free(&screen);
}

TEST_F(DrawChecks, HiddenObjectsAreNotDrawnAndEraseClears) {
    build({Item{"BUTN", "", {"OK"}, Rect{20, 20, 90, 28}}, Item{"FSTR", "", {"text"}, Rect{20, 60, 90, 28}}});
    FormObject* b = object(0);
    // Each hiding flag is set, drawn and cleared in turn, so each is tested on its own.
    for (uint32_t hidden : {objNotUsable, objHiddenByLayout}) {
        b->flags |= hidden;
        draw_alone(b, kGround);
        // A hidden object leaves every pixel of its rectangle at the ground colour.
        EXPECT_EQ(count_colour(on_window(b), kGround), b->rect.width * b->rect.height);
        b->flags &= ~hidden;
    }
    draw_alone(b, kGround);
    EXPECT_LT(count_colour(on_window(b), kGround), b->rect.width * b->rect.height);
    // Erase must paint the whole rectangle in the form's background colour.
    GUI_ControlErase(b);
    EXPECT_EQ(count_colour(on_window(b), colour(cBackground)), b->rect.width * b->rect.height);
    // A hidden string holder draws nothing at all.
    draw_alone(object(1), kGround);
    // 28 × 90 is the full area of the FSTR object's rectangle.
    EXPECT_EQ(count_colour(on_window(object(1)), kGround), 28 * 90);
}

// GUI_ObjectSetFlags mode 1 hides the button and mode 2 shows it again, as the checks after each
// call show; whether that touches the window depends on form->drawn.
TEST_F(DrawChecks, HidingAndShowingOnAShownFormRedrawsAtOnce) {
    build({Item{"BUTN", "", {"OK"}, Rect{20, 20, 90, 28}}});
    FormObject* b = object(0);
    const int whole = b->rect.width * b->rect.height;
    draw_alone(b, kGround);
    ASSERT_LT(count_colour(on_window(b), kGround), whole);

    // A form that is not on screen yet is only marked.
    form->drawn = 0;
    ASSERT_EQ(GUI_ObjectSetFlags(b, objNotUsable, 1), 0);
    // With drawn at 0 the button's pixels stay, so the call did not erase it.
    EXPECT_LT(count_colour(on_window(b), colour(cBackground)), whole);
    ASSERT_EQ(GUI_ObjectSetFlags(b, objNotUsable, 2), 0);

    form->drawn = 1;
    ASSERT_EQ(GUI_ObjectSetFlags(b, objNotUsable, 1), 0);
    // With drawn at 1, hiding erases the rectangle to the background at once and showing draws the
    // button back.
    EXPECT_EQ(count_colour(on_window(b), colour(cBackground)), whole);
    ASSERT_EQ(GUI_ObjectSetFlags(b, objNotUsable, 2), 0);
    EXPECT_LT(count_colour(on_window(b), colour(cBackground)), whole);
    // Flags that do not hide or show change nothing on screen.
    const std::vector<uint32_t> before = area(on_window(b));
    ASSERT_EQ(GUI_ObjectSetFlags(b, objOverlap, 1), 0);
    EXPECT_EQ(area(on_window(b)), before);
}

// Each case places a message at 27·s and expects an icon 5·s from the form's left at a case-given
// depth, or none when no kind flag is set.
TEST_F(DrawChecks, AlertIconByTheFormsKind) {
    const int32_t s = gui_scaled(1);
    struct Case {
        uint32_t kind;
        int16_t messageHeight;
        int32_t iconTop; // in units below the form's top
    };
    // Info, warning and no kind expect the icon 15·s down; the error case with its 60-tall message
    // expects it 21·s down.
    const Case cases[] = {{formInfo, 40, 15}, {formErrr, 60, 21}, {formWarn, 20, 15}, {0, 40, 15}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        build({Item{"MESS", "", {"Message"}, Rect{static_cast<int16_t>(27 * s), 30, 200, k.messageHeight}}},
              false, k.kind);
        // Moved after build, so the probes below add 50 and 40 for the form's position.
        form->rect = Rect{50, 40, 300, 150};
        draw_alone(object(0), kGround);
        const Rect icon{static_cast<int16_t>(50 + 5 * s), static_cast<int16_t>(40 + k.iconTop * s), 40, 40};
        // Counts any pixel that is not the ground colour, whatever its shade.
        const int drawn = count(icon, [](Pixel p) { return p.rgb() != kGround; });
        if (k.kind)
            EXPECT_GT(drawn, 200);
        else
            EXPECT_EQ(drawn, 0);
        // Nothing above where the icon belongs.
        const Rect above{static_cast<int16_t>(50 + 5 * s), static_cast<int16_t>(40 + k.iconTop * s - 6), 40, 6};
        EXPECT_EQ(count(above, [](Pixel p) { return p.rgb() != kGround; }), 0);
    }
}

// Draws a horizontal bar at 0, 50 and 100 and reads the knob's place from the geometry the drawing
// stores on the object.
TEST_F(DrawChecks, DragBarKnobFollowsTheValue) {
    build({Item{"HDRG", "", {}, Rect{20, 20, 220, 20}, nullptr, false, false,
                "DMax" + number(100) + "DNob" + number(20)}});
    FormObject* bar = object(0);
    int32_t lastCentre = -1;
    for (int16_t value : {0, 50, 100}) {
        bar->value = value;
        draw_alone(bar);
        const int16_t* g = bar->knobGeometry;
        ASSERT_GT(g[1], 0);
        // The window x of the knob's centre: the bar's left at 20 plus g[2], g[0] and half of
        // g[1], which must be positive.
        const int32_t centre = 20 + g[2] + g[0] + g[1] / 2;
        // Each larger value must move the centre strictly right.
        EXPECT_GT(centre, lastCentre);
        // The knob's face colour at its centre; the trough's beside it.
        EXPECT_EQ(pixel(centre + 4, 30 + 6).rgb(), colour(cBackground)) << value;
        // For value 0 the trough is probed 6 pixels right of the knob's right end; for 50 and 100,
        // 6 pixels left of its left end.
        const int32_t beside = value < 50 ? 20 + g[2] + g[0] + g[1] + 6 : 20 + g[2] + g[0] - 6;
        EXPECT_NE(pixel(beside, 30).rgb(), colour(cBackground)) << value;
        lastCentre = centre;
    }
}

} // namespace
} // namespace gallery
