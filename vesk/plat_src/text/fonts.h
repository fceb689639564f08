// The text module: numbered fonts, their line heights, and TXT_DrawText,
// which lays out, measures and draws every visible string of the program
// (width limits, word wrap with an ellipsis, alignment, tabs, selection and
// caret, hit testing, underlines, fills and ruled lines). Fonts 3, 4 and 5
// are symbol sets drawn as shapes (check boxes, arrows); ordinary fonts may
// carry tree-branch glyphs (characters 17 to 19) and inline bitmap markers.
//
// Texts are Windows-1252. Positions given to the drawing operation are
// relative to the top left corner of the surface's clip rectangle.
#pragma once

#include "vesk/common/errors.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/graphics/surface.h"

struct HostFont;
struct HostCanvas;

// Error codes of the text family (errTextBadParams, 0xF501, is in errors.h).
constexpr Err errTextNotStarted = 0xF503;

// Text flags (DrawState::textFlags).
constexpr uint32_t txtCentre = 0x1;          // centre each line on x
constexpr uint32_t txtMiddle = 0x2;          // centre the block vertically on y
constexpr uint32_t txtRight = 0x4;           // right-align each line at x
constexpr uint32_t txtBottom = 0x8;          // the block's bottom at y
constexpr uint32_t txtInverse = 0x10;        // foreground and background change places
constexpr uint32_t txtEllipsis = 0x20;       // end a line that cannot hold the rest with "..."
constexpr uint32_t txtWrap = 0x40;           // several lines with word wrap
constexpr uint32_t txtTight = 0x100;         // line height - 1
constexpr uint32_t txtDouble = 0x200;        // line height x 2
constexpr uint32_t txtUnderline = 0x400;     // underline each line's text
constexpr uint32_t txtCutAtTab = 0x800;      // fitting cuts at the last tab
constexpr uint32_t txtFillLines = 0x1000;    // fill each line across the width limit
constexpr uint32_t txtRuled = 0x2000;        // a ruled line under each line
constexpr uint32_t txtCentreOther = 0x4000;  // centre, rounding the other way
constexpr uint32_t txtTransparent = 0x10000; // no background behind runs and tab gaps
constexpr uint32_t txtBitmaps = 0x80000;     // recognise inline bitmap markers
constexpr uint32_t txtMeasureOnly = 0x100000; // lay out and measure, draw nothing

// DrawState tags, taken by every text operation (they change a temporary
// copy of the caller's state).
constexpr uint32_t txtTagFont = 2;        // font number
constexpr uint32_t txtTagFore = 3;        // 0x00RRGGBB
constexpr uint32_t txtTagBack = 4;        // 0x00RRGGBB
constexpr uint32_t txtTagWrapWidth = 5;   // width limit and txtWrap
constexpr uint32_t txtTagFlags = 6;       // OR-ed into the text flags
constexpr uint32_t txtTagWidth = 7;       // width limit only (one line)
constexpr uint32_t txtTagSpacing = 8;     // 0 tight, 1 normal, 2 double
constexpr uint32_t txtTagTabWidth = 13;   // pixels
// Tags of TXT_DrawText alone.
constexpr uint32_t txtTagOutWidth = 9;    // int16_t*: the widest line
constexpr uint32_t txtTagOutHeight = 10;  // int16_t*: the total height
constexpr uint32_t txtTagReservedColor = 11;
constexpr uint32_t txtTagReserved = 12;
constexpr uint32_t txtTagSelStart = 14;   // index; -1 no selection or caret
constexpr uint32_t txtTagSelLength = 15;  // count; 0 with a start: a caret
constexpr uint32_t txtTagHit = 16;        // int16_t*: the index under the point is added
constexpr uint32_t txtTagHitX = 17;       // surface coordinates
constexpr uint32_t txtTagHitY = 18;
constexpr uint32_t txtTagRuleColor = 19;  // 0x00RRGGBB, 0xAAAAAA
constexpr uint32_t txtTagSelColor = 20;   // 0x00RRGGBB, 0xFFFF00
constexpr uint32_t txtTagOutEnd = 31;     // int16_t*: the index after the text laid out
constexpr uint32_t txtTagCaretX = 32;     // int16_t*
constexpr uint32_t txtTagCaretY = 33;     // int16_t*
constexpr uint32_t txtTagDrawFrom = 34;   // only lines within these indices are drawn
constexpr uint32_t txtTagDrawTo = 35;

