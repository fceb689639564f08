// The real host: a window through SDL2, the system clock, real sleeps.
#pragma once

#include "vesk/plat_src/host/host.h"
#include "vesk/plat_src/host/host_timers.h"

#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

class SdlHost : public Host {
  public:
    const char* name() const override { return "sdl"; }
    uint32_t ticks() override;
    int64_t local_time() override;
    void sleep(uint32_t milliseconds) override;
    const char* program_path() override;
    bool set_timer(uint32_t id, uint32_t milliseconds, HostTimerFn fn) override;
    void kill_timer(uint32_t id) override {
        timers_.kill(id);
        message_timers_.kill(id);
    }
    bool pump() override;
    void message_box(const char* title, const char* text) override;
    // Sound output (sdl_audio.cpp).
    bool play_wave(const void* data, int32_t size) override;
    void beep(int kind) override;
    // Keyboard and pointer state (sdl_input.cpp).
    bool key_down(uint16_t virtualKey) override;
    void pointer_state(int32_t* x, int32_t* y, bool* down) override;

    // The main window (sdl_window.cpp).
    void set_app_id(const char* id) override { app_id_ = id ? id : ""; }
    bool create_window(const char* title, int32_t outerWidth, int32_t outerHeight,
                       const HostPixels* icon) override;
    void destroy_window() override;
    bool has_window() override { return window_ != nullptr; }
    void show_window(bool visible) override;
    void set_window_title(const char* title) override;
    void move_window(int32_t x, int32_t y, int32_t outerWidth, int32_t outerHeight) override;
    void raise_window() override;
    bool window_rect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) override;
    void client_size(int32_t* width, int32_t* height) override;
    HostPixels window_pixels() override;
    void present(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void set_window_handler(HostWindowHandler fn, void* context) override {
        handler_ = fn;
        handler_context_ = context;
    }
    bool set_clipboard_text(const char* text) override;
    std::string clipboard_text() override;

  private:
    // Translates and delivers one SDL event; true when it was the window's.
    bool handle_event(const SDL_Event& event);
    void handle_key(const SDL_Event& event, bool down);
    void handle_text(const char* utf8);
    void deliver(const HostWindowMessage& msg);
    void resize_buffer(int32_t width, int32_t height);
    void borders(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

    HostTimers timers_;
    HostMessageTimers message_timers_;
    SDL_Window* window_ = nullptr;
    bool video_started_ = false;
    std::string app_id_;
    HostPixels screen_;
    std::vector<uint8_t> buffer_;
    std::vector<HostWindowMessage> queued_;
    HostWindowHandler handler_ = nullptr;
    void* handler_context_ = nullptr;
};

SdlHost& SDL_HOST();

// The Windows virtual-key number of an SDL key (sdl_input.cpp), 0 when it
// has none. ctrl: Ctrl is held (Ctrl+Pause is the Cancel key).
uint16_t sdl_virtual_key(int32_t sdlKey, bool ctrl);
