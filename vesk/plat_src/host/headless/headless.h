// The headless host: no display, a virtual clock that sleeps and timers
// advance instantly, everything recorded in memory for tests to inspect.
#pragma once

#include "vesk/plat_src/host/host.h"
#include "vesk/plat_src/host/host_timers.h"

#include <deque>
#include <string>
#include <vector>

class HeadlessHost : public Host {
  public:
    const char* name() const override { return "headless"; }
    uint32_t ticks() override { return static_cast<uint32_t>(elapsed_); }
    int64_t local_time() override { return epoch_ + static_cast<int64_t>(elapsed_ / 1000); }
    void sleep(uint32_t milliseconds) override { advance(milliseconds); }
    const char* program_path() override;
    bool set_timer(uint32_t id, uint32_t milliseconds, HostTimerFn fn) override;
    void kill_timer(uint32_t id) override {
        timers_.kill(id);
        message_timers_.kill(id);
    }
    bool pump() override;
    void message_box(const char* title, const char* text) override {
        message_boxes.push_back({title ? title : "", text ? text : ""});
    }

    // Test controls: the local wall-clock time at tick 0 (seconds since 1970
    // on the local calendar), and moving the clock forward.
    void set_local_time(int64_t secondsSince1970) {
        epoch_ = secondsSince1970 - static_cast<int64_t>(elapsed_ / 1000);
    }
    void advance(uint32_t milliseconds) { elapsed_ += milliseconds; }
    // Milliseconds until the next timer, -1 when none is set.
    int64_t until_next_timer() const;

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

    // The main window in memory: the client area is a pixel buffer; the
    // frame takes nothing, so the outer size is the client size.
    bool create_window(const char* title, int32_t outerWidth, int32_t outerHeight,
                       const HostPixels* icon) override;
    void destroy_window() override;
    bool has_window() override { return window_; }
    void show_window(bool visible) override;
    void set_window_title(const char* title) override {
        if (window_) title_ = title ? title : "";
    }
    void move_window(int32_t x, int32_t y, int32_t outerWidth, int32_t outerHeight) override;
    void raise_window() override {
        if (window_) ++raise_count;
    }
    bool window_rect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) override;
    void client_size(int32_t* width, int32_t* height) override;
    HostPixels window_pixels() override;
    void present(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void set_window_handler(HostWindowHandler fn, void* context) override {
        handler_ = fn;
        handler_context_ = context;
    }
    bool set_clipboard_text(const char* text) override {
        clipboard = text ? text : "";
        return true;
    }
    std::string clipboard_text() override { return clipboard; }

    // Test controls for the window: scripted input delivered at the next
    // pump (key and pointer messages also update the key and pointer state
    // as they are delivered), a resize as the user would make it, and the
    // screen saved as a PNG file (false when it cannot be written).
    void push_message(const HostWindowMessage& msg) { input_.push_back(msg); }
    void push_key(uint16_t virtualKey);
    void push_char(uint8_t character);
    void push_click(int32_t x, int32_t y);
    // One key going down or up (a held modifier stays down until its up).
    void push_key_down(uint16_t virtualKey);
    void push_key_up(uint16_t virtualKey);
    // Pointer messages in client coordinates: left button down, moves, up,
    // and a right button release.
    void push_pointer_down(int32_t x, int32_t y) { push_pointer(HostMsg::LeftDown, x, y); }
    void push_pointer_move(int32_t x, int32_t y) { push_pointer(HostMsg::PointerMove, x, y); }
    void push_pointer_up(int32_t x, int32_t y) { push_pointer(HostMsg::LeftUp, x, y); }
    void push_right_click(int32_t x, int32_t y) { push_pointer(HostMsg::RightUp, x, y); }
    // The mouse wheel turned by `lines` (negative: up, away from the user).
    void push_wheel(int32_t lines) {
        input_.push_back({HostMsg::Wheel, static_cast<uint32_t>(lines), 0, 0, 0});
    }
    void push_pointer(HostMsg kind, int32_t x, int32_t y) { input_.push_back({kind, 0, 0, x, y}); }
    // Messages queued and not yet delivered.
    size_t pending_input() const { return input_.size(); }
    void resize_client(int32_t width, int32_t height);
    bool save_png(const char* path);
    // Window state for tests to inspect.
    const std::string& window_title() const { return title_; }
    bool window_visible() const { return visible_; }
    const std::vector<uint8_t>& icon_pixels() const { return icon_; }
    int32_t presents = 0;
    int32_t raise_count = 0;
    std::string clipboard;

    struct MessageBox {
        std::string title;
        std::string text;
    };
    // Every message box shown, oldest first; tests may clear it.
    std::vector<MessageBox> message_boxes;

  private:
    void deliver(const HostWindowMessage& msg);
    void resize_buffer(int32_t width, int32_t height);

    bool window_ = false;
    bool visible_ = false;
    std::string title_;
    std::vector<uint8_t> icon_;
    int32_t x_ = 0;
    int32_t y_ = 0;
    HostPixels screen_;
    std::vector<uint8_t> buffer_;
    std::deque<HostWindowMessage> input_;
    HostWindowHandler handler_ = nullptr;
    void* handler_context_ = nullptr;
    // Virtual milliseconds since start, counted in 64 bits so the wall clock
    // keeps going when the 32-bit tick count wraps.
    uint64_t elapsed_ = 0;
    int64_t epoch_ = 3786912000; // 2090-01-01 00:00; tests set their own
    HostTimers timers_;
    HostMessageTimers message_timers_;
};

HeadlessHost& HEADLESS();
