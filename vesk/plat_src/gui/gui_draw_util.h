// Small drawing helpers that the form and control drawing, the file
// chooser and the pickers share: showing or hiding a control with its area
// redrawn, the drawing state for a text and its width, the narrowing of
// computed coordinates to the 16-bit ones of rectangles, and hit tests.
#pragma once

#include "vesk/common/vesk_types.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/gui/forms.h"

// Shows the control or hides it (objNotUsable); on a form that is on
// screen it is drawn or its area cleared at once. Nothing when obj is null
// or already in the wanted state, so calling it on every refresh costs no
// drawing.
void gui_set_visible(FormObject* obj, bool visible);

// A default drawing state for text in the font and foreground colour,
// drawn without filling its background. The caller owns the copy.
DrawState gui_text_state(int32_t font, uint32_t colour);

// The width in pixels of the whole NUL-terminated text in the font, as a
// default drawing state would draw it.
int16_t gui_text_width(const char* text, int32_t font);

// A computed coordinate or size as the 16-bit value rectangles hold.
inline int16_t s16(int32_t v) { return static_cast<int16_t>(v); }

// Whether the point lies in the rectangle (its right and bottom edges
// excluded).
inline bool gui_inside(const Rect& r, int32_t x, int32_t y) {
    return x >= r.left && y >= r.top && x < r.left + r.width && y < r.top + r.height;
}

// The colour num/den of the way from a to b (0x00RRGGBB, each part mixed
// on its own).
inline uint32_t gui_mix(uint32_t a, uint32_t b, int num, int den) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= static_cast<uint32_t>(ca + (cb - ca) * num / den) << shift;
    }
    return out;
}
