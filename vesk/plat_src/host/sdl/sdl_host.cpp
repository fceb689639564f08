#include "vesk/plat_src/host/sdl/sdl_host.h"

#include "vesk/plat_src/host/host_posix.h"

#include <ctime>

uint32_t SdlHost::ticks() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

int64_t SdlHost::local_time() { return host_posix_local_time(); }

void SdlHost::sleep(uint32_t milliseconds) {
    struct timespec ts {};
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) {
    }
}

const char* SdlHost::program_path() { return host_posix_program_path(); }

bool SdlHost::set_timer(uint32_t id, uint32_t milliseconds, HostTimerFn fn) {
    timers_.set(id, ticks() + milliseconds, fn);
    return true;
}

bool SdlHost::pump() { return timers_.fire_due(ticks()); }

SdlHost& SDL_HOST() {
    static SdlHost host;
    return host;
}
