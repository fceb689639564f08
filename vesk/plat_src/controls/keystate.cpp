/*
 * Polls the pen and a fixed set of keys through the host and the form manager's hooks in
 * KeyFormsLink, and can wait in 50 ms steps until chosen pen or key conditions have held. Each
 * poll lets pending messages be dispatched first, then reads the pen relative to the top form and
 * drops keys still held since start.
 */
#include "vesk/plat_src/controls/keystate.h"

#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/host/host.h"

namespace {

constexpr uint32_t kPollMs = 50;
constexpr uint32_t kWaitFlags = keyWaitPenDown | keyWaitPenUp | keyWaitKeyDown | keyWaitNoKey;

const KeyFormsLink* formsLink = nullptr;

struct KeyBit {
    uint16_t virtualKey;
    uint16_t bit;
};

constexpr KeyBit kKeyBits[] = {
    {27, keyBitEscape},
    {33, keyBitPageUp},
    {34, keyBitPageDown},
    {112, keyBitF1},
    {113, keyBitF2},
    {114, keyBitF3},
    {115, keyBitF4},
    {36, keyBitHome},
    {3, keyBitCancel},
    {116, keyBitF5},
    // Shift (either side), Caps Lock; Ctrl; Alt.
    {16, keyBitShift},
    {160, keyBitShift},
    {161, keyBitShift},
    {20, keyBitShift},
    {17, keyBitCtrl},
    {162, keyBitCtrl},
    {163, keyBitCtrl},
    {18, keyBitAlt},
    {164, keyBitAlt},
    {165, keyBitAlt},
};

uint16_t read_key_bits() {
    Host& host = HOST();
    uint16_t bits = 0;
    for (const KeyBit& k : kKeyBits)
        if (host.key_down(k.virtualKey)) bits |= k.bit;
    // Caps Lock as counted by the form manager also reads as Shift.
    if (formsLink->capsLockCount && formsLink->capsLockCount() != 0) bits |= keyBitShift;
    return bits;
}

struct Poll {
    bool penDown;
    int32_t x;
    int32_t y;
    uint16_t keys;
};

Poll poll_once(uint32_t flags) {
    // keyKeepTracking skips the adjustment; otherwise tracking is raised by one around the
    // dispatch and lowered after it.
    bool track = !(flags & keyKeepTracking) && formsLink->adjustTracking;
    if (track) formsLink->adjustTracking(1);
    if (formsLink->dispatchPending)
        formsLink->dispatchPending();
    else
        HOST().pump();
    if (track) formsLink->adjustTracking(-1);

    Poll p{false, -1, -1, 0};
    int32_t x = 0;
    int32_t y = 0;
    HOST().pointer_state(&x, &y, &p.penDown);
    if (p.penDown) {
        int32_t left = 0;
        int32_t top = 0;
        if (formsLink->topFormOrigin) formsLink->topFormOrigin(&left, &top);
        p.x = x - left;
        p.y = y - top;
    }
    uint16_t bits = read_key_bits();
    // A held bit survives only while its key is down: held Shift|F1 with only F1 down leaves F1
    // held and reports nothing.
    uint16_t held = static_cast<uint16_t>(KEY_HeldKeys() & bits);
    KEY_SetHeldKeys(held);
    p.keys = static_cast<uint16_t>(bits & ~held);
    return p;
}

} // namespace

void KEY_SetFormsLink(const KeyFormsLink* link) {
    formsLink = link;
}

int16_t KEY_GetState(uint32_t flags, int32_t* penX, int32_t* penY, uint16_t* keyBits) {
    if (penX) *penX = -1;
    if (penY) *penY = -1;
    if (keyBits) *keyBits = 0;
    // Without a forms link nothing is polled and 0 is returned with the default outputs.
    if (!formsLink) return 0;
    uint32_t wait = flags & kWaitFlags;
    Poll p{};
    for (;;) {
        p = poll_once(flags);
        bool anyKey = p.keys != 0;
        // Pen-down and key-down waits end together when either is met.
        if (((wait & keyWaitPenDown) && p.penDown) || ((wait & keyWaitKeyDown) && anyKey))
            wait &= ~(keyWaitPenDown | keyWaitKeyDown);
        if ((wait & keyWaitPenUp) && !p.penDown) wait &= ~keyWaitPenUp;
        if ((wait & keyWaitNoKey) && !anyKey) wait &= ~keyWaitNoKey;
        // A condition met once stays met, so the loop ends when each requested one has held at
        // some poll.
        if (wait == 0) break;
        HOST().sleep(kPollMs);
    }
    if (penX) *penX = p.x;
    if (penY) *penY = p.y;
    if (keyBits) *keyBits = p.keys;
    bool anyKey = p.keys != 0;
    // The ask flags test only the final poll.
    bool asked = ((flags & keyAskPenDown) && p.penDown) || ((flags & keyAskPenUp) && !p.penDown) ||
                 ((flags & keyAskKeyDown) && anyKey) || ((flags & keyAskNoKey) && !anyKey);
    return asked ? 1 : 0;
}
