// A started memory manager and graphics module on the headless host, small
// BMAP families built in memory, and pixel probes.
#pragma once

#include "kind_bitmap.h"

#include "vesk/common/memory.h"
#include "vesk/plat_src/graphics/bitmap.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class BitmapTest : public ::testing::Test {
  public:
    // A picture of one colour.
    static rescomp::XpmPicture solid(int width, int height, uint32_t colour) {
        rescomp::XpmPicture p;
        p.width = width;
        p.height = height;
        p.pixels.assign(static_cast<size_t>(width * height), colour);
        return p;
    }

  protected:
    void SetUp() override {
        HOST_Install(&HEADLESS());
        ASSERT_EQ(MEM_Init(), 0);
        ASSERT_EQ(GFX_Start(), 0);
    }
    void TearDown() override {
        GFX_Stop();
        MEM_Shutdown();
    }

    static std::string family(int width, int height,
                              const std::vector<rescomp::BitmapVariant>& variants) {
        return rescomp::build_bitmap(1, 0, width, height, variants);
    }
    // The colour an 8-bit variant of this colour shows on a 24-bit surface.
    static uint32_t shown(uint32_t colour) {
        return GFX_DefaultPaletteEntry(rescomp::colour_to_index(colour));
    }

    // A colour of a window-backed 24-bit surface.
    static uint32_t pixel(const Surface* s, int32_t x, int32_t y) {
        const uint8_t* p = s->pixels + y * s->rowBytes + x * 3;
        return static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
    }
    // A raw value of a plain memory surface below 16 bits.
    static uint32_t value(const Surface* s, int32_t x, int32_t y) {
        const uint8_t* row = s->pixels + y * s->rowBytes;
        if (s->depth == 8) return row[x];
        int bit = x * s->depth;
        return (row[bit / 8] >> (8 - s->depth - bit % 8)) & ((1u << s->depth) - 1);
    }
    static void fill(Surface* s, uint32_t colour) {
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < s->width; ++x) {
                uint8_t* p = s->pixels + y * s->rowBytes + x * 3;
                p[0] = colour & 0xFF;
                p[1] = (colour >> 8) & 0xFF;
                p[2] = (colour >> 16) & 0xFF;
            }
    }
    // The bounding box of the pixels that differ from colour: left, top,
    // width, height (all 0 when none).
    static Rect changed(const Surface* s, uint32_t colour) {
        int l = s->width, t = s->height, r = -1, b = -1;
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < s->width; ++x)
                if (pixel(s, x, y) != colour) {
                    l = std::min(l, x), t = std::min(t, y);
                    r = std::max(r, x), b = std::max(b, y);
                }
        if (r < 0) return Rect{0, 0, 0, 0};
        return Rect{static_cast<int16_t>(l), static_cast<int16_t>(t),
                    static_cast<int16_t>(r - l + 1), static_cast<int16_t>(b - t + 1)};
    }
};
