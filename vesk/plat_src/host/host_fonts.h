// The host's font engine: sans-serif faces found through fontconfig
// (Liberation Sans, else DejaVu Sans, else whatever the machine calls
// sans-serif) and rasterised by SDL2_ttf. Both host backends measure and
// draw text through it, so measurements are the same with and without a
// display. Texts are Windows-1252; one byte is one character.
#pragma once

#include "vesk/plat_src/host/host.h"

#include <cstdint>

// An open face at one size. Owned by the engine's cache; callers hold a
// reference from HOST_FontOpen to HOST_FontRelease.
struct HostFont;

// A font whose line box (ascent plus descent) is as tall as possible without
// exceeding cellHeight pixels; weight 600 or more picks the bold face. Fonts
// are cached by (cell height, weight): opening the same pair again returns
// the same font with one more reference. Null when no face can be opened.
HostFont* HOST_FontOpen(int32_t cellHeight, int32_t weight);
// Gives one reference back and clears the variable; the face is closed with
// its last reference. Null does nothing.
void HOST_FontRelease(HostFont** var);
// Fonts currently open (for tests of the cache).
int32_t HOST_FontOpenCount();

// The cell height the font was asked for and the height of its line box.
int32_t HOST_FontCellHeight(const HostFont* font);
int32_t HOST_FontBoxHeight(const HostFont* font);

// The width in pixels of the first length characters of text, measured as
// one string (kerning included). Text stops early at a NUL.
int32_t HOST_FontWidth(HostFont* font, const char* text, int32_t length);
// How many of the first length characters fit in width pixels; their width
// through outWidth (may be null). Text stops early at a NUL.
int32_t HOST_FontFit(HostFont* font, const char* text, int32_t length, int32_t width,
                     int32_t* outWidth);

// Draws the first length characters with the left edge of the line box at
// (x, y) of a 24-bit top-down buffer (blue, green, red), blending the
// anti-aliased coverage onto the pixels in colour 0x00RRGGBB. Nothing is
// drawn outside [clipLeft, clipRight) x [clipTop, clipBottom) or the buffer.
// Returns the width drawn.
int32_t HOST_FontDraw(HostFont* font, const char* text, int32_t length, const HostPixels& dst,
                      int32_t x, int32_t y, int32_t clipLeft, int32_t clipTop, int32_t clipRight,
                      int32_t clipBottom, uint32_t color);
