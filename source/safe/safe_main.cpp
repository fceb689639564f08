#include "source/safe/safe_main.h"

#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"

#include <cstring>

namespace {

SafePrefs prefs;
SafeState state;

// The library modules in their start order. Shut-down stops them in its
// own fixed order (stopOrder), which is not simply the reverse.
struct Module {
    const char* name;
    Err (*start)();
    void (*stop)();
    int stopOrder;
};

Err start_memory() { return MEM_Init(); }
Err start_files() { return FILE_Init(); }
void stop_files() { FILE_Shutdown(); }

const Module kModules[] = {
    {"memory", start_memory, MEM_Shutdown, 9},
    {"files", start_files, stop_files, 2},
    {"debug", DBG_Start, DBG_Stop, 5},
};

// Fills every empty category slot: slot 0 with "$Unf", slots 1 to 15 with
// "$Cat" formatted with the letters A to O.
void default_category_names() {
    const uint32_t unfiled = RES_MapId(FCC("tSTR"), FCC("$Unf"));
    const uint32_t numbered = RES_MapId(FCC("tSTR"), FCC("$Cat"));
    for (int slot = 0; slot < kCategoryCount; ++slot) {
        char* name = prefs.categoryNames[slot];
        name[kCategoryNameSize - 1] = '\0';
        if (name[0] != '\0') continue;
        if (slot == 0)
            RES_GetString(name, kCategoryNameSize, unfiled);
        else
            RES_FormatString(name, kCategoryNameSize, numbered, static_cast<char>('A' + slot - 1));
    }
}

void stop_modules() {
    for (int order = 0; order <= 9; ++order)
        for (const Module& m : kModules)
            if (m.stopOrder == order) m.stop();
}

} // namespace

SafePrefs& SAFE_Prefs() { return prefs; }
SafeState& SAFE_State() { return state; }

Err SAFE_Init() {
    for (const Module& m : kModules) {
        Err err = m.start();
        if (err != 0) {
            SAFE_Shutdown();
            return err;
        }
    }
    std::memset(&state, 0, sizeof state);
    SAFE_PrefsDefaults(&prefs, 640);
    default_category_names();
    if (!prefs.rememberCategory) prefs.categoryFilter = -1;
    return 0;
}

Err SAFE_Shutdown() {
    prefs.screenFlag = 0;
    stop_modules();
    return 0;
}

uint32_t SAFE_OnSuspend(FourCC, uint32_t, uint32_t) { return 0; }

uint32_t SAFE_Main(FourCC, uint32_t, uint32_t) {
    if (SAFE_Init() != 0) return 0;
    state.volume = 0;
    SAFE_Shutdown();
    return 0;
}
