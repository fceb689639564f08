// The symbol fonts 3, 4 and 5, whose characters are shapes drawn with the
// primitives, and the tree-branch glyphs of the ordinary fonts.
#include "vesk/plat_src/text/text_internal.h"

namespace {

// A coordinate given as coordinate units plus pixels, so that a shape keeps
// its one-pixel details at every display scale.
struct UnitPx {
    // Scaled by displayScale / 256 in to_px; the pixels are then added unscaled, so at a scale of
    // 512 the pair {6, -4} gives 12 - 4 = 8 pixels.
    int8_t units;
    int8_t pixels;
};
// One polygon vertex, relative to the offset given to Pen::polygon, which is added to the pen's
// position.
struct ShapePoint {
    UnitPx x;
    UnitPx y;
};

// The polygons, one after another in the module's converted table.
constexpr ShapePoint kShapes[txtSymbolPoints] = {
    // Block arrow pointing down (font 3, code 7).
    {{3, 0}, {0, 1}}, {{3, 0}, {3, 1}}, {{1, 0}, {3, 1}}, {{4, 1}, {7, 0}},
    {{8, 0}, {3, 1}}, {{6, 0}, {3, 1}}, {{6, 0}, {0, 1}},
    // Block arrow pointing up (font 3, code 8).
    {{3, 0}, {7, 0}}, {{3, 0}, {4, 0}}, {{1, 0}, {4, 0}}, {{4, 1}, {0, 1}},
    {{8, 0}, {4, 0}}, {{6, 0}, {4, 0}}, {{6, 0}, {7, 0}},
    // Triangle pointing left (font 4, codes 2 and 5).
    {{0, 2}, {5, 0}}, {{4, 2}, {9, 0}}, {{4, 2}, {1, 0}},
    // Triangle pointing right (font 4, codes 3 and 6).
    {{4, 2}, {5, 0}}, {{0, 2}, {9, 0}}, {{0, 2}, {1, 0}},
    // Triangle pointing up (font 5, codes 1 and 3).
    {{5, 0}, {0, 1}}, {{9, 0}, {4, 1}}, {{1, 0}, {4, 1}},
    // Triangle pointing down (font 5, codes 2 and 4).
    {{5, 0}, {4, 1}}, {{9, 0}, {0, 1}}, {{1, 0}, {0, 1}},
};
// Where each polygon starts in kShapes and in the module's symbolPoints; the counts used later (7,
// 7, 3, 3, 3, 3) add up to txtSymbolPoints.
constexpr int32_t kArrowDown = 0, kArrowUp = 7, kLeft = 14, kRight = 17, kUp = 20, kDown = 23;

// Multiplies before dividing so that small unit values keep their precision: 11 units at scale 512
// give 11 * 512 / 256 = 22 pixels.
int32_t to_px(const TextModule* m, int32_t units, int32_t pixels) {
    return pixels + units * m->displayScale / 256;
}

// Draws one glyph at (x, top), relative to the clip rectangle; every helper offsets from that
// corner, and box uses the background colour while the others use the foreground.
struct Pen {
    const TextContext& c;
    int32_t x;
    int32_t top;

