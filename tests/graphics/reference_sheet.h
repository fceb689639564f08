// A sheet with every primitive, drawn by the screenshot test and by the
// real-window test.
#pragma once

#include "vesk/plat_src/graphics/primitives.h"

#include <cmath>

// Draws every primitive at fixed places, the farthest ending near x 420 and y 279, so it fits the
// 430 by 290 sheets the screenshot tests create; those tests probe exact pixels of this layout, so
// moving a shape means updating their probe tables.
inline void draw_reference_sheet(Surface* s) {
    const uint8_t checks[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    const uint8_t stripes[8] = {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1};
    // The ground goes down first so every pixel the shapes leave untouched has a known colour,
    // which the 8-bit probes expect as palette entry 0.
    GFX_FillRect(s, nullptr, 0, 0, s->width, s->height, 0xF4F4F4, 0);
    // Row 1: filled, patterned and framed rectangles.
    GFX_FillRect(s, nullptr, 10, 10, 60, 40, 0xCC0000, 0);
    GFX_DrawRect(s, nullptr, 80, 10, 60, 40, 0x000080, 0xFFFF66, checks, 0);
    GFX_DrawRect(s, nullptr, 150, 10, 60, 40, 0x008800, 0xFFFFFF, stripes, 0);
    GFX_FrameRect(s, nullptr, 220, 10, 60, 40, 0x000000);
    GFX_FrameRectDotted(s, nullptr, 290, 10, 60, 40, 0x0000CC);
    // Erasing and then framing the same rectangle shows the erased area with a grey border against
    // the ground.
    GFX_EraseRect(s, nullptr, 360, 10, 60, 40, 0xFFFFFF, 0);
    GFX_FrameRect(s, nullptr, 360, 10, 60, 40, 0x888888);
    // Row 2: lines in every direction, solid and dotted, and a wide one.
    for (int i = 0; i < 12; ++i) {
        // The angle steps by a twelfth of pi from 0 up to eleven twelfths, and dy is subtracted
        // because y grows downward, so the spokes fan over the upper half; for i = 0, dx is 38 and
        // dy 0, giving the horizontal line from (50, 100) to (88, 100) that the 8-bit test probes
        // at (80, 100).
        double a = 3.14159265 * i / 12;
        int16_t dx = static_cast<int16_t>(std::lround(38 * std::cos(a)));
        int16_t dy = static_cast<int16_t>(std::lround(38 * std::sin(a)));
        GFX_DrawLine(s, nullptr, 50, 100, static_cast<int16_t>(50 + dx),
                     static_cast<int16_t>(100 - dy), 0x000000);
        GFX_DrawDottedLine(s, nullptr, 140, 100, static_cast<int16_t>(140 + dx),
                           static_cast<int16_t>(100 - dy), 0xCC0000);
    }
    // Six horizontal dotted lines, 6 pixels apart, at y 64 to 94.
    for (int i = 0; i < 6; ++i)
        GFX_DrawDottedLine(s, nullptr, 200, static_cast<int16_t>(64 + 6 * i), 300,
                           static_cast<int16_t>(64 + 6 * i), 0x0000CC);
    GFX_DrawLine(s, nullptr, 310, 64, 420, 100, 0x008888);
    GFX_DrawLine(s, nullptr, 310, 100, 420, 64, 0x880088);
    // Row 3: rounded rectangles and ellipses, framed, filled, erased.
    GFX_FrameRoundRect(s, nullptr, 10, 120, 80, 44, 10, 0x000000, 0);
    GFX_FillRoundRect(s, nullptr, 100, 120, 80, 44, 10, 0x3366CC, 0);
    GFX_FillRoundRect(s, nullptr, 190, 120, 80, 44, 10, 0x0000CC, 0);
    // Nested inside the filled rectangle at 190..270 by 120..164, this erased one covers 205..255
    // by 130..154, where the 8-bit test probes (230, 142).
    GFX_EraseRoundRect(s, nullptr, 205, 130, 50, 24, 6, 0xFFFFFF, 0);
    GFX_FrameEllipse(s, nullptr, 280, 120, 70, 44, 0xCC0000, 0);
    GFX_FillEllipse(s, nullptr, 360, 120, 60, 44, 0x008800, 0);
    GFX_EraseEllipse(s, nullptr, 375, 132, 30, 20, 0xFFFFFF, 0);
    // Row 4: gradient buttons of height 32, round and square, and a
    // gradient ellipse.
    const uint32_t colors[4] = {0x3366CC, 0xCC3333, 0x33AA55, 0x888888};
    for (int i = 0; i < 4; ++i) {
        int16_t x = static_cast<int16_t>(10 + 80 * i);
        // Even i gets radius 8 and odd i radius 0, so the buttons at x 10, 90, 170 and 250
        // alternate round and square; each is framed after filling so the black outline lies over
        // the gradient.
        GFX_FillRoundRect(s, nullptr, x, 180, 70, 32, static_cast<int16_t>(i % 2 ? 0 : 8),
                          static_cast<int32_t>(colors[i]), gfxGradient);
        GFX_FrameRoundRect(s, nullptr, x, 180, 70, 32, static_cast<int16_t>(i % 2 ? 0 : 8),
                           0x000000, 0);
    }
    GFX_FillEllipse(s, nullptr, 340, 176, 80, 40, 0xE0A000, gfxGradient);
    // Row 5: polygons filled and framed.
    const GfxPoint star[] = {{30, 0}, {48, 54}, {1, 20}, {59, 20}, {12, 54}};
    const GfxPoint arrow[] = {{0, 15}, {30, 15}, {30, 0}, {60, 27}, {30, 54}, {30, 39}, {0, 39}};
    GFX_FillPolygon(s, nullptr, star, 5, 10, 225, 0xCC8800);
    GFX_FramePolygon(s, nullptr, star, 5, 80, 225, 0x000000);
    GFX_FillPolygon(s, nullptr, arrow, 7, 150, 225, 0x0066CC);
    GFX_FramePolygon(s, nullptr, arrow, 7, 220, 225, 0xCC0000);
    // Fill and frame share the origin (290, 225), so the black outline lies on the green fill.
    GFX_FillPolygon(s, nullptr, arrow, 7, 290, 225, 0x66CC66);
    GFX_FramePolygon(s, nullptr, arrow, 7, 290, 225, 0x000000);
}
