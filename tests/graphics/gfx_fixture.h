// A started memory manager and graphics module on the headless host, and
// pixel probes for the surfaces the tests draw on.
#pragma once

#include "tests/support/gui_env.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <gtest/gtest.h>

#include <cstring>

class GfxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(modules.start(guienv::modMemory | guienv::modGraphics));
    }
    void TearDown() override {
        modules.stop();
    }
    // A colour in a window-backed or screen buffer (host layout).
    static uint32_t host_pixel(const uint8_t* pixels, int32_t rowBytes, int32_t x, int32_t y) {
        const uint8_t* p = pixels + y * rowBytes + x * 3;
        return static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
    }
    // A pixel of any surface with pixels: the colour for 24 bits (host
    // layout when the surface is window-backed), else the raw value.
    static uint32_t pixel(const Surface* s, int32_t x, int32_t y) {
        const uint8_t* row = s->pixels + y * s->rowBytes;
        switch (s->depth) {
        case 24:
            if (s->flags & surfHostLayout) return host_pixel(s->pixels, s->rowBytes, x, y);
            return static_cast<uint32_t>(row[x * 3] << 16 | row[x * 3 + 1] << 8 | row[x * 3 + 2]);
        case 16:
            return (s->flags & surfHostLayout)
                       ? static_cast<uint32_t>(row[2 * x] | row[2 * x + 1] << 8)
                       : static_cast<uint32_t>(row[2 * x] << 8 | row[2 * x + 1]);
        case 8:
            return row[x];
        default: {
            int bit = x * s->depth;
            return (row[bit / 8] >> (8 - s->depth - bit % 8)) & ((1u << s->depth) - 1);
        }
        }
    }
    static uint32_t screen_pixel(int32_t x, int32_t y) { return guienv::window_pixel(x, y); }
    // Counts the pixels of a surface that differ from value.
    static int count_not(const Surface* s, uint32_t value) {
        int n = 0;
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < s->width; ++x)
                n += pixel(s, x, y) != value;
        return n;
    }
    static void clear(Surface* s, uint8_t byte) {
        for (int y = 0; y < s->height; ++y)
            std::memset(s->pixels + y * s->rowBytes, byte, s->rowBytes);
    }

    guienv::GuiModules modules;
};
