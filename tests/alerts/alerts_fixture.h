// The library started as the program starts it (memory, files, debug
// output, graphics, text, the form manager, key mappings) on the headless
// host with a 640 x 400 window, scripted keys as the real window delivers
// them, REPO lines captured, and probes that look at the top form while a
// modal loop runs.
#pragma once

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
constexpr uint16_t kVkReturn = 0x0D;
constexpr uint16_t kVkEscape = 0x1B;
constexpr uint32_t kProbeTimer = 0x7E570001;

inline std::vector<std::string>& repo_lines() {
    static std::vector<std::string> lines;
    return lines;
}

inline FourCC name_id(const char* n) {
    return (static_cast<FourCC>(static_cast<uint8_t>(n[0])) << 24) |
           (static_cast<FourCC>(static_cast<uint8_t>(n[1])) << 16) |
           (static_cast<FourCC>(static_cast<uint8_t>(n[2])) << 8) |
           static_cast<FourCC>(static_cast<uint8_t>(n[3]));
}

// Enter and Escape as the window delivers them: key down, the character,
// key up.
inline void press_key(uint16_t vk, uint8_t character) {
    HEADLESS().push_message({HostMsg::KeyDown, vk, 1, 0, 0});
    HEADLESS().push_message({HostMsg::Char, character, 1, 0, 0});
    HEADLESS().push_message({HostMsg::KeyUp, vk, 1u | hostKeyRepeat | hostKeyRelease, 0, 0});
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

inline uint32_t screen_pixel(int32_t x, int32_t y) {
    HostPixels px = HEADLESS().window_pixels();
    const uint8_t* p = px.pixels + y * px.rowBytes + x * 3;
    return static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
}

// The screen's pixels in a rectangle, row by row.
inline std::vector<uint32_t> screen_area(const Rect& r) {
    std::vector<uint32_t> out;
    for (int32_t y = r.top; y < r.top + r.height; ++y)
        for (int32_t x = r.left; x < r.left + r.width; ++x)
            out.push_back(screen_pixel(x, y));
    return out;
}

inline std::vector<FormObject*> objects_of(Form* form) {
    std::vector<FormObject*> out;
    for (Node* n = form->objects.next; n != &form->objects; n = n->next)
        out.push_back(reinterpret_cast<FormObject*>(n));
    return out;
}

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
        HOST_Install(&HEADLESS());
        ASSERT_EQ(MEM_Init(), 0);
        ASSERT_EQ(FILE_Init(), 0);
        ASSERT_EQ(DBG_Start(), 0);
        ASSERT_EQ(GFX_Start(), 0);
        ASSERT_EQ(TXT_Start(), 0);
        ASSERT_EQ(GUI_FormsStart(), 0);
        ASSERT_EQ(KEY_Start(), 0);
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
        KEY_Stop();
        GUI_FormsStop();
        TXT_Stop();
        GFX_Stop();
        DBG_Stop();
        FILE_Shutdown();
        MEM_Shutdown();
    }

    bool repo_has(const std::string& text) const {
        for (const std::string& line : repo_lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    TempHome home;
};

} // namespace alerttest
