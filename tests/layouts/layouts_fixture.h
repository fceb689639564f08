// The record view's forms opened as the view opens them, on the headless
// host at a chosen window size and text size, with the REPO lines of the
// collision check captured.
#pragma once

#include "tests/alerts/alerts_fixture.h"
#include "vesk/plat_src/gui/controls.h"

#include <cstring>
#include <string>
#include <vector>

namespace layouttest {

using namespace alerttest;

// One layout of the record view: its tag as stored in a header, its
// family and the number of fields its last character gives.
enum class Family { Page, Pick, List };
struct Layout {
    const char* tag;
    Family family;
    int fields;
};

// Every layout the templates use, with its family and field count as the
// header's layout tag defines them.
inline const std::vector<Layout>& all_layouts() {
    static const std::vector<Layout> layouts = {
        {"!SF1", Family::Page, 1},  {"!SF2", Family::Page, 2},  {"!SF3", Family::Page, 3},
        {"!SF4", Family::Page, 4},  {"!SF5", Family::Page, 5},  {"!SF6", Family::Page, 6},
        {"!SF7", Family::Page, 7},  {"!SF8", Family::Page, 8},  {"!SF9", Family::Page, 9},
        {"!SFA", Family::Page, 10}, {"!PL2", Family::Pick, 2},  {"!PL3", Family::Pick, 3},
        {"!PL4", Family::Pick, 4},  {"!PL5", Family::Pick, 5},  {"!PL6", Family::Pick, 6},
        {"!PL7", Family::Pick, 7},  {"LST1", Family::List, 1},  {"LST2", Family::List, 2},
        {"LST3", Family::List, 3},  {"LST4", Family::List, 4},  {"LST5", Family::List, 5},
        {"WID2", Family::List, 2},  {"MUL2", Family::List, 2},  {"MUL3", Family::List, 3},
        {"MUL4", Family::List, 4},  {"PASS", Family::List, 4},  {"ADDR", Family::List, 4},
    };
    return layouts;
}

// The tag of the editable (upper case) or read-only (lower case) form.
inline std::string form_name(const char* tag, bool editable) {
    std::string s = tag;
    for (char& c : s) {
        if (editable && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!editable && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Lab1 … Lab9, LabA and the same for Fld.
inline std::string numbered(const char* stem, int n) {
    return std::string(stem) + (n == 10 ? 'A' : static_cast<char>('0' + n));
}

inline std::string all_repo_lines() {
    std::string all;
    for (const std::string& l : repo_lines()) all += l;
    return all;
}

class LayoutsTest : public AlertsTest {
  protected:
    void TearDown() override {
        if (form) GUI_FormClose(&form);
        FNT_SetOption(2, 100);
        AlertsTest::TearDown();
    }

    // Sets the window and the text size (percent) for the forms opened next.
    void use_window(int32_t width, int32_t height, int16_t textPercent = 100) {
        ASSERT_EQ(FNT_SetOption(2, textPercent), 0);
        HEADLESS().resize_client(width, height);
        while (GUI_PumpMessages()) {
        }
    }

    // Opens the form as the view does; false (with the REPO lines as the
    // failure message) when it does not open.
    ::testing::AssertionResult open(const std::string& name) {
        if (form) GUI_FormClose(&form);
        repo_lines().clear();
        // Pictures show this form alone, not what an earlier one left.
        HostPixels px = HEADLESS().window_pixels();
        for (int32_t y = 0; y < px.height; ++y)
            std::memset(px.pixels + y * px.rowBytes, 0xFF, static_cast<size_t>(px.width) * 3);
        const Err err = GUI_FormOpen(&form, guienv::tag4(name.c_str()), 0, FCC("FORM"));
        if (err != 0 || !form)
            return ::testing::AssertionFailure() << name << " does not open: " << err << "\n"
                                                 << all_repo_lines();
        return ::testing::AssertionSuccess();
    }

    FormObject* find(const std::string& tag) const {
        return GUI_ObjectFind(form, guienv::tag4(tag.c_str()));
    }

    Form* form = nullptr;
};

} // namespace layouttest
