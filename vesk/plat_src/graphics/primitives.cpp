// Rectangles, lines, frames, rounded rectangles and ellipses.
#include "vesk/plat_src/graphics/primitives.h"

#include "vesk/plat_src/graphics/paint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kBandLightness[16] = {16, 10, 6, 5, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 4};

// The colour for erasing: the given one, else the state's background,
// white without a state.
int32_t erase_color(const DrawState* state, int32_t color) {
    // A colour given by the caller wins. Otherwise the state's background is used, and white when
    // there is no state at all.
    if (color >= 0) return color;
    return static_cast<int32_t>(state ? state->background : kWhite);
}

// Visits the pixels of a Bresenham line from (x1, y1) to (x2, y2); the end
// point is visited only when withEnd is set.
template <class F>
void walk_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool withEnd, F f) {
    // dy is kept negative so that a single error term covers both axes. For (0,0) to (3,1) the
    // start is dx 3, dy -1, err 2, and the points visited are (0,0), (1,0), (2,1), (3,1).
    int32_t dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int32_t err = dx + dy;
    for (;;) {
        bool end = x1 == x2 && y1 == y2;
        // The end test comes before the visit, so a line whose two end points are equal visits
        // nothing unless withEnd is set.
        if (end && !withEnd) return;
        f(x1, y1);
        if (end) return;
        int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

// A host pen moving from (x1, y1) to (x2, y2): the end point is left out,
// except that horizontal and vertical lines are lengthened by one pixel so
// that both end points are drawn. phase, when given, makes the pen
// alternate (every other pixel, counted on across calls).
void host_line(Painter& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t value,
               int32_t* phase) {
    // Stretching a straight line one pixel past its end means that leaving out the new end still
    // draws the original one. For example, (0,5) to (3,5) becomes (0,5) to (4,5) and draws x 0 to
    // 3. A diagonal line gets no such stretch and loses its end.
    if (y1 == y2 && x1 != x2)
        x2 += x2 > x1 ? 1 : -1;
    else if (x1 == x2 && y1 != y2)
        y2 += y2 > y1 ? 1 : -1;
    walk_line(x1, y1, x2, y2, false, [&](int32_t x, int32_t y) {
        // The phase is a counter owned by the caller, so the first pixel drawn is one whose count
        // is even and the rhythm carries on into later calls.
        if (!phase || (*phase)++ % 2 == 0) paint_pixel(p, x, y, value);
    });
}

// The library's line: both end points, horizontal runs widened to the line
// width and repeated on as many rows. A dotted line alternates the colour
// with white pixel by pixel.
void library_line(Painter& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t value,
                  bool dotted) {
    int32_t width = std::max<int32_t>(1, p.state.lineWidth);
    // The white pixels of a dotted line are the only place where a fixed colour is used regardless
    // of the state.
    uint32_t white = paint_value(p, kWhite);
    int32_t runStart = 0, runEnd = 0, runY = 0, count = 0;
    bool inRun = false;
    // Draws the run collected so far as one span per row, width rows deep and width - 1 pixels
    // wider on the right. The min/max handles runs that were walked leftwards.
    auto flush = [&]() {
        if (!inRun) return;
        for (int32_t row = 0; row < width; ++row)
            paint_span(p, runY + row, std::min(runStart, runEnd),
                       std::max(runStart, runEnd) + width - 1, value);
    };
    walk_line(x1, y1, x2, y2, true, [&](int32_t x, int32_t y) {
        if (dotted) {
            uint32_t v = count++ % 2 == 0 ? value : white;
            for (int32_t row = 0; row < width; ++row)
                paint_span(p, y + row, x, x + width - 1, v);
            return;
        }
        // A pixel next to the run's end on the same row extends the run. Any other pixel closes
        // the run and starts a new one.
        if (inRun && y == runY && (x == runEnd + 1 || x == runEnd - 1)) {
            runEnd = x;
            return;
        }
        flush();
        inRun = true;
        runY = y;
        runStart = runEnd = x;
    });
    // The last run is only flushed here, after the walk, because the visitor only flushes when a
    // new run begins.
    if (!dotted) flush();
}

Err draw_line(Surface* surface, const DrawState* state, int32_t x1, int32_t y1, int32_t x2,
              int32_t y2, int32_t color, bool dotted) {
    Painter p;
    if (paint_begin(p, surface, state)) {
        if (color >= 0) GFX_SetForeColor(&p.state, static_cast<uint32_t>(color));
        // Only the end points are shifted by the origin, so from here on every coordinate is
        // absolute.
        x1 += p.originX, x2 += p.originX, y1 += p.originY, y2 += p.originY;
        uint32_t v = paint_fore(p);
        // A dotted host line is drawn twice: first solid white, then every other pixel in the
        // colour with the phase starting at 0. The result alternates colour and white, beginning
        // with the colour.
        if (p.host() && dotted) {
            host_line(p, x1, y1, x2, y2, paint_value(p, kWhite), nullptr);
            int32_t phase = 0;
            host_line(p, x1, y1, x2, y2, v, &phase);
        } else if (p.host()) {
            host_line(p, x1, y1, x2, y2, v, nullptr);
        } else {
            library_line(p, x1, y1, x2, y2, v, dotted);
        }
    }
    paint_end(p);
    return errNone;
}

// The pixels a shape covers on one row: left inset into its box, or -1
// when the row is empty. The shape is a rectangle w x h whose corners are
// quarter ellipses of cornerW x cornerH (the whole box for an ellipse).
int32_t row_inset(int32_t row, int32_t w, int32_t h, int32_t cornerW, int32_t cornerH) {
    // An empty box, or a row outside it, covers nothing. The callers rely on -1 to tell such rows
    // apart from a row that covers the full width.
    if (row < 0 || row >= h || w <= 0) return -1;
    cornerW = std::clamp(cornerW, 0, w);
    cornerH = std::clamp(cornerH, 0, h);
    // Corners less than 2 pixels in either direction are treated as square.
    if (cornerW < 2 || cornerH < 2) return 0;
    int32_t half = cornerH / 2;
    int32_t j;
    // The top half of the corner height maps rows onto the upper quarter ellipses and the bottom
    // half onto the lower ones. Rows in between are straight. With h 5 and cornerH 5, half is 2:
    // rows 0 and 1 use j 0 and 1, row 2 is straight, and rows 3 and 4 use j 3 and 4.
    if (row < half)
        j = row;
    else if (row >= h - half)
        j = cornerH - (h - row);
    else
        return 0;
    double a = cornerW / 2.0, b = cornerH / 2.0;
    double dy = (j + 0.5 - b) / b;
    double reach = a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
    // A pixel belongs to the shape when its centre lies inside the ellipse.
    int32_t inset = static_cast<int32_t>(std::ceil(a - reach - 0.5));
    // Capping the inset at (cornerW - 1) / 2 keeps at least the middle pixel of each row inside
    // the shape.
    return std::clamp(inset, 0, (cornerW - 1) / 2);
}

struct Shape {
    int32_t x, y, w, h; // absolute box
    int32_t cornerW, cornerH;
};

void fill_shape(Painter& p, const Shape& s, bool gradient, uint32_t color) {
    uint32_t value = paint_fore(p);
    // -1 is never a real band, so the first row always sets the colour.
    int band = -1;
    for (int32_t row = 0; row < s.h; ++row) {
        int32_t inset = row_inset(row, s.w, s.h, s.cornerW, s.cornerH);
        if (inset < 0) continue;
        // The band runs 0 to 15 down the box and is recomputed only when it changes. With h 32,
        // each band covers two rows.
        if (gradient && row * 16 / s.h != band) {
            band = row * 16 / s.h;
            uint32_t c = GFX_GradientBandColor(color, band);
            // Deep surfaces get the gradient through a 16-bit copy of the
            // area, so their colours are those of RGB555.
            if (p.depth > 16) {
                uint16_t q = GFX_ColorTo555(c);
                // Each 5-bit channel is widened back to 8 bits by a shift of 3, so 0x1F becomes
                // 0xF8.
                c = ((q >> 10) & 0x1Fu) << 19 | ((q >> 5) & 0x1Fu) << 11 | (q & 0x1Fu) << 3;
            }
            value = paint_value(p, c);
        }
        paint_span(p, s.y + row, s.x + inset, s.x + s.w - 1 - inset, value);
    }
}

// The outline: what lies inside the shape but not inside the same shape
// shrunk by the pen width.
void frame_shape(Painter& p, const Shape& s) {
    uint32_t value = paint_fore(p);
    int32_t pen = std::max<int32_t>(1, p.state.lineWidth);
    // The inner shape is smaller by pen on every side and its corners by 2 x pen. Once its size
    // reaches 0 or less, row_inset reports each of its rows as empty.
    Shape in{s.x + pen,     s.y + pen,           s.w - 2 * pen,
             s.h - 2 * pen, s.cornerW - 2 * pen, s.cornerH - 2 * pen};
    for (int32_t row = 0; row < s.h; ++row) {
        int32_t inset = row_inset(row, s.w, s.h, s.cornerW, s.cornerH);
        if (inset < 0) continue;
        int32_t left = s.x + inset, right = s.x + s.w - 1 - inset;
        // Row row of the outer box is row row - pen of the inner one. If the inner row is empty,
        // as in the top and bottom pen bands, the whole outer row is drawn.
        int32_t inner = row_inset(row - pen, in.w, in.h, in.cornerW, in.cornerH);
        if (inner < 0) {
            paint_span(p, s.y + row, left, right, value);
            continue;
        }
        int32_t innerLeft = in.x + inner, innerRight = in.x + in.w - 1 - inner;
        // Otherwise only the pixels left and right of the inner row are drawn. In a 10-wide square
        // with pen 1, row 1 draws columns 0 and 9.
        paint_span(p, s.y + row, left, std::min(right, innerLeft - 1), value);
        paint_span(p, s.y + row, std::max(left, innerRight + 1), right, value);
    }
}

// The routine behind every round shape: outer box (x, y, w, h), inner size
// (iw, ih) that the corners leave straight.
Err round_shape(Surface* surface, const DrawState* state, int32_t x, int32_t y, int32_t w,
                int32_t h, int32_t iw, int32_t ih, bool fill, int32_t color, uint32_t options) {
    if (w <= 0 || h <= 0) return errNone;
    Painter p;
    if (paint_begin(p, surface, state)) {
        if (color >= 0) GFX_SetForeColor(&p.state, static_cast<uint32_t>(color));
        // Corner size is the box less the straight part. A round rectangle passes w - 2 x radius,
        // so its corners are 2 x radius; an ellipse passes 0, so its corners are the whole box.
        Shape s{x + p.originX, y + p.originY, w, h, w - iw, h - ih};
        if (fill)
            fill_shape(p, s, (options & gfxGradient) && color >= 0, static_cast<uint32_t>(color));
        else
            frame_shape(p, s);
    }
    paint_end(p);
    return errNone;
}

} // namespace

uint32_t GFX_GradientBandColor(uint32_t color, int band) {
    // Out-of-range bands are clamped, so band 20 gives the colour of band 15.
    band = std::clamp(band, 0, 15);
    int k = kBandLightness[band];
    uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        uint32_t c = (color >> shift) & 0xF0;
        // Only the top four bits of each channel take part. Below band 7 the channel is blended
        // toward 0xF0 by k/16; from band 7 on it is scaled by (16 - k)/16. Band 0 has k 16, so
        // every channel becomes 0xF0.
        uint32_t v = band < 7 ? (k * 0xF0 + (16 - k) * c) / 16 : ((16 - k) * c) / 16;
        out |= (v & 0xFF) << shift;
    }
    return out;
}

