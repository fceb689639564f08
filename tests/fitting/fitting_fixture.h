// Started memory, files (with the resources), graphics, text and debug
// modules on the headless host with a window of a chosen size; forms come
// from the test form sources and REPO lines are captured.
#pragma once

#include "tests/support/gui_env.h"
#include "tests/support/test_env.h"
#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/gui/forms.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/text/fonts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fittest {

inline std::vector<std::string>& repo_lines() {
    static std::vector<std::string> lines;
    return lines;
}

inline FourCC name_id(const char* n) { return guienv::tag4(n); }

class FittingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(modules.start(guienv::kFormsWithDebug));
        repo_lines().clear();
        DBG_SetReporterSink([](const char* line) { repo_lines().push_back(line); });
        window(640, 480);
    }
    void TearDown() override {
        GUI_FormFree(&form);
        DBG_SetReporterSink(nullptr);
        modules.stop();
    }

    void window(int16_t w, int16_t h) {
        HEADLESS().resize_client(w, h);
        client = Rect{0, 0, w, h};
    }

    // Loads the named form (type FORM unless told) at spacing 100 with its
    // checksum set, as the form manager opens one.
    Err load(const char* name, FourCC type = FCC("FORM")) {
        GUI_FormFree(&form);
        if (Err err = GUI_FormAlloc(&form)) return err;
        GUI_FormDefaultColours(form->colours);
        ResEntry* handle = nullptr;
        const auto* bytes = static_cast<const uint8_t*>(RES_Get(&handle, type, name_id(name)));
        if (!bytes) return errGuiNoResource;
        form->checksum = GUI_FormChecksum(bytes, RES_Size(handle));
        RES_Release(&handle);
        return GUI_FormParse(type, form, client, nullptr, name_id(name), guiPassAll, 100, 0, 0);
    }

    static uint32_t screen_pixel(int32_t x, int32_t y) { return guienv::window_pixel(x, y); }

    std::vector<FormObject*> objects() const { return guienv::objects_of(form); }

    TempHome home;
    guienv::GuiModules modules;
    Form* form = nullptr;
    Rect client{};
};

} // namespace fittest
