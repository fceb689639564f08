// What the text module's files share: the working context of one text
// operation, font selection, run measuring and fitting, and the symbol and
// tree glyph drawers. Internal to the text module.
#pragma once

#include "vesk/plat_src/text/fonts.h"

// TXT_DrawText's own tags with their initial values.
struct TextDrawTags {
    int16_t* outWidth = nullptr;
    int16_t* outHeight = nullptr;
    int32_t selStart = -1;
    int32_t selLength = 0;
    int16_t* hit = nullptr;
    int32_t hitX = 0;
    int32_t hitY = 0;
    uint32_t ruleColor = 0xAAAAAA;
    uint32_t selColor = 0xFFFF00;
    int16_t* outEnd = nullptr;
    int16_t* caretX = nullptr;
    int16_t* caretY = nullptr;
    int32_t drawFrom = 0;
    int32_t drawTo = 100000;
};

// One text operation: the working state, the selected font and, while
// drawing, the surface with its context and colours.
struct TextContext {
    TextModule* module = nullptr;
    DrawState state{};
    bool symbol = false;        // fonts 3, 4 and 5
    HostFont* font = nullptr;   // the selected host font; may be null
    int32_t lineHeight = 0;     // the font's line height
    Surface* surface = nullptr; // set while drawing
    HostCanvas* canvas = nullptr; // the surface's context for host text
    Rect clip{};                // the surface's clip rectangle
    uint32_t fore = 0;          // text and shape colour (after txtInverse)
    uint32_t back = 0xFFFFFF;   // background colour (after txtInverse)
};

// Prepares a context: the caller's state or the initial one, changed by the
// tags; with own set, TXT_DrawText's tags are collected too and an unknown
// tag fails with 0xF501, otherwise an unknown tag ends the walk. The font is
// selected. Returns 0 or 0xF501.
Err txt_prepare(TextContext& c, TextModule* module, const DrawState* state, TagList tags,
                TextDrawTags* own);

// The slot of a font number, and whether it is a symbol font.
int32_t txt_slot(uint32_t font);
bool txt_is_symbol(uint32_t font);
// The host font of a font number's slot, made on first use (see fonts.cpp);
// null when the host has no font at all.
HostFont* txt_select_font(TextModule* m, uint32_t font);
// The line height of a font number.
int32_t txt_line_height(const TextModule* m, uint32_t font);

// An inline bitmap marker at the start of text (txtBitmaps set and a
// bitmap of that name exists): its width in the line and its drawn height
// and drawing flags. False when there is none.
struct TextMarker {
    FourCC name;
    int32_t width;
    int32_t height;
    uint32_t flags;
};
bool txt_marker(const TextContext& c, const char* text, int32_t length, TextMarker* out);
constexpr int32_t txtMarkerLength = 9;
// True when text begins with a tree glyph (ordinary fonts only), and the
// glyph's width.
bool txt_tree_glyph(const TextContext& c, const char* text, int32_t length);
int32_t txt_tree_width(const TextContext& c);

// The width of a run (text without line breaks); symbol fonts are one symbol.
int32_t TXT_RunWidth(const TextContext& c, const char* text, int32_t length);
// How many characters of a run fit in width, leading marker or tree glyph
// included; their width through outWidth (may be null).
int32_t TXT_RunFit(const TextContext& c, const char* text, int32_t length, int32_t width,
                   int32_t* outWidth);
// Draws one segment of a line: the characters [a, b) of text, which hold no
// tab or line break, at x on the line whose top is `top` and whose box is
// lineHeight high, on the context's surface while it is being drawn on (its
// canvas taken). A leading inline bitmap marker or tree glyph comes first;
// a symbol font draws its one symbol. Characters inside the tags' selection
// get the selection colour behind them, the others the context's background
// unless txtTransparent is set. Returns the width drawn.
int32_t TXT_DrawRun(TextContext& c, const TextDrawTags& tags, const char* text, int32_t a,
                    int32_t b, int32_t x, int32_t top, int32_t lineHeight);
// The width of the first n characters with tab stops counted from the start.
int32_t txt_tabbed_width(const TextContext& c, const char* text, int32_t n);
// The pen position after a tab at pen (relative to the line's start).
int32_t txt_next_tab(const TextContext& c, int32_t pen);
// The fitting of TXT_FitText on a prepared context: the count and width.
int32_t txt_fit(const TextContext& c, const char* text, int32_t length, int32_t width, bool words,
                int32_t* outWidth);

// Symbol fonts: the width of a symbol and its drawing at (x, top), both
// relative to the clip rectangle.
int32_t txt_symbol_width(const TextContext& c, uint8_t code);
void txt_draw_symbol(const TextContext& c, uint8_t code, int32_t x, int32_t top);
// A tree glyph for character 17, 18 or 19 at (x, top) in a line of height h.
void txt_draw_tree_glyph(const TextContext& c, uint8_t code, int32_t x, int32_t top, int32_t h);
// Converts the symbol shapes to pixels for the module's display scale.
void txt_scale_symbols(TextModule* m);

// Lays out text from (x, y) on a prepared context: draws on the surface
// when one is given and txtMeasureOnly is clear, and answers the tags'
// outputs. Always 0.
Err txt_layout(TextContext& c, const TextDrawTags& tags, Surface* surface, const char* text,
               int32_t length, int32_t x, int32_t y);

// The bitmap drawer installed by the bitmap module, or null.
TxtBitmapDrawer txt_bitmap_drawer();
