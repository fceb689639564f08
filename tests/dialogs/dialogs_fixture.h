// The modules a dialog needs, started on the headless host, and a script
// runner: steps run one by one from a host timer while a dialog's own loop
// runs, so that a step can look at the open form and press keys or tap on
// its controls as a user would.
#pragma once

#include "tests/support/gui_env.h"
#include "tests/support/test_env.h"
#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/controls/input.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/text/fonts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace dlgtest {

using guienv::vkDown;
using guienv::vkEscape;
using guienv::vkUp;

constexpr uint32_t kScriptTimer = 0x5C000001;
constexpr uint32_t kStepMs = 150;
// Ticks after the last step before a dialog that is still open is ended
// with FAIL, so that a broken dialog fails its test instead of hanging.
constexpr int kGraceTicks = 40;

struct Script {
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    int grace = 0;
    // A step runs only when this says the dialog is ready (null: always).
    std::function<bool()> ready;
};

inline Script*& current_script() {
    static Script* script = nullptr;
    return script;
}

inline void script_tick(uint32_t) {
    Script* s = current_script();
    if (!s) return;
    // Events still waiting in the queue belong to the previous step.
    const bool idle = KEY_EventCount() == 0 && (!s->ready || s->ready());
    if (!idle && s->grace++ <= kGraceTicks) {
        // wait for the dialog
    } else if (s->next < s->steps.size()) {
        s->grace = 0;
        s->steps[s->next++]();
    } else if (++s->grace > kGraceTicks) {
        if (Form* top = GUI_FormFind(0)) top->result = FCC("FAIL");
    }
    HOST().set_timer(kScriptTimer, kStepMs, &script_tick);
}

using guienv::tag4;

// The object of the top form, or null.
inline FormObject* top_object(const char* tag) {
    Form* top = GUI_FormFind(0);
    return top ? GUI_ObjectFind(top, tag4(tag)) : nullptr;
}

// Taps at a point of the top form (form coordinates).
inline void tap_form(int32_t x, int32_t y) {
    Form* top = GUI_FormFind(0);
    ASSERT_NE(top, nullptr);
    HEADLESS().push_click(top->rect.left + x, top->rect.top + y);
}

// Taps the middle of a control of the top form.
inline void tap(const char* tag) {
    FormObject* o = top_object(tag);
    ASSERT_NE(o, nullptr) << tag;
    tap_form(o->rect.left + o->rect.width / 2, o->rect.top + o->rect.height / 2);
}

inline void key(uint16_t vk) {
    HEADLESS().push_key(vk);
}

inline bool visible(const FormObject* o) {
    return o && !(o->flags & (objNotUsable | objHiddenByLayout));
}

inline const char* label(const FormObject* o) {
    return o && o->textCount > 0 && o->texts[0] ? o->texts[0] : "";
}

// Saves the screen as <VESK_GALLERY_DIR>/dialogs/<name>.png when the
// variable names a folder.
inline void save_gallery(const std::string& name) {
    const char* dir = std::getenv("VESK_GALLERY_DIR");
    if (!dir || !*dir) return;
    const std::string folder = std::string(dir) + "/dialogs";
    ::mkdir(folder.c_str(), 0755);
    EXPECT_TRUE(HEADLESS().save_png((folder + "/" + name + ".png").c_str())) << name;
}

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HOST_Install(&HEADLESS());
        HeadlessHost& h = HEADLESS();
        std::fill(std::begin(h.keys_down), std::end(h.keys_down), false);
        h.pointer_down = false;
        // The documents and desktop folders must exist when the files start,
        // or volumes 0 and 1 are the home folder itself.
        ::mkdir((home.path() + "/Documents").c_str(), 0755);
        ::mkdir((home.path() + "/Desktop").c_str(), 0755);
        ASSERT_TRUE(modules.start(guienv::kFullInput));
        started = true;
    }
    void TearDown() override {
        HOST().kill_timer(kScriptTimer);
        current_script() = nullptr;
        if (!started) return;
        modules.stop();
    }

    // Runs the steps from the next host timer on, one every kStepMs.
    void script(std::vector<std::function<void()>> steps, std::function<bool()> ready = nullptr) {
        plan.steps = std::move(steps);
        plan.ready = std::move(ready);
        plan.next = 0;
        plan.grace = 0;
        current_script() = &plan;
        HOST().set_timer(kScriptTimer, kStepMs, &script_tick);
    }

    TempHome home;
    guienv::GuiModules modules;
    Script plan;
    bool started = false;
};

} // namespace dlgtest
