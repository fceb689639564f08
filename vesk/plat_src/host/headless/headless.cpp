#include "vesk/plat_src/host/headless/headless.h"

#include "vesk/plat_src/host/host_posix.h"

const char* HeadlessHost::program_path() { return host_posix_program_path(); }

bool HeadlessHost::set_timer(uint32_t id, uint32_t milliseconds, HostTimerFn fn) {
    timers_.set(id, ticks_ + milliseconds, fn);
    return true;
}

HeadlessHost& HEADLESS() {
    static HeadlessHost host;
    return host;
}

bool HeadlessHost::pump() {
    bool any = timers_.fire_due(ticks_);
    return HOST_RunPollSources() || any;
}

bool HeadlessHost::play_wave(const void* data, int32_t size) {
    if (!has_audio) return false;
    uint32_t sum = 0;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (int32_t i = 0; i < size; ++i) sum = sum * 31 + p[i];
    sounds.push_back({size, sum});
    return true;
}
