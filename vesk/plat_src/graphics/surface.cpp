/*
 * Creates, describes, frees and copies Surfaces, each of which is a node in the graphics module's
 * surface list. SURF_Create first tries to give a 24-bit surface a host bitmap with its own memory
 * context, when a main window exists. Otherwise, or when that fails, the surface owns an
 * even-length-row buffer. SURF_GetScreen describes the main window and is marked borrowed, so
 * freeing it releases no pixels. SURF_GetDC and SURF_ReleaseDC hand out contexts: a surface keeps
 * its memory context, a counted program-wide held window context is only flushed on release, and
 * any other window context is made on request and freed on release. SURF_Blit copies through the
 * host when either side has a window, and otherwise row by row with depth conversion.
 */
#include "vesk/plat_src/graphics/surface.h"

#include "vesk/common/memory.h"
#include "vesk/plat_src/graphics/hostdraw.h"
#include "vesk/plat_src/machine/machine.h"

#include <algorithm>
#include <cstdlib>

namespace {
// The source tag passed with __LINE__ to MEM_Alloc and MEM_Free.
constexpr const char* kSrc = "../vesk/plat_src/graphics/surface";

// The program-wide held pair of SURF_HoldWindowDC.
Host* held_window = nullptr;
// One window context shared by all nested holds. It is made by the first SURF_HoldWindowDC and
// freed when hold_count drops back to 0.
HostCanvas* held_context = nullptr;
int32_t hold_count = 0;

bool valid_depth(int16_t depth) {
    return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 24;
}

// On failure *out is null. On success the surface is already linked into the module's list, so
// every caller must free it with NODE_Free or SURF_Free.
Err new_surface(Surface** out, GfxModule** module) {
    *out = nullptr;
    *module = GFX_Module();
    if (!*module) return errGfxNotStarted;
    Surface* s = nullptr;
    if (Err err = NODE_New(&s, nullptr)) return err;
    NODE_Insert(&(*module)->surfaces, &s->node, false);
    s->module = *module;
    *out = s;
    return errNone;
}

// Gives the surface a host bitmap and its context; false leaves it a plain
// memory surface in every respect.
bool make_window_backed(Surface* s, int32_t bytesPerRow, int32_t pixelHeight) {
    // Host rows are padded to a multiple of 4 bytes, so 10 pixels of 3 bytes, which is 30 bytes,
    // become 32.
    int32_t rowBytes = (bytesPerRow + 3) & ~3;
    if (rowBytes > INT16_MAX) return false;
    auto* bits =
        static_cast<uint8_t*>(std::calloc(static_cast<size_t>(rowBytes) * pixelHeight + 1, 1));
    if (!bits) return false;
    HostCanvas* context = hd_bitmap_context(bits, rowBytes, bytesPerRow / 3, pixelHeight);
    if (!context) {
        std::free(bits);
        return false;
    }
    // The surface's fields are set only after everything has succeeded. From then on the window
    // field sends paint_begin and SURF_Blit down the host path.
    s->rowBytes = static_cast<int16_t>(rowBytes);
    s->window = s->module->mainWindow;
    s->flags |= surfHostLayout;
    s->hostBitmap = bits;
    s->memoryContext = context;
    s->pixels = bits;
    return true;
}
} // namespace

