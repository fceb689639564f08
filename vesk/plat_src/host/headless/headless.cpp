/*
 * The headless host's behaviour, driven entirely by its virtual clock and its queue of scripted
 * messages. Timers are due relative to ticks(), so they only come due after advance or sleep moves
 * the clock. pump fires due callback timers, turns due message timers into queued Timer messages,
 * then drains the queue through deliver, which records key and pointer state before calling the
 * installed handler. The window is a pixel buffer resized through HOST_ResizePixels; window
 * operations queue the Size and Paint messages a real window would send.
 */
#include "vesk/plat_src/host/headless/headless.h"

#include "vesk/plat_src/host/host_posix.h"

#include <algorithm>
#include <cstring>

namespace {
// A larger request is cut to the largest side so that a bad size cannot
// exhaust memory.
int32_t clamp_side(int32_t v) {
    // Uses the same bounds as HOST_ResizePixels, so move_window compares like with like: with a
    // 8192-wide screen, a request for 10000 clamps to 8192 and causes no resize.
    return std::clamp(v, 1, kHostMaxSide);
}

} // namespace

const char* HeadlessHost::program_path() {
    return host_posix_program_path();
}

bool HeadlessHost::set_timer(uint32_t id, uint32_t milliseconds, HostTimerFn fn) {
    // The due tick is computed in 32-bit ticks, so it wraps together with ticks(); this always
    // reports success.
    host_set_timer(timers_, message_timers_, id, ticks() + milliseconds, fn);
    return true;
}

int64_t HeadlessHost::until_next_timer() const {
    const uint32_t now = static_cast<uint32_t>(elapsed_);
    int64_t a = timers_.until_next(now), b = message_timers_.until_next(now);
    // -1 means that table has none. For example, a=-1 and b=40 gives 40; a=10 and b=40 gives 10.
    return a < 0 ? b : b < 0 ? a : std::min(a, b);
}

HeadlessHost& HEADLESS() {
    static HeadlessHost host;
    return host;
}

void HeadlessHost::deliver(const HostWindowMessage& msg) {
    switch (msg.kind) {
    case HostMsg::KeyDown:
    case HostMsg::KeyUp:
        // Codes of 256 and above still reach the handler but leave keys_down unchanged.
        if (msg.code < 256) keys_down[msg.code] = msg.kind == HostMsg::KeyDown;
        break;
    case HostMsg::PointerMove:
    case HostMsg::LeftDown:
    case HostMsg::LeftDoubleClick:
    case HostMsg::LeftUp:
        pointer_x = msg.x;
        pointer_y = msg.y;
        // A move keeps the button state; a double click counts as a press.
        if (msg.kind != HostMsg::PointerMove) pointer_down = msg.kind != HostMsg::LeftUp;
        break;
    default:
        break;
    }
    if (handler_) handler_(msg, handler_context_);
}

bool HeadlessHost::pump() {
    // Message timers are appended after input already queued, in earliest-due order, and are
    // delivered in this same pump.
    bool any = timers_.fire_due(ticks());
    for (uint32_t id : message_timers_.take_due(ticks()))
        input_.push_back({HostMsg::Timer, id, 0, 0, 0});
    // Deliver only what was queued before this pump, so that a handler
    // that queues more cannot keep one pump going for ever.
    size_t pending = input_.size();
    // The empty check matters because a handler may call destroy_window, which clears the queue.
    // Without a window, messages are popped and dropped.
    for (size_t i = 0; i < pending && !input_.empty(); ++i) {
        HostWindowMessage msg = input_.front();
        input_.pop_front();
        any = true;
        if (window_) deliver(msg);
    }
    if (HOST_TakeRaiseRequest()) raise_window();
    // Poll sources are called first, so they run even when something was already delivered.
    return HOST_RunPollSources() || any;
}

bool HeadlessHost::play_wave(const void* data, int32_t size) {
    if (!has_audio) return false;
    uint32_t sum = 0;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (int32_t i = 0; i < size; ++i)
        sum = sum * 31 + p[i];
    sounds.push_back({size, sum});
    return true;
}

