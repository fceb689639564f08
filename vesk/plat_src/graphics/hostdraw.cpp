/*
 * Wraps either a caller's 24-bit pixel buffer or a host window's buffer in a HostCanvas that
 * collects one dirty rectangle. Drawing code calls hd_begin first, which refreshes a window
 * canvas's pixel pointer, and hd_mark after writing; hd_flush hands the rectangle to the window's
 * present and empties it. hd_free flushes before deleting the canvas. hd_copy moves 3-byte pixels
 * between two canvases.
 */
#include "vesk/plat_src/graphics/hostdraw.h"

#include <algorithm>
#include <cstring>

HostCanvas* hd_bitmap_context(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) {
    if (!pixels) return nullptr;
    // A bitmap canvas has no window, so hd_flush only clears its rectangle.
    return new HostCanvas{nullptr, {pixels, rowBytes, width, height}, 0, 0, 0, 0};
}

HostCanvas* hd_window_context(Host* host) {
    if (!host || !host->has_window()) return nullptr;
    return new HostCanvas{host, host->window_pixels(), 0, 0, 0, 0};
}

void hd_free(HostCanvas** var) {
    if (!var || !*var) return;
    hd_flush(*var);
    delete *var;
    *var = nullptr;
}

bool hd_begin(HostCanvas* c) {
    if (!c) return false;
    if (c->window) c->pixels = c->window->window_pixels();
    return c->pixels.pixels != nullptr;
}

void hd_mark(HostCanvas* c, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!c || right <= left || bottom <= top) return;
    // right <= left marks the rectangle as empty; the first mark replaces it, and later marks grow
    // it to the union.
    if (c->dirtyRight <= c->dirtyLeft) {
        c->dirtyLeft = left;
        c->dirtyTop = top;
        c->dirtyRight = right;
        c->dirtyBottom = bottom;
        return;
    }
    c->dirtyLeft = std::min(c->dirtyLeft, left);
    c->dirtyTop = std::min(c->dirtyTop, top);
    c->dirtyRight = std::max(c->dirtyRight, right);
    c->dirtyBottom = std::max(c->dirtyBottom, bottom);
}

void hd_flush(HostCanvas* c) {
    if (!c || c->dirtyRight <= c->dirtyLeft) return;
    if (c->window && c->window->has_window())
        c->window->present(c->dirtyLeft, c->dirtyTop, c->dirtyRight - c->dirtyLeft,
                           c->dirtyBottom - c->dirtyTop);
    // Zeros are the empty rectangle that the next hd_mark replaces.
    c->dirtyLeft = c->dirtyTop = c->dirtyRight = c->dirtyBottom = 0;
}

void hd_copy(HostCanvas* dst, int32_t dx, int32_t dy, HostCanvas* src, int32_t sx, int32_t sy,
             int32_t w, int32_t h) {
    if (!hd_begin(dst) || !hd_begin(src)) return;
    const HostPixels& d = dst->pixels;
    const HostPixels& s = src->pixels;
    // Cut the rectangle to both buffers, moving both origins together.
    int32_t shiftX = std::max({0, -sx, -dx}), shiftY = std::max({0, -sy, -dy});
    sx += shiftX, dx += shiftX, w -= shiftX;
    sy += shiftY, dy += shiftY, h -= shiftY;
    w = std::min({w, s.width - sx, d.width - dx});
    h = std::min({h, s.height - sy, d.height - dy});
    if (w <= 0 || h <= 0) return;
    // Walk upwards when copying down within one buffer, so that rows are
    // read before they are overwritten.
    bool upwards = d.pixels == s.pixels && dy > sy;
    for (int32_t i = 0; i < h; ++i) {
        int32_t row = upwards ? h - 1 - i : i;
        // memmove also covers horizontal overlap inside one row.
        std::memmove(d.pixels + static_cast<size_t>(dy + row) * d.rowBytes + dx * 3,
                     s.pixels + static_cast<size_t>(sy + row) * s.rowBytes + sx * 3,
                     static_cast<size_t>(w) * 3);
    }
    // Only the destination is marked, and only the clipped area.
    hd_mark(dst, dx, dy, dx + w, dy + h);
}
