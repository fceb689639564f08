// Host drawing contexts: 24-bit pixel buffers in the host's layout (rows
// top-down, blue, green, red) that the primitives draw on directly. A
// context is either the memory context of a window-backed surface, over the
// surface's own bitmap, or a context of the main window, over the host's
// client-area buffer; what is drawn on the window shows when the context
// is flushed.
#pragma once

#include "vesk/plat_src/host/host.h"

struct HostCanvas {
    Host* window;      // the window's host, or null for a bitmap's context
    HostPixels pixels; // the current buffer (refreshed by hd_begin for a window)
    int32_t dirtyLeft; // the part drawn since the last flush; empty when
    int32_t dirtyTop;  // right <= left
    int32_t dirtyRight;
    int32_t dirtyBottom;
};

// A context over a bitmap's pixels. The caller frees it with hd_free; the
// bitmap stays the caller's.
HostCanvas* hd_bitmap_context(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height);
// A context of the main window of host; null without a window.
HostCanvas* hd_window_context(Host* host);
// Flushes and frees the context held by *var and clears the variable.
void hd_free(HostCanvas** var);

// Makes the context's pixels current (a window's buffer is replaced when it
// is resized); false when there is nothing to draw on.
bool hd_begin(HostCanvas* c);
// Notes that the rectangle [left, right) x [top, bottom) was drawn.
void hd_mark(HostCanvas* c, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Shows what was drawn on a window context since the last flush.
void hd_flush(HostCanvas* c);

// Copies w x h pixels from (sx, sy) of src to (dx, dy) of dst, limited to
// both buffers; the two may be the same context.
void hd_copy(HostCanvas* dst, int32_t dx, int32_t dy, HostCanvas* src, int32_t sx, int32_t sy,
             int32_t w, int32_t h);
