// Keyboard and pointer of the SDL host: SDL keys translated to Windows
// virtual-key numbers, and the key and pointer state read from SDL.
#include "vesk/plat_src/host/sdl/sdl_host.h"

#include <SDL.h>

namespace {

struct KeyEntry {
    SDL_Keycode key;
    uint16_t vk;
};

// Keys whose virtual-key number cannot be derived from the key code.
// Letters arrive as lower-case key codes and digits as their characters;
// both are handled before this table is searched.
constexpr KeyEntry kKeys[] = {
    {SDLK_BACKSPACE, 0x08},    {SDLK_TAB, 0x09},         {SDLK_CLEAR, 0x0C},
    {SDLK_RETURN, 0x0D},       {SDLK_KP_ENTER, 0x0D},    {SDLK_RETURN2, 0x0D},
    {SDLK_LSHIFT, 0x10},       {SDLK_RSHIFT, 0x10},      {SDLK_LCTRL, 0x11},
    {SDLK_RCTRL, 0x11},        {SDLK_LALT, 0x12},        {SDLK_RALT, 0x12},
    {SDLK_PAUSE, 0x13},        {SDLK_CAPSLOCK, 0x14},    {SDLK_ESCAPE, 0x1B},
    {SDLK_SPACE, 0x20},        {SDLK_PAGEUP, 0x21},      {SDLK_PAGEDOWN, 0x22},
    {SDLK_END, 0x23},          {SDLK_HOME, 0x24},        {SDLK_LEFT, 0x25},
    {SDLK_UP, 0x26},           {SDLK_RIGHT, 0x27},       {SDLK_DOWN, 0x28},
    {SDLK_SELECT, 0x29},       {SDLK_PRINTSCREEN, 0x2C}, {SDLK_INSERT, 0x2D},
    {SDLK_DELETE, 0x2E},       {SDLK_HELP, 0x2F},        {SDLK_LGUI, 0x5B},
    {SDLK_RGUI, 0x5C},         {SDLK_APPLICATION, 0x5D}, {SDLK_MENU, 0x5D},
    {SDLK_KP_0, 0x60},         {SDLK_KP_1, 0x61},        {SDLK_KP_2, 0x62},
    {SDLK_KP_3, 0x63},         {SDLK_KP_4, 0x64},        {SDLK_KP_5, 0x65},
    {SDLK_KP_6, 0x66},         {SDLK_KP_7, 0x67},        {SDLK_KP_8, 0x68},
    {SDLK_KP_9, 0x69},         {SDLK_KP_MULTIPLY, 0x6A}, {SDLK_KP_PLUS, 0x6B},
    {SDLK_KP_MINUS, 0x6D},     {SDLK_KP_PERIOD, 0x6E},   {SDLK_KP_DIVIDE, 0x6F},
    {SDLK_F1, 0x70},           {SDLK_F2, 0x71},          {SDLK_F3, 0x72},
    {SDLK_F4, 0x73},           {SDLK_F5, 0x74},          {SDLK_F6, 0x75},
    {SDLK_F7, 0x76},           {SDLK_F8, 0x77},          {SDLK_F9, 0x78},
    {SDLK_F10, 0x79},          {SDLK_F11, 0x7A},         {SDLK_F12, 0x7B},
    {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_SCROLLLOCK, 0x91},  {SDLK_SEMICOLON, 0xBA},
    {SDLK_EQUALS, 0xBB},       {SDLK_COMMA, 0xBC},       {SDLK_MINUS, 0xBD},
    {SDLK_PERIOD, 0xBE},       {SDLK_SLASH, 0xBF},       {SDLK_BACKQUOTE, 0xC0},
    {SDLK_LEFTBRACKET, 0xDB},  {SDLK_BACKSLASH, 0xDC},   {SDLK_RIGHTBRACKET, 0xDD},
    {SDLK_QUOTE, 0xDE},        {SDLK_LESS, 0xE2},
};

// The side-specific numbers of the modifier keys, asked for by key_down.
struct SideKey {
    uint16_t vk;
    SDL_Scancode scancode;
};
constexpr SideKey kSideKeys[] = {
    {0xA0, SDL_SCANCODE_LSHIFT}, {0xA1, SDL_SCANCODE_RSHIFT}, {0xA2, SDL_SCANCODE_LCTRL},
    {0xA3, SDL_SCANCODE_RCTRL},  {0xA4, SDL_SCANCODE_LALT},   {0xA5, SDL_SCANCODE_RALT},
};

} // namespace

uint16_t sdl_virtual_key(int32_t sdlKey, bool ctrl) {
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return static_cast<uint16_t>('A' + (sdlKey - SDLK_a));
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return static_cast<uint16_t>(sdlKey);
    // Ctrl+Break is the Cancel key.
    if (sdlKey == SDLK_PAUSE && ctrl) return 0x03;
    for (const KeyEntry& e : kKeys)
        if (e.key == sdlKey) return e.vk;
    return 0;
}

bool SdlHost::key_down(uint16_t virtualKey) {
    if (!window_ || SDL_GetKeyboardFocus() != window_) return false;
    if (virtualKey == 0x01 || virtualKey == 0x02) {
        uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
        return buttons & (virtualKey == 0x01 ? SDL_BUTTON_LMASK : SDL_BUTTON_RMASK);
    }
    int count = 0;
    const uint8_t* state = SDL_GetKeyboardState(&count);
    for (const SideKey& s : kSideKeys)
        if (s.vk == virtualKey) return s.scancode < count && state[s.scancode];
    bool ctrl = state[SDL_SCANCODE_LCTRL] || state[SDL_SCANCODE_RCTRL];
    for (int sc = 0; sc < count; ++sc)
        if (state[sc] && sdl_virtual_key(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc)),
                                         ctrl) == virtualKey)
            return true;
    return false;
}

void SdlHost::pointer_state(int32_t* x, int32_t* y, bool* down) {
    int px = 0, py = 0;
    uint32_t buttons = 0;
    if (window_) {
        buttons = SDL_GetMouseState(&px, &py);
        // Outside the window SDL reports the last position inside it; the
        // desktop position gives the true one.
        if (SDL_GetMouseFocus() != window_) {
            int wx = 0, wy = 0;
            buttons = SDL_GetGlobalMouseState(&px, &py);
            SDL_GetWindowPosition(window_, &wx, &wy);
            px -= wx;
            py -= wy;
        }
    }
    if (x) *x = px;
    if (y) *y = py;
    if (down) *down = (buttons & SDL_BUTTON_LMASK) != 0;
}
