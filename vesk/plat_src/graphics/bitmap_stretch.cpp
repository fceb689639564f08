// The scaled copy between surfaces: nearest neighbour with an integer error
// accumulator per axis.
#include "vesk/plat_src/graphics/bitmap.h"

#include "vesk/plat_src/graphics/paint.h"

#include <algorithm>
#include <cstdint>

namespace {

// Reads and writes raw pixel values of a surface with pixels, at any depth.
// 16-bit values follow the surface's byte order; 24-bit values are the
// three bytes as stored.
uint32_t get_pixel(const Surface* s, int32_t x, int32_t y) {
    const uint8_t* row = s->pixels + static_cast<int64_t>(y) * s->rowBytes;
    switch (s->depth) {
    case 24:
        return static_cast<uint32_t>(row[3 * x] << 16 | row[3 * x + 1] << 8 | row[3 * x + 2]);
    case 16:
        return static_cast<uint32_t>(row[2 * x] << 8 | row[2 * x + 1]);
    case 8:
        return row[x];
    default: {
        int32_t bit = x * s->depth;
        return (row[bit / 8] >> (8 - s->depth - bit % 8)) & ((1u << s->depth) - 1);
    }
    }
}

void put_pixel(Surface* s, int32_t x, int32_t y, uint32_t value) {
    uint8_t* row = s->pixels + static_cast<int64_t>(y) * s->rowBytes;
    switch (s->depth) {
    case 24:
        row[3 * x] = static_cast<uint8_t>(value >> 16);
        row[3 * x + 1] = static_cast<uint8_t>(value >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(value);
        return;
    case 16:
        row[2 * x] = static_cast<uint8_t>(value >> 8);
        row[2 * x + 1] = static_cast<uint8_t>(value);
        return;
    case 8:
        row[x] = static_cast<uint8_t>(value);
        return;
    default: {
        int32_t bit = x * s->depth;
        int shift = 8 - s->depth - bit % 8;
        uint8_t mask = static_cast<uint8_t>(((1u << s->depth) - 1) << shift);
        row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | ((value << shift) & mask));
    }
    }
}

int32_t pixel_width(const Surface* s) {
    return s->width * s->scale / 256;
}
int32_t pixel_height(const Surface* s) {
    return s->height * s->scale / 256;
}

// Scales src's rectangle (sx, sy, sw, sh) onto dst's (dx, dy, dw, dh); both
// surfaces have pixels of the same depth. Source positions stay inside the
// source rectangle, destination positions inside the destination surface.
void scale_pixels(Surface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Surface* src,
                  int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    int32_t srcRow = sy, errY = 0;
    for (int32_t y = 0; y < dh; ++y) {
        int32_t srcCol = sx, errX = 0;
        for (int32_t x = 0; x < dw; ++x) {
            put_pixel(dst, dx + x, dy + y, get_pixel(src, srcCol, srcRow));
            for (errX += sw; errX >= dw && srcCol < sx + sw - 1; errX -= dw)
                ++srcCol;
        }
        for (errY += sh; errY >= dh && srcRow < sy + sh - 1; errY -= dh)
            ++srcRow;
    }
}

// The colour of a raw pixel value of a surface below 24 bits: palette
// index, RGB555, or grey level with 0 white.
uint32_t colour_of(const Surface* s, const GfxModule* m, uint32_t v) {
    switch (s->depth) {
    case 16: {
        uint32_t r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
        return (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
    }
    case 8:
        return m->palette[v & 0xFF];
    default: {
        uint32_t top = (1u << s->depth) - 1;
        uint32_t level = 255 - v * 255 / top;
        return level << 16 | level << 8 | level;
    }
    }
}

// Scales a source below 24 bits onto a window-backed surface or the screen,
// turning its values into colours on the way; the converter has no rule
// that reaches host pixels.
void scale_onto_host(Surface* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                     const Surface* src, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    const GfxModule* m = GFX_Module();
    Painter p;
    if (m && paint_begin(p, dst, nullptr)) {
        int32_t srcRow = sy, errY = 0;
        for (int32_t y = 0; y < dh; ++y) {
            int32_t srcCol = sx, errX = 0;
            for (int32_t x = 0; x < dw; ++x) {
                // Absolute pixels: the painter's origin is the clip's corner.
                uint32_t colour = colour_of(src, m, get_pixel(src, srcCol, srcRow));
                int32_t ax = dx + x, ay = dy + y;
                if (ax >= p.left && ax < p.right && ay >= p.top && ay < p.bottom)
                    paint_pixel(p, ax, ay, colour);
                for (errX += sw; errX >= dw && srcCol < sx + sw - 1; errX -= dw)
                    ++srcCol;
            }
            for (errY += sh; errY >= dh && srcRow < sy + sh - 1; errY -= dh)
                ++srcRow;
        }
    }
    paint_end(p);
}

} // namespace

Err SURF_StretchBlit(Surface* dst, int16_t dx16, int16_t dy16, int16_t dw16, int16_t dh16,
                     Surface* src, int16_t sx16, int16_t sy16, int16_t sw16, int16_t sh16,
                     uint32_t options) {
    if (!dst || !src || !src->pixels) return errGfxFail;
    int64_t dx = dx16, dy = dy16, dw = dw16, dh = dh16;
    int64_t sx = sx16, sy = sy16, sw = sw16, sh = sh16;
    Rect clip = dst->clip;
    int64_t cl = clip.left, ct = clip.top, cr = int64_t{clip.left} + clip.width,
            cb = int64_t{clip.top} + clip.height;
    if (!(options & surfStretchUnscaled)) {
        auto scaled = [](int64_t v, int32_t scale) { return v * scale / 256; };
        dx = scaled(dx, dst->scale), dy = scaled(dy, dst->scale);
        dw = scaled(dw, dst->scale), dh = scaled(dh, dst->scale);
        sx = scaled(sx, src->scale), sy = scaled(sy, src->scale);
        sw = scaled(sw, src->scale), sh = scaled(sh, src->scale);
        cl = scaled(cl, dst->scale), ct = scaled(ct, dst->scale);
        cr = scaled(cr, dst->scale), cb = scaled(cb, dst->scale);
    }
    // The source rectangle must lie inside the source's pixels.
    if (sx < 0 || sy < 0 || sx + sw > pixel_width(src) || sy + sh > pixel_height(src))
        return errGfxFail;
    if (dw < 1 || dh < 1 || sw < 1 || sh < 1) return errGfxFail;
    // Cut the destination to its clip (and the surface), moving the source
    // rectangle in proportion.
    if (dst->pixels) {
        cl = std::max<int64_t>(cl, 0), ct = std::max<int64_t>(ct, 0);
        cr = std::min<int64_t>(cr, pixel_width(dst)), cb = std::min<int64_t>(cb, pixel_height(dst));
    }
    if (dx < cl) {
        int64_t cut = cl - dx, move = cut * sw / dw;
        sx += move, sw -= move, dw -= cut, dx = cl;
    }
    if (dy < ct) {
        int64_t cut = ct - dy, move = cut * sh / dh;
        sy += move, sh -= move, dh -= cut, dy = ct;
    }
    if (dx + dw > cr && dw > 0) {
        int64_t keep = cr - dx;
        sw = keep > 0 ? std::max<int64_t>(1, sw * keep / dw) : 0, dw = keep;
    }
    if (dy + dh > cb && dh > 0) {
        int64_t keep = cb - dy;
        sh = keep > 0 ? std::max<int64_t>(1, sh * keep / dh) : 0, dh = keep;
    }
    if (dw < 1 || dh < 1 || sw < 1 || sh < 1 || dw > INT16_MAX || dh > INT16_MAX) return errGfxFail;

    bool sameLayout = (dst->flags & surfHostLayout) == (src->flags & surfHostLayout);
    bool direct = dst->pixels && !(dst->flags & surfScreen) && dst->depth == src->depth &&
                  sameLayout && (dst->depth >= 8 || dw * dst->depth % 8 == 0);
    if (direct) {
        scale_pixels(dst, static_cast<int32_t>(dx), static_cast<int32_t>(dy),
                     static_cast<int32_t>(dw), static_cast<int32_t>(dh), src,
                     static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sw),
                     static_cast<int32_t>(sh));
        return errNone;
    }
    if (dst->window && src->depth < 24) {
        scale_onto_host(dst, static_cast<int32_t>(dx), static_cast<int32_t>(dy),
                        static_cast<int32_t>(dw), static_cast<int32_t>(dh), src,
                        static_cast<int32_t>(sx), static_cast<int32_t>(sy),
                        static_cast<int32_t>(sw), static_cast<int32_t>(sh));
        return errNone;
    }
    // Scale into a plain surface of the source's depth, then let SURF_Blit
    // convert it onto the destination.
    Surface* temp = nullptr;
    if (Err err = SURF_Create(&temp, static_cast<int16_t>(dw + 7), static_cast<int16_t>(dh),
                              src->depth, 256))
        return err;
    if (!temp->pixels) {
        SURF_Free(&temp);
        return errGfxFail;
    }
    scale_pixels(temp, 0, 0, static_cast<int32_t>(dw), static_cast<int32_t>(dh), src,
                 static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sw),
                 static_cast<int32_t>(sh));
    SURF_SetClip(dst, nullptr);
    SURF_Blit(dst, nullptr, static_cast<int16_t>(dx), static_cast<int16_t>(dy), 0, 0,
              static_cast<int16_t>(dw), static_cast<int16_t>(dh), temp, nullptr, surfBlitUnscaled);
    SURF_SetClip(dst, &clip);
    SURF_Free(&temp);
    return errNone;
}