Err SURF_Create(Surface** out, int16_t width, int16_t height, int16_t depth, int16_t scale) {
    GfxModule* m = nullptr;
    Surface* s = nullptr;
    if (Err err = new_surface(out, &m)) return err;
    s = *out;
    *out = nullptr;
    // Both 0 and -1 mean scale 256, that is, one pixel per unit.
    if (scale == 0 || scale == -1) scale = 256;
    s->width = width;
    s->height = height;
    s->depth = depth;
    s->scale = scale;
    s->colour = depth > 7;
    s->clip = {0, 0, width, height};
    int32_t pixelWidth = scale * width / 256, pixelHeight = scale * height / 256;
    // Row bytes come from the bit count, rounded up to a whole byte and then to an even count. A
    // width of 10 at depth 4 gives 40 bits, so r is 5 and evenRow is 6.
    int32_t r = (pixelWidth * depth + 7) / 8;
    int32_t evenRow = (r + 1) & ~1;
    bool fits =
        valid_depth(depth) && width >= 0 && height >= 0 && scale > 0 && evenRow <= INT16_MAX;
    // If the window-backed path fails, the code falls through to a plain buffer with the even row
    // length.
    if (fits && depth == 24 && m->mainWindow && m->mainWindow->has_window() &&
        make_window_backed(s, r, pixelHeight)) {
        *out = s;
        return errNone;
    }
    if (fits) {
        s->rowBytes = static_cast<int16_t>(evenRow);
        // At least one byte is allocated, so an empty surface still has a pixel pointer.
        int32_t size = std::max(1, evenRow * pixelHeight);
        if (MEM_Alloc(&s->ownBuffer, size, 0, true, 0, kSrc, __LINE__) == 0) {
            s->pixels = s->ownBuffer;
            *out = s;
            return errNone;
        }
    }
    // Any failure unlinks and frees the node, leaving *out null.
    NODE_Free(&s, false, 0);
    return errGfxNoMemory;
}

Err SURF_GetScreen(Surface** out) {
    GfxModule* m = nullptr;
    if (Err err = new_surface(out, &m)) return err;
    Surface* s = *out;
    // A borrowed surface keeps SURF_Free from releasing a context, a bitmap or a buffer.
    s->borrowed = 1;
    s->flags = surfScreen;
    s->window = m->mainWindow;
    int32_t width = 0, height = 0;
    if (s->window && s->window->window_rect(nullptr, nullptr, &width, &height)) {
        s->width = static_cast<int16_t>(std::min(width, int32_t{INT16_MAX}));
        s->height = static_cast<int16_t>(std::min(height, int32_t{INT16_MAX}));
        s->depth = static_cast<int16_t>(SYS_GetFeature(sysFeatureDepth));
        s->rowBytes = static_cast<int16_t>(std::min(s->width * s->depth / 8, int32_t{INT16_MAX}));
        s->scale = static_cast<int16_t>(SYS_GetFeature(sysFeatureScale));
        // A depth of 0 gets no host-layout flag.
        if (s->depth != 0) s->flags |= surfHostLayout;
    } else {
        // Without a window rectangle the screen has no window, which keeps it off the host drawing
        // path.
        s->window = nullptr;
    }
    s->colour = s->depth > 7;
    s->clip = {0, 0, s->width, s->height};
    return errNone;
}

Err SURF_Free(Surface** var) {
    if (!var || !*var) return errNone;
    Surface* s = *var;
    *var = nullptr;
    if (!s->borrowed) {
        hd_free(&s->memoryContext);
        std::free(s->hostBitmap);
        s->hostBitmap = nullptr;
        MEM_Free(&s->ownBuffer, 0, kSrc, __LINE__);
    }
    return NODE_Free(&s, false, 0);
}

Err SURF_GetInfo(Surface* surface, int16_t* width, int16_t* height, int16_t* depth, int16_t* scale,
                 uint32_t* flags, int16_t* rowBytes) {
    Surface* temp = nullptr;
    // A null surface describes the screen through a temporary surface, which is freed before
    // returning. Freeing the variable is a no-op when it is still null.
    if (!surface) {
        if (SURF_GetScreen(&temp) != 0) return errGfxBadSurface;
        surface = temp;
    }
    if (width) *width = surface->width;
    if (height) *height = surface->height;
    if (depth) *depth = surface->depth;
    if (scale) *scale = surface->scale;
    if (flags) *flags = surface->flags;
    if (rowBytes) *rowBytes = surface->rowBytes;
    SURF_Free(&temp);
    return errNone;
}

uint8_t* SURF_Lock(Surface* surface) {
    if (!surface || !GFX_Module()) return nullptr;
    // Locking only counts. The pixels do not move, and without the module nothing is counted.
    ++surface->lockCount;
    return surface->pixels;
}

