// The host layer: the only place that talks to the outside world's UI and
// clock. Two backends implement it: "sdl" (a real window) and "headless"
// (in memory, with a virtual clock, for tests). The backend is chosen on
// first use from the environment variable VESK_HOST ("headless" or "sdl",
// default "sdl").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Called on the program's thread from Host::pump when a timer is due.
using HostTimerFn = void (*)(uint32_t id);

// The main window's messages, already translated to what the form manager
// expects: Windows virtual-key numbers and Windows-1252 characters.
enum class HostMsg : uint16_t {
    KeyDown = 1,     // code: virtual key; flags: key-message flags
    KeyUp,           // code: virtual key; flags: key-message flags
    Char,            // code: character 1-255; flags: key-message flags
    PointerMove,     // x, y: client coordinates
    LeftDown,        // x, y
    LeftDoubleClick, // x, y; takes the place of the second left down
    LeftUp,          // x, y
    RightUp,         // x, y
    Timer,           // code: timer id (a timer set without a callback)
    Size,            // x, y: the new client width and height
    Paint,           // the client area was shown or uncovered
    Close,           // the user asked to close the window
    Wheel,           // code: lines the mouse wheel turned, as a signed value (negative: up)
};

// Key-message flags as the host's key messages carry them: the repeat count
// in bits 0-15, bit 29 while Alt is held (a "system" key), bit 30 when the
// key was already down, bit 31 on release.
constexpr uint32_t hostKeyAlt = 1u << 29;
constexpr uint32_t hostKeyRepeat = 1u << 30;
constexpr uint32_t hostKeyRelease = 1u << 31;

struct HostWindowMessage {
    HostMsg kind;
    uint32_t code;
    uint32_t flags;
    int32_t x;
    int32_t y;
};

// Receives every window message on the program's thread during Host::pump.
using HostWindowHandler = void (*)(const HostWindowMessage& msg, void* context);

