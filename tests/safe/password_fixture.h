// The library started as the program starts it on the headless host, with
// a fresh home folder, the safe's preferences and state cleared, scripted
// keys as the real window delivers them and probes that act while a dialog
// waits for input.
#pragma once

#include "source/safe/safe_main.h"
#include "source/safe/safe_password.h"
#include "tests/support/gui_env.h"
#include "tests/support/test_env.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/forms.h"
#include "vesk/plat_src/gui/menus.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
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

// Clicks the middle of the object with this tag on the form.
inline void click(Form* form, uint32_t tag) {
    FormObject* o = GUI_ObjectFind(form, tag);
    ASSERT_NE(o, nullptr) << "no object " << tag;
    const int32_t x = form->rect.left + o->rect.left + o->rect.width / 2;
    const int32_t y = form->rect.top + o->rect.top + o->rect.height / 2;
    HEADLESS().push_click(x, y);
}
inline void click(Form* form, const char* tag) { click(form, guienv::tag4(tag)); }

// Chooses a command of the form's menu bar as the keyboard does: the menu
// opens on the command's row (as if it had been shown last) and Enter takes
// it.
inline void menu_command(Form* form, const char* command) {
    ResEntry* handle = nullptr;
    const void* body = RES_Get(&handle, FCC("MBAR"), form->menu);
    ASSERT_NE(body, nullptr) << "the form has no menu bar";
    const std::string bytes(static_cast<const char*>(body), RES_Size(handle));
    RES_Release(&handle);
    std::vector<MenuView> menus;
    ASSERT_TRUE(GUI_MenuBarRead(reinterpret_cast<const uint8_t*>(bytes.data()),
                                uint32_t(bytes.size()), &menus));
    for (size_t m = 0; m < menus.size(); ++m)
        for (size_t i = 0; i < menus[m].items.size(); ++i)
            if (GUI_MenuCommandName(menus[m].items[i].id) == guienv::tag4(command)) {
                form->menuIndex = int16_t(m);
                form->menuItem = int16_t(i);
                ASSERT_EQ(GUI_EventPost(FCC("MENU"), 0, 0, 0), 0);
                press_enter();
                return;
            }
    FAIL() << "no menu command " << command;
}

// Steps run one after the other while dialogs wait for input. Each step is
// tried from the host's message pump every 20 ms until it reports that it
// acted (a step usually waits for a certain dialog to be on top, looks at
// it and queues the keys or clicks that answer it). A script that gets
// stuck cancels (or confirms) dialogs until they are gone, so a failing
// test ends. Escape does not cancel these dialogs: in a text field it
// deletes like Backspace.
class Script {
  public:
    using Step = std::function<bool(Form* top)>;
    // A step that returns bool reports whether it acted; one that returns
    // nothing acts at the first try.
    template <class F> void add(F step) {
        if constexpr (std::is_void_v<std::invoke_result_t<F, Form*>>)
            steps_.push_back([step](Form* top) {
                step(top);
                return true;
            });
        else
            steps_.push_back(Step(std::move(step)));
    }
    // A step for the dialog with this tag.
    void on(const char* tag, std::function<void(Form*)> act) {
        const FourCC want = guienv::tag4(tag);
        add([want, act](Form* top) {
            if (top == nullptr || top->tag != want) return false;
            act(top);
            return true;
        });
    }
    void start() {
        current() = this;
        next_ = 0;
        tries_ = 0;
        HEADLESS().set_timer(kTimer, 20, &Script::fire);
    }
    bool finished() const { return next_ == steps_.size(); }
    bool stuck() const { return stuck_; }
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
    static void fire(uint32_t) {
        Script* s = current();
        if (s == nullptr) return;
        Form* top = GUI_FormFind(0);
        if (s->next_ < s->steps_.size()) {
            if (s->steps_[s->next_](top)) {
                ++s->next_;
                s->tries_ = 0;
            } else if (++s->tries_ > 300) {
                s->stuck_ = true;
            }
        }
        if (s->stuck_ && top != nullptr) {
            FormObject* cancel = GUI_ObjectFind(top, guienv::tag4("CANC"));
            if (cancel != nullptr)
                click(top, "CANC");
            else
                press_enter();
        }
        if (s->next_ < s->steps_.size() || s->stuck_) HEADLESS().set_timer(kTimer, 20, &Script::fire);
    }
    std::vector<Step> steps_;
    size_t next_ = 0;
    int tries_ = 0;
    bool stuck_ = false;
};

// The first text of the top form's object with this tag ("" when none).
inline std::string object_text(Form* form, const char* tag) {
    FormObject* o = form ? GUI_ObjectFind(form, guienv::tag4(tag)) : nullptr;
    return o ? GUI_ControlText(o) : "";
}

inline FourCC top_tag(Form* form) { return form ? form->tag : 0; }

// A password record as SafePrefs and store headers keep it (host byte
// order): the length and the digest.
inline PasswordRecord password_record(const char* password) {
    PasswordRecord r{};
    uint32_t words[4];
    EXPECT_EQ(SAFE_PasswordDigest(password, words), 0);
    r.length = static_cast<uint16_t>(std::strlen(password));
    std::memcpy(r.digest, words, sizeof words);
    return r;
}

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
    static PasswordRecord record_for(const char* password) { return password_record(password); }

    TempHome home;
    guienv::GuiModules modules;
};

} // namespace pwtest