Err GFX_DrawRect(Surface* surface, const DrawState* state, int16_t x16, int16_t y16, int16_t w16,
                 int16_t h16, int32_t foreground, int32_t background, const uint8_t* pattern,
                 uint32_t) {
    if (!surface) return errFail;
    int32_t x = x16, y = y16, w = w16, h = h16;
    // Moving a negative corner to 0 shrinks the size by the same amount, so x -3 with w 10 becomes
    // x 0 with w 7.
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    // The size is limited to the clip size, since x and y are still relative to the clip corner at
    // this point.
    w = std::min<int32_t>(w, surface->clip.width - x);
    h = std::min<int32_t>(h, surface->clip.height - y);
    if (w < 1 || h < 1) return errFail;
    Painter p;
    if (paint_begin(p, surface, state)) {
        if (foreground >= 0) GFX_SetForeColor(&p.state, static_cast<uint32_t>(foreground));
        if (background >= 0) GFX_SetBackColor(&p.state, static_cast<uint32_t>(background));
        x += p.originX, y += p.originY;
        uint32_t fore = paint_fore(p), back = paint_back(p);
        for (int32_t row = 0; row < h; ++row) {
            // The host outlines a patterned rectangle in the foreground.
            bool border = p.host() && (row == 0 || row == h - 1);
            if (!pattern || border) {
                paint_span(p, y + row, x, x + w - 1, fore);
                continue;
            }
            uint8_t bits = pattern[row % 8];
            // On the host the first and last columns are foreground too, which leaves the pattern
            // only for the interior columns.
            int32_t from = p.host() ? 1 : 0, to = p.host() ? w - 1 : w;
            if (p.host()) {
                paint_pixel(p, x, y + row, fore);
                paint_pixel(p, x + w - 1, y + row, fore);
            }
            for (int32_t col = from; col < to; ++col)
                paint_pixel(p, x + col, y + row, (bits & (0x80 >> (col % 8))) ? fore : back);
        }
    }
    paint_end(p);
    return errNone;
}