constexpr int32_t txtFontSlots = 16;
constexpr int32_t txtSymbolPoints = 26;

// The module record (module globals key 0xF500), owned by the registry from
// TXT_Start to TXT_Stop. The host fonts in the slots are references of the
// host's font cache, given back by TXT_Stop and FNT_SetOption(2, ...).
struct TextModule {
    HostCanvas* context;       // the surface's context while a text is being drawn
    int32_t brush;             // the background colour while drawing, -1 otherwise
    HostFont* fonts[txtFontSlots];  // host fonts by slot (slots 0 to 8 are used)
    int16_t cellHeights[txtFontSlots];
    int16_t currentFont;       // the font whose metrics were asked for last
    int16_t option1;           // kept for the application; text does not use it
    int16_t spaceAbove;        // pixels added to a cell height to make a line height
    int16_t spaceBelow;
    int16_t displayScale;      // 512 on the desktop
    int16_t textSizePercent;   // host font heights are multiplied by it / 100
    GfxPoint symbolPoints[txtSymbolPoints]; // the symbol shapes in pixels
};

// Starts the module: the record (text size 100 %, option 1 = 1, the display
// scale), the symbol shapes in pixels and line spacing 3 + 3. 0 (also when
// it is started already) or the error of MEM_GlobalsNew.
Err TXT_Start();
// Gives back the cached host fonts and deletes the record.
void TXT_Stop();
// The module record, or null when the module is not started.
TextModule* TXT_Module();

// Draws (or, with no surface or txtMeasureOnly, only lays out) length
// characters of text (0: up to the NUL) at (x, y) with the state (null: the
// initial one) changed by the tags. Results: 0; 0xF503 when the module is
// not started; 0xF501 for an unknown tag (the walk stops, a line goes to
// the debug output and nothing is drawn).
Err TXT_DrawText(Surface* surface, const DrawState* state, const char* text, int32_t length,
                 int16_t x, int16_t y, TagList tags = {});
// The width of the widest laid-out line; 0 without the module.
int16_t TXT_TextWidth(const DrawState* state, const char* text, int32_t length, TagList tags = {});
// The total height of the laid-out lines; 0 without the module.
int16_t TXT_TextHeight(const DrawState* state, const char* text, int32_t length, TagList tags = {});
// How many characters of text fit in width (breaking at a word when words is
// set), and their width; each output may be null. True when the whole text
// fits. False (outputs 0) without the module.
bool TXT_FitText(const DrawState* state, const char* text, int32_t length, int32_t width,
                 bool words, int32_t* outCount, int32_t* outWidth, TagList tags = {});
// The line height of a font: 22 for font 0 at 100 %; 11 without the module.
int16_t TXT_LineHeight(uint32_t font);

// Text options: 1 a flag kept for the application; 2 the text size percent
// (setting it drops the cached host fonts so text is drawn at the new size).
// SetOption: 0, or 0xFFFF when the module is not started. GetOption: the
// value; 0 for another option or without the module.
Err FNT_SetOption(int16_t option, int16_t value);
int16_t FNT_GetOption(int16_t option);

// Looks up the bitmap whose resource name is the FourCC: its nominal width
// and height (coordinate units) through the outputs, and when surface is
// not null also draws it with its top left corner at (x, y) (relative to the
// surface's clip rectangle) with the bitmap drawing flags. False when there
// is no such bitmap. Installed by the bitmap module; until then inline
// bitmap markers name no bitmap and show as text.
using TxtBitmapDrawer = bool (*)(Surface* surface, FourCC name, int16_t x, int16_t y,
                                 uint32_t flags, int16_t* width, int16_t* height);
// Installs the bitmap drawer (null removes it).
void TXT_SetBitmapDrawer(TxtBitmapDrawer fn);
