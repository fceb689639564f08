#include "vesk/plat_src/host/host.h"

#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/host/sdl/sdl_host.h"

#include <cstdlib>
#include <cstring>

namespace {
Host* active = nullptr;
}

Host& HOST() {
    if (!active) {
        const char* which = std::getenv("VESK_HOST");
        if (which && std::strcmp(which, "headless") == 0)
            active = &HEADLESS();
        else
            active = &SDL_HOST();
    }
    return *active;
}

void HOST_Install(Host* host) { active = host; }
