#include "source/safe/safe_main.h"

#include "vesk/common/memory.h"

#include <cstring>

namespace {

SafePrefs prefs;
SafeState state;

// Modules in their start order; shut-down walks the stop list in its own
// order. Each later module is added here when it exists.
struct Module {
    const char* name;
    Err (*start)();
    void (*stop)();
};

Err start_memory() { return MEM_Init(); }

const Module kModules[] = {
    {"memory", start_memory, MEM_Shutdown},
};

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
    if (!prefs.rememberCategory) prefs.categoryFilter = -1;
    return 0;
}

Err SAFE_Shutdown() {
    MEM_Shutdown();
    return 0;
}

uint32_t SAFE_OnSuspend(FourCC, uint32_t, uint32_t) { return 0; }

uint32_t SAFE_Main(FourCC, uint32_t, uint32_t) {
    if (SAFE_Init() != 0) return 0;
    state.volume = 0;
    SAFE_Shutdown();
    return 0;
}
