// Bitmap families: reading a BMAP body, choosing the variant for a surface
// and drawing it, either straight onto host pixels or through the library's
// row converter for plain memory surfaces.
#include "vesk/plat_src/graphics/bitmap.h"

#include "vesk/common/sysinfo.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/graphics/hostdraw.h"
#include "vesk/plat_src/graphics/paint.h"
#include "vesk/plat_src/machine/machine.h"
#include "vesk/plat_src/text/fonts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kNoWinner = 1000; // a winner must score below this
constexpr uint32_t kHostTransparentVersion = 0x5000000;

// One drawable variant: its size, depth and stored rows, all inside the body.
struct Variant {
    int32_t width, height, depth, rowBytes;
    const uint8_t* rows;
};

struct Family {
    int32_t width = 1, height = 1; // nominal size in units
    std::vector<Variant> variants;
};

uint32_t read_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The value of a number item whose tag is at p (the last two of its 8 bytes).
int32_t number_at(const uint8_t* p) {
    return p[6] << 8 | p[7];
}

uint64_t aligned4(uint64_t n) {
    return (n + 3) & ~uint64_t{3};
}

// Checks a stored handheld bitmap record against the entry's size and
// depth and, when its rows fit inside it, adds the variant.
void add_variant(Family& family, int32_t w, int32_t h, int32_t d, const uint8_t* data,
                 uint64_t size) {
    if (d != 1 && d != 2 && d != 4 && d != 8) return;
    if (w < 1 || h < 1 || size < 16) return;
    uint64_t header = data[9] == 3 ? 24 : 16;
    int32_t rowBytes = (w * d + 15) / 16 * 2;
    if (header + static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(h) > size) return;
    family.variants.push_back(Variant{w, h, d, rowBytes, data + header});
}

// Walks the entry items of one BENT in [p, end).
void read_entry(Family& family, const uint8_t* p, const uint8_t* end) {
    int32_t w = 1, h = 1, d = 1;
    while (end - p >= 8) {
        uint32_t tag = read_u32(p);
        if (tag == FCC("Edat")) {
            uint64_t size = read_u32(p + 4);
            if (size > static_cast<uint64_t>(end - p - 8)) return;
            add_variant(family, w, h, d, p + 8, size);
            uint64_t step = 8 + aligned4(size);
            if (step > static_cast<uint64_t>(end - p)) return;
            p += step;
            continue;
        }
        if (tag == FCC("Ewid")) w = number_at(p);
        if (tag == FCC("Ehei")) h = number_at(p);
        if (tag == FCC("Edep")) d = number_at(p);
        p += 8;
    }
}

// Reads a BMAP body of at most size readable bytes. False when it is not a
// BMAP, is empty or claims more bytes than there are; damaged items inside
// end the walk without reading past the body.
bool read_family(const void* body, uint64_t size, Family& family) {
    const uint8_t* base = static_cast<const uint8_t*>(body);
    if (!base || size < 8 || std::memcmp(base, "BMAP", 4) != 0) return false;
    uint64_t length = read_u32(base + 4);
    if (length == 0 || length > size - 8) return false;
    const uint8_t* p = base + 8;
    const uint8_t* end = p + length;
    while (end - p >= 8) {
        uint32_t tag = read_u32(p);
        uint64_t step = 8;
        if (tag == FCC("Bwid")) family.width = number_at(p);
        if (tag == FCC("Bhei")) family.height = number_at(p);
        if (tag == FCC("BENT")) {
            uint64_t n = read_u32(p + 4);
            if (n > static_cast<uint64_t>(end - p - 8)) break;
            read_entry(family, p + 8, p + 8 + n);
            step = 8 + aligned4(n);
            if (step > static_cast<uint64_t>(end - p)) break;
        }
        p += step;
    }
    return true;
}

// The variant that best suits a target of the given depth and scale:
// candidates are at most as deep as the target and not much denser than
// it; the lowest score wins, the first of equals stays. Null when none.
const Variant* choose_variant(const Family& family, int32_t depth, int32_t scale) {
    if (family.width < 1) return nullptr;
    const Variant* winner = nullptr;
    int32_t best = kNoWinner;
    for (const Variant& v : family.variants) {
        if (v.depth > depth) continue;
        int32_t density = v.width * 256 / family.width;
        if (density < 1 || scale < (v.width * 256 - 256) / family.width) continue;
        int32_t score = std::abs(scale - density) / 20 + (depth - v.depth);
        if (score < best) {
            best = score;
            winner = &v;
        }
    }
    return winner;
}

// The stored value of pixel x of a row.
uint32_t stored_pixel(const Variant& v, const uint8_t* row, int32_t x) {
    if (v.depth == 8) return row[x];
    int32_t bit = x * v.depth;
    return (row[bit / 8] >> (8 - v.depth - bit % 8)) & ((1u << v.depth) - 1);
}

