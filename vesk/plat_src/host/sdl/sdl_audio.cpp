// Sound output of the SDL host. The SDL audio path is brought up with the
// platform layer's sound support; until then the machine behaves as one
// without sound output, which every caller already handles.
#include "vesk/plat_src/host/sdl/sdl_host.h"

bool SdlHost::play_wave(const void*, int32_t) { return false; }

void SdlHost::beep(int) {}
