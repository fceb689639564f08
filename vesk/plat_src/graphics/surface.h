// Drawing surfaces: window-backed 24-bit surfaces (host bitmaps with their
// own drawing context), plain memory surfaces of depth 1 to 24, and the
// screen surface that stands for the main window. Every surface is a node
// of the graphics module's list from its creation to SURF_Free.
#pragma once

#include "vesk/plat_src/graphics/graphics.h"

struct HostCanvas;

// Surface flags.
constexpr uint32_t surfScreen = 0x1000;     // the screen surface
constexpr uint32_t surfHostLayout = 0x2000; // pixels in the host's layout

struct Surface {
    Node node;
    uint8_t borrowed; // 1 for the screen surface: freeing releases no host objects
    uint8_t colour;   // depth > 7
    uint16_t lockCount;
    Rect clip;             // drawing and text stay inside it; SURF_Blit ignores it
    int16_t width, height; // in coordinate units
    int16_t depth;         // 1, 2, 4, 8, 16 or 24
    int16_t rowBytes;
    int16_t scale;   // pixels per unit x 256
    uint8_t* pixels; // row 0; null for the screen surface
    uint32_t flags;
    uint8_t* ownBuffer;        // a plain memory surface's buffer (tracking allocator)
    Host* window;              // the main window's host for window-backed and screen surfaces
    HostCanvas* memoryContext; // a window-backed surface's drawing context
    uint8_t* hostBitmap;       // a window-backed surface's pixel buffer
    GfxModule* module;
};

// Makes a surface of width x height units at the given depth and scale (0
// or -1: 256). With a main window a 24-bit surface is window-backed (row
// bytes a multiple of 4, host layout); otherwise a zero-filled plain memory
// surface (row bytes even). Results: 0; 0xF703 without the graphics module;
// 0xF704 when the pixel buffer cannot be had or the size or depth is not
// one a surface can have; the error of NODE_New. On failure *out is null.
// The caller frees the surface with SURF_Free.
Err SURF_Create(Surface** out, int16_t width, int16_t height, int16_t depth, int16_t scale);
// Makes a record that stands for the main window (no pixels of its own).
// 0, 0xF703, or the error of NODE_New. The caller frees it with SURF_Free.
Err SURF_GetScreen(Surface** out);
// Frees the surface held by *var and clears the variable; null does nothing.
Err SURF_Free(Surface** var);
// Each non-null output receives the field. A null surface asks about the
// screen: 0xF701 when no screen surface can be made.
Err SURF_GetInfo(Surface* surface, int16_t* width, int16_t* height, int16_t* depth, int16_t* scale,
                 uint32_t* flags, int16_t* rowBytes);
// The pixels (null for the screen, a null surface or without the module);
// raises the lock count.
uint8_t* SURF_Lock(Surface* surface);
// Lowers the lock count unless it is 0; returns the new count.
uint16_t SURF_Unlock(Surface* surface);
void SURF_GetClip(const Surface* surface, Rect* out);
// Sets the clip rectangle; null resets it to the whole surface.
void SURF_SetClip(Surface* surface, const Rect* clip);
// Copies an area of the screen (null: all of it) into a new surface of the
// screen's depth. 0, or 0xF700 on any failure (*out null). The caller gives
// it back with SURF_RestoreArea or frees it with SURF_Free.
Err SURF_SaveArea(Surface** out, const Rect* area);
// Copies the saved area back onto the screen at (x, y), frees it and clears
// the variable. Returns 0.
Err SURF_RestoreArea(Surface** var, int16_t x, int16_t y);

// The drawing context to draw on the surface with: its memory context, the
// window's (the held one when its window is held), or for a null surface
// the held context or one of the main window. Null for a plain memory
// surface or when there is no window. Give it back with SURF_ReleaseDC.
HostCanvas* SURF_GetDC(Surface* surface);
// Gives back a context from SURF_GetDC; what was drawn on the window shows.
void SURF_ReleaseDC(Surface* surface, HostCanvas* context);
// Keeps the window's context open across drawing calls until the matching
// SURF_DropWindowDC (calls nest). Only for surfaces without a memory context.
Err SURF_HoldWindowDC(Surface* surface);
Err SURF_DropWindowDC(Surface* surface);

// Option of SURF_Blit: copy without scaling.
constexpr uint32_t surfBlitUnscaled = 1;

// Copies w x h from (sx, sy) of src to (dx, dy) of dst. Through the host
// when either surface has a window; otherwise by rows with GFX_ConvertRow,
// cut to both surfaces. 0, or 0xF701 for plain memory surfaces of different
// scales without surfBlitUnscaled; every other failure copies nothing and
// returns 0.
Err SURF_Blit(Surface* dst, void* reserved1, int16_t dx, int16_t dy, int16_t sx, int16_t sy,
              int16_t w, int16_t h, Surface* src, void* reserved2, uint32_t options);