// The colour a stored pixel stands for on a host bitmap: 8 bits index the
// display palette, 1 bit is black or the palette's white, 2 and 4 bits are
// grey levels with 0 white.
uint32_t host_colour(const Variant& v, const GfxModule* m, uint32_t value) {
    if (v.depth == 8) return m->palette[value];
    if (v.depth == 1) return value ? 0 : m->palette[0];
    uint32_t top = (1u << v.depth) - 1;
    uint32_t level = 255 - value * 255 / top;
    return level << 16 | level << 8 | level;
}

// Draws the variant scaled to dw x dh pixels at (px, py) straight onto the
// host pixels of a window-backed surface or the screen. White pixels leave
// the surface alone on hosts that copy with a transparent colour.
void draw_host(Surface* surface, const GfxModule* m, const Variant& v, int32_t px, int32_t py,
               int32_t dw, int32_t dh) {
    Painter p;
    if (paint_begin(p, surface, nullptr) && dw > 0 && dh > 0) {
        bool transparent = SYS_HostFeature(sysFeatureOsVersion) >= kHostTransparentVersion;
        int32_t top = std::max(p.top, py), bottom = std::min<int64_t>(p.bottom, int64_t{py} + dh);
        int32_t left = std::max(p.left, px), right = std::min<int64_t>(p.right, int64_t{px} + dw);
        for (int32_t y = top; y < bottom; ++y) {
            const uint8_t* row = v.rows + static_cast<int64_t>(y - py) * v.height / dh * v.rowBytes;
            for (int32_t x = left; x < right; ++x) {
                uint32_t colour = host_colour(
                    v, m,
                    stored_pixel(v, row, static_cast<int32_t>(int64_t{x - px} * v.width / dw)));
                if (transparent && colour == kWhite) continue;
                paint_pixel(p, x, y, colour);
            }
        }
    }
    paint_end(p);
}

// Draws the variant on a plain memory surface: the rows are converted to
// the target's depth in a temporary surface that is then copied on.
Err draw_library(Surface* surface, const GfxModule* m, const Family& family, const Variant& v,
                 int32_t x, int32_t y, int32_t scale) {
    int32_t w = v.width * 256 / scale, h = v.height * 256 / scale;
    if (w < 1 || h < 1 || w > INT16_MAX || h > INT16_MAX) return errFail;
    bool stretch = w + 1 < family.width * 3 / 4;
    if (!stretch) {
        x += (family.width - w) / 2;
        y += (family.height - h) / 2;
    }
    Surface* temp = nullptr;
    if (SURF_Create(&temp, static_cast<int16_t>(w), static_cast<int16_t>(h), surface->depth,
                    static_cast<int16_t>(scale)) != 0)
        return errFail;
    auto i16 = [](int32_t n) {
        return static_cast<int16_t>(std::clamp<int32_t>(n, -32768, 32767));
    };
    int32_t tw = temp->width * temp->scale / 256, th = temp->height * temp->scale / 256;
    int32_t tx = x * surface->scale / 256, ty = y * surface->scale / 256;
    if (v.depth >= 8) {
        if (stretch)
            (void)SURF_StretchBlit(temp, 0, 0, i16(w), i16(h), surface, i16(x), i16(y),
                                   i16(family.width), i16(family.height), 0);
        else
            SURF_Blit(temp, nullptr, 0, 0, i16(tx), i16(ty), i16(tw), i16(th), surface, nullptr,
                      surfBlitUnscaled);
    }
    // The converter works on whole source bytes, which may hold more pixels
    // than the temporary row has room for: convert into a roomier copy.
    std::vector<uint8_t> scratch(static_cast<size_t>(v.rowBytes) * 8 / v.depth * 3 +
                                 temp->rowBytes + 8);
    uint16_t option = v.depth >= 8 ? gfxConvTransparent : 0;
    for (int32_t row = 0; row < std::min(v.height, th); ++row) {
        uint8_t* dst = temp->pixels + static_cast<int64_t>(row) * temp->rowBytes;
        std::fill(scratch.begin(), scratch.end(), 0);
        std::memcpy(scratch.data(), dst, static_cast<size_t>(temp->rowBytes));
        GFX_ConvertRow(scratch.data(), v.rows + static_cast<int64_t>(row) * v.rowBytes,
                       surface->depth, static_cast<int16_t>(v.depth), v.rowBytes, nullptr,
                       m->palette555, nullptr, option);
        std::memcpy(dst, scratch.data(), static_cast<size_t>(temp->rowBytes));
    }
    if (stretch)
        (void)SURF_StretchBlit(surface, i16(x), i16(y), i16(family.width), i16(family.height), temp,
                               0, 0, i16(w), i16(h), 0);
    else
        SURF_Blit(surface, nullptr, i16(tx), i16(ty), 0, 0, i16(tw), i16(th), temp, nullptr,
                  surfBlitUnscaled);
    SURF_Free(&temp);
    return errNone;
}

