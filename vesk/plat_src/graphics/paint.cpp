/*
 * Turns a Surface into a Painter through which the primitives write pixels. paint_begin takes one
 * of two paths: a window-backed surface draws on its host context, which is always 24-bit in host
 * layout, and any other surface draws on its own locked pixels at its own depth. Either way it
 * limits drawing to the clip rectangle inside the buffer. value_of picks the pixel value that
 * belongs to the target's depth. paint_span packs those values per depth and records what it drew
 * on a host context. Every paint_begin, including a failed one, must be paired with paint_end,
 * which releases the context or unlocks the surface.
 */
#include "vesk/plat_src/graphics/paint.h"

#include "vesk/plat_src/graphics/hostdraw.h"

#include <algorithm>
#include <cstring>

namespace {
// A host context or a 24-bit surface takes the state's 0x00RRGGBB colour as it is. Other depths
// use the per-depth value stored in the state, and any depth other than 24, 16, 8, 4 or 2 falls to
// the 1-bit field.
uint32_t value_of(const Painter& p, const DrawState& s, bool fore) {
    if (p.host() || p.depth == 24) return fore ? s.foreground : s.background;
    switch (p.depth) {
    case 16:
        return fore ? s.fore555 : s.back555;
    case 8:
        return fore ? s.foreIndex : s.backIndex;
    case 4:
        return static_cast<uint16_t>(fore ? s.foreGrey4 : s.backGrey4);
    case 2:
        return static_cast<uint16_t>(fore ? s.foreGrey2 : s.backGrey2);
    default:
        return static_cast<uint16_t>(fore ? s.foreGrey1 : s.backGrey1);
    }
}

// The origin is the clip corner because callers add it to their relative coordinates. The limit is
// the clip rectangle intersected with [0, width) x [0, height). For example, clip left -5 and
// width 20 on a 10-pixel buffer gives origin -5, left 0 and right 10.
void limit_to(Painter& p, int32_t width, int32_t height) {
    const Rect& c = p.surface->clip;
    p.originX = c.left;
    p.originY = c.top;
    p.left = std::max<int32_t>(0, c.left);
    p.top = std::max<int32_t>(0, c.top);
    p.right = std::min<int32_t>(width, c.left + c.width);
    p.bottom = std::min<int32_t>(height, c.top + c.height);
}
} // namespace

bool paint_begin(Painter& p, Surface* surface, const DrawState* caller) {
    // The painter is reset and its surface stored before any early return, so that paint_end on a
    // failed begin releases exactly what was taken.
    p = Painter{};
    GFX_DrawStateInit(&p.state);
    if (caller) GFX_DrawStateCopy(&p.state, caller);
    p.surface = surface;
    if (!surface) return false;
    if (surface->window) {
        p.canvas = SURF_GetDC(surface);
        // The canvas stays set even when hd_begin fails, so paint_end still hands it back.
        if (!hd_begin(p.canvas)) return false;
        p.pixels = p.canvas->pixels.pixels;
        p.rowBytes = p.canvas->pixels.rowBytes;
        p.depth = 24;
        limit_to(p, p.canvas->pixels.width, p.canvas->pixels.height);
        return true;
    }
    p.pixels = SURF_Lock(surface);
    p.rowBytes = surface->rowBytes;
    p.depth = surface->depth;
    // A 16-bit memory surface without the host-layout flag stores each pixel high byte first.
    p.swapped16 = surface->depth == 16 && !(surface->flags & surfHostLayout);
    // Scale is in 1/256 units, so a surface 100 wide at scale 512 is limited to 200 pixels.
    limit_to(p, surface->width * surface->scale / 256, surface->height * surface->scale / 256);
    return p.pixels != nullptr;
}

void paint_end(Painter& p) {
    if (!p.surface) return;
    if (p.surface->window)
        SURF_ReleaseDC(p.surface, p.canvas);
    else
        SURF_Unlock(p.surface);
    p.canvas = nullptr;
    p.pixels = nullptr;
}

uint32_t paint_fore(const Painter& p) {
    return value_of(p, p.state, true);
}
uint32_t paint_back(const Painter& p) {
    return value_of(p, p.state, false);
}

// Works on a copy so that the painter's own foreground is left unchanged; GFX_SetForeColor fills
// in the per-depth fields that value_of reads.
uint32_t paint_value(const Painter& p, uint32_t color) {
    DrawState s = p.state;
    GFX_SetForeColor(&s, color);
    return value_of(p, s, true);
}

void paint_span(Painter& p, int32_t y, int32_t x1, int32_t x2, uint32_t v) {
    if (y < p.top || y >= p.bottom || !p.pixels) return;
    x1 = std::max(x1, p.left);
    // x2 is inclusive while right is exclusive, hence right - 1.
    x2 = std::min(x2, p.right - 1);
    if (x1 > x2) return;
    uint8_t* row = p.pixels + static_cast<size_t>(y) * p.rowBytes;
    int32_t n = x2 - x1 + 1;
    switch (p.depth) {
    case 24: {
        // Host layout is blue, green, red; a plain memory surface keeps the
        // order in which 24-bit rows are read: red, green, blue.
        uint8_t a = static_cast<uint8_t>(v >> 16), b = static_cast<uint8_t>(v >> 8),
                c = static_cast<uint8_t>(v);
        if (p.host()) std::swap(a, c);
        uint8_t* q = row + x1 * 3;
        for (int32_t i = 0; i < n; ++i, q += 3) {
            q[0] = a;
            q[1] = b;
            q[2] = c;
        }
        break;
    }
    case 16: {
        uint8_t first = static_cast<uint8_t>(p.swapped16 ? v >> 8 : v);
        uint8_t second = static_cast<uint8_t>(p.swapped16 ? v : v >> 8);
        uint8_t* q = row + x1 * 2;
        for (int32_t i = 0; i < n; ++i, q += 2) {
            q[0] = first;
            q[1] = second;
        }
        break;
    }
    case 8:
        std::memset(row + x1, static_cast<int>(v & 0xFF), static_cast<size_t>(n));
        break;
    default:
        // Pixels narrower than a byte are packed leftmost in the high bits. At depth 2 and x 5 the
        // pixel starts at bit 10, so shift is 8 - 2 - 2 = 4 and the mask is 0x30 in byte 1.
        for (int32_t x = x1; x <= x2; ++x) {
            int32_t bit = x * p.depth;
            int shift = 8 - p.depth - bit % 8;
            uint8_t mask = static_cast<uint8_t>(((1u << p.depth) - 1) << shift);
            row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | ((v << shift) & mask));
        }
        break;
    }
    // The span is marked after clipping, so only pixels that were actually written count as dirty.
    if (p.canvas) hd_mark(p.canvas, x1, y, x2 + 1, y + 1);
}
