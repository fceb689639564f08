// The 54 layout forms of the record view: for every layout tag the
// editable and the read-only form hold the labels and fields of its field
// count, the controls of its family and its menu bar; at the window and
// text sizes the program supports nothing leaves the form or lies over
// another object, labels sit beside or above their fields, and the longest
// built-in label can be read whole.
#include "tests/layouts/layouts_fixture.h"

#include "vesk/plat_src/gui/controls_internal.h"

#include <algorithm>

namespace layouttest {
namespace {

using LayoutForms = LayoutsTest;

bool has(const FormObject* o, uint32_t flag) { return o != nullptr && (o->flags & flag) != 0; }

bool shown(const FormObject* o) {
    return !(o->flags & (objNotUsable | objHiddenByLayout));
}

FourCC menu_of(const Layout& l, bool editable) {
    if (!editable) return FCC("View");
    return l.family == Family::Page ? FCC("Entr") : FCC("Entl");
}

// A button with the tag, the text and the kind given.
void expect_button(Form* form, const char* tag, const char* text, FourCC kind = FCC("BUTN")) {
    const FormObject* o = GUI_ObjectFind(form, guienv::tag4(tag));
    ASSERT_NE(o, nullptr) << tag;
    EXPECT_EQ(o->kind, kind) << tag;
    EXPECT_TRUE(shown(o)) << tag;
    if (text) {
        ASSERT_GE(o->textCount, 1) << tag;
        EXPECT_EQ(std::string(o->texts[0]), cp1252(text)) << tag;
    }
}

TEST_F(LayoutForms, EveryLayoutHoldsItsFieldsLabelsControlsAndMenu) {
    for (const Layout& l : all_layouts())
        for (bool editable : {true, false}) {
            const std::string name = form_name(l.tag, editable);
            SCOPED_TRACE(name);
            ASSERT_TRUE(open(name));
            EXPECT_EQ(form->tag, guienv::tag4(name.c_str()));
            EXPECT_EQ(form->menu, menu_of(l, editable));
            EXPECT_FALSE(form->flags & formModal) << "the view fills the window";

            // Exactly the labels and fields of the count; list layouts keep
            // the memo (field 10) in a hidden field.
            for (int k = 1; k <= 10; ++k) {
                const FormObject* lab = find(numbered("Lab", k));
                const FormObject* fld = find(numbered("Fld", k));
                const bool memo = l.family == Family::List && k == 10;
                ASSERT_EQ(lab != nullptr, k <= l.fields) << "Lab" << k;
                ASSERT_EQ(fld != nullptr, k <= l.fields || memo) << "Fld" << k;
                if (fld) {
                    EXPECT_EQ(fld->kind, FCC("FELD"));
                    EXPECT_EQ(fld->maximum, 4000);
                    EXPECT_EQ(has(fld, objNoEdit), !editable) << "Fld" << k;
                    EXPECT_EQ(shown(fld), !memo) << "Fld" << k;
                }
                if (lab) {
                    EXPECT_EQ(lab->kind, FCC("FELD"));
                    EXPECT_EQ(lab->maximum, 30);
                    EXPECT_EQ(has(lab, objNoEdit), !editable) << "Lab" << k;
                    EXPECT_TRUE(shown(lab));
                }
            }
            int fields = 0;
            for (FormObject* o : objects_of(form)) fields += o->kind == FCC("FELD") ? 1 : 0;
            EXPECT_EQ(fields, 2 * l.fields + (l.family == Family::List ? 1 : 0)) << "no other fields";

            expect_button(form, "Prot", nullptr);
            expect_button(form, "OKAY", "OK");
            // The view is not a dialog: OK has to end it by itself.
            EXPECT_EQ(find("OKAY")->action, FCC("Rtrn"));
            EXPECT_EQ(find("OKAY")->actionArg, FCC("OKAY"));

            // Entries are added, renamed and deleted only where they may change.
            const bool entries = l.family != Family::Page && editable;
            EXPECT_EQ(find("NewI") != nullptr, entries);
            EXPECT_EQ(find("MovI") != nullptr, entries);
            EXPECT_EQ(find("DelI") != nullptr, entries);
            if (entries) {
                expect_button(form, "NewI", "Neu");
                expect_button(form, "MovI", "Details");
                expect_button(form, "DelI", "Löschen");
            }

            const FormObject* list = find("List");
            EXPECT_EQ(find("Memo") != nullptr, l.family == Family::List);
            switch (l.family) {
            case Family::Page: {
                EXPECT_EQ(list, nullptr);
                // The last field takes long text and scrolls by its buttons.
                const std::string last = numbered("Fld", l.fields);
                EXPECT_TRUE(has(find(last), objMultiLine));
                for (const char* tag : {"ScUp", "ScDn"}) {
                    expect_button(form, tag, nullptr, FCC("REPT"));
                    EXPECT_EQ(find(tag)->actionArg, guienv::tag4(last.c_str())) << tag;
                }
                EXPECT_EQ(find("ScUp")->action, FCC("Scup"));
                EXPECT_EQ(find("ScDn")->action, FCC("Scdn"));
                break;
            }
            case Family::Pick: {
                const FormObject* trigger = find("Trig");
                ASSERT_NE(trigger, nullptr);
                ASSERT_NE(list, nullptr);
                EXPECT_EQ(trigger->kind, FCC("PTRG"));
                EXPECT_TRUE(shown(trigger));
                EXPECT_EQ(list->kind, FCC("LIST"));
                EXPECT_TRUE(has(list, objNotUsable)) << "the list shows only as the trigger's popup";
                EXPECT_EQ(trigger->action, FCC("Lstg"));
                EXPECT_EQ(trigger->actionArg, static_cast<uint32_t>(list->id));
                break;
            }
            case Family::List:
                ASSERT_NE(list, nullptr);
                EXPECT_EQ(list->kind, FCC("LIST"));
                EXPECT_TRUE(shown(list));
                expect_button(form, "Memo", "Memo");
                break;
            }
        }
}

// The special arrangements: which fields take several lines, and how much
// room they get against each other.
TEST_F(LayoutForms, SpecialLayoutsArrangeTheirFieldsByLines) {
    struct Case {
        const char* tag;
        std::vector<int> lines; // 1: single line; more: multi-line, relative height
    };
    const Case cases[] = {
        {"PASS", {2, 1, 1, 2}}, {"ADDR", {1, 1, 3, 2}}, {"MUL2", {2, 2}},
        {"MUL3", {2, 2, 2}},    {"MUL4", {2, 2, 2, 2}}, {"WID2", {1, 2}},
    };
    use_window(1280, 800);
    for (const Case& c : cases)
        for (bool editable : {true, false}) {
            const std::string name = form_name(c.tag, editable);
            SCOPED_TRACE(name);
            ASSERT_TRUE(open(name));
            const int16_t line = TXT_LineHeight(0);
            for (size_t i = 0; i < c.lines.size(); ++i) {
                const FormObject* f = find(numbered("Fld", static_cast<int>(i) + 1));
                const FormObject* lab = find(numbered("Lab", static_cast<int>(i) + 1));
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(has(f, objMultiLine), c.lines[i] > 1) << i + 1;
                if (c.lines[i] == 1) EXPECT_LT(f->rect.height, 2 * line) << i + 1;
                else EXPECT_GE(f->rect.height, c.lines[i] * line) << i + 1;
                // Labels above their fields, as wide as them.
                EXPECT_LE(lab->rect.top + lab->rect.height, f->rect.top);
                EXPECT_EQ(lab->rect.left, f->rect.left);
            }
            // Multi-line fields share the room by their lines.
            for (size_t i = 0; i < c.lines.size(); ++i)
                for (size_t j = 0; j < c.lines.size(); ++j) {
                    if (c.lines[i] <= 1 || c.lines[j] <= c.lines[i]) continue;
                    EXPECT_GT(find(numbered("Fld", int(j) + 1))->rect.height,
                              find(numbered("Fld", int(i) + 1))->rect.height);
                }
        }
    // WID2's fields span the window below its list.
    ASSERT_TRUE(open("WID2"));
    const FormObject* list = find("List");
    for (const char* tag : {"Fld1", "Fld2"}) {
        EXPECT_GE(find(tag)->rect.top, list->rect.top + list->rect.height) << tag;
        EXPECT_GT(find(tag)->rect.width, form->rect.width * 9 / 10) << tag;
    }
}

// ---- Geometry at every supported window and text size ------------------------

struct Display {
    int32_t width, height;
    int16_t textPercent;
};

// 640 x 400 is the program's window. Ten rows of fields need a taller
// window once the text is larger than 125 %: the large text sizes are
// checked at 800 x 600 and above.
const Display kDisplays[] = {
    {640, 400, 75},   {640, 400, 100},  {640, 400, 125},  {800, 600, 150},
    {800, 600, 200},  {1280, 800, 75},  {1280, 800, 100}, {1280, 800, 200},
};

std::string describe(const Display& d) {
    return std::to_string(d.width) + "x" + std::to_string(d.height) + " at " +
           std::to_string(d.textPercent) + " %";
}

std::string describe(const FormObject* o) {
    char tag[5] = {};
    for (int i = 0; i < 4; ++i) tag[i] = static_cast<char>(o->tag >> (24 - 8 * i));
    return std::string(tag) + " (" + std::to_string(o->rect.left) + " " +
           std::to_string(o->rect.top) + " " + std::to_string(o->rect.width) + " " +
           std::to_string(o->rect.height) + ")";
}

bool overlap(const Rect& a, const Rect& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// Every shown object inside the form and below its title, none over
// another, each with room for its text, and the form inside the window.
void expect_clean_geometry(Form* form, const Display& d) {
    EXPECT_GE(form->rect.left, 0);
    EXPECT_GE(form->rect.top, 0);
    EXPECT_LE(form->rect.left + form->rect.width, d.width);
    EXPECT_LE(form->rect.top + form->rect.height, d.height);
    std::vector<FormObject*> visible;
    for (FormObject* o : objects_of(form))
        if (shown(o)) visible.push_back(o);
    for (size_t i = 0; i < visible.size(); ++i) {
        const FormObject* a = visible[i];
        EXPECT_GT(a->rect.width, 0) << describe(a);
        EXPECT_GT(a->rect.height, 0) << describe(a);
        EXPECT_GE(a->rect.left, 0) << describe(a);
        EXPECT_GE(a->rect.top, 0) << describe(a);
        EXPECT_LE(a->rect.left + a->rect.width, form->rect.width) << describe(a);
        EXPECT_LE(a->rect.top + a->rect.height, form->rect.height) << describe(a);
        if (a->tag != FCC("Prot")) {
            EXPECT_GE(a->rect.top, form->titleRect.height) << describe(a) << " under the title";
        }
        // A line of its text fits (fields scroll the rest).
        const bool holdsText = a->kind == FCC("FELD") ||
                               ((a->kind == FCC("BUTN") || a->kind == FCC("PTRG")) && a->textCount > 0);
        if (holdsText) {
            EXPECT_GE(a->rect.height, TXT_LineHeight(static_cast<uint32_t>(a->font))) << describe(a);
        }
        for (size_t j = i + 1; j < visible.size(); ++j)
            EXPECT_FALSE(overlap(a->rect, visible[j]->rect))
                << describe(a) << " lies over " << describe(visible[j]);
    }
}

// Each label beside its field (same top, to its left) or above it (same
// left, ending before it).
void expect_labels_by_fields(Form* form, int fields) {
    for (int k = 1; k <= fields; ++k) {
        const FormObject* lab = GUI_ObjectFind(form, guienv::tag4(numbered("Lab", k).c_str()));
        const FormObject* fld = GUI_ObjectFind(form, guienv::tag4(numbered("Fld", k).c_str()));
        ASSERT_NE(lab, nullptr);
        ASSERT_NE(fld, nullptr);
        const bool beside = lab->rect.top == fld->rect.top &&
                            lab->rect.left + lab->rect.width < fld->rect.left;
        const bool above = lab->rect.left == fld->rect.left &&
                           lab->rect.top + lab->rect.height <= fld->rect.top &&
                           fld->rect.top - (lab->rect.top + lab->rect.height) <
                               TXT_LineHeight(0) / 2;
        EXPECT_TRUE(beside || above) << describe(lab) << " and " << describe(fld);
    }
}

TEST_F(LayoutForms, NothingLeavesTheFormOrLiesOverAnotherAtEverySize) {
    for (const Display& d : kDisplays) {
        use_window(d.width, d.height, d.textPercent);
        for (const Layout& l : all_layouts())
            for (bool editable : {true, false}) {
                const std::string name = form_name(l.tag, editable);
                SCOPED_TRACE(name + " " + describe(d));
                ASSERT_TRUE(open(name));
                EXPECT_EQ(GUI_FormCheckCollisions(form, false), 0) << all_repo_lines();
                expect_clean_geometry(form, d);
                expect_labels_by_fields(form, l.fields);
            }
    }
}

// The widest label the built-in templates give, measured in the labels'
// font; every label field must show it whole.
int16_t widest_builtin_label(int16_t font) {
    const char* const labels[] = {"Sicherheitscode", "Einschränkungen", "Registriert für",
                                  "Kundenservice",   "Beschreibung",    "Gültigkeit:",
                                  "(Feldname)",      "Schlüssel 1"};
    int16_t widest = 0;
    for (const char* l : labels) {
        const std::string text = cp1252(l);
        widest = std::max(widest, TXT_TextWidth(nullptr, text.c_str(), 0,
                                                {{txtTagFont, static_cast<uint32_t>(font)}}));
    }
    return widest;
}

TEST_F(LayoutForms, TheLongestBuiltInLabelIsReadWholeAtEverySize) {
    for (const Display& d : kDisplays) {
        use_window(d.width, d.height, d.textPercent);
        for (const Layout& l : all_layouts())
            for (bool editable : {true, false}) {
                const std::string name = form_name(l.tag, editable);
                SCOPED_TRACE(name + " " + describe(d));
                ASSERT_TRUE(open(name));
                for (int k = 1; k <= l.fields; ++k) {
                    const FormObject* lab = find(numbered("Lab", k));
                    const int16_t room = lab->rect.width - 2 * kCtlFieldInset;
                    EXPECT_LE(widest_builtin_label(lab->font), room) << describe(lab);
                }
            }
    }
}

// ---- The controls do what the view leaves to them -------------------------------

TEST_F(LayoutForms, OkEndsTheView) {
    for (const char* name : {"!SF3", "!pl4", "LST2", "addr"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(open(name));
        form->result = 0;
        FormObject* ok = find("OKAY");
        GUI_ControlAction(ok, form, ok->rect.left + 2, ok->rect.top + 2);
        EXPECT_EQ(form->result, FCC("OKAY"));
    }
}

TEST_F(LayoutForms, ScrollButtonsPageThroughTheLastField) {
    for (const char* name : {"!SF1", "!sf6", "!SFA"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(open(name));
        const int count = name[3] == 'A' ? 10 : name[3] - '0';
        FormObject* last = find(numbered("Fld", count));
        std::string lines;
        for (int i = 0; i < 60; ++i) lines += "Zeile " + std::to_string(i) + "\n";
        ASSERT_EQ(GUI_ControlSetText(last, 0, lines.c_str()), 0);
        ASSERT_NE(last->edit, nullptr);
        ASSERT_EQ(std::max<int16_t>(last->edit->firstLine, 0), 0);
        FormObject* down = find("ScDn");
        GUI_ControlAction(down, form, down->rect.left + 2, down->rect.top + 2);
        const int16_t afterDown = last->edit->firstLine;
        EXPECT_GT(afterDown, 1) << "a page down";
        FormObject* up = find("ScUp");
        GUI_ControlAction(up, form, up->rect.left + 2, up->rect.top + 2);
        EXPECT_LT(last->edit->firstLine, afterDown);
    }
}

TEST_F(LayoutForms, PickTriggerShowsTheEntriesAndTakesTheChosenTitle) {
    ASSERT_TRUE(open("!PL3"));
    FormObject* list = find("List");
    const char* const titles[] = {"Girokonto", "Sparbuch", "Tagesgeld"};
    for (int16_t i = 0; i < 3; ++i) ASSERT_EQ(GUI_ControlSetText(list, i, titles[i]), 0);
    GUI_ControlSetValue(list, 0);
    // Down once, then choose.
    press_key(guienv::vkDown, 0);
    press_enter();
    FormObject* trigger = find("Trig");
    GUI_ControlAction(trigger, form, trigger->rect.left + 2, trigger->rect.top + 2);
    EXPECT_STREQ(GUI_ControlText(trigger), "Sparbuch");
}

} // namespace
} // namespace layouttest
