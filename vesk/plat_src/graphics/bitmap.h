// Bitmaps: BMAP resources that hold one picture as a family of variants
// (depths 1, 2, 4 and 8 bits, one or two pixels per coordinate unit), the
// choice of the variant that suits a surface, and drawing it with white
// letting the background show through. Also the scaled copy between
// surfaces that the bitmap drawer and others use.
#pragma once

#include "vesk/plat_src/graphics/surface.h"

// Drawing flags of BMP_Draw and BMP_DrawData.
constexpr uint32_t bmpCentreX = 0x10000000;      // x names the horizontal centre
constexpr uint32_t bmpCentreY = 0x20000000;      // y names the vertical centre
constexpr uint32_t bmpDisplayScale = 0x40000000; // draw at the display scale

// Option of SURF_StretchBlit: coordinates and sizes are pixels, not units.
constexpr uint32_t surfStretchUnscaled = 1;

// Draws the bitmap resource (BMAP, by number or four-letter name) at (x, y)
// relative to the surface's clip rectangle, with the drawing flags above.
// The state is not used. Results: 0; 0xFFFF when the resource does not
// exist, is not a well-formed BMAP or has no variant that can be drawn on
// this surface; 0xF703 without the graphics module. The resource is
// released before returning.
Err BMP_Draw(Surface* surface, const DrawState* state, uint32_t id, int16_t x, int16_t y,
             uint32_t flags);

// As BMP_Draw, for a BMAP resource body in memory: the bytes from "BMAP"
// up to the end that its length field gives must be readable. Nothing is
// read beyond that end, however the items inside are damaged. The body
// stays the caller's.
Err BMP_DrawData(Surface* surface, const DrawState* state, const void* body, int16_t x, int16_t y,
                 uint32_t flags);

// The same with the number of readable bytes given; a length field that
// claims more than size bytes makes the body unusable (0xFFFF).
Err BMP_DrawDataSized(Surface* surface, const DrawState* state, const void* body, uint32_t size,
                      int16_t x, int16_t y, uint32_t flags);

// Describes the bitmap resource: nominal width and height in coordinate
// units, the depth mask (bit depth - 1 for every variant's depth) and a
// reserved value set to 0. Every output may be null. Results: 0; 0xF700
// when the resource does not exist or is not a BMAP.
Err BMP_GetInfo(uint32_t id, int16_t* width, int16_t* height, uint32_t* depthMask,
                uint32_t* reserved);

// Copies the rectangle sw x sh at (sx, sy) of src onto dw x dh at (dx, dy)
// of dst, scaled by nearest neighbour. Unless surfStretchUnscaled is given
// every value is multiplied by its surface's scale / 256. The destination's
// clip rectangle limits the copy (the source rectangle follows the cut).
// Depths may differ (the copy is then converted). Results: 0; 0xF700 when
// nothing is left after clipping or a surface is missing; the error of
// SURF_Create when a temporary surface cannot be made.
Err SURF_StretchBlit(Surface* dst, int16_t dx, int16_t dy, int16_t dw, int16_t dh, Surface* src,
                     int16_t sx, int16_t sy, int16_t sw, int16_t sh, uint32_t options);

// Installs the drawer that lets inline bitmap markers of text show bitmaps.
// It is also installed when the program links the bitmap module; calling it
// again does no harm.
void BMP_InstallTextDrawer();
