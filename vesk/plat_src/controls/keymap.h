// The key-mapping module: its record (the key map in force, the keys held
// since start and the 20-slot event queue), the key map file, and the
// queue operations the form manager builds its event loop on.
//
// The key map file "Key_Mappings_VxRb.dat" lives in the application's
// folder ("!" of volume 0) and holds the key map text with its NUL. The
// text's syntax and translation are in keymap_text.h.
#pragma once

#include "vesk/plat_src/controls/event.h"

// Error codes of the key-mapping family.
constexpr Err errKeyNotStarted = 0xFA03;
constexpr Err errKeyQueueFull = 0xFA80;
constexpr Err errKeyQueueEmpty = 0xFA81;
constexpr Err errKeyTranslatedAway = 0xFA82;

constexpr int16_t kEventQueueSize = 20;

// Largest key map file that is read; a bigger one counts as missing (and
// is left as it is).
constexpr int32_t kKeyMapFileMax = 256 * 1024;

// KEY_LoadMap flag: do not read the file.
constexpr uint16_t keyLoadIgnoreFile = 0x1;

// Creates the module record (zeroed), puts KEY_LoadMap(0) in force and
// remembers the key bits held at this moment (KEY_GetState), so that a key
// held while the program starts is ignored until it is released. Starting a
// running module does nothing. 0, or the error of creating the record.
Err KEY_Start();

// Frees the key map in force and the record. Safe when not started.
void KEY_Stop();

// Builds a key map: the file's text (the file is created empty when it is
// missing), checked against and, where it falls short, merged into the
// string resource KMAP when there is one; with flags bit 0, or without file
// text, a copy of KMAP. Returns a block the caller frees with MEM_Free, or
// null when there is no key map (no file text and no KMAP; an empty,
// unreadable or oversized file counts as no file text).
char* KEY_LoadMap(uint16_t flags);

// Saves text (with its NUL) as the key map file, replacing the old one in
// one step, and puts a copy of it in force (null or empty text: no key map
// in force). 0; errKeyNotStarted; the allocator's error (the old map stays
// in force); the file layer's error when the file could not be written
// (the copy is in force all the same).
Err KEY_SetMap(const char* text);

// The key map text in force, or null. Owned by the module.
const char* KEY_CurrentMap();

// The key bits held since start and not yet released (0 when not started).
uint16_t KEY_HeldKeys();
// Replaces the held key bits (the state query keeps them up to date).
void KEY_SetHeldKeys(uint16_t bits);

// ---- Event queue --------------------------------------------------------

// Queues an event (first in, first out) and remembers it as the last posted
// event. 0; errKeyQueueFull when 20 are waiting (the event is dropped);
// errKeyNotStarted.
Err KEY_EventPost(uint32_t type, uint32_t param1, uint32_t param2, int16_t source);

// Takes the oldest event. 0; errKeyQueueEmpty; errKeyNotStarted.
Err KEY_EventTake(Event* out);

// Number of events waiting (0 when not started).
int16_t KEY_EventCount();

// The last event posted, untranslated. 0, or errKeyNotStarted.
Err KEY_EventLast(Event* out);

// Drops every waiting event.
void KEY_EventFlush();
