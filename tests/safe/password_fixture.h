// The library started as the program starts it on the headless host, with
// a fresh home folder, the safe's preferences and state cleared, scripted
// keys as the real window delivers them and probes that act while a dialog
// waits for input.
#pragma once

#include "source/safe/safe_main.h"
#include "source/safe/safe_password.h"
#include "tests/support/gui_env.h"
#include "tests/support/test_env.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/forms.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace pwtest {

// Where pictures of the dialogs go when VESK_GALLERY_DIR names a folder;
// empty when not.
inline std::string gallery_path(const std::string& name) {
    const char* dir = std::getenv("VESK_GALLERY_DIR");
    if (dir == nullptr || dir[0] == '\0') return "";
    return std::string(dir) + "/" + name + ".png";
}

// A key as the window delivers it: key down, the character, key up.
inline void press_key(uint16_t vk, uint8_t character) {
    HEADLESS().push_key_down(vk);
    if (character != 0) HEADLESS().push_char(character);
    HEADLESS().push_key_up(vk);
}
inline void press_enter() { press_key(guienv::vkReturn, 13); }
inline void press_escape() { press_key(guienv::vkEscape, 27); }
inline void type_text(const std::string& text) {
    for (char c : text) HEADLESS().push_char(static_cast<uint8_t>(c));
}

// Steps run one after the other while dialogs wait for input: each runs
// from the host's message pump with the then top form on top, so a step
// can look at a dialog, then queue the keys that answer it.
class Script {
  public:
    using Step = std::function<void(Form* top)>;
    void add(Step step) { steps_.push_back(std::move(step)); }
    // Arms the first step; each step arms the next when it has run.
    void start() {
        current() = this;
        next_ = 0;
        arm();
    }
    size_t run_count() const { return next_; }
    bool finished() const { return next_ == steps_.size(); }
    ~Script() {
        HEADLESS().kill_timer(kTimer);
        if (current() == this) current() = nullptr;
    }

  private:
    static constexpr uint32_t kTimer = 0x7E570002;
    static Script*& current() {
        static Script* s = nullptr;
        return s;
    }
    void arm() {
        if (next_ < steps_.size()) HEADLESS().set_timer(kTimer, 20, &Script::fire);
    }
    static void fire(uint32_t) {
        Script* s = current();
        if (s == nullptr || s->next_ >= s->steps_.size()) return;
        Step step = s->steps_[s->next_++];
        step(GUI_FormFind(0));
        s->arm();
    }
    std::vector<Step> steps_;
    size_t next_ = 0;
};

// The first text of the top form's object with this tag ("" when none).
inline std::string object_text(Form* form, const char* tag) {
    FormObject* o = form ? GUI_ObjectFind(form, guienv::tag4(tag)) : nullptr;
    return o ? GUI_ControlText(o) : "";
}

inline FourCC top_tag(Form* form) { return form ? form->tag : 0; }

class PasswordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(modules.start(guienv::kFormManager));
        HEADLESS().resize_client(640, 400);
        while (GUI_PumpMessages()) {
        }
        std::memset(&SAFE_Prefs(), 0, sizeof(SafePrefs));
        SAFE_PrefsDefaults(&SAFE_Prefs(), 640);
        std::memset(&SAFE_State(), 0, sizeof(SafeState));
        SAFE_LastPasswordWipe();
    }
    void TearDown() override {
        while (HEADLESS().pump()) {
        }
        SAFE_LastPasswordWipe();
        modules.stop();
    }

    // A password record as the global password keeps it (host byte order).
    static PasswordRecord record_for(const char* password) {
        PasswordRecord r{};
        uint32_t words[4];
        EXPECT_EQ(SAFE_PasswordDigest(password, words), 0);
        r.length = static_cast<uint16_t>(std::strlen(password));
        std::memcpy(r.digest, words, sizeof words);
        return r;
    }

    TempHome home;
    guienv::GuiModules modules;
};

} // namespace pwtest
