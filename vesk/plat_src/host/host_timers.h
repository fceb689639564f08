// One-shot timer bookkeeping shared by both host backends: which ids are
// set, when each is due, and which are due now.
#pragma once

#include "vesk/plat_src/host/host.h"

#include <vector>

class HostTimers {
  public:
    void set(uint32_t id, uint32_t dueTick, HostTimerFn fn);
    void kill(uint32_t id);
    // Takes every timer due at tick out of the table and runs it; returns
    // true when any ran.
    bool fire_due(uint32_t tick);
    // Milliseconds until the earliest timer (0 when one is due, -1 when none).
    int64_t until_next(uint32_t tick) const;

  private:
    struct Entry {
        uint32_t id;
        uint32_t due;
        HostTimerFn fn;
    };
    std::vector<Entry> entries_;
};

// Sets timer id to fire at dueTick, replacing a timer of either kind with
// that id: with a callback it runs from the pump, without one it arrives as
// a Timer window message.
void host_set_timer(HostTimers& callbacks, HostMessageTimers& messages, uint32_t id,
                    uint32_t dueTick, HostTimerFn fn);
