#include "vesk/plat_src/gui/alerts.h"

#include "vesk/plat_src/gui/formman.h"

namespace {

// Button tags start at 1 and a row holds at most ten buttons; every result
// from 256 up is a FourCC.
constexpr uint32_t kFirstFourCC = 256;

// Opens, runs and closes the alert; argMode < 0 formats its message.
int32_t show_alert(uint32_t id, int16_t argMode, const uintptr_t* args) {
    Form* form = nullptr;
    if (GUI_FormOpen(&form, id, argMode, FCC("ALRT"), args) != 0) return -1;
    const FourCC result = GUI_FormRun(form);
    GUI_FormClose(&form);
    if (result < kFirstFourCC) return static_cast<int32_t>(result) - 1;
    return static_cast<int32_t>(result);
}

} // namespace

int32_t GUI_Alert(uint32_t id) {
    return show_alert(id, 0, nullptr);
}

int32_t GUI_AlertCustomV(uint32_t id, uint32_t, const uintptr_t args[8]) {
    return show_alert(id, -1, args);
}
