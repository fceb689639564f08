/*
 * One-shot timers kept in a vector of entries, with due times compared by a wrap-safe signed
 * distance.
 */
#include "vesk/plat_src/host/host_timers.h"

#include <algorithm>

namespace {
// Tick counts wrap; a timer is due when the signed distance is not positive.
int32_t distance(uint32_t from, uint32_t to) { return static_cast<int32_t>(to - from); }
} // namespace

// Setting an id that exists replaces the old timer.
void HostTimers::set(uint32_t id, uint32_t dueTick, HostTimerFn fn) {
    kill(id);
    entries_.push_back({id, dueTick, fn});
}

void HostTimers::kill(uint32_t id) {
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

// The search restarts after each run, because a callback may set or kill timers and change the
// vector.
bool HostTimers::fire_due(uint32_t tick) {
    bool any = false;
    for (;;) {
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [tick](const Entry& e) { return distance(tick, e.due) <= 0; });
        if (it == entries_.end()) return any;
        Entry e = *it;
        entries_.erase(it);
        any = true;
        if (e.fn) e.fn(e.id);
    }
}

int64_t HostTimers::until_next(uint32_t tick) const {
    int64_t best = -1;
    for (const Entry& e : entries_) {
        // Wrap-safe, e.g. tick 0xFFFFFFF0 and due 0x10 give 32; overdue timers count as 0.
        int64_t d = std::max<int32_t>(0, distance(tick, e.due));
        if (best < 0 || d < best) best = d;
    }
    return best;
}

// Killing the other kind first keeps each id in at most one table.
void host_set_timer(HostTimers& callbacks, HostMessageTimers& messages, uint32_t id,
                    uint32_t dueTick, HostTimerFn fn) {
    if (fn) {
        messages.kill(id);
        callbacks.set(id, dueTick, fn);
    } else {
        callbacks.kill(id);
        messages.set(id, dueTick);
    }
}