Err GFX_FillRect(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                 int16_t h, int32_t color, uint32_t options) {
    return GFX_DrawRect(surface, state, x, y, w, h, color, -1, nullptr, options);
}

Err GFX_EraseRect(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                  int16_t h, int32_t color, uint32_t options) {
    return GFX_DrawRect(surface, state, x, y, w, h, erase_color(state, color), -1, nullptr,
                        options);
}

Err GFX_DrawLine(Surface* surface, const DrawState* state, int16_t x1, int16_t y1, int16_t x2,
                 int16_t y2, int32_t color) {
    return draw_line(surface, state, x1, y1, x2, y2, color, false);
}

Err GFX_DrawDottedLine(Surface* surface, const DrawState* state, int16_t x1, int16_t y1, int16_t x2,
                       int16_t y2, int32_t color) {
    return draw_line(surface, state, x1, y1, x2, y2, color, true);
}

Err GFX_FrameRect(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                  int16_t h, int32_t color) {
    // Corner pixels are drawn twice because each corner is the end of two lines, and on the host,
    // straight lines include both ends.
    if (w <= 0 || h <= 0) return errNone;
    int32_t r = x + w - 1, b = y + h - 1;
    draw_line(surface, state, x, y, r, y, color, false);
    draw_line(surface, state, x, y, x, b, color, false);
    draw_line(surface, state, r, y, r, b, color, false);
    draw_line(surface, state, x, b, r, b, color, false);
    return errNone;
}