void HeadlessHost::resize_buffer(int32_t width, int32_t height) {
    HOST_ResizePixels(&buffer_, &screen_, width, height);
}

bool HeadlessHost::create_window(const char* title, int32_t outerWidth, int32_t outerHeight,
                                 const HostPixels* icon) {
    if (window_) return true;
    window_ = true;
    visible_ = false;
    title_ = title ? title : "";
    icon_.clear();
    // Rows are copied without their padding, three bytes per pixel, so icon_ is tightly packed.
    if (icon && icon->pixels && icon->width > 0 && icon->height > 0)
        for (int32_t y = 0; y < icon->height; ++y)
            icon_.insert(icon_.end(), icon->pixels + static_cast<size_t>(y) * icon->rowBytes,
                         icon->pixels + static_cast<size_t>(y) * icon->rowBytes + icon->width * 3);
    x_ = y_ = 0;
    // Clearing screen_ first makes HOST_ResizePixels keep nothing, so the new buffer starts all
    // white.
    screen_ = {};
    buffer_.clear();
    resize_buffer(outerWidth, outerHeight);
    input_.clear();
    return true;
}

void HeadlessHost::destroy_window() {
    window_ = visible_ = false;
    buffer_.clear();
    screen_ = {};
    input_.clear();
}

void HeadlessHost::show_window(bool visible) {
    if (!window_) return;
    // A Paint message is queued only on a hidden-to-visible change.
    bool shown = visible && !visible_;
    visible_ = visible;
    if (shown) input_.push_back({HostMsg::Paint, 0, 0, 0, 0});
}

void HeadlessHost::move_window(int32_t x, int32_t y, int32_t outerWidth, int32_t outerHeight) {
    if (!window_) return;
    x_ = x;
    y_ = y;
    if (clamp_side(outerWidth) != screen_.width || clamp_side(outerHeight) != screen_.height)
        resize_client(outerWidth, outerHeight);
}

bool HeadlessHost::window_rect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    if (!window_) return false;
    if (x) *x = x_;
    if (y) *y = y_;
    if (width) *width = screen_.width;
    if (height) *height = screen_.height;
    return true;
}

void HeadlessHost::client_size(int32_t* width, int32_t* height) {
    if (width) *width = window_ ? screen_.width : 0;
    if (height) *height = window_ ? screen_.height : 0;
}

HostPixels HeadlessHost::window_pixels() {
    return window_ ? screen_ : HostPixels{};
}

void HeadlessHost::present(int32_t, int32_t, int32_t width, int32_t height) {
    // Only counts non-empty presents; nothing is drawn anywhere.
    if (window_ && width > 0 && height > 0) ++presents;
}

void HeadlessHost::push_key(uint16_t virtualKey) {
    push_key_down(virtualKey);
    push_key_up(virtualKey);
}

void HeadlessHost::push_key_down(uint16_t virtualKey) {
    input_.push_back({HostMsg::KeyDown, virtualKey, 1, 0, 0});
}

void HeadlessHost::push_key_up(uint16_t virtualKey) {
    // Key ups carry the same flag bits as a release of a held key: count 1, already down,
    // released.
    input_.push_back({HostMsg::KeyUp, virtualKey, 1 | hostKeyRepeat | hostKeyRelease, 0, 0});
}

void HeadlessHost::push_char(uint8_t character) {
    input_.push_back({HostMsg::Char, character, 1, 0, 0});
}

void HeadlessHost::push_click(int32_t x, int32_t y) {
    input_.push_back({HostMsg::LeftDown, 0, 0, x, y});
    input_.push_back({HostMsg::LeftUp, 0, 0, x, y});
}

void HeadlessHost::resize_client(int32_t width, int32_t height) {
    if (!window_) return;
    resize_buffer(width, height);
    // Size reports the clamped size, not the request.
    input_.push_back({HostMsg::Size, 0, 0, screen_.width, screen_.height});
    input_.push_back({HostMsg::Paint, 0, 0, 0, 0});
}