// A 24-bit pixel buffer in the host's layout: rows top-down, each pixel
// blue, green, red.
struct HostPixels {
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class Host {
  public:
    virtual ~Host() = default;
    virtual const char* name() const = 0;

    // Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
    virtual uint32_t ticks() = 0;
    // Local wall-clock time as seconds since 1970-01-01 00:00 of the local
    // calendar (the time-zone offset already applied).
    virtual int64_t local_time() = 0;
    // Suspends the program's thread (the headless clock just advances).
    virtual void sleep(uint32_t milliseconds) = 0;
    // The program file's full path.
    virtual const char* program_path() = 0;

    // One-shot timers by id: a later call with the same id replaces the
    // earlier one. False when the timer cannot be set.
    virtual bool set_timer(uint32_t id, uint32_t milliseconds, HostTimerFn fn) = 0;
    virtual void kill_timer(uint32_t id) = 0;
    // Handles everything pending (due timers, window messages); returns
    // true when anything was pending.
    virtual bool pump() = 0;

    // Shows a modal message box with an OK button (title and text in
    // Windows-1252). The headless host records it instead.
    virtual void message_box(const char* title, const char* text) = 0;

    // Plays a RIFF WAVE image from memory and returns when it has ended.
    // False when the machine has no sound output (nothing is played).
    virtual bool play_wave(const void* data, int32_t size) = 0;
    // The standard beeps: 0 default, 1 information, 2 error, 3 warning,
    // 4 question.
    virtual void beep(int kind) = 0;

    // True while the key with this Windows virtual-key number is down and
    // the main window is the active window.
    virtual bool key_down(uint16_t virtualKey) = 0;
    // The pointer relative to the main window's client area, and whether
    // the left button is down.
    virtual void pointer_state(int32_t* x, int32_t* y, bool* down) = 0;

    // --- The main window. There is at most one; every call below is a no-op
    // (or answers "none") while it does not exist.

    // The name under which the desktop knows the program: the window class
    // that matches its desktop entry and icon (X11 WM_CLASS, Wayland app
    // id). Takes effect for a window created afterwards; the text is copied.
    virtual void set_app_id(const char* /*id*/) {}
    // Creates the main window hidden, with a Windows-1252 title, an outer
    // size (frame included) and an icon (HostPixels, may be null). Replaces
    // nothing when a window exists already. False when no window can be made.
    virtual bool create_window(const char* title, int32_t outerWidth, int32_t outerHeight,
                               const HostPixels* icon) = 0;
    virtual void destroy_window() = 0;
    virtual bool has_window() = 0;
    virtual void show_window(bool visible) = 0;
    virtual void set_window_title(const char* title) = 0;
    // Places the window; the size is the outer size, frame included.
    virtual void move_window(int32_t x, int32_t y, int32_t outerWidth, int32_t outerHeight) = 0;
    // Brings the window to the front and gives it the keyboard.
    virtual void raise_window() = 0;
    // The outer rectangle (frame included). False without a window.
    virtual bool window_rect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) = 0;
    virtual void client_size(int32_t* width, int32_t* height) = 0;
    // The client area's pixels: what the window shows once presented. The
    // buffer belongs to the host and is replaced when the window is resized.
    virtual HostPixels window_pixels() = 0;
    // Shows the given rectangle of window_pixels() on the display (clipped
    // to the client area).
    virtual void present(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // Installs the receiver of window messages (null: they are drained and
    // dropped). A timer set without a callback arrives as HostMsg::Timer.
    virtual void set_window_handler(HostWindowHandler fn, void* context) = 0;

    // Plain-text clipboard in Windows-1252. False when it cannot be set.
    virtual bool set_clipboard_text(const char* text) = 0;
    // The clipboard's text, or empty when it holds none.
    virtual std::string clipboard_text() = 0;
};

// The largest window side, in pixels, either backend gives its buffer.
constexpr int32_t kHostMaxSide = 8192;

// Resizes a window's pixel buffer (sides kept within 1..kHostMaxSide, new
// pixels white) and keeps what was shown in the part both sizes share, as a
// window does; screen is updated to describe the new buffer.
void HOST_ResizePixels(std::vector<uint8_t>* buffer, HostPixels* screen, int32_t width,
                       int32_t height);

// Single instance. Takes the lock file in folder (a host path). True: this
// process is the only instance, and a later instance's request to raise the
// window will reach this one's pump. False: another instance holds the lock;
// it has been asked to raise its window and this process should end. When
// the lock cannot be made at all (no folder, read-only), true.
bool HOST_SingleInstance(const char* folder);
// Gives the lock up (at the end of the program).
void HOST_ReleaseInstance();
// True once for every raise request a later instance sent; the backends'
// pump calls it and raises the window.
bool HOST_TakeRaiseRequest();

// One-shot timers set without a callback, which the backends deliver as
// HostMsg::Timer messages of their own window.
class HostMessageTimers {
  public:
    // A later call with the same id replaces the earlier one.
    void set(uint32_t id, uint32_t dueTick);
    void kill(uint32_t id);
    // Removes the timers due at tick and returns their ids, earliest first.
    std::vector<uint32_t> take_due(uint32_t tick);
    // Milliseconds until the earliest (0 when one is due, -1 when none).
    int64_t until_next(uint32_t tick) const;

  private:
    struct Entry {
        uint32_t id;
        uint32_t due;
    };
    std::vector<Entry> entries_;
};

// Poll sources run at every Host::pump (for example a watch on the mount
// table); each returns true when it delivered something.
using HostPollFn = bool (*)();
void HOST_AddPollSource(HostPollFn fn);
void HOST_RemovePollSource(HostPollFn fn);
// Runs every poll source; true when any delivered something.
bool HOST_RunPollSources();

// The active backend.
Host& HOST();

// Replaces the active backend (tests); the host takes no ownership.
void HOST_Install(Host* host);
