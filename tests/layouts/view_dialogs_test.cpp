// The record view's small forms: the memo (TEXT, text), naming an entry
// (DetI, RenI) and copying or pasting all fields (Copy, Pste) hold the
// controls and texts the view works with, and fit the window without
// overlaps (saved as pictures when VESK_GALLERY_DIR names a folder).
#include "tests/layouts/layouts_fixture.h"

namespace layouttest {
namespace {

using ViewDialogs = LayoutsTest;

// Gives the empty string for a missing control or one with no texts, so comparisons fail instead
// of crashing.
std::string text_of(const FormObject* o) {
    return o != nullptr && o->textCount > 0 ? o->texts[0] : "";
}

// Either flag counts as hidden: not usable, or hidden by the layout.
bool hidden(const FormObject* o) { return (o->flags & (objNotUsable | objHiddenByLayout)) != 0; }

TEST_F(ViewDialogs, MemoFormsEditOrShowTheMemo) {
    struct Case {
        const char* name;
        bool editable;
    };
    // The upper-case tag is the editable memo and the lower-case one the read-only memo.
    for (const Case c : {Case{"TEXT", true}, Case{"text", false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open(c.name));
        EXPECT_TRUE(form->flags & formModal);
        const FormObject* memo = find("text");
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->kind, FCC("FELD"));
        EXPECT_TRUE(memo->flags & objMultiLine);
        // The memo is editable exactly when objNoEdit is clear.
        EXPECT_EQ((memo->flags & objNoEdit) == 0, c.editable);
        EXPECT_EQ(memo->maximum, 4000) << "the memo is field 10";
        // Both scroll buttons must name the memo control "text" as their argument.
        EXPECT_EQ(find("ScUp")->action, FCC("Scup"));
        EXPECT_EQ(find("ScDn")->action, FCC("Scdn"));
        EXPECT_EQ(find("ScUp")->actionArg, FCC("text"));
        EXPECT_EQ(find("ScDn")->actionArg, FCC("text"));
        EXPECT_EQ(text_of(find("OKAY")), "OK");
        // Only the editable memo can be left without taking the text.
        EXPECT_EQ(find("CANC") != nullptr, c.editable);
        if (c.editable) {
            EXPECT_EQ(text_of(find("CANC")), "Abbruch");
        }
    }
}

TEST_F(ViewDialogs, NamingFormsAskForTheEntryName) {
    ASSERT_TRUE(open("DetI"));
    EXPECT_STREQ(GUI_FormGetTitle(form), "Datensatz Details");
    EXPECT_EQ(text_of(find("Lab1")), "Datensatz Name:");
    ASSERT_NE(find("NAME"), nullptr);
    EXPECT_EQ(find("NAME")->maximum, 31);
    EXPECT_EQ(find("NAME")->flags & objNoEdit, 0u);
    EXPECT_EQ(text_of(find("OKAY")), "OK");
    EXPECT_EQ(text_of(find("CANC")), "Abbruch");
    // Escape acts as the cancel button.
    EXPECT_EQ(form->escapeControl, static_cast<int32_t>(FCC("CANC")));

    ASSERT_TRUE(open("RenI"));
    EXPECT_STREQ(GUI_FormGetTitle(form), "Datensatz Details");
    EXPECT_EQ(text_of(find("Lab1")), "Name erster Datensatz:");
    // The expected text is compared after cp1252, the form the control stores it in.
    EXPECT_EQ(text_of(find("Lab0")), cp1252("Name für neuen Datensatz:"));
    // One question at a time: the first-entry one until the view swaps them.
    EXPECT_FALSE(hidden(find("Lab1")));
    // The further-entry question starts hidden and is shown in place of the first-entry question.
    EXPECT_TRUE(hidden(find("Lab0")));
    EXPECT_EQ(find("NAME")->maximum, 31);
    EXPECT_EQ(text_of(find("OKAY")), "OK");
    EXPECT_EQ(text_of(find("CANC")), "Abbruch");
}

TEST_F(ViewDialogs, RenameQuestionsShareOnePlace) {
    ASSERT_TRUE(open("RenI"));
    FormObject* first = find("Lab1");
    FormObject* further = find("Lab0");
    // Both questions share the same top-left corner, so swapping them needs no move.
    EXPECT_EQ(first->rect.left, further->rect.left);
    EXPECT_EQ(first->rect.top, further->rect.top);
    // The view shows the other question: still nothing overlaps.
    GUI_ObjectSetFlags(first, objNotUsable, 1);
    GUI_ObjectSetFlags(further, objNotUsable, 2);
    // Zero means no overlap; on failure the REPO lines name the colliding objects.
    EXPECT_EQ(GUI_FormCheckCollisions(form, false), 0) << all_repo_lines();
    const std::string longer = cp1252("Name für neuen Datensatz:");
    // Measured in the default font with no tags, the longer question must fit the shared label
    // width.
    EXPECT_LE(TXT_TextWidth(nullptr, longer.c_str(), 0), further->rect.width);
}

TEST_F(ViewDialogs, CopyAndPasteFormsCarryTheirTexts) {
    ASSERT_TRUE(open("Copy"));
    EXPECT_STREQ(GUI_FormGetTitle(form), "Alle Felder kopieren");
    EXPECT_EQ(text_of(find("Hint")), "Eine Kopie aller Felder wurde in der Zwischenablage abgelegt");
    ASSERT_NE(find("Text"), nullptr);
    EXPECT_EQ(find("Text")->kind, FCC("FELD"));
    EXPECT_FALSE(hidden(find("Text"))) << "the copied text is shown";
    EXPECT_EQ(text_of(find("OKAY")), "OK");

    ASSERT_TRUE(open("Pste"));
    EXPECT_STREQ(GUI_FormGetTitle(form), cp1252("Alle Felder einfügen").c_str());
    EXPECT_EQ(text_of(find("Hint")),
              cp1252("Alle Felder mit dem Text aus der Zwischenablage ersetzen?\n\n(Kann nicht "
                     "zurückgenommen werden)"));
    ASSERT_NE(find("Text"), nullptr);
    EXPECT_EQ(find("Text")->kind, FCC("FELD"));
    EXPECT_EQ(text_of(find("OKAY")), cp1252("Einfügen"));
    // Lower-case letters are the expected accelerators.
    EXPECT_EQ(find("OKAY")->accelerator, 'e');
    EXPECT_EQ(text_of(find("CANC")), "Abbruch");
    EXPECT_EQ(find("CANC")->accelerator, 'a');
    // Enter alone must not replace every field.
    EXPECT_EQ(form->defaultControl, static_cast<int32_t>(FCC("CANC")));
}

TEST_F(ViewDialogs, EveryDialogFitsWithoutOverlaps) {
    struct Display {
        int32_t width, height;
        int16_t textPercent;
    };
    // Five displays: 640 by 400 at three text sizes, and 1280 by 800 at two.
    const Display displays[] = {{640, 400, 75}, {640, 400, 100}, {640, 400, 150},
                                {1280, 800, 100}, {1280, 800, 200}};
    for (const Display& d : displays) {
        use_window(d.width, d.height, d.textPercent);
        // Six dialogs on each of the five displays make 30 opened forms.
        for (const char* name : {"TEXT", "text", "DetI", "RenI", "Copy", "Pste"}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(d.width) + " at " +
                         std::to_string(d.textPercent));
            ASSERT_TRUE(open(name));
            EXPECT_EQ(GUI_FormCheckCollisions(form, false), 0) << all_repo_lines();
            // The whole form lies inside the window.
            EXPECT_GE(form->rect.left, 0);
            EXPECT_GE(form->rect.top, 0);
            EXPECT_LE(form->rect.left + form->rect.width, d.width);
            EXPECT_LE(form->rect.top + form->rect.height, d.height);
            // Lower-case names add "_ro_". Example: "text" at 640 and 75 percent gives
            // "dialog_text_ro_640_75", and "DetI" gives "dialog_DetI_640_75", since 'D' sorts
            // below 'a'.
            const std::string png = gallery_path("dialog_" + std::string(name) + (name[0] >= 'a' ? "_ro_" : "_") +
                                                 std::to_string(d.width) + "_" + std::to_string(d.textPercent));
            if (!png.empty()) {
                EXPECT_TRUE(HEADLESS().save_png(png.c_str())) << png;
            }
            // Object rectangles are relative to the form, so their right and bottom edges are
            // compared against the form's own width and height.
            for (FormObject* o : objects_of(form)) {
                if (hidden(o)) continue;
                EXPECT_LE(o->rect.left + o->rect.width, form->rect.width) << o->tag;
                EXPECT_LE(o->rect.top + o->rect.height, form->rect.height) << o->tag;
                if (o->kind == FCC("BUTN") || o->kind == FCC("FELD")) {
                    // Buttons and fields must be at least one line of their font tall.
                    EXPECT_GE(o->rect.height, TXT_LineHeight(static_cast<uint32_t>(o->font)))
                        << o->tag;
                }
                // A button's first text must fit its width in the button's own font.
                if (o->kind == FCC("BUTN") && o->textCount > 0) {
                    EXPECT_LE(TXT_TextWidth(nullptr, o->texts[0], 0,
                                            {{txtTagFont, static_cast<uint32_t>(o->font)}}),
                              o->rect.width)
                        << o->tag;
                }
            }
        }
    }
}

} // namespace
} // namespace layouttest
