/*
 * Tests the SDL host's input translation. sdl_virtual_key maps SDL keycodes, with a Ctrl flag, to
 * Windows virtual-key codes. With SDL's dummy video driver, events pushed into SDL's queue come
 * out of pump as HostWindowMessages: key downs and ups with control characters, UTF-8 text as
 * Windows-1252 characters, button presses with double clicks, wheel notches as signed lines, quit,
 * timers and the clipboard. SetUp empties the message list after creating the window so each test
 * sees only its own events.
 */
#include "vesk/plat_src/host/sdl/sdl_host.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Letters map to upper case, both Enter keys to 0x0D, both Shift keys to 0x10, Pause with Ctrl to
// 0x03 instead of 0x13, and an unknown key to 0.
TEST(SdlKeyTableTest, SdlKeysBecomeWindowsVirtualKeys) {
    const struct {
        SDL_Keycode key;
        bool ctrl;
        uint16_t vk;
    } cases[] = {
        {SDLK_a, false, 'A'},
        {SDLK_z, false, 'Z'},
        {SDLK_0, false, '0'},
        {SDLK_9, false, '9'},
        {SDLK_ESCAPE, false, 0x1B},
        {SDLK_RETURN, false, 0x0D},
        {SDLK_KP_ENTER, false, 0x0D},
        {SDLK_BACKSPACE, false, 0x08},
        {SDLK_TAB, false, 0x09},
        {SDLK_PAGEUP, false, 0x21},
        {SDLK_PAGEDOWN, false, 0x22},
        {SDLK_END, false, 0x23},
        {SDLK_HOME, false, 0x24},
        {SDLK_LEFT, false, 0x25},
        {SDLK_UP, false, 0x26},
        {SDLK_RIGHT, false, 0x27},
        {SDLK_DOWN, false, 0x28},
        {SDLK_DELETE, false, 0x2E},
        {SDLK_F1, false, 0x70},
        {SDLK_F5, false, 0x74},
        {SDLK_F12, false, 0x7B},
        {SDLK_LSHIFT, false, 0x10},
        {SDLK_RSHIFT, false, 0x10},
        {SDLK_RCTRL, false, 0x11},
        {SDLK_LALT, false, 0x12},
        {SDLK_CAPSLOCK, false, 0x14},
        {SDLK_APPLICATION, false, 0x5D},
        {SDLK_PAUSE, false, 0x13},
        {SDLK_PAUSE, true, 0x03},
        {SDLK_KP_5, false, 0x65},
        {SDLK_COMMA, false, 0xBC},
        {SDLK_SELECT, false, 0x29},
        {SDLK_UNKNOWN, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sdl_virtual_key(c.key, c.ctrl), c.vk)
            << SDL_GetKeyName(c.key) << " ctrl=" << c.ctrl;
}

// The SDL host with SDL's dummy video driver: events pushed into SDL's
// queue come out as window messages.
class SdlTranslationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The old value is kept so TearDown can restore or remove the variable; it is set before
        // the window is created because SDL picks its video driver when video starts.
        const char* old = std::getenv("SDL_VIDEODRIVER");
        oldDriver_ = old ? old : "";
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(host_.create_window("Test", 200, 100, nullptr));
        host_.set_window_handler(
            [](const HostWindowMessage& m, void* ctx) {
                static_cast<std::vector<HostWindowMessage>*>(ctx)->push_back(m);
            },
            &seen_);
        // Discards whatever window creation queued.
        host_.pump();
        seen_.clear();
    }
    void TearDown() override {
        host_.destroy_window();
        if (oldDriver_.empty())
            unsetenv("SDL_VIDEODRIVER");
        else
            setenv("SDL_VIDEODRIVER", oldDriver_.c_str(), 1);
    }
    // Builds a zeroed event with only the fields these tests set; it stays in SDL's queue until
    // the next pump.
    void key(Uint32 type, SDL_Keycode sym, Uint16 mod, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat;
        SDL_PushEvent(&e);
    }
    void button(Uint32 type, Uint8 which, Uint8 clicks, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = which;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    void text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // Copies at most one byte less than the buffer, and the zeroed event keeps the terminator.
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
    SdlHost host_;
    std::vector<HostWindowMessage> seen_;
    std::string oldDriver_;
};

