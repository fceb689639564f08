// The settings dialogs driven by scripted input: the library started as the
// program starts it on the headless host (640 x 400), SafePrefs at the
// defaults of a first start with the default category names, and helpers
// that read and set the controls of the dialog on top.
#pragma once

#include "source/safe/safe_main.h"
#include "source/safe/safe_mainscreen.h"
#include "tests/alerts/alerts_fixture.h"
#include "tests/safe/password_fixture.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/machine/sound.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace prefstest {

using pwtest::Script;

inline FormObject* object(Form* form, const char* tag) {
    return form != nullptr ? GUI_ObjectFind(form, guienv::tag4(tag)) : nullptr;
}

inline int32_t value_of(Form* form, const char* tag) {
    FormObject* o = object(form, tag);
    return o != nullptr ? GUI_ControlGetValue(o) : -99;
}

inline std::string text_of(Form* form, const char* tag) { return pwtest::object_text(form, tag); }

inline std::vector<std::string> items_of(Form* form, const char* tag) {
    std::vector<std::string> out;
    FormObject* o = object(form, tag);
    for (int16_t i = 0; o != nullptr && i < o->textCount; ++i) out.push_back(o->texts[i]);
    return out;
}

inline void set_value(Form* form, const char* tag, int32_t value) {
    FormObject* o = object(form, tag);
    ASSERT_NE(o, nullptr) << tag;
    GUI_ControlSetValue(o, value);
}

inline void set_text(Form* form, const char* tag, const char* text) {
    FormObject* o = object(form, tag);
    ASSERT_NE(o, nullptr) << tag;
    GUI_ControlSetText(o, 0, text);
}

// The sixteen default names as a first start gives them.
inline void default_names(SafePrefs& prefs) {
    std::strcpy(prefs.categoryNames[0], "Nicht abgelegt");
    for (int i = 1; i < kCategoryCount; ++i)
        std::snprintf(prefs.categoryNames[i], kCategoryNameSize, "Kategorie %c", 'A' + i - 1);
}

class PrefsDialogTest : public alerttest::AlertsTest {
  protected:
    void SetUp() override {
        AlertsTest::SetUp();
        std::memset(&SAFE_State(), 0, sizeof(SafeState));
        SAFE_PrefsDefaults(&SAFE_Prefs(), alerttest::kWindowWidth);
        default_names(SAFE_Prefs());
        FNT_SetOption(2, 100);
        FNT_SetOption(1, 1);
        SYS_SetClickVolume(100);
    }
    void TearDown() override {
        FNT_SetOption(2, 100);
        SYS_SetClickVolume(100);
        AlertsTest::TearDown();
    }
};

} // namespace prefstest
