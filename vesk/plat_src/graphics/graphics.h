// The graphics module: the main window, the display palette, and the
// drawing state (colours with their pixel values for every depth, font,
// text options) that every drawing and text operation takes.
#pragma once

#include "vesk/common/errors.h"
#include "vesk/vesk_src/utils/nodes.h"

class Host;

// Error codes of the graphics family.
constexpr Err errGfxFail = 0xF700;       // no window, no screen, no pixels
constexpr Err errGfxBadSurface = 0xF701; // no surface, or scales that differ
constexpr Err errGfxNotStarted = 0xF703; // the module record is missing
constexpr Err errGfxNoMemory = 0xF704;   // a pixel buffer cannot be allocated

// The module record (module globals key 0xF700). Owned by the registry from
// GFX_Start to GFX_Stop.
struct GfxModule {
    Node surfaces;            // every surface; the newest at the front
    uint8_t customPalette;    // 1 after GFX_SetPalette was given a table
    uint32_t palette[256];    // 0x00RRGGBB
    uint16_t palette555[256]; // the same as RGB555
    Host* mainWindow;         // the host whose main window this is; null before GFX_Start made it
};

// Colours, font and options of one drawing or text call. Whoever makes a
// DrawState owns it; operations that take one never change it.
struct DrawState {
    uint32_t foreground;
    uint32_t background;
    uint32_t font;
    int16_t widthLimit;
    uint32_t textFlags;
    uint8_t mode;
    uint16_t foreIndex, backIndex;
    int16_t foreGrey4, backGrey4;
    int16_t foreGrey2, backGrey2;
    int16_t foreGrey1, backGrey1;
    int16_t foreGrey, backGrey;
    uint16_t fore555, back555;
    int16_t lineWidth;
    int16_t tabWidth;
};

// Names the application folder (a host path) in which GFX_Start keeps the
// single-instance lock; null or never set: no single-instance check.
void GFX_SetInstanceFolder(const char* hostFolder);

// Starts the module: its record, the default palette, the single-instance
// check, and the main window (hidden, titled from the text resource NAME,
// outer size from SWID and SHEI, else 640 x 400). Results: 0; 0xFFFF when
// another instance runs (it was asked to come to the front); 0xF700 when the
// window cannot be made; the error of MEM_GlobalsNew. A failed start leaves
// no record behind.
Err GFX_Start();

// Destroys the main window and deletes the module record. Surfaces still
// alive are not freed (the memory manager's shutdown releases them).
void GFX_Stop();

// The module record, or null when the module is not started.
GfxModule* GFX_Module();

// Replaces the display palette (256 entries 0x00RRGGBB; null: the default
// palette) and its RGB555 copy, and sets or clears the custom-palette flag.
void GFX_SetPalette(const uint32_t* table);

// The default palette's entry i.
uint32_t GFX_DefaultPaletteEntry(int index);

// The 8-bit index of a colour by the built-in colour-to-index rule (the
// nearest entry of the default palette's cube and greys).
uint16_t GFX_ColorToIndex(uint32_t color);
// RGB555 of a colour from the top five bits of each component.
uint16_t GFX_ColorTo555(uint32_t color);

// Allocates an initialised state: 0 or the allocator's error (out null).
// The caller frees it with GFX_DrawStateFree.
Err GFX_DrawStateNew(DrawState** out);
// Frees the state held by *var and clears the variable; null does nothing.
void GFX_DrawStateFree(DrawState** var);
// Sets the initial values: black on white, font 0, no limit, tabs of 40.
void GFX_DrawStateInit(DrawState* state);
void GFX_DrawStateCopy(DrawState* dst, const DrawState* src);
// Set a colour and every pixel value derived from it. Under a custom
// palette the 8-bit index keeps its previous value.
void GFX_SetForeColor(DrawState* state, uint32_t color);
void GFX_SetBackColor(DrawState* state, uint32_t color);
uint32_t GFX_GetForeColor(const DrawState* state);
uint32_t GFX_GetBackColor(const DrawState* state);
uint32_t GFX_GetFont(const DrawState* state);
void GFX_SetFont(DrawState* state, uint32_t font);
int16_t GFX_GetWidthLimit(const DrawState* state);
void GFX_SetWidthLimit(DrawState* state, int16_t limit);
int16_t GFX_GetLineWidth(const DrawState* state);

// Options of GFX_ConvertRow.
constexpr uint16_t gfxConvTransparent = 2; // leave white source pixels out
constexpr uint16_t gfxConvSwapped = 4;     // 16-bit pixels high byte first

// Converts one row of n source bytes from source depth sd to destination
// depth dd (1, 2, 4, 8, 16, 24; 24-bit sources are red, green, blue).
// palette555 may be null (the built-in 16-bit palette is then used). Pairs
// without a rule (anything to 24 bits) write nothing.
void GFX_ConvertRow(uint8_t* dst, const uint8_t* src, int16_t dd, int16_t sd, int32_t n,
                    void* reserved1, const uint16_t* palette555, void* reserved2, uint16_t options);
