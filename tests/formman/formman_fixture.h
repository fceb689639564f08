// The modules a form needs (memory, files and resources, debug output,
// graphics, text, input with the form manager, key mappings) started on the
// headless host, small test forms compiled from source text and handed to
// the resource loader as loose resource files, and a form handler that
// records every message and lets a test react to each.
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

#include "kinds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fmtest {

using guienv::vkBack;
using guienv::vkControl;
using guienv::vkDown;
using guienv::vkEscape;
using guienv::vkLeft;
using guienv::vkRight;
using guienv::vkShift;
using guienv::vkTab;
using guienv::vkUp;

// The result the tests end their forms with.
constexpr FourCC kQuit = FCC("QUIT");

// A form handler message as the recorder saw it.
struct Msg {
    FourCC form;
    int16_t message;
    intptr_t a, b, c, d, e;
};

// Records every handler message; `react` (optional) answers it.
struct Recorder {
    std::vector<Msg> msgs;
    std::function<int16_t(const Msg&, Form*, FourCC* result)> react;
    // A form still running after this many virtual milliseconds is ended
    // with FAIL, so that a broken loop fails the test instead of hanging.
    uint32_t deadline = 0;

    std::vector<Msg> of(int16_t message) const {
        std::vector<Msg> out;
        for (const Msg& m : msgs)
            if (m.message == message) out.push_back(m);
        return out;
    }
};

inline int16_t record_handler(FourCC formTag, Form* form, uintptr_t context, void* pointer,
                              int16_t message, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                              intptr_t e) {
    auto* rec = reinterpret_cast<Recorder*>(context);
    const Msg m{formTag, message, a, b, c, d, e};
    rec->msgs.push_back(m);
    auto* result = static_cast<FourCC*>(pointer);
    if (message == formMsgTick && rec->deadline && HOST().ticks() > rec->deadline && *result == 0)
        *result = FCC("FAIL");
    return rec->react ? rec->react(m, form, result) : 0;
}

class FormmanTest : public ::testing::Test {
  protected:
    // The forms every test may open; `extra` adds the test's own.
    void start(const std::string& source) {
        HOST_Install(&HEADLESS());
        HeadlessHost& h = HEADLESS();
        std::fill(std::begin(h.keys_down), std::end(h.keys_down), false);
        h.sounds.clear();
        install(source);
        ASSERT_TRUE(modules.start(guienv::kFullInput));
        switch_debug_mode_on();
        started = true;
    }
    void TearDown() override {
        if (!started) return;
        modules.stop();
    }

    // Compiles the form sources and writes each resource where the loader
    // finds resources missing from the program's container while debug mode
    // is on.
    void install(const std::string& source) {
        rescomp::SourceFile file{"forms.txt", {}};
        std::istringstream in(source);
        for (std::string line; std::getline(in, line);) file.lines.push_back(line);
        rescomp::ResourceSet set;
        rescomp::compile_source(file, rescomp::BuildInfo{"01/01/90-00:00"}, set);
        const std::string dir = home.path() + "/Documents/bin/bin.eng/";
        for (const rescomp::Resource& r : set.resources())
            if (r.id >= 0)
                write_host_file(dir + guienv::override_resource_name(r.type, uint32_t(r.id)),
                                r.body);
    }

    // Loads the form with the recorder as its handler and a tick interval.
    FourCC load(uint32_t id, TagList extra = {}) {
        rec.deadline = HOST().ticks() + 60000;
        if (extra.size() == 0)
            return GUI_FormLoad(id, {{formTagHandler, &record_handler}, {formTagContext, &rec},
                                     {formTagInterval, 100}});
        const Tag* t = extra.begin();
        return GUI_FormLoad(id, {{formTagHandler, &record_handler},
                                 {formTagContext, &rec},
                                 {formTagInterval, 100},
                                 t[0]});
    }

    static FormObject* object(Form* form, const char* tag) { return GUI_ObjectFind(form, tag4(tag)); }
    static FourCC tag4(const char* t) { return guienv::tag4(t); }

    TempHome home;
    guienv::GuiModules modules;
    Recorder rec;
    bool started = false;
};

} // namespace fmtest