uint16_t SURF_Unlock(Surface* surface) {
    if (!surface) return 0;
    // The count never goes below 0, so an unlock after a failed lock is ignored. The return value
    // is the count that remains.
    if (surface->lockCount) --surface->lockCount;
    return surface->lockCount;
}

void SURF_GetClip(const Surface* surface, Rect* out) {
    if (surface && out) *out = surface->clip;
}

void SURF_SetClip(Surface* surface, const Rect* clip) {
    if (!surface) return;
    // A null clip resets the clip to the whole surface.
    surface->clip = clip ? *clip : Rect{0, 0, surface->width, surface->height};
}

Err SURF_SaveArea(Surface** out, const Rect* area) {
    *out = nullptr;
    Surface* screen = nullptr;
    if (SURF_GetScreen(&screen) != 0) return errGfxFail;
    Rect r = area ? *area : Rect{0, 0, screen->width, screen->height};
    Surface* saved = nullptr;
    // The copy gets the screen's depth at scale 256 and is drawn from (left, top) of the area into
    // its own origin.
    if (SURF_Create(&saved, r.width, r.height, screen->depth, -1) != 0) {
        SURF_Free(&screen);
        return errGfxFail;
    }
    SURF_Blit(saved, nullptr, 0, 0, r.left, r.top, r.width, r.height, screen, nullptr, 0);
    SURF_Free(&screen);
    *out = saved;
    return errNone;
}

Err SURF_RestoreArea(Surface** var, int16_t x, int16_t y) {
    if (!var || !*var) return errNone;
    Surface* screen = nullptr;
    if (SURF_GetScreen(&screen) == 0) {
        SURF_Blit(screen, nullptr, x, y, 0, 0, (*var)->width, (*var)->height, *var, nullptr, 0);
        SURF_Free(&screen);
    }
    // The saved surface is freed even when the screen cannot be reached.
    SURF_Free(var);
    return errNone;
}

HostCanvas* SURF_GetDC(Surface* surface) {
    // A surface's memory context wins. A surface with neither a memory context nor a window has no
    // context. A null surface means the held context, or else the main window. Any context that is
    // neither a memory context nor the held one is new, and the caller must give it back through
    // SURF_ReleaseDC.
    if (surface && surface->memoryContext) return surface->memoryContext;
    if (surface && !surface->window) return nullptr;
    Host* window = surface ? surface->window : nullptr;
    if (!surface) {
        if (held_context) return held_context;
        GfxModule* m = GFX_Module();
        window = m ? m->mainWindow : nullptr;
    }
    if (held_context && window == held_window) return held_context;
    return hd_window_context(window);
}

void SURF_ReleaseDC(Surface* surface, HostCanvas* context) {
    // A memory context stays with its surface, the held context is only flushed so later users can
    // keep it, and every other context is freed here.
    if (!context || (surface && surface->memoryContext == context)) return;
    if (context == held_context)
        hd_flush(context);
    else
        hd_free(&context);
}

Err SURF_HoldWindowDC(Surface* surface) {
    // Only the first hold chooses the window; later holds just raise the count, whatever surface
    // they name.
    if (surface && surface->memoryContext) return errNone;
    if (hold_count++ == 0) {
        GfxModule* m = GFX_Module();
        held_window = surface ? surface->window : m ? m->mainWindow : nullptr;
        held_context = hd_window_context(held_window);
    }
    return errNone;
}

Err SURF_DropWindowDC(Surface* surface) {
    // Drops beyond the number of holds are ignored.
    if ((surface && surface->memoryContext) || hold_count == 0) return errNone;
    if (--hold_count == 0) {
        hd_free(&held_context);
        held_window = nullptr;
    }
    return errNone;
}

namespace {
Err blit_by_host(Surface* dst, int16_t dx, int16_t dy, int16_t sx, int16_t sy, int16_t w, int16_t h,
                 Surface* src) {
    if (w <= 0 || h <= 0) return errNone;
    HostCanvas* d = SURF_GetDC(dst);
    HostCanvas* s = SURF_GetDC(src);
    // Our host bitmaps are top-down like the window, so every pairing is a
    // plain copy.
    if (d && s) hd_copy(d, dx, dy, s, sx, sy, w, h);
    SURF_ReleaseDC(src, s);
    SURF_ReleaseDC(dst, d);
    return errNone;
}

// Moves the rectangle's origin off negative coordinates of one side,
// shrinking it and moving the other side's origin alike.
void cut_negative(int32_t* a, int32_t* other, int32_t* size) {
    if (*a < 0) {
        *other -= *a;
        *size += *a;
        *a = 0;
    }
}
} // namespace

