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
