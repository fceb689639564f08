// The modules controls need, started on the headless host, and a form
// built in memory from resource bytes with its controls initialised (not
// drawn, not on the form manager's stack). A recording form handler keeps
// every message it receives.
#pragma once

#include "tests/support/gui_env.h"
#include "tests/forms/forms_fixture.h"
#include "vesk/common/debug.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/gui/controls_internal.h"
#include "vesk/plat_src/gui/formman.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace widgettest {

using formtest::object;
using formtest::prog;
using formtest::resource;
using formtest::text;

struct Message {
    int16_t message;
    intptr_t a, b, c, d, e;
};

inline std::vector<Message>& messages() {
    static std::vector<Message> list;
    return list;
}

// Window messages fed to the host one per pump, as a user's hand would
// deliver them while a tracking loop polls.
inline std::deque<HostWindowMessage>& pen_script() {
    static std::deque<HostWindowMessage> script;
    return script;
}

inline bool feed_pen_script() {
    if (pen_script().empty()) return false;
    HEADLESS().push_message(pen_script().front());
    pen_script().pop_front();
    return true;
}

inline int16_t& handler_answer() {
    static int16_t answer = 0;
    return answer;
}

inline int16_t record(FourCC, Form*, uintptr_t, void*, int16_t message, intptr_t a, intptr_t b,
                      intptr_t c, intptr_t d, intptr_t e) {
    messages().push_back(Message{message, a, b, c, d, e});
    return handler_answer();
}

// A tag attribute.
inline std::string tag(const char* t) { return std::string("Tagg") + t; }
// A rectangle in layout units (two pixels each).
inline std::string rect(int l, int t, int w, int h) {
    return "Rect" + prog(std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(w) + " " +
                         std::to_string(h));
}
inline std::string value(const char* name, int v) { return std::string(name) + prog(std::to_string(v)); }

class WidgetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HOST_Install(&HEADLESS());
        HEADLESS().clipboard.clear();
        for (bool& k : HEADLESS().keys_down) k = false;
        ASSERT_TRUE(modules.start(guienv::kFormManager));
        messages().clear();
        handler_answer() = 0;
        pen_script().clear();
        HOST_AddPollSource(feed_pen_script);
    }
    void TearDown() override {
        HOST_RemovePollSource(feed_pen_script);
        pen_script().clear();
        free_form();
        modules.stop();
    }

    void free_form() {
        if (!form) return;
        for (FormObject* o : objects()) GUI_ControlFree(o);
        GUI_FormFree(&form);
    }

    // Parses a form from the object items (after FBeg) and initialises every
    // control as opening a form does.
    void build(const std::string& objectItems, bool modal = false) {
        free_form();
        ASSERT_EQ(GUI_FormAlloc(&form), 0);
        form->focus = form->textFocus = form->savedTextFocus = kGuiNoFocus;
        form->handler = reinterpret_cast<void*>(&record);
        const std::string body = std::string(modal ? "Modl" : "") + "Rect" + prog("0 0 320 240") +
                                 "FBeg" + objectItems;
        const std::string bytes = resource("FORM", body);
        ASSERT_EQ(GUI_FormParseBytes(FCC("FORM"), form, Rect{0, 0, 640, 480}, nullptr,
                                     reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<uint32_t>(bytes.size()), guiPassAll, 100, 0, 0),
                  0);
        for (FormObject* o : objects()) ASSERT_EQ(GUI_ControlInit(o), 0);
    }

    std::vector<FormObject*> objects() const { return guienv::objects_of(form); }

    FormObject* find(const char* t) const {
        FormObject* o = GUI_ObjectFind(form, guienv::tag4(t));
        EXPECT_NE(o, nullptr) << t;
        return o;
    }

    static std::string field_text(const FormObject* f) { return GUI_ControlText(f); }

  public:
    static void selection(FormObject* f, int16_t* start, int16_t* end) {
        ASSERT_EQ(GUI_ControlCommand(f, ctlGetSelection, reinterpret_cast<intptr_t>(start),
                                     reinterpret_cast<intptr_t>(end)),
                  0);
    }

  protected:
    // Types each character of s into the field; false when one was refused.
    static bool type(FormObject* f, const std::string& s) {
        for (char c : s)
            if (!GUI_FieldHandleEvent(f, static_cast<uint8_t>(c))) return false;
        return true;
    }

    // Queues pen messages at window coordinates (the test forms sit at the
    // window's top left corner, so these are form coordinates too).
    static void pen(HostMsg kind, int32_t x, int32_t y) {
        const HostWindowMessage msg{kind, 0, 0, x, y};
        // The first message is waiting already when the tracking loop starts.
        if (pen_script().empty() && kind == HostMsg::LeftDown) HEADLESS().push_message(msg);
        else pen_script().push_back(msg);
    }

    static int count(int16_t message) {
        int n = 0;
        for (const Message& m : messages()) n += m.message == message;
        return n;
    }

    TempHome home;
    guienv::GuiModules modules;
    Form* form = nullptr;
};

} // namespace widgettest
