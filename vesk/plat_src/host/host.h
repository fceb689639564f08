// The host layer: the only place that talks to the outside world's UI and
// clock. Two backends implement it: "sdl" (a real window) and "headless"
// (in memory, with a virtual clock, for tests). The backend is chosen on
// first use from the environment variable VESK_HOST ("headless" or "sdl",
// default "sdl").
#pragma once

#include <cstdint>

// Called on the program's thread from Host::pump when a timer is due.
using HostTimerFn = void (*)(uint32_t id);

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
