/*
 * SdlHost's clock, sleep, timers, pump and message box. pump is the single point where callback
 * timers run, due message timers become queued Timer messages, queued messages are delivered and
 * SDL events are handled.
 */
#include "vesk/plat_src/host/sdl/sdl_host.h"

#include "vesk/plat_src/host/host_posix.h"
#include "vesk/plat_src/host/text_convert.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include <ctime>

// Milliseconds from the monotonic clock, truncated to 32 bits so that they wrap; the timer code
// compares them by signed distance.
uint32_t SdlHost::ticks() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

int64_t SdlHost::local_time() {
    return host_posix_local_time();
}

void SdlHost::sleep(uint32_t milliseconds) {
    struct timespec ts {};
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    // nanosleep writes the remaining time back into ts, so an interrupted sleep resumes with what
    // is left.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

const char* SdlHost::program_path() {
    return host_posix_program_path();
}

// Timers are kept on the program's thread and checked at every pump; no
// SDL timer thread is involved.
bool SdlHost::set_timer(uint32_t id, uint32_t milliseconds, HostTimerFn fn) {
    // The due tick may wrap past zero; the wrap-safe distance in the timer table still orders it.
    host_set_timer(timers_, message_timers_, id, ticks() + milliseconds, fn);
    return true;
}

bool SdlHost::pump() {
    bool any = timers_.fire_due(ticks());
    for (uint32_t id : message_timers_.take_due(ticks()))
        queued_.push_back({HostMsg::Timer, id, 0, 0, 0});
    if (!queued_.empty()) {
        std::vector<HostWindowMessage> pending;
        // Swapping the queue out first means messages queued during delivery wait for the next
        // pump.
        pending.swap(queued_);
        for (const HostWindowMessage& msg : pending)
            deliver(msg);
        any = true;
    }
    // SDL events are polled only while a window exists.
    if (window_) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            any = handle_event(event) || any;
    }
    if (HOST_TakeRaiseRequest()) raise_window();
    // Poll sources run on every pump, and the result is true if any step had work.
    return HOST_RunPollSources() || any;
}

SdlHost& SDL_HOST() {
    // One host for the process, made on first use.
    static SdlHost host;
    return host;
}

void SdlHost::message_box(const char* title, const char* text) {
    std::string t = cp1252_to_utf8(title ? title : "");
    std::string m = cp1252_to_utf8(text ? text : "");
    // Without a display the box cannot show; standard error still tells.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, t.c_str(), m.c_str(), nullptr) != 0)
        std::fprintf(stderr, "%s: %s\n", t.c_str(), m.c_str());
}
