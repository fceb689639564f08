// The SDL host's main window: creation, the client-area pixel buffer shown
// through the window surface, window messages, and the clipboard.
#include "vesk/plat_src/host/sdl/sdl_host.h"

#include "vesk/plat_src/host/text_convert.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A surface that views a 24-bit host-layout buffer without copying it.
SDL_Surface* view_of(const HostPixels& p) {
    return SDL_CreateRGBSurfaceWithFormatFrom(p.pixels, p.width, p.height, 24, p.rowBytes,
                                              SDL_PIXELFORMAT_BGR24);
}

uint32_t key_flags(const SDL_KeyboardEvent& key, bool down) {
    uint32_t flags = 1;
    if (key.keysym.mod & KMOD_ALT) flags |= hostKeyAlt;
    if (!down)
        flags |= hostKeyRepeat | hostKeyRelease;
    else if (key.repeat)
        flags |= hostKeyRepeat;
    return flags;
}

// The characters the keyboard produces without text input: the control
// codes that come with Backspace, Tab, Enter, Escape and Ctrl+letter.
uint32_t control_char(SDL_Keycode key, uint16_t mod) {
    bool ctrl = (mod & KMOD_CTRL) != 0;
    bool alt = (mod & KMOD_ALT) != 0;
    switch (key) {
    case SDLK_BACKSPACE:
        return ctrl ? 127 : 8;
    case SDLK_TAB:
        return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return ctrl ? 10 : 13;
    case SDLK_ESCAPE:
        return 27;
    default:
        break;
    }
    if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) return 1 + (key - SDLK_a);
    return 0;
}
} // namespace

void SdlHost::deliver(const HostWindowMessage& msg) {
    if (handler_) handler_(msg, handler_context_);
}

void SdlHost::resize_buffer(int32_t width, int32_t height) {
    HOST_ResizePixels(&buffer_, &screen_, width, height);
}

void SdlHost::borders(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    int t = 0, l = 0, b = 0, r = 0;
    // Without a window manager, or before the window is mapped, there is
    // no frame and SDL says so by failing.
    if (!window_ || SDL_GetWindowBordersSize(window_, &t, &l, &b, &r) != 0) t = l = b = r = 0;
    *left = l;
    *top = t;
    *right = r;
    *bottom = b;
}

bool SdlHost::create_window(const char* title, int32_t outerWidth, int32_t outerHeight,
                            const HostPixels* icon) {
    if (window_) return true;
    // The window surface path without acceleration needs far less memory
    // and starts faster; the double-click radius matches the desktop's.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, "4");
    // The window class ties the window to the desktop entry, so the task
    // switcher shows the program's name and icon. SDL takes it from the
    // environment; a class the user set there already is kept.
    if (!app_id_.empty()) {
        setenv("SDL_VIDEO_X11_WMCLASS", app_id_.c_str(), 0);
        setenv("SDL_VIDEO_WAYLAND_WMCLASS", app_id_.c_str(), 0);
    }
    if (!video_started_) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "Cannot open the main window: %s\n", SDL_GetError());
            return false;
        }
        // Without a display SDL quietly falls back to an invisible driver;
        // a password safe nobody can see is of no use, so refuse unless the
        // driver was asked for on purpose (tests ask for "dummy").
        const char* driver = SDL_GetCurrentVideoDriver();
        bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 ||
                                    std::strcmp(driver, "dummy") == 0);
        if (invisible && !std::getenv("SDL_VIDEODRIVER")) {
            std::fprintf(stderr, "Cannot open the main window: no graphical display "
                                 "(DISPLAY or WAYLAND_DISPLAY is not set).\n");
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        video_started_ = true;
    }
    std::string utf8 = cp1252_to_utf8(title ? title : "");
    int32_t w = std::clamp(outerWidth, 1, kHostMaxSide);
    int32_t h = std::clamp(outerHeight, 1, kHostMaxSide);
    window_ = SDL_CreateWindow(utf8.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!window_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_started_ = false;
        return false;
    }
    if (icon && icon->pixels && icon->width > 0 && icon->height > 0) {
        if (SDL_Surface* s = view_of(*icon)) {
            // The icon is the program's bitmap drawn on white, and white is
            // where a bitmap lets the background through: keyed out, the
            // task switcher shows its rounded corners clear.
            SDL_SetColorKey(s, SDL_TRUE, SDL_MapRGB(s->format, 0xFF, 0xFF, 0xFF));
            SDL_SetWindowIcon(window_, s);
            SDL_FreeSurface(s);
        }
    }
    int cw = 0, ch = 0;
    SDL_GetWindowSize(window_, &cw, &ch);
    screen_ = {};
    buffer_.clear();
    resize_buffer(cw, ch);
    SDL_StartTextInput();
    return true;
}

void SdlHost::destroy_window() {
    if (!window_) return;
    SDL_StopTextInput();
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    buffer_.clear();
    screen_ = {};
    queued_.clear();
    if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_started_ = false;
}

void SdlHost::show_window(bool visible) {
    if (!window_) return;
    if (visible)
        SDL_ShowWindow(window_);
    else
        SDL_HideWindow(window_);
}

void SdlHost::set_window_title(const char* title) {
    if (!window_) return;
    std::string utf8 = cp1252_to_utf8(title ? title : "");
    SDL_SetWindowTitle(window_, utf8.c_str());
}

