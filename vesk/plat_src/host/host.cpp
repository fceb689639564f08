#include "vesk/plat_src/host/host.h"

#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/host/sdl/sdl_host.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
Host* active = nullptr;
std::vector<HostPollFn>& poll_sources() {
    static std::vector<HostPollFn> sources;
    return sources;
}
} // namespace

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

void HOST_AddPollSource(HostPollFn fn) { poll_sources().push_back(fn); }

void HOST_RemovePollSource(HostPollFn fn) { std::erase(poll_sources(), fn); }

bool HOST_RunPollSources() {
    bool any = false;
    // A source may remove itself while it runs, so walk a copy.
    std::vector<HostPollFn> copy = poll_sources();
    for (HostPollFn fn : copy) any = fn() || any;
    return any;
}
