// The drawing target shared by the primitives: where the pixels are, how a
// colour becomes a pixel value there, and the limits drawing must keep.
// Internal to the graphics module.
#pragma once

#include "vesk/plat_src/graphics/surface.h"

struct Painter {
    Surface* surface = nullptr;
    HostCanvas* canvas = nullptr; // set for host drawing (window-backed surfaces, the screen)
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    int16_t depth = 0;
    bool swapped16 = false; // 16-bit pixels high byte first
    // The drawing limit in pixels: [left, right) x [top, bottom).
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // The clip rectangle's top left corner, which coordinates are relative to.
    int32_t originX = 0, originY = 0;
    DrawState state{}; // the working copy of the caller's state
    bool host() const { return canvas != nullptr; }
};

// Prepares drawing on the surface with a copy of the caller's state (or the
// initial state). False when there is nothing to draw on; paint_end must
// still be called.
bool paint_begin(Painter& p, Surface* surface, const DrawState* caller);
// Gives the pixels back; what was drawn on the window shows.
void paint_end(Painter& p);

// Pixel values on this target: of the state's foreground or background,
// and of any colour 0x00RRGGBB.
uint32_t paint_fore(const Painter& p);
uint32_t paint_back(const Painter& p);
uint32_t paint_value(const Painter& p, uint32_t color);

// Sets the pixels x1 to x2 (both included, absolute) of row y, cut to the
// limit.
void paint_span(Painter& p, int32_t y, int32_t x1, int32_t x2, uint32_t value);
inline void paint_pixel(Painter& p, int32_t x, int32_t y, uint32_t value) {
    paint_span(p, y, x, x, value);
}