Err GFX_FrameRectDotted(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                        int16_t h, int32_t color) {
    if (!surface || w <= 0 || h <= 0) return errNone;
    int32_t r = x + w - 1, b = y + h - 1;
    // Surfaces that are not the screen get four separate dotted lines, each of which starts its
    // own alternation at its corner.
    if (!(surface->flags & surfScreen)) {
        draw_line(surface, state, x, y, r, y, color, true);
        draw_line(surface, state, x, y, x, b, color, true);
        draw_line(surface, state, r, y, r, b, color, true);
        draw_line(surface, state, x, b, r, b, color, true);
        return errNone;
    }
    // On the screen the host draws one closed path twice: solid white, then
    // with an alternating pen whose rhythm runs on around the corners.
    Painter p;
    if (paint_begin(p, surface, state)) {
        // Here a negative colour means black, not the state's foreground.
        GFX_SetForeColor(&p.state, color >= 0 ? static_cast<uint32_t>(color) : 0);
        int32_t ox = p.originX, oy = p.originY;
        // Every segment leaves its end out, which is the next segment's start, so each border
        // pixel is visited once. The last segment, (x,y) to (x,y+1), visits only the start pixel
        // and so closes the loop.
        const int32_t path[6][2] = {{x, y}, {r, y}, {r, b}, {x, b}, {x, y}, {x, y + 1}};
        uint32_t white = paint_value(p, kWhite), v = paint_fore(p);
        for (int pass = 0; pass < 2; ++pass) {
            // The phase is reset once per pass, not per segment, so the alternation carries on
            // around the corners.
            int32_t phase = 0;
            for (int i = 0; i < 5; ++i)
                walk_line(path[i][0] + ox, path[i][1] + oy, path[i + 1][0] + ox,
                          path[i + 1][1] + oy, false, [&](int32_t px, int32_t py) {
                              if (pass == 0)
                                  paint_pixel(p, px, py, white);
                              else if (phase++ % 2 == 0)
                                  paint_pixel(p, px, py, v);
                          });
        }
    }
    paint_end(p);
    return errNone;
}

