// Forms of controls built in memory on the headless host, drawn through the
// controls' drawer on the window, with pixel probes and PNG sheets.
#pragma once

#include "tests/forms/forms_fixture.h"
#include "tests/support/gui_env.h"
#include "tests/support/test_env.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/controls_internal.h"
#include "vesk/plat_src/gui/forms.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/text/fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gallery {

enum Colour { cFocus, cTitle, cBackground, cForeground, cFrame, cFill, cText };

using formtest::be32;

inline std::string text_item(const std::string& t) { return formtest::text(t); }

// One value of a layout program (scaling is off for these).
inline std::string number(uint16_t n) {
    std::string s = "#_";
    s.push_back(static_cast<char>(n >> 8));
    s.push_back(static_cast<char>(n & 0xFF));
    return s;
}

// One object of a gallery form: its kind, flag tags written one after the
// other ("MaskNedt"), its texts, its place in pixels, and what is set on it
// once it is initialised.
struct Item {
    const char* kind;
    std::string flags;
    std::vector<std::string> texts;
    Rect rect;
    std::function<void(FormObject*)> setup = nullptr;
    bool focus = false;     // drawn again with the keyboard focus on it
    bool textFocus = false; // has the form's text focus
    std::string extra = {}; // further attribute items (Imag, DMax, ...)
};

using guienv::Pixel;

class GalleryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(modules.start(guienv::kFormsNoDebug));
        HEADLESS().resize_client(800, 600);
        GUI_SetObjectDrawer(GUI_ControlDrawAt);
    }
    void TearDown() override {
        free_form();
        GUI_SetObjectDrawer(nullptr);
        modules.stop();
    }

    void free_form() {
        if (!form) return;
        for (FormObject* o : objects()) GUI_ControlFree(o);
        GUI_FormFree(&form);
    }

    // Builds the form (a dialog: grey background, unless screen is set, which
    // makes it the first form on white) with its objects initialised and
    // pinned at their places.
    void build(const std::vector<Item>& items, bool screen = false, uint32_t kindFlag = 0,
               const std::string& title = "") {
        free_form();
        std::string body = std::string("Rect") + number(0) + number(0) + number(390) + number(290);
        if (kindFlag == formInfo) body += "Info";
        if (kindFlag == formWarn) body += "Warn";
        if (kindFlag == formConf) body += "Conf";
        if (kindFlag == formErrr) body += "Errr";
        body += "FBeg";
        if (!title.empty())
            body += "TITL" + be32(static_cast<uint32_t>(text_item(title).size())) + text_item(title);
        for (size_t i = 0; i < items.size(); i++) {
            std::string attrs = "Tagg" + tag_name(i) + items[i].flags + items[i].extra;
            for (const std::string& t : items[i].texts) attrs += text_item(t);
            body += std::string(items[i].kind) + be32(static_cast<uint32_t>(attrs.size())) + attrs;
        }
        const std::string bytes = "FORM" + be32(static_cast<uint32_t>(body.size())) + body;
        ASSERT_EQ(GUI_FormAlloc(&form), 0);
        GUI_FormDefaultColours(form->colours);
        ASSERT_EQ(GUI_FormParseBytes(FCC("FORM"), form, Rect{0, 0, 800, 600}, nullptr,
                                     reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<uint32_t>(bytes.size()), guiPassAll, 100, 0, 0),
                  0);
        form->rect = Rect{0, 0, 800, 600};
        form->depth = screen ? 1 : 2;
        form->focus = kGuiNoFocus;
        form->textFocus = kGuiNoFocus;
        const std::vector<FormObject*> objs = objects();
        ASSERT_EQ(objs.size(), items.size());
        for (size_t i = 0; i < items.size(); i++) {
            FormObject* o = objs[i];
            GUI_ObjectSetBounds(o, &items[i].rect);
            o->flags &= ~objHiddenByLayout;
            ASSERT_EQ(GUI_ControlInit(o), 0);
            if (items[i].setup) items[i].setup(o);
        }
        built = items;
    }

    // Clears the window, draws the form, then each object marked for the
    // keyboard or the text focus again with that focus on it.
    void draw(bool caret = false) {
        fill_window(0x808080);
        form->caretVisible = caret ? 1 : 0;
        ASSERT_EQ(GUI_FormDraw(form, false), 0);
        const std::vector<FormObject*> objs = objects();
        for (size_t i = 0; i < built.size(); i++) {
            if (!built[i].focus && !built[i].textFocus) continue;
            if (built[i].focus) form->focus = objs[i]->tag;
            if (built[i].textFocus) form->textFocus = objs[i]->tag;
            GUI_ControlDraw(objs[i]);
            form->focus = kGuiNoFocus;
            form->textFocus = kGuiNoFocus;
        }
    }

    // Draws one object alone on a window of the given colour.
    void draw_alone(FormObject* o, uint32_t ground = 0x808080) {
        fill_window(ground);
        GUI_ControlDraw(o);
    }

    static void fill_window(uint32_t colour) {
        Surface* screen = nullptr;
        ASSERT_EQ(SURF_GetScreen(&screen), 0);
        SURF_SetClip(screen, nullptr);
        GFX_FillRect(screen, nullptr, 0, 0, screen->width, screen->height,
                     static_cast<int32_t>(colour), 0);
        SURF_Free(&screen);
    }

    static Pixel pixel(int32_t x, int32_t y) { return guienv::window_rgb(x, y); }
    static std::vector<uint32_t> area(const Rect& r) { return guienv::window_area(r); }

    static int count(const Rect& r, const std::function<bool(Pixel)>& test) {
        int n = 0;
        for (int32_t y = r.top; y < r.top + r.height; y++)
            for (int32_t x = r.left; x < r.left + r.width; x++) n += test(pixel(x, y)) ? 1 : 0;
        return n;
    }

    static int count_colour(const Rect& r, uint32_t colour) {
        return guienv::count_window_colour(r, colour);
    }

    // The folder the sheets go to (created).
    static std::string gallery_dir() {
        const char* env = std::getenv("VESK_GALLERY_DIR");
        const std::string dir = env && *env ? env : ::testing::TempDir() + "gallery";
        std::filesystem::create_directories(dir);
        return dir;
    }

    void save(const char* name) {
        const std::string path = gallery_dir() + "/" + name + ".png";
        EXPECT_TRUE(HEADLESS().save_png(path.c_str())) << path;
    }

    std::vector<FormObject*> objects() const { return guienv::objects_of(form); }

    FormObject* object(size_t i) const { return objects().at(i); }

    static std::string tag_name(size_t i) {
        std::string t = "o000";
        t[1] = static_cast<char>('0' + i / 100 % 10);
        t[2] = static_cast<char>('0' + i / 10 % 10);
        t[3] = static_cast<char>('0' + i % 10);
        return t;
    }

    TempHome home;
    guienv::GuiModules modules;
    Form* form = nullptr;
    std::vector<Item> built;
};

} // namespace gallery
