// The modules a menu needs, started on the headless host in the program's
// order, a form that names a menu bar of the program's resources, and a
// script of steps that run one per host pump while a menu tracks input.
#pragma once

#include "tests/support/gui_env.h"
#include "tests/support/test_env.h"
#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/menus.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/text/fonts.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace menutest {

// Steps run one per pump; when the script is used up and the menu is still
// open after a while, Escape closes it so that a failing test cannot hang.
inline std::deque<std::function<void()>>& script() {
    static std::deque<std::function<void()>> steps;
    return steps;
}

inline bool run_script_step() {
    static int idle = 0;
    if (!script().empty()) {
        idle = 0;
        auto step = std::move(script().front());
        script().pop_front();
        step();
        return true;
    }
    if (++idle > 200) {
        idle = 0;
        GUI_EventPost(27, 27, 0, eventSourceFinal);
    }
    return false;
}

// A step that gives the host one pen message at a window point.
inline void script_pen(HostMsg kind, int32_t x, int32_t y) {
    script().push_back([=] { HEADLESS().push_message({kind, 0, 0, x, y}); });
}

inline void post(uint32_t type) { ASSERT_EQ(GUI_EventPost(type, type, 0, eventSourceFinal), 0); }

using guienv::Pixel;

inline Pixel pixel_at(int32_t x, int32_t y) { return guienv::window_rgb(x, y); }

inline std::vector<uint8_t> screen_copy() {
    const HostPixels p = HEADLESS().window_pixels();
    return std::vector<uint8_t>(p.pixels, p.pixels + p.rowBytes * p.height);
}

inline int32_t count_colour(const Rect& r, uint32_t colour) {
    return guienv::count_window_colour(r, colour);
}

class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(modules.start(guienv::kFormManager));
        script().clear();
        HOST_AddPollSource(run_script_step);
        paint_background();
    }

    void TearDown() override {
        HOST_RemovePollSource(run_script_step);
        script().clear();
        GUI_FormFree(&form);
        modules.stop();
    }

    // A form over the whole window naming the menu bar (0: none).
    Form* make_form(uint32_t bar) {
        GUI_FormFree(&form);
        EXPECT_EQ(GUI_FormAlloc(&form), 0);
        GUI_FormDefaultColours(form->colours);
        int32_t w = 0, h = 0;
        HOST().client_size(&w, &h);
        form->rect = Rect{0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
        form->menu = bar;
        form->menuIndex = 0;
        form->menuItem = -1;
        return form;
    }

    // Something to cover and restore: bands of colour over the window.
    static void paint_background() {
        Surface* screen = nullptr;
        ASSERT_EQ(SURF_GetScreen(&screen), 0);
        int32_t w = 0, h = 0;
        HOST().client_size(&w, &h);
        for (int32_t y = 0; y < h; y += 20)
            GFX_FillRect(screen, nullptr, 0, static_cast<int16_t>(y), static_cast<int16_t>(w), 20,
                         (y / 20) % 2 ? 0xDDE8F0 : 0xF4F4F4, 0);
        GFX_FillRect(screen, nullptr, 0, 0, static_cast<int16_t>(w), 24, 0x003060, 0);
        HOST().present(0, 0, w, h);
        SURF_Free(&screen);
    }

    // The bar as the program reads it; its rectangles in pixels.
    std::vector<MenuView> read_bar(uint32_t bar) {
        ResEntry* handle = nullptr;
        const void* body = RES_Get(&handle, FCC("MBAR"), bar);
        EXPECT_NE(body, nullptr);
        std::vector<MenuView> menus;
        if (body) {
            barBytes.assign(static_cast<const char*>(body), RES_Size(handle));
            RES_Release(&handle);
            EXPECT_TRUE(GUI_MenuBarRead(reinterpret_cast<const uint8_t*>(barBytes.data()),
                                        static_cast<uint32_t>(barBytes.size()), &menus));
        }
        return menus;
    }

    static Rect px(const Rect& units) {
        return Rect{static_cast<int16_t>(units.left * 2), static_cast<int16_t>(units.top * 2),
                    static_cast<int16_t>(units.width * 2), static_cast<int16_t>(units.height * 2)};
    }

    // The pixel rectangle of a row of the pull-down: a unit of padding, then
    // 22-pixel rows for items and 10-pixel rows for separators.
    static Rect row_px(const MenuView& m, size_t row) {
        const Rect p = px(m.pulldown);
        int32_t y = p.top + 2;
        for (size_t i = 0; i < row; ++i) y += m.items[i].separator ? 10 : 22;
        return Rect{static_cast<int16_t>(p.left + 1), static_cast<int16_t>(y),
                    static_cast<int16_t>(p.width - 2),
                    static_cast<int16_t>(m.items[row].separator ? 10 : 22)};
    }

    TempHome home;
    guienv::GuiModules modules;
    Form* form = nullptr;
    std::string barBytes;
};

} // namespace menutest
