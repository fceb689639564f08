// The forms of templates and stores at the window sizes the fitting
// supports: every object inside its form, none over another, the form
// inside the window, the German texts as the user reads them; saved as
// pictures when VESK_GALLERY_DIR names a folder.
#include "tests/stores/store_gui_fixture.h"

namespace storetest {
namespace {

using StoreForms = StoreGuiTest;

struct Size {
    int32_t width, height;
};

// Gives back the first text of the object with the given four-character tag. A missing object or
// one without texts gives an empty string, so an expectation fails cleanly instead of
// dereferencing null.
std::string text_of(Form* form, const char (&tag)[5]) {
    FormObject* o = GUI_ObjectFind(form, FCC(tag));
    return o != nullptr && o->textCount > 0 ? o->texts[0] : "";
}

// Paints every pixel of the headless window white, three 0xFF bytes per pixel. Rows are stepped by
// rowBytes rather than width times three. This keeps a saved picture from showing what an earlier
// form drew.
void clear_screen() {
    HostPixels px = HEADLESS().window_pixels();
    for (int32_t y = 0; y < px.height; ++y) std::memset(px.pixels + y * px.rowBytes, 0xFF, px.width * 3);
}

TEST_F(StoreForms, EveryFormFitsTheWindowWithoutOverlaps) {
    // The 640 x 400 window the tests start with, plus one smaller and one larger size the fitting
    // must handle.
    const Size sizes[] = {{640, 400}, {480, 320}, {800, 600}};
    const char* const forms[] = {"Temp", "Rena", "Icon", "Save"};
    for (const Size& s : sizes) {
        HEADLESS().resize_client(s.width, s.height);
        // Drains the message queue until GUI_PumpMessages reports nothing left, so the resize
        // takes effect before any form is opened at the new size.
        while (GUI_PumpMessages()) {
        }
        for (const char* name : forms) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(s.width));
            clear_screen();
            Form* form = nullptr;
            // On failure the message joins every line collected by repo_lines(), so the report
            // shows why the form could not be built.
            ASSERT_EQ(GUI_FormOpen(&form, guienv::tag4(name), 0, FCC("FORM")), 0) << [] {
                std::string all;
                for (const std::string& l : repo_lines()) all += l;
                return all;
            }();
            // Emptied here so that a failed collision check below reports only its own lines, not
            // those left over from opening.
            repo_lines().clear();
            EXPECT_EQ(GUI_FormCheckCollisions(form, false), 0) << [] {
                std::string all;
                for (const std::string& l : repo_lines()) all += l;
                return all;
            }();
            // The form's rectangle is in window coordinates and must lie entirely inside the
            // client area of the current size.
            EXPECT_GE(form->rect.left, 0);
            EXPECT_GE(form->rect.top, 0);
            EXPECT_LE(form->rect.left + form->rect.width, s.width);
            EXPECT_LE(form->rect.top + form->rect.height, s.height);
            for (FormObject* o : objects_of(form)) {
                // Objects flagged objNotUsable are skipped. The remaining objects are compared
                // with the form's width and height, so their rectangles are relative to the form.
                if (o->flags & objNotUsable) continue;
                EXPECT_LE(o->rect.left + o->rect.width, form->rect.width) << o->tag;
                EXPECT_LE(o->rect.top + o->rect.height, form->rect.height) << o->tag;
            }
            // Empty unless a gallery folder is set, so pictures are written only then, named for
            // example "store_Temp_640x400".
            const std::string png = gallery_path(std::string("store_") + name + "_" +
                                                 std::to_string(s.width) + "x" +
                                                 std::to_string(s.height));
            if (!png.empty()) {
                EXPECT_TRUE(HEADLESS().save_png(png.c_str())) << png;
            }
            // Each form is closed before the next is opened, so every check sees one form alone.
            GUI_FormClose(&form);
        }
    }
}

TEST_F(StoreForms, TextsAreTheOnesTheUserIsPromised) {
    Form* form = nullptr;
    ASSERT_EQ(GUI_FormOpen(&form, FCC("Temp"), 0, FCC("FORM")), 0);
    EXPECT_STREQ(GUI_FormGetTitle(form), "Datenspeicher Layout");
    // Expected texts are passed through cp1252 so umlauts compare byte for byte with the form's
    // texts.
    EXPECT_EQ(text_of(form, "Hint"),
              cp1252("Bitte wählen Sie eine Layout Vorlage für den neuen Datenspeicher:"));
    // "&" marks the accelerator and is not shown.
    EXPECT_EQ(text_of(form, "OKAY"), "OK");
    EXPECT_EQ(text_of(form, "CANC"), "Abbruch");
    EXPECT_EQ(text_of(form, "Dele"), cp1252("Löschen"));
    // The accelerator is stored as the lowercase letter.
    EXPECT_EQ(GUI_ObjectFind(form, FCC("Dele"))->accelerator, 'l');
    EXPECT_NE(GUI_ObjectFind(form, FCC("List")), nullptr);
    GUI_FormClose(&form);

    ASSERT_EQ(GUI_FormOpen(&form, FCC("Rena"), 0, FCC("FORM")), 0);
    EXPECT_STREQ(GUI_FormGetTitle(form), "Datenspeicher Details");
    EXPECT_EQ(text_of(form, "Prot"), "Nur Ansicht");
    EXPECT_EQ(text_of(form, "UPas"), cp1252("Verschlüsseln und Passwortschutz"));
    EXPECT_EQ(text_of(form, "Priv"), "Privater Datenspeicher");
    EXPECT_EQ(text_of(form, "Icon"), "Icon...");
    EXPECT_EQ(text_of(form, "OKAY"), "OK");
    for (const char* tag : {"NAME", "MEMO", "Pass", "TCat", "LCat"})
        EXPECT_NE(GUI_ObjectFind(form, guienv::tag4(tag)), nullptr) << tag;
    // The store name field accepts at most 31 characters and the memo field at most 10.
    EXPECT_EQ(GUI_ObjectFind(form, FCC("NAME"))->maximum, 31);
    EXPECT_EQ(GUI_ObjectFind(form, FCC("MEMO"))->maximum, 10);
    GUI_FormClose(&form);

    ASSERT_EQ(GUI_FormOpen(&form, FCC("Icon"), 0, FCC("FORM")), 0);
    EXPECT_STREQ(GUI_FormGetTitle(form), "Datenspeicher Icon");
    // The 42 icon buttons are tagged "@i00" to "@i41", with the two digits taken from i / 10 and i
    // % 10; for example i = 7 gives "@i07". Each button's image carries the same tag as the
    // button.
    for (int i = 0; i < 42; ++i) {
        const char tag[5] = {'@', 'i', char('0' + i / 10), char('0' + i % 10), '\0'};
        FormObject* button = GUI_ObjectFind(form, guienv::tag4(tag));
        ASSERT_NE(button, nullptr) << tag;
        EXPECT_EQ(button->image, guienv::tag4(tag));
    }
    GUI_FormClose(&form);

    ASSERT_EQ(GUI_FormOpen(&form, FCC("Save"), 0, FCC("FORM")), 0);
    EXPECT_STREQ(GUI_FormGetTitle(form), "Als Vorlage speichern");
    EXPECT_EQ(text_of(form, "Name"), "Neue Vorlage");
    EXPECT_EQ(GUI_ObjectFind(form, FCC("Name"))->maximum, 31);
    GUI_FormClose(&form);
}

} // namespace
} // namespace storetest
