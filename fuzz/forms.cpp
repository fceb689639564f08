// Fuzzes the readers of interface resources with damaged bytes: the input
// is read as a form item stream (object, flag and text passes; the layout
// pass needs fonts and follows the same walk) and as a menu bar, whose
// shortcut search then runs over every letter.
#include "vesk/common/memory.h"
#include "vesk/plat_src/gui/forms.h"
#include "vesk/plat_src/gui/menus.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = MEM_Init() == 0;
    if (!started || size > 0xFFFF) return 0;
    const uint32_t n = static_cast<uint32_t>(size);

    for (FourCC type : {FCC("FORM"), FCC("ALRT")}) {
        Form* form = nullptr;
        if (GUI_FormAlloc(&form) != 0) return 0;
        GUI_FormParseBytes(type, form, Rect{0, 0, 640, 400}, nullptr, data, n,
                           guiPassCreate | guiPassFlags | guiPassTexts, 100, 0, 0);
        for (uint32_t key : {0u, 1u, 9000u, FCC("OKAY")}) GUI_ObjectFind(form, key);
        GUI_FormFree(&form);
    }

    std::vector<MenuView> menus;
    if (GUI_MenuBarRead(data, n, &menus))
        for (uint32_t letter = 'A'; letter <= 'Z'; ++letter) GUI_MenuFindShortcut(menus, letter);
    return 0;
}
