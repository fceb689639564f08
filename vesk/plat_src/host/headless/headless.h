// The headless host: no display, a virtual clock that sleeps and timers
// advance instantly, everything recorded in memory for tests to inspect.
#pragma once

#include "vesk/plat_src/host/host.h"
#include "vesk/plat_src/host/host_timers.h"

#include <string>
#include <vector>

class HeadlessHost : public Host {
  public:
    const char* name() const override { return "headless"; }
    uint32_t ticks() override { return ticks_; }
    int64_t local_time() override { return epoch_ + ticks_ / 1000; }
    void sleep(uint32_t milliseconds) override { advance(milliseconds); }
    const char* program_path() override;
    bool set_timer(uint32_t id, uint32_t milliseconds, HostTimerFn fn) override;
    void kill_timer(uint32_t id) override { timers_.kill(id); }
    bool pump() override;
    void message_box(const char* title, const char* text) override {
        message_boxes.push_back({title ? title : "", text ? text : ""});
    }

    // Test controls: the local wall-clock time at tick 0 (seconds since 1970
    // on the local calendar), and moving the clock forward.
    void set_local_time(int64_t secondsSince1970) { epoch_ = secondsSince1970 - ticks_ / 1000; }
    void advance(uint32_t milliseconds) { ticks_ += milliseconds; }
    // Milliseconds until the next timer, -1 when none is set.
    int64_t until_next_timer() const { return timers_.until_next(ticks_); }

    bool play_wave(const void* data, int32_t size) override;
    void beep(int kind) override { sounds.push_back({-1 - kind, 0}); }
    bool key_down(uint16_t virtualKey) override {
        return virtualKey < 256 && keys_down[virtualKey];
    }
    void pointer_state(int32_t* x, int32_t* y, bool* down) override {
        if (x) *x = pointer_x;
        if (y) *y = pointer_y;
        if (down) *down = pointer_down;
    }

    // A sound played: for a wave its byte size and the data's first bytes'
    // checksum; for a beep, size -1 - kind.
    struct Sound {
        int32_t size;
        uint32_t checksum;
    };
    std::vector<Sound> sounds;
    // When false the machine behaves as one without sound output.
    bool has_audio = true;
    // Key and pointer state as tests set it.
    bool keys_down[256] = {};
    int32_t pointer_x = 0;
    int32_t pointer_y = 0;
    bool pointer_down = false;

    struct MessageBox {
        std::string title;
        std::string text;
    };
    // Every message box shown, oldest first; tests may clear it.
    std::vector<MessageBox> message_boxes;

  private:
    uint32_t ticks_ = 0;
    int64_t epoch_ = 3786912000; // 2090-01-01 00:00; tests set their own
    HostTimers timers_;
};

HeadlessHost& HEADLESS();
