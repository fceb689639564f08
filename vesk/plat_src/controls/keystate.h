// The pen and key state that tracking loops poll (KEY_GetState), and the
// link through which the form manager lends it what only it knows.
#pragma once

#include "vesk/common/vesk_types.h"

// Key bits, set while the main window is active and the key is down.
constexpr uint16_t keyBitEscape = 0x1;
constexpr uint16_t keyBitPageUp = 0x2;
constexpr uint16_t keyBitPageDown = 0x4;
constexpr uint16_t keyBitF1 = 0x8;
constexpr uint16_t keyBitF2 = 0x10;
constexpr uint16_t keyBitF3 = 0x20;
constexpr uint16_t keyBitF4 = 0x40;
constexpr uint16_t keyBitHome = 0x80;
constexpr uint16_t keyBitCancel = 0x100;
constexpr uint16_t keyBitF5 = 0x200;
constexpr uint16_t keyBitShift = 0x400; // either Shift, Caps Lock, or a counted Caps Lock press
constexpr uint16_t keyBitCtrl = 0x800;
constexpr uint16_t keyBitAlt = 0x1000;

// Flags of KEY_GetState. The wait flags make the call poll every 50 ms
// until their condition holds (keyWaitPenDown and keyWaitKeyDown together:
// until either holds); the ask flags make it return 1 when their condition
// held at the last poll.
constexpr uint32_t keyWaitPenDown = 0x1;
constexpr uint32_t keyWaitPenUp = 0x2;
constexpr uint32_t keyWaitKeyDown = 0x4;
constexpr uint32_t keyWaitNoKey = 0x8;
constexpr uint32_t keyAskPenDown = 0x10;
constexpr uint32_t keyAskPenUp = 0x20;
constexpr uint32_t keyAskKeyDown = 0x40;
constexpr uint32_t keyAskNoKey = 0x80;
constexpr uint32_t keyKeepTracking = 0x80000000; // leave the tracking counter alone

// What the form manager lends the state query while it runs. Every member
// may be null.
struct KeyFormsLink {
    // Adds delta to the forms module's tracking counter, which tells the
    // window's message handler to leave pen messages to the polling loop.
    void (*adjustTracking)(int32_t delta);
    // The forms module's caps-lock counter.
    uint32_t (*capsLockCount)();
    // The top form's left and top in the window's client coordinates.
    void (*topFormOrigin)(int32_t* left, int32_t* top);
    // Dispatches every pending window message (default: one host pump).
    void (*dispatchPending)();
};

// Installs the link when the forms module starts; null when it stops. The
// link must stay valid while installed.
void KEY_SetFormsLink(const KeyFormsLink* link);

// Polls the pen and the keys: dispatches pending window messages (raising
// the tracking counter around it unless keyKeepTracking), reports the pen
// relative to the top form (-1, -1 while it is up) and the key bits. Bits
// held since the key-mapping module started are not reported until they
// have been released. Waits as the wait flags ask. Returns 1 when one of
// the asked conditions held at the last poll, else 0; 0 (pen -1, -1, no
// key bits) when the forms module is not started. Any output may be null.
int16_t KEY_GetState(uint32_t flags, int32_t* penX, int32_t* penY, uint16_t* keyBits);
