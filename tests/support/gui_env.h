// The library's modules started for a test on the headless host, in the
// order the program starts them, and stopped in reverse.
#pragma once

#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/controls/input.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/forms.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/text/fonts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace guienv {

// Virtual keys the tests press, as the window reports them.
enum : uint16_t {
    vkBack = 8,
    vkTab = 9,
    vkReturn = 13,
    vkShift = 16,
    vkControl = 17,
    vkEscape = 27,
    vkLeft = 37,
    vkUp = 38,
    vkRight = 39,
    vkDown = 40,
};

// One module each; a test names the ones it needs.
enum Module : unsigned {
    modMemory = 1u << 0,
    modFiles = 1u << 1,
    modDebug = 1u << 2,
    modGraphics = 1u << 3,
    modText = 1u << 4,
    // The form manager's record alone, without the window preferences.
    modForms = 1u << 5,
    // The input module: the form manager's record and the window preferences.
    modInput = 1u << 6,
    modKeys = 1u << 7,
};

// The sets the tests use most.
constexpr unsigned kDrawing = modMemory | modGraphics | modText;
constexpr unsigned kFormsNoDebug = modMemory | modFiles | modGraphics | modText;
constexpr unsigned kFormsWithDebug = kFormsNoDebug | modDebug;
constexpr unsigned kFormManager = kFormsWithDebug | modForms | modKeys;
constexpr unsigned kFullInput = kFormsWithDebug | modInput | modKeys;

// Starts the chosen modules in the program's launch order (memory, files,
// debug output, graphics, text, forms or input, key mappings) and stops
// those that started in reverse, so a test that fails half-way through its
// set-up leaves nothing running for the next test.
class GuiModules {
  public:
    GuiModules() = default;
    GuiModules(const GuiModules&) = delete;
    GuiModules& operator=(const GuiModules&) = delete;
    ~GuiModules() { stop(); }

    // Installs the headless host and starts the modules; names the first
    // one that fails.
    ::testing::AssertionResult start(unsigned which) {
        HOST_Install(&HEADLESS());
        struct Step {
            Module mod;
            const char* name;
            Err (*fn)();
        };
        static const Step steps[] = {
            {modMemory, "MEM_Init", &MEM_Init},         {modFiles, "FILE_Init", &FILE_Init},
            {modDebug, "DBG_Start", &DBG_Start},        {modGraphics, "GFX_Start", &GFX_Start},
            {modText, "TXT_Start", &TXT_Start},         {modForms, "GUI_FormsStart", &GUI_FormsStart},
            {modInput, "GUI_InputStart", &GUI_InputStart}, {modKeys, "KEY_Start", &KEY_Start},
        };
        for (const Step& s : steps) {
            if (!(which & s.mod)) continue;
            const Err err = s.fn();
            if (err != 0) return ::testing::AssertionFailure() << s.name << " failed with " << err;
            started_ |= s.mod;
        }
        return ::testing::AssertionSuccess();
    }

    // Stops what started, last first; memory goes last of all.
    void stop() {
        if (started_ & modKeys) KEY_Stop();
        if (started_ & modInput) GUI_InputStop();
        if (started_ & modForms) GUI_FormsStop();
        if (started_ & modText) TXT_Stop();
        if (started_ & modGraphics) GFX_Stop();
        if (started_ & modDebug) DBG_Stop();
        if (started_ & modFiles) FILE_Shutdown();
        if (started_ & modMemory) MEM_Shutdown();
        started_ = 0;
    }

    bool started() const { return started_ != 0; }

  private:
    unsigned started_ = 0;
};

// A four-character tag written as text ("OKAY").
inline FourCC tag4(const char* t) {
    return static_cast<FourCC>(static_cast<uint8_t>(t[0])) << 24 |
           static_cast<FourCC>(static_cast<uint8_t>(t[1])) << 16 |
           static_cast<FourCC>(static_cast<uint8_t>(t[2])) << 8 | static_cast<uint8_t>(t[3]);
}

// The window's colour at a point (the host keeps blue, green, red).
inline uint32_t window_pixel(int32_t x, int32_t y) {
    const HostPixels px = HEADLESS().window_pixels();
    const uint8_t* p = px.pixels + y * px.rowBytes + x * 3;
    return static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
}

// A window colour split into its parts.
struct Pixel {
    uint8_t r, g, b;
    uint32_t rgb() const { return static_cast<uint32_t>(r << 16 | g << 8 | b); }
    int luminance() const { return (r * 30 + g * 59 + b * 11) / 100; }
};

inline Pixel window_rgb(int32_t x, int32_t y) {
    const uint32_t c = window_pixel(x, y);
    return Pixel{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
}

// The window's pixels in a rectangle, row by row.
inline std::vector<uint32_t> window_area(const Rect& r) {
    std::vector<uint32_t> out;
    for (int32_t y = r.top; y < r.top + r.height; ++y)
        for (int32_t x = r.left; x < r.left + r.width; ++x) out.push_back(window_pixel(x, y));
    return out;
}

// Pixels of the rectangle that have exactly the colour.
inline int32_t count_window_colour(const Rect& r, uint32_t colour) {
    int32_t n = 0;
    for (uint32_t c : window_area(r)) n += c == colour ? 1 : 0;
    return n;
}

// The file name under which the resource loader finds a debug override
// resource in the documents folder's "bin/bin.eng": the type, then the id's
// low 16 bits as four upper-case hex digits.
inline std::string override_resource_name(FourCC type, uint32_t id) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%c%c%c%04X.bin", static_cast<char>(type >> 24),
                  static_cast<char>(type >> 16), static_cast<char>(type >> 8),
                  static_cast<char>(type), static_cast<unsigned>(id & 0xFFFF));
    return name;
}

// The objects of a form in their order; none for no form.
inline std::vector<FormObject*> objects_of(const Form* form) {
    std::vector<FormObject*> out;
    if (!form) return out;
    for (Node* n = form->objects.next; n != &form->objects; n = n->next)
        out.push_back(reinterpret_cast<FormObject*>(n));
    return out;
}

} // namespace guienv
