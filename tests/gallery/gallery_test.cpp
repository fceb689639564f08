// The gallery: every kind of control in its states, drawn on sheets and
// saved as PNG files for people to look at (VESK_GALLERY_DIR, else a
// "gallery" folder in the test's temporary folder). Each sheet also checks
// that its controls left their marks where they stand.
#include "gallery_fixture.h"

#include "vesk/plat_src/gui/formman.h"

namespace gallery {
namespace {

// Grid of the sheets: the first state column at x 150, columns 160 apart, the first row at y 40
// and rows 40 apart.
constexpr int16_t kCol0 = 150, kColW = 160, kRow0 = 40, kRowH = 40;

// A 22-tall label; the default width of 150 leaves a 10-pixel gap before the next column.
Item caption(const std::string& t, int16_t x, int16_t y, int16_t w = kColW - 10) {
    return Item{"LABL", "", {t}, Rect{x, y, w, 22}};
}

// The cell's top-left from the grid; column 2, row 3 gives 470,160.
Rect cell(int col, int row, int16_t w, int16_t h) {
    return Rect{static_cast<int16_t>(kCol0 + col * kColW), static_cast<int16_t>(kRow0 + row * kRowH),
                w, h};
}

// Returns a setup callback that stores v as the object's value once it is initialised.
auto set_value(int16_t v) {
    return [v](FormObject* o) { o->value = v; };
}

// Header captions of the state columns and one caption per row.
void add_headers(std::vector<Item>& items, const std::vector<std::string>& cols,
                 const std::vector<std::string>& rows) {
    // Column headers sit in a strip at y 8, above the first row.
    for (size_t c = 0; c < cols.size(); c++)
        items.push_back(caption(cols[c], static_cast<int16_t>(kCol0 + c * kColW), 8));
    // Row captions start at x 10, 4 below their row's top, and are 135 wide, so they end before
    // the first column at 150.
    for (size_t r = 0; r < rows.size(); r++)
        items.push_back(caption(rows[r], 10, static_cast<int16_t>(kRow0 + r * kRowH + 4), 135));
}

// Adds a check run after a sheet is drawn: each object must have painted something other than the
// background in its rectangle.
class Gallery : public GalleryTest {
  protected:
    // Every non-caption object drew something other than the background
    // inside its rectangle.
    void expect_every_object_drawn() {
        const uint32_t back = form->colours[cBackground];
        const std::vector<FormObject*> objs = objects();
        // Walks every built item, header and row captions included, pairing each with its object
        // in the same order.
        for (size_t i = 0; i < built.size(); i++) {
            const FormObject* o = objs[i];
            // The object's rectangle moved onto the window by the form's position.
            const Rect r{static_cast<int16_t>(form->rect.left + o->rect.left),
                         static_cast<int16_t>(form->rect.top + o->rect.top), o->rect.width,
                         o->rect.height};
            EXPECT_GT(count(r, [back](Pixel p) { return p.rgb() != back; }), 0)
                << "object " << i << " (" << built[i].kind << ") drew nothing";
        }
    }
};

TEST_F(Gallery, Buttons) {
    std::vector<Item> items;
    // Three state columns and 13 row captions, 16 captions in all before the buttons.
    add_headers(items, {"Normal", "Focused", "Pressed"},
                {"Button", "Bold frame", "Round frame", "No frame", "Repeating", "Alert row",
                 "Push button", "Selector", "Popup trigger", "Hot spot", "With picture",
                 "Colour", "Inverted (Invt)"});
    struct Row {
        const char* kind;
        std::string flags;
        std::string label;
        int16_t w;
        std::string extra;
    };
    const std::vector<Row> rows = {
        {"BUTN", "", "&Save", 90, ""},          {"BUTN", "Bfrm", "OK", 90, ""},
        {"BUTN", "Rfrm", "&Next", 90, ""},      {"BUTN", "Nfrm", "Details", 90, ""},
        {"REPT", "", "Step", 90, ""},           {"BTNS", "", "&Cancel", 90, ""},
        {"PUSH", "", "Daily", 90, ""},          {"STRG", "", "12.05.2024", 110, ""},
        {"PTRG", "", "Business", 120, ""},      {"HOTS", "", "Tap here", 100, ""},
        {"BUTN", "", "Open", 100, "Imag@FIL"},  {"BUTN", "", "", 60, ""},
        {"BUTN", "Invt", "Header", 90, ""},
    };
    // Each row is built once per column: column 1 is drawn again with the focus and column 2 is
    // pressed.
    for (size_t r = 0; r < rows.size(); r++)
        for (int col = 0; col < 3; col++) {
            const Row& row = rows[r];
            Item it{row.kind, row.flags, {row.label}, cell(col, static_cast<int>(r), row.w, 28)};
            it.extra = row.extra;
            // The second-to-last row, the "Colour" one with an empty label, gets a CPck attribute
            // item and a setup that writes o->extra with its top bit set, pressing column 2 as
            // well.
            if (r + 2 == rows.size()) {
                it.extra = "CPck" + std::string("\0\0\0\0", 4);
                it.setup = [col](FormObject* o) {
                    o->extra = 0x80000000u | 0x2E8B57u;
                    o->value = col == 2 ? 1 : 0;
                };
            } else {
                it.setup = set_value(col == 2 ? 1 : 0);
            }
            it.focus = col == 1;
            items.push_back(it);
        }
    // The sheet is drawn, saved as buttons.png and then checked.
    build(items);
    draw();
    save("buttons");
    expect_every_object_drawn();
}

TEST_F(Gallery, ChecksAndFields) {
    std::vector<Item> items;
    add_headers(items, {"Normal", "Focused", "Selected / on"},
                {"Check box", "Check, two lines", "Field", "Field, text", "Right aligned", "Masked",
                 "Underlined", "Not editable", "No frame", "Multi-line"});
    const std::string longLabel = "Remember the password";
    for (int col = 0; col < 3; col++) {
        // Column 2 is checked and column 1 redrawn with the focus; the second box is 44 tall for a
        // label on two lines.
        Item a{"CHEK", "", {"Autolock"}, cell(col, 0, 130, 22), set_value(col == 2 ? 1 : 0)};
        a.focus = col == 1;
        items.push_back(a);
        Item b{"CHEK", "", {longLabel}, cell(col, 1, 150, 44), set_value(col == 2 ? 1 : 0)};
        b.focus = col == 1;
        items.push_back(b);
    }
    struct Row {
        std::string flags;
        std::string text;
        int16_t h;
    };
    const std::vector<Row> rows = {
        {"", "", 22},          {"", "Homebanking", 22},      {"Raln", "1234.50", 22},
        {"Mask", "secret", 22}, {"Undr", "Underlined", 22},
        {"Nedt", "Read only", 22}, {"Nfrm", "Frameless", 22},
        {"MlinUndr", "A field of several lines that wraps its words", 88},
    };
    for (size_t r = 0; r < rows.size(); r++)
        for (int col = 0; col < 3; col++) {
            // Field rows follow the two check rows, so they start at grid row 2.
            Item it{"FELD", rows[r].flags, {rows[r].text}, cell(col, static_cast<int>(r) + 2, 140, rows[r].h)};
            it.focus = col == 1;
            // Column 2 gets the text focus and a selection; with "Homebanking" (11 characters)
            // that is start 2, length 7.
            it.textFocus = col == 2;
            if (col == 2)
                it.setup = [](FormObject* o) {
                    const int16_t len = static_cast<int16_t>(std::strlen(GUI_ControlText(o)));
                    // Texts of 3 characters or fewer, such as the empty one, get no selection.
                    o->edit->selStart = static_cast<int16_t>(len > 3 ? 2 : 0);
                    o->edit->selLength = static_cast<int16_t>(len > 3 ? len - 4 : 0);
                };
            items.push_back(it);
        }
    build(items);
    draw();
    save("checks_fields");
    expect_every_object_drawn();

    // The same fields with a caret instead of a selection.
    for (FormObject* o : objects())
        if (o->kind == FCC("FELD") && o->edit) {
            o->edit->selStart = 3;
            o->edit->selLength = 0;
        }
    draw(true);
    save("fields_caret");
}

TEST_F(Gallery, Lists) {
    std::vector<Item> items;
    const std::vector<std::string> names = {"Bank accounts", "Credit cards", "Calling cards",
                                            "Web logins",    "Software keys", "Contacts",
                                            "Notes",         "Insurance"};
    // The first three names, few enough to fit without scrolling.
    const std::vector<std::string> few(names.begin(), names.begin() + 3);
    items.push_back(caption("Fits, nothing selected", 20, 8, 170));
    items.push_back(caption("Scrolls down, row 2", 210, 8, 170));
    items.push_back(caption("Scrolls both ways", 400, 8, 170));
    items.push_back(caption("Scrolled to the end", 590, 8, 170));
    items.push_back(Item{"LIST", "", few, Rect{20, 32, 170, 88}, set_value(-1)});
    items.push_back(Item{"LIST", "", names, Rect{210, 32, 170, 88}, set_value(1)});
    // Item 3 selected with the view starting at item 2, leaving items hidden both above and below.
    Item both{"LIST", "", names, Rect{400, 32, 170, 88}, [](FormObject* o) {
                  o->value = 3;
                  o->extra = 2;
              }};
    items.push_back(both);
    // The view starts at item 4 with the last item selected, the list scrolled to its end.
    items.push_back(Item{"LIST", "", names, Rect{590, 32, 170, 88}, [](FormObject* o) {
                             o->value = 7;
                             o->extra = 4;
                         }});
    items.push_back(caption("Focused", 20, 140, 170));
    items.push_back(caption("Top arrow held", 210, 140, 170));
    items.push_back(caption("Check list", 400, 140, 170));
    items.push_back(caption("Check list, font 129", 590, 140, 170));
    Item focused{"LIST", "", names, Rect{20, 164, 170, 110}, set_value(0)};
    focused.focus = true;
    items.push_back(focused);
    // ctl_highlight() holds a reference to this object; it is cleared right after the draw, before
    // the form is freed.
    items.push_back(Item{"LIST", "", names, Rect{210, 164, 170, 110}, [](FormObject* o) {
                             o->value = 4;
                             o->extra = 2;
                             ctl_highlight() = CtlHighlight{o, 1};
                         }});
    // Selects item 2 and sets the flag of every even-numbered item: 0, 2, 4 and 6.
    auto marks = [](FormObject* o) {
        o->value = 2;
        for (int16_t i = 0; i < o->textCount; i += 2) o->itemFlags[i] = 1;
    };
    items.push_back(Item{"CLST", "", names, Rect{400, 164, 170, 110}, marks});
    items.push_back(Item{"CLST", "", few, Rect{590, 164, 170, 88}, marks, false, false,
                         "Font" + number(129)});
    // The first form on white instead of a grey dialog.
    build(items, true);
    draw();
    ctl_highlight() = CtlHighlight{};
    save("lists");
    expect_every_object_drawn();
}

TEST_F(Gallery, BarsTabsLabelsAndMarks) {
    std::vector<Item> items;
    items.push_back(caption("Drag bars: start, middle, end, focused, arrow held", 20, 8, 500));
    // One set of attribute items shared by all the bars on this sheet.
    const std::string bar = "DMax" + number(100) + "DNob" + number(20);
    // The first three bars take values 0, 50 and 100; the fourth takes 40 and is redrawn with the
    // focus.
    for (int i = 0; i < 4; i++) {
        Item h{"HDRG", "", {}, Rect{20, static_cast<int16_t>(34 + i * 30), 260, 20},
               set_value(static_cast<int16_t>(i == 3 ? 40 : i * 50))};
        h.extra = bar;
        h.focus = i == 3;
        items.push_back(h);
        Item v{"VDRG", "", {}, Rect{static_cast<int16_t>(300 + i * 30), 34, 20, 120},
               set_value(static_cast<int16_t>(i == 3 ? 40 : i * 50))};
        v.extra = bar;
        v.focus = i == 3;
        items.push_back(v);
    }
    // Value 70 with the shared highlight on this bar; the highlight is cleared right after the
    // draw.
    Item held{"HDRG", "", {}, Rect{20, 154, 260, 20}, [](FormObject* o) {
                  o->value = 70;
                  ctl_highlight() = CtlHighlight{o, 2};
              }};
    held.extra = bar;
    items.push_back(held);

    items.push_back(caption("Tabs: page 2, focused below", 440, 8, 300));
    items.push_back(Item{"TABL", "", {"General", "Security", "Sync"}, Rect{440, 34, 320, 90},
                         set_value(1)});
    Item tabs{"TABL", "", {"General", "Security", "Sync"}, Rect{440, 134, 320, 30}, set_value(0)};
    tabs.focus = true;
    items.push_back(tabs);

    items.push_back(caption("Labels", 20, 200, 300));
    items.push_back(Item{"LABL", "", {"A label that is long enough to wrap onto a second line."},
                         Rect{20, 224, 260, 44}});
    items.push_back(Item{"LABL", "Raln", {"Right aligned"}, Rect{20, 272, 260, 22}});
    items.push_back(Item{"LABL", "Font" + number(1), {"Bold label"}, Rect{20, 298, 260, 22}});

    items.push_back(caption("Corner mark, picture, hidden string", 440, 200, 320));
    items.push_back(Item{"GRAF", "", {}, Rect{440, 230, 22, 22}});
    Item pic{"FBMP", "", {}, Rect{480, 226, 24, 24}};
    pic.extra = "Imag@FOL";
    items.push_back(pic);
    items.push_back(Item{"FSTR", "", {"invisible"}, Rect{520, 226, 100, 22}});
    build(items);
    draw();
    ctl_highlight() = CtlHighlight{};
    save("bars_tabs_labels");
    // The hidden string leaves the background as it was.
    FormObject* fstr = objects().back();
    EXPECT_EQ(count(fstr->rect, [this](Pixel p) { return p.rgb() != form->colours[cBackground]; }), 0);
}

// An alert of each kind: the icon by the kind flag, the message beside it.
TEST_F(Gallery, Alerts) {
    const uint32_t kinds[] = {formInfo, formConf, formWarn, formErrr};
    const char* names[] = {"alert_info", "alert_confirmation", "alert_warning", "alert_error"};
    for (int k = 0; k < 4; k++) {
        const std::vector<Item> items = {
            Item{"MESS", "", {"The data store could not be opened. Check the password and try again."},
                 Rect{54, 30, 300, 66}},
            Item{"BTNS", "", {"&OK"}, Rect{130, 110, 70, 28}},
            Item{"BTNS", "", {"&Cancel"}, Rect{210, 110, 80, 28}},
        };
        // Each pass builds a new form with the kind flag, so the previous alert is freed first.
        build(items, false, kinds[k], "Vaultrix");
        form->flags |= formModal;
        form->rect = Rect{40, 40, 380, 150};
        form->titleRect = Rect{40, 40, 380, 24};
        // The focus is given by the OK button's id.
        form->focus = static_cast<uint16_t>(object(1)->id);
        fill_window(0x808080);
        ASSERT_EQ(GUI_FormDraw(form, true), 0);
        save(names[k]);
        // The icon stands left of the message, at 5·s from the form's left edge.
        const int32_t s = gui_scaled(1);
        // The same probe place as the 21·s case in AlertIconByTheFormsKind; more than 40 pixels
        // below luminance 0xC0 shows an icon was drawn.
        const Rect icon{static_cast<int16_t>(40 + 5 * s), static_cast<int16_t>(40 + 21 * s), 40, 40};
        EXPECT_GT(count(icon, [](Pixel p) { return p.luminance() < 0xC0; }), 40) << names[k];
    }
}

} // namespace
} // namespace gallery

