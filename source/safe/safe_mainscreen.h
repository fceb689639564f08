// The main screen: the library's file chooser run on form Main, listing the
// data stores of the application folder, with the safe's three callbacks
// (filter, describe, action), the preferences dialog, and the help and
// about texts.
#pragma once

#include "vesk/vesk_src/gui/getfile.h"

// The chooser's result word when a start-up password request was cancelled:
// the main form closes and the program ends.
constexpr FourCC kMainResultQuit = FCC("PASS");

// The 36-byte extra data of a listed store, sorted as text by the chooser.
struct MainRowExtra {
    char name[32];     // display name, NUL-terminated, at most 31 characters
    uint16_t pageFlag; // 1 when the layout tag begins with '!'
    uint8_t pad[2];
};
static_assert(sizeof(MainRowExtra) == 36);

// Runs the main screen until the main form closes (step 3 of the entry:
// the volume is 0 and the path buffer holds "!"). Returns the dialog's
// result word (kMainResultQuit when a start-up password was cancelled).
FourCC SAFE_MainRun();

// The chooser callbacks (signatures of GetFileFilter, GetFileDescribe and
// GetFileAction).
int16_t SAFE_MainFilter(int32_t row, int16_t volume, const char* path, const char* name,
                        uint32_t size, uintptr_t user, uint32_t entryFlags, uint32_t reserved,
                        const void** extra, int32_t* extraSize);
int16_t SAFE_MainDescribe(int32_t row, int16_t volume, const char* path, char* name, uint32_t size,
                          uintptr_t user, uint32_t entryFlags, uint32_t reserved, const void* extra,
                          Surface* surface, DrawState* pen, const Rect* rowRect, bool selected,
                          uint32_t* icon, char* description, int16_t descriptionSize);
int16_t SAFE_MainEvent(FourCC formTag, Form* form, GetFileState* state, FourCC* result,
                       int16_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e,
                       intptr_t f);

// The preferences dialog on form Pref or DPrf; applies what it changed
// (display settings redraw every form) unless it ends with CANC.
void SAFE_PrefsDialog(FourCC formTag);