    int32_t px(int32_t units, int32_t pixels = 0) const { return to_px(c.module, units, pixels); }
    // Clears the glyph's cell with the background colour before its shape is drawn; dy lowers the
    // cell.
    void box(int32_t w, int32_t h, int32_t dy = 0) const {
        GFX_FillRect(c.surface, &c.state, static_cast<int16_t>(x), static_cast<int16_t>(top + dy),
                     static_cast<int16_t>(w), static_cast<int16_t>(h), static_cast<int32_t>(c.back), 0);
    }
    void frame(int32_t dx, int32_t dy, int32_t w, int32_t h) const {
        GFX_FrameRect(c.surface, &c.state, static_cast<int16_t>(x + dx),
                      static_cast<int16_t>(top + dy), static_cast<int16_t>(w),
                      static_cast<int16_t>(h), static_cast<int32_t>(c.fore));
    }
    void fill(int32_t dx, int32_t dy, int32_t w, int32_t h) const {
        GFX_FillRect(c.surface, &c.state, static_cast<int16_t>(x + dx),
                     static_cast<int16_t>(top + dy), static_cast<int16_t>(w),
                     static_cast<int16_t>(h), static_cast<int32_t>(c.fore), 0);
    }
    void hline(int32_t x1, int32_t x2, int32_t y) const {
        GFX_DrawLine(c.surface, &c.state, static_cast<int16_t>(x + x1), static_cast<int16_t>(top + y),
                     static_cast<int16_t>(x + x2), static_cast<int16_t>(top + y),
                     static_cast<int32_t>(c.fore));
    }
    // Reads the pixel points stored by txt_scale_symbols, so they must have been converted for the
    // current display scale before drawing.
    void polygon(int32_t first, int32_t count, int32_t dx, int32_t dy, bool filled) const {
        const GfxPoint* pts = c.module->symbolPoints + first;
        auto px16 = static_cast<int16_t>(x + dx), py16 = static_cast<int16_t>(top + dy);
        if (filled)
            GFX_FillPolygon(c.surface, &c.state, pts, count, px16, py16, static_cast<int32_t>(c.fore));
        else
            GFX_FramePolygon(c.surface, &c.state, pts, count, px16, py16, static_cast<int32_t>(c.fore));
    }
};

void draw_font3(const Pen& p, uint8_t code) {
    if (code == 7 || code == 8) {
        p.box(p.px(11), p.px(11));
        // Code 7 uses the downward arrow and code 8 the upward one, both inset 1 unit from the
        // left and 2 units from the top of the 11-unit cell.
        p.polygon(code == 7 ? kArrowDown : kArrowUp, 7, p.px(1), p.px(2), true);
    } else if (code == 9) {
        // A list: a frame with three short lines in it.
        p.frame(p.px(2), p.px(2), p.px(7), p.px(9));
        // The three lines sit 4, 6 and 8 units down and run from 4 to 6 units across.
        for (int32_t h : {4, 6, 8}) p.hline(p.px(4), p.px(6), p.px(h));
    }
}

void draw_font4(const Pen& p, uint8_t code) {
    switch (code) {
    case 0:
    case 1:
        // A check box, empty or checked.
        p.box(p.px(12), p.px(10));
        p.frame(p.px(2), p.px(2), p.px(6), p.px(6));
        // The fill starts 2 pixels further in than the frame and is 4 pixels narrower, so its
        // margins are equal on both sides; at scale 512 the frame spans 4 to 15 and the fill spans
        // 6 to 13.
        if (code == 1) p.fill(p.px(2, 2), p.px(2, 2), p.px(6, -4), p.px(6, -4));
        break;
    case 2:
    case 5:
        // The left triangle's cell is one pixel wider than the right one's; codes 2 and 3 are
        // filled, while 5 and 6 are outlined.
        p.box(p.px(7, 1), p.px(10));
        p.polygon(kLeft, 3, 0, 0, code == 2);
        break;
    case 3:
    case 6:
        p.box(p.px(7), p.px(10));
        p.polygon(kRight, 3, 0, 0, code == 3);
        break;
    default:
        break;
    }
}

void draw_font5(const Pen& p, uint8_t code) {
    // Codes outside 1 to 4 draw nothing.
    if (code < 1 || code > 4) return;
    p.box(p.px(10), p.px(6), 2);
    // Odd codes point up and even codes point down; codes 1 and 2 are filled, 3 and 4 outlined;
    // both the cell and the shape sit 2 pixels down.
    p.polygon(code % 2 ? kUp : kDown, 3, 0, 2, code <= 2);
}

} // namespace

// Must run again whenever displayScale changes, since Pen::polygon uses these stored pixels rather
// than the unit table.
void txt_scale_symbols(TextModule* m) {
    for (int32_t i = 0; i < txtSymbolPoints; ++i) {
        const ShapePoint& s = kShapes[i];
        m->symbolPoints[i].x = static_cast<int16_t>(to_px(m, s.x.units, s.x.pixels));
        m->symbolPoints[i].y = static_cast<int16_t>(to_px(m, s.y.units, s.y.pixels));
    }
}

int32_t txt_symbol_width(const TextContext& c, uint8_t code) {
    const TextModule* m = c.module;
    // Check boxes (codes 0 and 1) take 12 units, which is 24 pixels at scale 512; the other font-4
    // codes take displayScale / 32, which is 16 pixels at scale 512.
    if (c.state.font == 4) return code <= 1 ? to_px(m, 12, 0) : m->displayScale / 32;
    return to_px(m, 11, 0);
}

void txt_draw_symbol(const TextContext& c, uint8_t code, int32_t x, int32_t top) {
    // When measuring there is no surface, so nothing is drawn.
    if (!c.surface) return;
    Pen p{c, x, top};
    // Every font other than 3 and 4 is drawn with font 5's shapes.
    if (c.state.font == 3)
        draw_font3(p, code);
    else if (c.state.font == 4)
        draw_font4(p, code);
    else
        draw_font5(p, code);
}

// Uses the font's own line height, not the tight or double one: 22 gives (22 - 6) / 2 = 8 pixels.
int32_t txt_tree_width(const TextContext& c) { return (c.lineHeight - 6) / 2; }

void txt_draw_tree_glyph(const TextContext& c, uint8_t code, int32_t x, int32_t top, int32_t h) {
    if (!c.surface) return;
    int32_t w = txt_tree_width(c);
    Pen p{c, x, top};
    p.box(w, h);
    int32_t mid = h / 2;
    p.hline(0, w, mid);
    // Code 18's vertical line runs from the middle down, code 19's from the top to the middle, and
    // other codes' lines span the full height at the glyph's left edge.
    int32_t from = code == 18 ? mid : 0;
    int32_t to = code == 19 ? mid : h - 1;
    GFX_DrawLine(c.surface, &c.state, static_cast<int16_t>(x), static_cast<int16_t>(top + from),
                 static_cast<int16_t>(x), static_cast<int16_t>(top + to),
                 static_cast<int32_t>(c.fore));
}