void SdlHost::move_window(int32_t x, int32_t y, int32_t outerWidth, int32_t outerHeight) {
    if (!window_) return;
    int32_t l, t, r, b;
    borders(&l, &t, &r, &b);
    SDL_SetWindowPosition(window_, x + l, y + t);
    SDL_SetWindowSize(window_, std::clamp(outerWidth - l - r, 1, kHostMaxSide),
                      std::clamp(outerHeight - t - b, 1, kHostMaxSide));
    int cw = 0, ch = 0;
    SDL_GetWindowSize(window_, &cw, &ch);
    if (cw != screen_.width || ch != screen_.height) {
        resize_buffer(cw, ch);
        queued_.push_back({HostMsg::Size, 0, 0, screen_.width, screen_.height});
    }
}

void SdlHost::raise_window() {
    if (!window_) return;
    SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
}

bool SdlHost::window_rect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    if (!window_) return false;
    int32_t l, t, r, b;
    borders(&l, &t, &r, &b);
    int wx = 0, wy = 0, cw = 0, ch = 0;
    SDL_GetWindowPosition(window_, &wx, &wy);
    SDL_GetWindowSize(window_, &cw, &ch);
    if (x) *x = wx - l;
    if (y) *y = wy - t;
    if (width) *width = cw + l + r;
    if (height) *height = ch + t + b;
    return true;
}

void SdlHost::client_size(int32_t* width, int32_t* height) {
    if (width) *width = window_ ? screen_.width : 0;
    if (height) *height = window_ ? screen_.height : 0;
}

HostPixels SdlHost::window_pixels() {
    return window_ ? screen_ : HostPixels{};
}

void SdlHost::present(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!window_) return;
    int32_t x2 = std::min(x + width, screen_.width), y2 = std::min(y + height, screen_.height);
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (x2 <= x || y2 <= y) return;
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    SDL_Surface* source = view_of(screen_);
    if (target && source) {
        SDL_Rect r{x, y, x2 - x, y2 - y};
        SDL_Rect d = r;
        SDL_BlitSurface(source, &r, target, &d);
        SDL_UpdateWindowSurfaceRects(window_, &r, 1);
    }
    if (source) SDL_FreeSurface(source);
}

void SdlHost::handle_key(const SDL_Event& event, bool down) {
    const SDL_KeyboardEvent& key = event.key;
    uint16_t vk = sdl_virtual_key(key.keysym.sym, (key.keysym.mod & KMOD_CTRL) != 0);
    uint32_t flags = key_flags(key, down);
    if (vk) deliver({down ? HostMsg::KeyDown : HostMsg::KeyUp, vk, flags, 0, 0});
    if (!down) return;
    if (uint32_t c = control_char(key.keysym.sym, key.keysym.mod))
        deliver({HostMsg::Char, c, flags, 0, 0});
}

void SdlHost::handle_text(const char* utf8) {
    std::string text = utf8_to_cp1252(utf8);
    for (unsigned char c : text)
        if (c >= 32 && c != 127) deliver({HostMsg::Char, c, 1, 0, 0});
}

bool SdlHost::handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        deliver({HostMsg::Close, 0, 0, 0, 0});
        return true;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            resize_buffer(event.window.data1, event.window.data2);
            deliver({HostMsg::Size, 0, 0, screen_.width, screen_.height});
            return true;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
            // The window surface may have lost what it showed: show the
            // buffer again before the program repaints on top of it.
            present(0, 0, screen_.width, screen_.height);
            deliver({HostMsg::Paint, 0, 0, 0, 0});
            return true;
        case SDL_WINDOWEVENT_CLOSE:
            deliver({HostMsg::Close, 0, 0, 0, 0});
            return true;
        default:
            return false;
        }
    case SDL_KEYDOWN:
        handle_key(event, true);
        return true;
    case SDL_KEYUP:
        handle_key(event, false);
        return true;
    case SDL_TEXTINPUT:
        handle_text(event.text.text);
        return true;
    case SDL_MOUSEMOTION:
        deliver({HostMsg::PointerMove, 0, 0, event.motion.x, event.motion.y});
        return true;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button != SDL_BUTTON_LEFT) return false;
        // Every second click of a series is a double click.
        deliver({event.button.clicks % 2 == 0 ? HostMsg::LeftDoubleClick : HostMsg::LeftDown, 0, 0,
                 event.button.x, event.button.y});
        return true;
    case SDL_MOUSEWHEEL: {
        // SDL counts notches away from the user as positive; one notch
        // scrolls three lines, as desktops do by default.
        int32_t notches = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        if (notches == 0) return false;
        deliver({HostMsg::Wheel, static_cast<uint32_t>(-3 * notches), 0, 0, 0});
        return true;
    }
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
            deliver({HostMsg::LeftUp, 0, 0, event.button.x, event.button.y});
        else if (event.button.button == SDL_BUTTON_RIGHT)
            deliver({HostMsg::RightUp, 0, 0, event.button.x, event.button.y});
        else
            return false;
        return true;
    default:
        return false;
    }
}

bool SdlHost::set_clipboard_text(const char* text) {
    if (!video_started_) return false;
    std::string utf8 = cp1252_to_utf8(text ? text : "");
    return SDL_SetClipboardText(utf8.c_str()) == 0;
}

std::string SdlHost::clipboard_text() {
    if (!video_started_ || !SDL_HasClipboardText()) return {};
    char* utf8 = SDL_GetClipboardText();
    if (!utf8) return {};
    std::string text = utf8_to_cp1252(utf8);
    SDL_free(utf8);
    return text;
}