Err GFX_FrameRoundRect(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                       int16_t h, int16_t radius, int32_t color, uint32_t options) {
    // A radius of 0 or less gives a frame made of lines rather than a shape outline.
    if (radius <= 0) return GFX_FrameRect(surface, state, x, y, w, h, color);
    return round_shape(surface, state, x, y, w, h, w - 2 * radius, h - 2 * radius, false, color,
                       options);
}

Err GFX_FillRoundRect(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                      int16_t h, int16_t radius, int32_t color, uint32_t options) {
    radius = std::max<int16_t>(radius, 0);
    // A radius of 0 with a gradient still goes through round_shape, where corners of size 0 make
    // every row full width: a gradient-filled rectangle.
    if (radius == 0 && !(options & gfxGradient))
        return GFX_FillRect(surface, state, x, y, w, h, color, options);
    return round_shape(surface, state, x, y, w, h, w - 2 * radius, h - 2 * radius, true, color,
                       options);
}

Err GFX_EraseRoundRect(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                       int16_t h, int16_t radius, int32_t color, uint32_t options) {
    // The colour is resolved before calling the fill, so a negative colour erases with the
    // background rather than filling with the foreground.
    if (radius <= 0) return GFX_EraseRect(surface, state, x, y, w, h, color, options);
    return GFX_FillRoundRect(surface, state, x, y, w, h, radius, erase_color(state, color),
                             options);
}

Err GFX_FrameEllipse(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                     int16_t h, int32_t color, uint32_t options) {
    return round_shape(surface, state, x, y, w, h, 0, 0, false, color, options);
}

Err GFX_FillEllipse(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                    int16_t h, int32_t color, uint32_t options) {
    return round_shape(surface, state, x, y, w, h, 0, 0, true, color, options);
}

Err GFX_EraseEllipse(Surface* surface, const DrawState* state, int16_t x, int16_t y, int16_t w,
                     int16_t h, int32_t color, uint32_t options) {
    return round_shape(surface, state, x, y, w, h, 0, 0, true, erase_color(state, color), options);
}

Err GFX_FramePolygon(Surface* surface, const DrawState* state, const GfxPoint* points,
                     int32_t count, int16_t x, int16_t y, int32_t color) {
    if (!points || count < 2) return errNone;
    for (int32_t i = 0; i < count; ++i) {
        const GfxPoint& a = points[i];
        // The index wraps around, so the last point joins the first. With two points the same
        // segment is drawn there and back.
        const GfxPoint& b = points[(i + 1) % count];
        draw_line(surface, state, a.x + x, a.y + y, b.x + x, b.y + y, color, false);
    }
    return errNone;
}
