// The password dialogs as the resource holds them: each opens under its
// name with its title, prompt, password field and buttons, and fits the
// window without collisions at 640 x 400 and on smaller windows. Pictures
// go to VESK_GALLERY_DIR when it names a folder.
#include "tests/safe/password_fixture.h"

#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/host/text_convert.h"

#include <algorithm>

namespace pwtest {
namespace {

// Each row names a dialog by the resource tag it opens under and gives its expected title, its
// prompt labels in the order the form lists its objects, and the tags of buttons that must exist
// and stay visible. The texts are written in UTF-8 and are converted to cp1252 before they are
// compared, because that is how the form returns them.
struct FormRow {
    const char* name;
    const char* title;
    std::vector<const char*> texts; // prompt lines, in object order
    std::vector<const char*> buttons;
};

// The "Pass" and "Veri" prompts hold embedded newlines, so a single label carries several lines.
// "PBad" splits its prompt over two labels, and these are matched one after the other in object
// order.
const FormRow kForms[] = {
    {"PGlo", "Globales Passwort", {"Bitte globales Vaultrix Passwort eingeben:"}, {"OKAY", "CANC"}},
    {"PEnt", "Lokales Passwort", {"Lokales Passwort für diesen Datenspeicher:"}, {"OKAY", "CANC"}},
    {"PBad",
     "Passwort",
     {"Das eingegebene Passwort ist nicht gültig.", "Bitte noch einmal eingeben."},
     {"OKAY"}},
    {"Pass", "Passwort Ändern", {"Bitte geben\nSie Ihr neues\nPasswort ein:"}, {"OKAY", "Rand", "Dele", "CANC"}},
    {"Veri", "Passwort überprüfen", {"Bitte\nPasswort neu eingeben:"}, {"OKAY", "CANC"}},
};

struct WindowSize {
    int32_t width, height;
};
// The usual 640 x 400 window, a portrait window, a smaller landscape window and a larger one, so
// the layout is checked when it shrinks in each direction and when it grows.
const WindowSize kSizes[] = {{640, 400}, {320, 480}, {480, 320}, {800, 600}};

// The edges are half-open, so rectangles that only touch do not count. For example, a at left 0
// with width 10 and b at left 10 do not intersect, because 10 < 10 fails.
bool intersects(const Rect& a, const Rect& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// Paints the whole screen grey before each dialog, so a saved gallery picture shows only the
// current form and nothing left over from the one before.
void clear_screen() {
    Surface* screen = nullptr;
    ASSERT_EQ(SURF_GetScreen(&screen), 0);
    GFX_FillRect(screen, nullptr, 0, 0, screen->width, screen->height, 0x606060, 0);
    SURF_Free(&screen);
}

class PasswordForms : public PasswordTest {};

TEST_F(PasswordForms, EveryDialogFitsEveryWindowSize) {
    for (const WindowSize& size : kSizes) {
        HEADLESS().resize_client(size.width, size.height);
        // Pumping until the queue is idle lets the resize reach the form manager before any form
        // opens, so each form lays out for the new size.
        while (GUI_PumpMessages()) {
        }
        for (const FormRow& row : kForms) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            clear_screen();
            Form* form = nullptr;
            ASSERT_EQ(GUI_FormOpen(&form, guienv::tag4(row.name), 0, FCC("FORM")), 0);
            EXPECT_EQ(std::string(GUI_FormGetTitle(form)), utf8_to_cp1252(row.title));
            const std::vector<FormObject*> objects = guienv::objects_of(form);
            // Counts the prompt lines matched so far. Labels beyond the row's texts are ignored,
            // but if the form has fewer labels than the row has texts, the check after the loop
            // fails.
            size_t next = 0;
            for (FormObject* o : objects)
                if (o->kind == FCC("LABL") && next < row.texts.size()) {
                    EXPECT_EQ(std::string(GUI_ControlText(o)), utf8_to_cp1252(row.texts[next++]));
                }
            EXPECT_EQ(next, row.texts.size()) << "every prompt line is a label";
            for (const char* b : row.buttons) {
                FormObject* button = GUI_ObjectFind(form, guienv::tag4(b));
                ASSERT_NE(button, nullptr) << b;
                // A button that the layout hid or marked unusable cannot be reached, so both flags
                // must be clear.
                EXPECT_EQ(button->flags & (objNotUsable | objHiddenByLayout), 0u) << b;
            }
            EXPECT_EQ(GUI_FormCheckCollisions(form, false), 0);
            const Rect r = form->rect;
            EXPECT_GE(r.left, 4);
            // The title bar sits above rect.top, so subtracting its height must still leave the
            // bar on screen. Left, right and bottom need a 4-pixel margin; the top only needs to
            // stay at or below 0.
            EXPECT_GE(r.top - form->titleRect.height, 0) << "the title bar is cut off";
            EXPECT_LE(r.left + r.width, size.width - 4);
            EXPECT_LE(r.top + r.height, size.height - 4);
            // Nothing visible lies on the title bar.
            const Rect titleBar{0, 0, r.width, form->titleRect.height};
            for (FormObject* o : objects)
                if (!(o->flags & (objNotUsable | objHiddenByLayout))) {
                    EXPECT_FALSE(intersects(o->rect, titleBar)) << o->tag;
                }
            // The file name joins the dialog and the window size, for example
            // password_PGlo_640x400 under the gallery folder. An empty path means no folder is
            // set, and no picture is saved.
            const std::string png = gallery_path(std::string("password_") + row.name + "_" +
                                                 std::to_string(size.width) + "x" +
                                                 std::to_string(size.height));
            if (!png.empty()) {
                EXPECT_TRUE(HEADLESS().save_png(png.c_str())) << png;
            }
            GUI_FormClose(&form);
        }
    }
}

// The entry dialogs carry the keypad (digits, backspace, enter), the lock
// picture and a keyboard button that is not offered on the desktop.
TEST_F(PasswordForms, EntryDialogsCarryTheKeypadAndLock) {
    for (const char* name : {"PGlo", "PEnt"}) {
        SCOPED_TRACE(name);
        Form* form = nullptr;
        ASSERT_EQ(GUI_FormOpen(&form, guienv::tag4(name), 0, FCC("FORM")), 0);
        std::string posted;
        // For each object whose action is KDwn, this collects the character it posts: its action
        // argument when that is non-zero, otherwise the first character of its label. Sorting
        // removes any dependence on button order, and backspace (8) and return (13) sort before
        // the digits.
        for (FormObject* o : guienv::objects_of(form))
            if (o->action == FCC("KDwn"))
                posted += o->actionArg != 0 ? static_cast<char>(o->actionArg) : GUI_ControlText(o)[0];
        std::sort(posted.begin(), posted.end());
        EXPECT_EQ(posted, std::string("\b\r0123456789"));
        FormObject* lock = GUI_ObjectFind(form, guienv::tag4("Lock"));
        ASSERT_NE(lock, nullptr);
        EXPECT_EQ(lock->kind, FCC("FBMP"));
        EXPECT_NE(lock->image, 0u);
        FormObject* keyb = GUI_ObjectFind(form, guienv::tag4("KEYB"));
        ASSERT_NE(keyb, nullptr);
        // The keyboard button must exist on the form but carry the not-usable flag.
        EXPECT_NE(keyb->flags & objNotUsable, 0u) << "KEYB is not usable here";
        FormObject* field = GUI_ObjectFind(form, guienv::tag4("Pass"));
        ASSERT_NE(field, nullptr);
        // The password field takes at most 31 characters.
        EXPECT_EQ(field->maximum, 31);
        GUI_FormClose(&form);
    }
}

} // namespace
} // namespace pwtest