TEST_F(SdlTranslationTest, KeysCarryVirtualKeysAndControlCharacters) {
    key(SDL_KEYDOWN, SDLK_a, KMOD_NONE);
    key(SDL_KEYDOWN, SDLK_a, KMOD_LCTRL, 1);
    key(SDL_KEYUP, SDLK_a, KMOD_LCTRL);
    key(SDL_KEYDOWN, SDLK_BACKSPACE, KMOD_NONE);
    key(SDL_KEYDOWN, SDLK_RETURN, KMOD_NONE);
    key(SDL_KEYDOWN, SDLK_F4, KMOD_LALT);
    host_.pump();
    const struct {
        HostMsg kind;
        uint32_t code;
        uint32_t flags;
    } expected[] = {
        {HostMsg::KeyDown, 'A', 1},
        {HostMsg::KeyDown, 'A', 1 | hostKeyRepeat},
        {HostMsg::Char, 1, 1 | hostKeyRepeat},
        {HostMsg::KeyUp, 'A', 1 | hostKeyRepeat | hostKeyRelease},
        {HostMsg::KeyDown, 0x08, 1},
        {HostMsg::Char, 8, 1},
        {HostMsg::KeyDown, 0x0D, 1},
        {HostMsg::Char, 13, 1},
        {HostMsg::KeyDown, 0x73, 1 | hostKeyAlt},
    };
    ASSERT_EQ(seen_.size(), std::size(expected));
    for (size_t i = 0; i < seen_.size(); ++i) {
        EXPECT_EQ(seen_[i].kind, expected[i].kind) << i;
        EXPECT_EQ(seen_[i].code, expected[i].code) << i;
        EXPECT_EQ(seen_[i].flags, expected[i].flags) << i;
    }
}

TEST_F(SdlTranslationTest, TextArrivesAsWindows1252Characters) {
    // Four UTF-8 characters of 1, 2, 3 and 3 bytes; each becomes one Char message.
    text("a\xC3\xA9\xE2\x82\xAC\xE4\xB8\x80");
    host_.pump();
    ASSERT_EQ(seen_.size(), 4u);
    EXPECT_EQ(seen_[0].code, uint32_t{'a'});
    EXPECT_EQ(seen_[1].code, 0xE9u);
    EXPECT_EQ(seen_[2].code, 0x80u) << "the euro sign";
    EXPECT_EQ(seen_[3].code, uint32_t{'?'}) << "a character Windows-1252 lacks";
    for (const auto& m : seen_)
        EXPECT_EQ(m.kind, HostMsg::Char);
}

TEST_F(SdlTranslationTest, PointerButtonsAndDoubleClicks) {
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 5, 6);
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 5, 6);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 5, 6);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 5, 6);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 4, 5, 6);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 7, 8);
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 7, 8);
    host_.pump();
    // Odd click counts arrive as LeftDown and even ones as LeftDoubleClick; the right press yields
    // no message, so seven events give six.
    const HostMsg expected[] = {HostMsg::LeftDown,        HostMsg::LeftUp,
                                HostMsg::LeftDoubleClick, HostMsg::LeftDown,
                                HostMsg::LeftDoubleClick, HostMsg::RightUp};
    ASSERT_EQ(seen_.size(), std::size(expected));
    for (size_t i = 0; i < seen_.size(); ++i)
        EXPECT_EQ(seen_[i].kind, expected[i]) << i;
    EXPECT_EQ(seen_[5].x, 7);
    EXPECT_EQ(seen_[5].y, 8);
}

// A notch of the wheel is three lines: away from the user (SDL's positive y)
// scrolls up, a negative count; "flipped" wheels report the other way.
TEST_F(SdlTranslationTest, WheelNotchesBecomeSignedLines) {
    const struct {
        int y;
        Uint32 direction;
        int32_t lines;
    } cases[] = {{1, SDL_MOUSEWHEEL_NORMAL, -3},
                 {-2, SDL_MOUSEWHEEL_NORMAL, 6},
                 {1, SDL_MOUSEWHEEL_FLIPPED, 3}};
    for (const auto& c : cases) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = c.y;
        e.wheel.direction = c.direction;
        SDL_PushEvent(&e);
    }
    SDL_Event sideways{};
    sideways.type = SDL_MOUSEWHEEL;
    sideways.wheel.x = 1; // no vertical movement: nothing to scroll
    SDL_PushEvent(&sideways);
    host_.pump();
    // Four wheel events give three messages, the sideways one dropped.
    ASSERT_EQ(seen_.size(), std::size(cases));
    for (size_t i = 0; i < seen_.size(); ++i) {
        EXPECT_EQ(seen_[i].kind, HostMsg::Wheel) << i;
        EXPECT_EQ(static_cast<int32_t>(seen_[i].code), cases[i].lines) << i;
    }
}

TEST_F(SdlTranslationTest, QuitTimersAndTheClipboard) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // A zero-delay timer comes out of the same pump, ahead of the Close from the quit pushed
    // earlier.
    host_.set_timer(42, 0, nullptr);
    host_.pump();
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].kind, HostMsg::Timer);
    EXPECT_EQ(seen_[0].code, 42u);
    EXPECT_EQ(seen_[1].kind, HostMsg::Close);
    // The dummy driver keeps the clipboard inside SDL.
    if (host_.set_clipboard_text("Gr\xFC\xDF \x80")) {
        EXPECT_EQ(host_.clipboard_text(), "Gr\xFC\xDF \x80");
    }
}

} // namespace
