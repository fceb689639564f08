// A started memory manager, graphics module and text module on the headless
// host, a window-backed surface to draw on, and pixel probes.
#pragma once

#include "tests/support/gui_env.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/text/fonts.h"

#include <gtest/gtest.h>

#include <vector>

class TextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(modules.start(guienv::kDrawing));
    }
    void TearDown() override {
        if (surface) SURF_Free(&surface);
        modules.stop();
    }
    // A window-backed 24-bit surface filled with one colour.
    Surface* make_surface(int16_t w, int16_t h, uint32_t color = 0xFFFFFF) {
        EXPECT_EQ(SURF_Create(&surface, w, h, 24, 0), 0);
        GFX_FillRect(surface, nullptr, 0, 0, w, h, static_cast<int32_t>(color), 0);
        return surface;
    }
    uint32_t pixel(int32_t x, int32_t y) const {
        const uint8_t* p = surface->pixels + y * surface->rowBytes + x * 3;
        return static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
    }
    // Pixels of the rectangle that differ from the colour.
    int count_not(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color) const {
        int n = 0;
        for (int32_t j = y; j < y + h; ++j)
            for (int32_t i = x; i < x + w; ++i) n += pixel(i, j) != color;
        return n;
    }
    int count(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color) const {
        return w * h - count_not(x, y, w, h, color);
    }
    // Columns of the rectangle holding a pixel other than the colour.
    std::vector<int32_t> inked_columns(int32_t x, int32_t y, int32_t w, int32_t h,
                                       uint32_t background) const {
        std::vector<int32_t> cols;
        for (int32_t i = x; i < x + w; ++i)
            if (count_not(i, y, 1, h, background) > 0) cols.push_back(i);
        return cols;
    }
    Surface* surface = nullptr;
    guienv::GuiModules modules;
};
