// Keyboard and pointer state of the SDL host. The window's input arrives
// with the main window; until it exists no key or button is down.
#include "vesk/plat_src/host/sdl/sdl_host.h"

bool SdlHost::key_down(uint16_t) { return false; }

void SdlHost::pointer_state(int32_t* x, int32_t* y, bool* down) {
    if (x) *x = 0;
    if (y) *y = 0;
    if (down) *down = false;
}
