// Drawing primitives: rectangles (optionally with an 8 x 8 pattern), solid
// and dotted lines, frames, rounded rectangles and ellipses (framed, filled,
// erased, or filled with a vertical gradient) and polygons.
//
// Shared rules: coordinates are relative to the top left corner of the
// surface's clip rectangle and drawing stays inside that rectangle. A colour
// is 0x00RRGGBB; a negative colour means the DrawState's (its foreground for
// filling, framing and lines, its background for erasing; without a state
// black and white). The caller's DrawState is never changed. Window-backed
// surfaces and the screen are drawn by the host rasteriser; plain memory
// surfaces by the library, with the pixel value of their depth.
#pragma once

#include "vesk/plat_src/graphics/surface.h"

// Option bit of the filled round shapes: the vertical gradient.
constexpr uint32_t gfxGradient = 4;

// A polygon point, relative to the polygon's position.
struct GfxPoint {
    int16_t x;
    int16_t y;
};

// The most points the library's polygon fill takes.
constexpr int32_t gfxMaxPolygonPoints = 500;

// Fills (x, y, w, h) with the foreground colour, or with the pattern (8
// bytes, one per row, most significant bit leftmost; set bits foreground,
// clear bits background, aligned to the rectangle's top left corner). With
// host drawing the one-pixel border is always the foreground colour.
// 0, or 0xFFFF when nothing is left after clipping.
Err GFX_DrawRect(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                 int16_t h, int32_t foreground, int32_t background, const uint8_t* pattern,
                 uint32_t options);
Err GFX_FillRect(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                 int16_t h, int32_t color, uint32_t options);
// As GFX_FillRect with a negative colour meaning the background colour.
Err GFX_EraseRect(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                  int16_t h, int32_t color, uint32_t options);

// A solid line from (x1, y1) to (x2, y2). With host drawing a horizontal or
// vertical line includes both end points and a diagonal line leaves its
// end point out; the library draws both end points, each pixel widened to
// the state's line width.
Err GFX_DrawLine(Surface* surface, const DrawState* state, int16_t x1, int16_t y1, int16_t x2,
                 int16_t y2, int32_t color);
// The same line with every other pixel in the colour and the others white.
Err GFX_DrawDottedLine(Surface* surface, const DrawState* state, int16_t x1, int16_t y1, int16_t x2,
                       int16_t y2, int32_t color);
// The outline: four solid lines along the rectangle's outermost pixels.
Err GFX_FrameRect(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                  int16_t h, int32_t color);
// The outline dotted (a negative colour is black on the screen surface).
Err GFX_FrameRectDotted(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                        int16_t h, int32_t color);

// Rounded rectangles: corners are quarter ellipses 2 x radius wide and high.
// Frame: radius 0 or less is GFX_FrameRect. Fill: a negative radius counts
// as 0; radius 0 is GFX_FillRect unless gfxGradient asks for the gradient.
// Erase: radius 0 or less is GFX_EraseRect.
Err GFX_FrameRoundRect(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                       int16_t h, int16_t radius, int32_t color, uint32_t options);
Err GFX_FillRoundRect(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                      int16_t h, int16_t radius, int32_t color, uint32_t options);
Err GFX_EraseRoundRect(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                       int16_t h, int16_t radius, int32_t color, uint32_t options);
// The ellipse inscribed in (x, y, w, h).
Err GFX_FrameEllipse(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                     int16_t h, int32_t color, uint32_t options);
Err GFX_FillEllipse(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                    int16_t h, int32_t color, uint32_t options);
Err GFX_EraseEllipse(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                     int16_t h, int32_t color, uint32_t options);

// The colour of gradient band i (0 to 15) for a base colour, before the
// quantisation that surfaces deeper than 16 bits apply.
uint32_t GFX_GradientBandColor(uint32_t color, int band);

// The polygon at (x, y), filled by the even-odd rule without an outline.
// Nothing for fewer than 3 points, or for more than 500 on a surface other
// than the screen. 0, or 0xF700 when the surface has no pixels to draw on.
Err GFX_FillPolygon(Surface* surface, const DrawState* state, const GfxPoint* points, int32_t count,
                    int16_t x, int16_t y, int32_t color);
// The closed outline: GFX_DrawLine from each point to the next and from the
// last back to the first.
Err GFX_FramePolygon(Surface* surface, const DrawState* state, const GfxPoint* points,
                     int32_t count, int16_t x, int16_t y, int32_t color);
