// GFX_ConvertRow: one row of pixels from one depth to another.
#include "vesk/plat_src/graphics/graphics.h"

#include <cstring>

namespace {

// Indexed by a 2-bit grey value; index_from_grey turns it into an 8-bit palette index.
constexpr uint8_t kGrey2ToIndex[4] = {0, 221, 218, 255};
// The same lookup for a 4-bit grey value; the value must be below 16 because nothing bounds the
// index.
constexpr uint8_t kGrey4ToIndex[16] = {0,   224, 223, 25,  222, 221, 50,  220,
                                       219, 165, 218, 217, 190, 216, 215, 255};

// The default palette as RGB555 with the cube's lowest level 00 instead of
// 11 (entry 215 keeps 111111): the palette used for 16-bit results when the
// caller gives none.
struct BuiltInTables {
    uint16_t palette555[256];
    // Weighted 30/59/11 percent of red, green and blue, so white gives 255 * 100 / 100 = 255; it
    // is taken from the unaltered entry, before the 0x11 substitution below.
    uint8_t luminance[256];
    BuiltInTables() {
        for (int i = 0; i < 256; ++i) {
            uint32_t c = GFX_DefaultPaletteEntry(i);
            uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            luminance[i] = static_cast<uint8_t>((r * 30 + g * 59 + b * 11) / 100);
            if (i < 215) {
                r = r == 0x11 ? 0 : r;
                g = g == 0x11 ? 0 : g;
                b = b == 0x11 ? 0 : b;
            }
            palette555[i] = GFX_ColorTo555(r << 16 | g << 8 | b);
        }
    }
};

// Built once on first use as a function-local static; C++ makes that first initialisation happen
// once even with concurrent callers.
const BuiltInTables& tables() {
    static const BuiltInTables t;
    return t;
}

// Sub-byte depths are packed from the most significant bit: for depth 2 and i = 5, bit = 10, shift
// = 8 - 2 - 2 = 4, so the value is bits 5..4 of byte 1. 16-bit pixels are low byte first unless
// swapped; 24-bit pixels are red, green, blue.
uint32_t get_pixel(const uint8_t* p, int32_t i, int16_t depth, bool swapped) {
    switch (depth) {
    case 8:
        return p[i];
    case 16:
        return swapped ? static_cast<uint32_t>(p[2 * i] << 8 | p[2 * i + 1])
                       : static_cast<uint32_t>(p[2 * i] | p[2 * i + 1] << 8);
    case 24:
        return static_cast<uint32_t>(p[3 * i] << 16 | p[3 * i + 1] << 8 | p[3 * i + 2]);
    default: {
        int32_t bit = i * depth;
        int shift = 8 - depth - bit % 8;
        return (p[bit / 8] >> shift) & ((1u << depth) - 1);
    }
    }
}

// Never sees depth 24, because convert returns false for every pair with a 24-bit destination. The
// sub-byte path reads the byte and changes only the pixel's bits, so its neighbours in that byte
// survive.
void put_pixel(uint8_t* p, int32_t i, int16_t depth, uint32_t v, bool swapped) {
    switch (depth) {
    case 8:
        p[i] = static_cast<uint8_t>(v);
        return;
    case 16:
        if (swapped) {
            p[2 * i] = static_cast<uint8_t>(v >> 8);
            p[2 * i + 1] = static_cast<uint8_t>(v);
        } else {
            p[2 * i] = static_cast<uint8_t>(v);
            p[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
        return;
    default: {
        int32_t bit = i * depth;
        int shift = 8 - depth - bit % 8;
        uint8_t mask = static_cast<uint8_t>(((1u << depth) - 1) << shift);
        p[bit / 8] = static_cast<uint8_t>((p[bit / 8] & ~mask) | ((v << shift) & mask));
        return;
    }
    }
}

// A set 1-bit value gives 255 and a clear one gives 0; v must be below 2^sd.
uint32_t index_from_grey(uint32_t v, int16_t sd) {
    return sd == 1 ? (v ? 255 : 0) : sd == 2 ? kGrey2ToIndex[v] : kGrey4ToIndex[v];
}

// The destination value of one source pixel; false when the pair has no
// rule (nothing is written).
bool convert(uint32_t v, int16_t sd, int16_t dd, const uint16_t* pal, uint32_t* out) {
    // Mask for destinations below 8 bits, used to clip inverted values; 0 for the larger depths,
    // which do not use it.
    uint32_t dmask = dd < 8 ? (1u << dd) - 1 : 0;
    switch (sd) {
    // A set bit becomes 0x0000 in 16 bits, 255 in 8 bits and all ones below that (1 to 4 bits
    // gives 15); a clear bit becomes 0xFFFF or 0.
    case 1:
        if (dd == 16)
            *out = v ? 0x0000 : 0xFFFF;
        else if (dd < 24)
            *out = v ? (dd == 8 ? 255 : dmask) : 0;
        else
            return false;
        return true;
    case 2:
    case 4:
        // Narrowing keeps the top bits (4-bit 12 to 1 bit is 12 >> 3 = 1; 4-bit 13 to 2 bits is
        // 3). The 2-to-4 widening multiplies by 4, so 3 becomes 12.
        if (dd == 1)
            *out = v >> (sd - 1);
        else if (dd == 2)
            *out = v >> 2;
        else if (dd == 4)
            *out = v * 4;
        else if (dd == 8)
            *out = index_from_grey(v, sd);
        else if (dd == 16)
            *out = pal[index_from_grey(v, sd)];
        else
            return false;
        return true;
    case 8:
        // Inverted luminance, keeping its top dd bits: a black entry (luminance 0) to 2 bits gives
        // 255 >> 6 = 3, and white gives 0.
        if (dd < 8)
            *out = (255u - tables().luminance[v]) >> (8 - dd);
        else if (dd == 16)
            *out = pal[v];
        else
            return false;
        return true;
    case 16: {
        // Bit 15 is ignored; the components are 5 bits each.
        uint32_t r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
        // 1 only when every component is below 16; widening to 8 bits scales each component by 8
        // (31 becomes 248) before the index lookup.
        if (dd == 1)
            *out = ((r | g | b) & 0x10) ? 0 : 1;
        else if (dd < 8)
            *out = ~(g >> (5 - dd)) & dmask;
        else if (dd == 8)
            *out = GFX_ColorToIndex((r * 8) << 16 | (g * 8) << 8 | b * 8);
        else
            return false;
        return true;
    }
    case 24: {
        uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
        // Dark when r + g + b is below 385. Other small depths use inverted green: g = 0x80 to 2
        // bits gives ~(0x80 >> 6) & 3 = 1.
        if (dd == 1)
            *out = r + g + b < 385 ? 1 : 0;
        else if (dd < 8)
            *out = ~(g >> (8 - dd)) & dmask;
        else if (dd == 8)
            *out = GFX_ColorToIndex(v);
        else if (dd == 16)
            *out = GFX_ColorTo555(v);
        else
            return false;
        return true;
    }
    default:
        return false;
    }
}

// n counts bytes. The 8-bit transparent path skips index 0. The swapped path swaps each byte pair,
// ignores transparency and leaves a trailing odd byte uncopied. The last path copies n bytes and
// allows overlap.
void same_depth(uint8_t* dst, const uint8_t* src, int16_t depth, int32_t n, uint16_t options) {
    bool transparent = options & gfxConvTransparent;
    if (depth == 8 && transparent) {
        for (int32_t i = 0; i < n; ++i)
            if (src[i] != 0) dst[i] = src[i];
    } else if (depth == 16 && (options & gfxConvSwapped)) {
        for (int32_t i = 0; i + 1 < n; i += 2) {
            uint8_t lo = src[i], hi = src[i + 1];
            dst[i] = hi;
            dst[i + 1] = lo;
        }
    } else if (depth == 16 && transparent) {
        for (int32_t i = 0; i + 1 < n; i += 2)
            if (src[i] != 0xFF || src[i + 1] != 0xFF) {
                dst[i] = src[i];
                dst[i + 1] = src[i + 1];
            }
    } else {
        std::memmove(dst, src, static_cast<size_t>(n));
    }
}

bool valid_depth(int16_t d) {
    return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 24;
}
} // namespace

// n is the byte count of the source row, so count = n * 8 / sd pixels (6 bytes at 24 bits give 2;
// 3 bytes at 1 bit give 24).
void GFX_ConvertRow(uint8_t* dst, const uint8_t* src, int16_t dd, int16_t sd, int32_t n, void*,
                    const uint16_t* palette555, void*, uint16_t options) {
    if (!dst || !src || n <= 0 || !valid_depth(dd) || !valid_depth(sd)) return;
    if (dd == sd) {
        same_depth(dst, src, sd, n, options);
        return;
    }
    const uint16_t* pal = palette555 ? palette555 : tables().palette555;
    bool swapped = options & gfxConvSwapped;
    bool transparent = options & gfxConvTransparent;
    int32_t count = n * 8 / sd;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t v = get_pixel(src, i, sd, swapped);
        // Skipped pixels leave the destination's earlier value in place; a 16-bit value is tested
        // after the byte-order decision, so 0xFFFF matches either way.
        if (transparent && ((sd == 8 && v == 0) || (sd == 16 && v == 0xFFFF))) continue;
        uint32_t out = 0;
        // convert's result depends only on the two depths, so a pair without a rule fails on the
        // first pixel and the row stays untouched.
        if (!convert(v, sd, dd, pal, &out)) return;
        // The swapped flag also orders the bytes of 16-bit destination pixels.
        put_pixel(dst, i, dd, out, swapped);
    }
}
