// The library started as the program starts it (memory, files, debug
// output, graphics, text, the form manager, key mappings) on the headless
// host with a 640 x 400 window, scripted keys as the real window delivers
// them, REPO lines captured, and probes that look at the top form while a
// modal loop runs.
#pragma once

#include "tests/support/gui_env.h"
#include "tests/support/test_env.h"
#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/forms.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/host/text_convert.h"
#include "vesk/plat_src/text/fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace alerttest {

constexpr int32_t kWindowWidth = 640;
constexpr int32_t kWindowHeight = 400;
constexpr uint16_t kVkReturn = guienv::vkReturn;
constexpr uint16_t kVkEscape = guienv::vkEscape;
constexpr uint32_t kProbeTimer = 0x7E570001;

inline std::vector<std::string>& repo_lines() {
    static std::vector<std::string> lines;
    return lines;
}

inline FourCC name_id(const char* n) { return guienv::tag4(n); }

// Enter and Escape as the window delivers them: key down, the character,
// key up.
inline void press_key(uint16_t vk, uint8_t character) {
    HEADLESS().push_key_down(vk);
    HEADLESS().push_char(character);
    HEADLESS().push_key_up(vk);
}
inline void press_enter() {
    press_key(kVkReturn, 13);
}
inline void press_escape() {
    press_key(kVkEscape, 27);
}
// A printable character typed (accelerators, typeahead).
inline void type_char(char c) {
    HEADLESS().push_char(static_cast<uint8_t>(c));
}

// Runs fn once from the host's message pump while a form loop waits, that
// is with the form on top and running.
using ProbeFn = void (*)(uint32_t);
inline void probe_soon(ProbeFn fn) {
    HEADLESS().set_timer(kProbeTimer, 20, fn);
}

// The program's text for a UTF-8 literal of the test source.
inline std::string cp1252(const char* utf8) {
    return utf8_to_cp1252(utf8);
}

inline uint32_t screen_pixel(int32_t x, int32_t y) { return guienv::window_pixel(x, y); }

inline std::vector<uint32_t> screen_area(const Rect& r) { return guienv::window_area(r); }

using guienv::objects_of;

inline FormObject* first_of_kind(Form* form, FourCC kind) {
    for (FormObject* o : objects_of(form))
        if (o->kind == kind) return o;
    return nullptr;
}

// Where screenshots go when VESK_GALLERY_DIR names a folder; empty when not.
inline std::string gallery_path(const std::string& name) {
    const char* dir = std::getenv("VESK_GALLERY_DIR");
    if (dir == nullptr || dir[0] == '\0') return "";
    return std::string(dir) + "/" + name + ".png";
}

class AlertsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(modules.start(guienv::kFormManager));
        repo_lines().clear();
        DBG_SetReporterSink([](const char* line) { repo_lines().push_back(line); });
        HEADLESS().resize_client(kWindowWidth, kWindowHeight);
        while (GUI_PumpMessages()) {
        }
        HEADLESS().sounds.clear();
    }
    void TearDown() override {
        HEADLESS().kill_timer(kProbeTimer);
        // Input a test left unread must not reach the next test.
        while (HEADLESS().pump()) {
        }
        DBG_SetReporterSink(nullptr);
        modules.stop();
    }

    bool repo_has(const std::string& text) const {
        for (const std::string& line : repo_lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    TempHome home;
    guienv::GuiModules modules;
};

} // namespace alerttest
