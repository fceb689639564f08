// The real host: a window through SDL2, the system clock, real sleeps.
#pragma once

#include "vesk/plat_src/host/host.h"
#include "vesk/plat_src/host/host_timers.h"

class SdlHost : public Host {
  public:
    const char* name() const override { return "sdl"; }
    uint32_t ticks() override;
    int64_t local_time() override;
    void sleep(uint32_t milliseconds) override;
    const char* program_path() override;
    bool set_timer(uint32_t id, uint32_t milliseconds, HostTimerFn fn) override;
    void kill_timer(uint32_t id) override { timers_.kill(id); }
    bool pump() override;
    void message_box(const char* title, const char* text) override;
    // Sound output (sdl_audio.cpp).
    bool play_wave(const void* data, int32_t size) override;
    void beep(int kind) override;
    // Keyboard and pointer state (sdl_input.cpp).
    bool key_down(uint16_t virtualKey) override;
    void pointer_state(int32_t* x, int32_t* y, bool* down) override;

  private:
    HostTimers timers_;
};

SdlHost& SDL_HOST();
