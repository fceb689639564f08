// Small pieces of state the library keeps between runs, in the
// application's folder ("!" of volume 0):
//
// - "Window_Preferences_VxRb": the main window's outer rectangle as text,
//   four signed 16-bit numbers each followed by one space ("%hd %hd %hd %hd ").
//   It is rewritten from its start without truncation, so anything after the
//   fourth number is ignored.
// - "Saved_Preferences_VxRb": a block the application saves and loads whole,
//   behind a little-endian header: "PREF", u16 version, u16 reserved (0),
//   u32 block size, then the block.
#pragma once

#include "vesk/common/vesk_types.h"

// The application's creator code, which names the library's files.
constexpr FourCC kAppCreator = FCC("VxRb");

// Results of PREF_Load.
constexpr Err errPrefNotFound = 0xF183;   // missing, unreadable header, or no "PREF"
constexpr Err errPrefBadVersion = 0xF184; // written with another version

// The window preferences file is read only this far.
constexpr int32_t kWindowPrefsMax = 80;

// Reads the saved window rectangle. True, with *out set, when the file was
// read and is plausible (left and top not negative, width and height both
// above 50); false leaves *out alone, and the window keeps what the host
// gave it.
bool PREF_WindowLoad(Rect* out);

// Writes the window's outer rectangle. 0, or the file layer's error.
Err PREF_WindowSave(const Rect& window);

// Loads a saved block: checks "PREF" (errPrefNotFound when the file is
// missing, shorter than its header or starts otherwise) and the version
// (errPrefBadVersion), then reads the smaller of the saved size and size
// into block. A file shorter than its saved size fills only what it holds.
// 0 on success.
Err PREF_Load(void* block, int32_t size, uint16_t version);

// Saves size bytes of block with the given version. The new file replaces
// the old one in one step, so an interrupted save leaves the previous
// preferences. 0, or the file layer's error of creating or writing the file.
Err PREF_Save(const void* block, int32_t size, uint16_t version);

// Writes a file of the application's folder so that it replaces the old
// one in one step (a temporary file, flushed, then renamed over it). 0, or
// the file layer's error. Shared by the preferences and the key map file.
Err PREF_ReplaceAppFile(const char* name, const void* data, int32_t size);

// Removes the temporary file a replacement of name that was cut short
// (the machine stopped before the rename) left behind: the old file is
// still the one in force, and the leftover may hold a copy of settings.
// The readers of the files call it.
void PREF_DropReplacement(const char* name);