Err draw_family(Surface* surface, const void* body, uint64_t size, int16_t x, int16_t y,
                uint32_t flags) {
    GfxModule* m = GFX_Module();
    if (!m) return errGfxNotStarted;
    int16_t depth = 0, surfaceScale = 256;
    if (!surface ||
        SURF_GetInfo(surface, nullptr, nullptr, &depth, &surfaceScale, nullptr, nullptr) != 0)
        return errFail;
    int32_t displayScale = static_cast<int32_t>(SYS_GetFeature(sysFeatureTextScale));
    int32_t scale = (flags & bmpDisplayScale) ? displayScale * surfaceScale / 256 : surfaceScale;
    Family family;
    if (!read_family(body, size, family)) return errFail;
    const Variant* v = choose_variant(family, depth, scale);
    if (!v) return errFail;

    int32_t px = surface->clip.left + x, py = surface->clip.top + y;
    bool atDisplay = flags & bmpDisplayScale;
    if (flags & bmpCentreX) px -= atDisplay ? displayScale * family.width / 512 : family.width / 2;
    if (flags & bmpCentreY)
        py -= atDisplay ? displayScale * family.height / 512 : family.height / 2;

    // Host bitmaps take every depth here, so window-backed surfaces and the
    // screen always go through the host; the row converter has no rule
    // that would reach their 24 bits.
    if (surface->window) {
        int32_t density = v->width * 256 / family.width;
        draw_host(surface, m, *v, px, py, static_cast<int32_t>(int64_t{v->width} * scale / density),
                  static_cast<int32_t>(int64_t{v->height} * scale / density));
        return errNone;
    }
    return draw_library(surface, m, family, *v, px, py, scale);
}

bool text_drawer(Surface* surface, FourCC name, int16_t x, int16_t y, uint32_t flags,
                 int16_t* width, int16_t* height) {
    int16_t w = 0, h = 0;
    if (BMP_GetInfo(name, &w, &h, nullptr, nullptr) != 0) return false;
    if (width) *width = w;
    if (height) *height = h;
    if (surface) (void)BMP_Draw(surface, nullptr, name, x, y, flags);
    return true;
}

// Whenever the bitmap module is part of the program, text shows bitmaps.
const bool drawer_installed = (TXT_SetBitmapDrawer(text_drawer), true);

} // namespace

Err BMP_DrawDataSized(Surface* surface, const DrawState*, const void* body, uint32_t size,
                      int16_t x, int16_t y, uint32_t flags) {
    return draw_family(surface, body, size, x, y, flags);
}

Err BMP_DrawData(Surface* surface, const DrawState*, const void* body, int16_t x, int16_t y,
                 uint32_t flags) {
    if (!GFX_Module()) return errGfxNotStarted;
    if (!body) return errFail;
    // The body's own length field says how much of it there is.
    uint64_t size = 8 + uint64_t{read_u32(static_cast<const uint8_t*>(body) + 4)};
    return draw_family(surface, body, size, x, y, flags);
}

Err BMP_Draw(Surface* surface, const DrawState* state, uint32_t id, int16_t x, int16_t y,
             uint32_t flags) {
    if (!GFX_Module()) return errGfxNotStarted;
    ResEntry* handle = nullptr;
    void* body = RES_Get(&handle, FCC("BMAP"), id);
    if (!body) return errFail;
    Err err = BMP_DrawDataSized(surface, state, body, RES_Size(handle), x, y, flags);
    RES_Release(&handle);
    return err;
}

Err BMP_GetInfo(uint32_t id, int16_t* width, int16_t* height, uint32_t* depthMask,
                uint32_t* reserved) {
    ResEntry* handle = nullptr;
    void* body = RES_Get(&handle, FCC("BMAP"), id);
    if (!body) return errGfxFail;
    Family family;
    bool ok = read_family(body, RES_Size(handle), family);
    RES_Release(&handle);
    if (!ok) return errGfxFail;
    uint32_t mask = 0;
    for (const Variant& v : family.variants)
        mask |= 1u << (v.depth - 1);
    if (width) *width = static_cast<int16_t>(family.width);
    if (height) *height = static_cast<int16_t>(family.height);
    if (depthMask) *depthMask = mask;
    if (reserved) *reserved = 0;
    return errNone;
}

void BMP_InstallTextDrawer() {
    (void)drawer_installed;
    TXT_SetBitmapDrawer(text_drawer);
}