namespace gallery {
namespace {

// Buttons of a form that is not the top form look disabled: faded text, no
// bevel, no focus ring even with the focus on them.
TEST_F(Gallery, ButtonsOfAFormBehindTheTopForm) {
    // The form manager is started and a form is opened through it, so that form, not the gallery
    // form built below, is the top form.
    ASSERT_EQ(GUI_FormsStart(), 0);
    Form* top = nullptr;
    const FourCC topId = FCC("TfDl");
    ASSERT_EQ(GUI_FormOpen(&top, topId, 0, FCC("FORM")), 0);
    std::vector<Item> items;
    add_headers(items, {"Behind", "Behind, focused"},
                {"Button", "Bold frame", "Push button", "Selector", "Popup trigger", "Check box"});
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"BUTN", ""}, {"BUTN", "Bfrm"}, {"PUSH", ""}, {"STRG", ""}, {"PTRG", ""}, {"CHEK", ""}};
    for (size_t r = 0; r < rows.size(); r++)
        for (int col = 0; col < 2; col++) {
            // Only BUTN and PUSH labels carry the & marker.
            const bool accel = std::string(rows[r].first) == "BUTN" || std::string(rows[r].first) == "PUSH";
            Item it{rows[r].first, rows[r].second, {accel ? "&Label" : "Label"},
                    cell(col, static_cast<int>(r), 110, 28)};
            it.focus = col == 1;
            // Row 5, the check box, is checked in both columns.
            it.setup = set_value(static_cast<int16_t>(r == 5 ? 1 : 0));
            items.push_back(it);
        }
    build(items);
    draw();
    save("buttons_behind");
    const std::vector<FormObject*> objs = objects();
    // Starts at 8 to skip the 2 header and 6 row captions; the form sits at 0,0, so form-relative
    // rectangles are also window rectangles.
    for (size_t i = 8; i < objs.size(); i++) {
        const FormObject* o = objs[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(count_colour(o->rect, form->colours[cTitle]), 0) << "no focus ring";
        // No pixel may be as dark as 0x30, yet more than 10 must fall below 0xB0, so the control
        // is still drawn, only fainter.
        EXPECT_EQ(count(o->rect, [](Pixel p) { return p.luminance() < 0x30; }), 0) << "no full-strength ink";
        EXPECT_GT(count(o->rect, [](Pixel p) { return p.luminance() < 0xB0; }), 10) << "yet readable";
    }
    // The top form is closed before the form manager is stopped.
    GUI_FormClose(&top);
    GUI_FormsStop();
}

} // namespace
} // namespace gallery