Err SURF_Blit(Surface* dst, void*, int16_t dx16, int16_t dy16, int16_t sx16, int16_t sy16,
              int16_t w16, int16_t h16, Surface* src, void*, uint32_t options) {
    if (!dst || !src) return errNone;
    if (dst->window || src->window) return blit_by_host(dst, dx16, dy16, sx16, sy16, w16, h16, src);

    int32_t dx = dx16, dy = dy16, sx = sx16, sy = sy16, w = w16, h = h16;
    // Unless a scale of 256 on both sides or the unscaled option applies, the two scales must
    // match, and all units are then converted to pixels by scale / 256.
    bool unscaled = (options & surfBlitUnscaled) || (dst->scale == 256 && src->scale == 256);
    if (!unscaled) {
        if (dst->scale != src->scale) return errGfxBadSurface;
        dx = dx * dst->scale / 256, dy = dy * dst->scale / 256;
        sx = sx * src->scale / 256, sy = sy * src->scale / 256;
        w = w * src->scale / 256, h = h * src->scale / 256;
    }
    // Cut to the destination, and also to the source so that no row or
    // byte outside it is read.
    cut_negative(&dx, &sx, &w);
    cut_negative(&dy, &sy, &h);
    cut_negative(&sx, &dx, &w);
    cut_negative(&sy, &dy, &h);
    w = std::min({w, dst->width * dst->scale / 256 - dx, src->width * src->scale / 256 - sx});
    h = std::min({h, dst->height * dst->scale / 256 - dy, src->height * src->scale / 256 - sy});
    if (w <= 0 || h <= 0) return errNone;

    uint8_t* sp = SURF_Lock(src);
    uint8_t* dp = SURF_Lock(dst);
    if (sp && dp) {
        sp += static_cast<size_t>(sy) * src->rowBytes + sx * src->depth / 8;
        dp += static_cast<size_t>(dy) * dst->rowBytes + dx * dst->depth / 8;
        // n is the number of whole source bytes in a row, and k the number of bits left over. For
        // k 4 the mask is 0xF0, the leftmost four bits.
        int32_t n = w * src->depth / 8;
        int32_t k = w * src->depth % 8;
        uint8_t mask = static_cast<uint8_t>(0xFF00 >> k);
        bool srcSwapped = src->depth == 16 && !(src->flags & surfHostLayout);
        bool dstSwapped = dst->depth == 16 && !(dst->flags & surfHostLayout);
        // A swap is needed only when exactly one side stores 16-bit pixels high byte first.
        uint16_t option = srcSwapped != dstSwapped ? gfxConvSwapped : 0;
        // The bits left over past the whole bytes are only meaningful, and
        // only inside both rows, when both sides have the same depth.
        bool tail = k > 0 && src->depth == dst->depth && sx * src->depth / 8 + n < src->rowBytes &&
                    dx * dst->depth / 8 + n < dst->rowBytes;
        for (int32_t row = 0; row < h; ++row) {
            GFX_ConvertRow(dp, sp, dst->depth, src->depth, n, nullptr,
                           dst->module ? dst->module->palette555 : nullptr, nullptr, option);
            // The leftover source bits are merged into the next destination byte, keeping that
            // byte's other bits.
            if (tail) dp[n] = static_cast<uint8_t>((sp[n] & mask) | (dp[n] & ~mask));
            sp += src->rowBytes;
            dp += dst->rowBytes;
        }
    }
    // Both surfaces are unlocked even when a lock returned null, because SURF_Unlock never takes
    // the count below 0.
    SURF_Unlock(dst);
    SURF_Unlock(src);
    return errNone;
}
