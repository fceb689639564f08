// TXT_DrawText: the line layout shared by drawing and measuring, and the
// drawing of lines and their segments.
#include "vesk/plat_src/graphics/hostdraw.h"
#include "vesk/plat_src/host/host_fonts.h"
#include "vesk/plat_src/text/text_internal.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kEllipsis[] = "...";
constexpr int32_t kEllipsisLength = 3;
// How far a fill or ruled line reaches without a width limit.
constexpr int32_t kNoLimitSpan = 10000;

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }
bool is_line_break(char ch) { return ch == '\n' || ch == '\r'; }

int16_t i16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

// One call's layout: the text, the tags and what has been laid out so far.
struct Layout {
    TextContext& c;
    const TextDrawTags& tags;
    const char* text;
    int32_t len;
    bool drawing;         // a surface to draw on, not only measuring
    int32_t lineHeight;   // H: the font's line height with tight or double spacing
    int32_t limit;        // the width limit, 0 for none
    bool wrap;
    int32_t originX = 0;  // the clip rectangle's corner, for the hit point
    int32_t originY = 0;
    int32_t widest = 0;
    int32_t total = 0;
    bool hitDone = false;
    bool caretDone = false;
};

// One laid-out line: [start, end) is drawn, [end, next) skipped after it.
struct Line {
    int32_t start;
    int32_t end;
    int32_t next;
    int32_t width;        // the text's width with tab stops
    int32_t ellipsis;     // the width of "..." after it, 0 for none
    int32_t x;            // where the line starts
    int32_t top;
};

bool caret_wanted(const Layout& L) { return L.tags.selStart >= 0 && L.tags.selLength == 0; }

bool in_selection(const Layout& L, int32_t index) {
    return L.tags.selLength > 0 && index >= L.tags.selStart &&
           index < L.tags.selStart + L.tags.selLength;
}

int32_t align_x(uint32_t flags, int32_t x, int32_t w) {
    if (flags & txtCentreOther) return x - (w - 1) / 2;
    if (flags & txtCentre) return x - (w + 1) / 2;
    if (flags & txtRight) return x - w;
    return x;
}

void fill(const Layout& L, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color) {
    if (w <= 0 || h <= 0) return;
    GFX_FillRect(L.c.surface, &L.c.state, i16(x), i16(y), i16(w), i16(h),
                 static_cast<int32_t>(color), 0);
}

void hline(const Layout& L, int32_t x1, int32_t x2, int32_t y, uint32_t color) {
    if (x2 < x1) return;
    GFX_DrawLine(L.c.surface, &L.c.state, i16(x1), i16(y), i16(x2), i16(y),
                 static_cast<int32_t>(color));
}

// Host text at (x, y) relative to the clip rectangle, cut to it.
void host_text(const Layout& L, const char* text, int32_t n, int32_t x, int32_t y) {
    HostCanvas* canvas = L.c.canvas;
    if (n <= 0 || !canvas || !hd_begin(canvas)) return;
    const Rect& clip = L.c.clip;
    int32_t ax = clip.left + x, ay = clip.top + y;
    int32_t w = HOST_FontDraw(L.c.font, text, n, canvas->pixels, ax, ay, clip.left, clip.top,
                              clip.left + clip.width, clip.top + clip.height, L.c.fore);
    hd_mark(canvas, std::max<int32_t>(ax, clip.left), std::max<int32_t>(ay, clip.top),
            std::min<int32_t>(ax + w, clip.left + clip.width),
            std::min<int32_t>(ay + HOST_FontBoxHeight(L.c.font), clip.top + clip.height));
}

// The ordinary characters [a, b) at x, in pieces that change background at
// the selection's edges. Returns their width.
int32_t draw_characters(const Layout& L, int32_t a, int32_t b, int32_t x, int32_t top) {
    int32_t cuts[4] = {a, b, b, b};
    if (L.tags.selLength > 0) {
        cuts[1] = std::clamp(L.tags.selStart, a, b);
        cuts[2] = std::clamp(L.tags.selStart + L.tags.selLength, a, b);
    }
    const char* run = L.text + a;
    int32_t total = HOST_FontWidth(L.c.font, run, b - a);
    int32_t from = 0;
    for (int i = 0; i < 3; ++i) {
        int32_t p = cuts[i], q = cuts[i + 1];
        if (q <= p) continue;
        int32_t to = q == b ? total : HOST_FontWidth(L.c.font, run, q - a);
        if (!(L.c.state.textFlags & txtTransparent))
            fill(L, x + from, top, to - from, L.lineHeight,
                 in_selection(L, p) ? L.tags.selColor : L.c.back);
        host_text(L, L.text + p, q - p, x + from, top + L.c.module->spaceAbove);
        from = to;
    }
    return total;
}

} // namespace

int32_t TXT_DrawRun(TextContext& c, const TextDrawTags& tags, const char* text, int32_t a,
                    int32_t b, int32_t x, int32_t top, int32_t lineHeight) {
    const Layout L{c, tags, text, b, true, lineHeight, 0, false};
    const char* t = text + a;
    if (c.symbol) {
        txt_draw_symbol(c, static_cast<uint8_t>(t[0]), x, top);
        return txt_symbol_width(c, static_cast<uint8_t>(t[0]));
    }
    int32_t x0 = x;
    TextMarker mk;
    if (txt_marker(c, t, b - a, &mk)) {
        fill(L, x, top, mk.width, lineHeight, in_selection(L, a) ? tags.selColor : c.back);
        int16_t w = 0, h = 0;
        txt_bitmap_drawer()(c.surface, mk.name, i16(x), i16(top + (c.lineHeight - mk.height) / 2),
                            mk.flags, &w, &h);
        x += mk.width;
        a += txtMarkerLength;
    }
    if (txt_tree_glyph(c, text + a, b - a)) {
        txt_draw_tree_glyph(c, static_cast<uint8_t>(text[a]), x, top, lineHeight);
        x += txt_tree_width(c);
        ++a;
    }
    return x - x0 + draw_characters(L, a, b, x, top);
}

namespace {

// The fill and ruled line reach across the width limit from the anchor x.
void span_of(const Layout& L, int32_t anchor, int32_t* left, int32_t* span) {
    *span = L.limit > 0 ? L.limit : kNoLimitSpan;
    uint32_t flags = L.c.state.textFlags;
    *left = anchor;
    if (flags & txtRight)
        *left = anchor - *span;
    else if (flags & (txtCentre | txtCentreOther))
        *left = anchor - *span / 2;
}

void draw_line(const Layout& L, const Line& line, int32_t anchor) {
    const TextContext& c = L.c;
    uint32_t flags = c.state.textFlags;
    int32_t spanLeft = 0, span = 0;
    span_of(L, anchor, &spanLeft, &span);
    if (flags & txtFillLines)
        fill(L, spanLeft, line.top, span, (flags & txtRuled) ? L.lineHeight - 1 : L.lineHeight, c.back);
    int32_t pen = line.x;
    for (int32_t i = line.start; i < line.end;) {
        int32_t j = i;
        while (j < line.end && (c.symbol || L.text[j] != '\t')) ++j;
        if (j > i) pen += TXT_DrawRun(L.c, L.tags, L.text, i, j, pen, line.top, L.lineHeight);
        for (; j < line.end && L.text[j] == '\t' && !c.symbol; ++j) {
            int32_t next = line.x + txt_next_tab(c, pen - line.x);
            if (!(flags & txtTransparent))
                fill(L, pen, line.top, next - pen, L.lineHeight,
                     in_selection(L, j) ? L.tags.selColor : c.back);
            pen = next;
        }
        i = j;
    }
    if (line.ellipsis > 0) {
        if (!(flags & txtTransparent)) fill(L, pen, line.top, line.ellipsis, L.lineHeight, c.back);
        host_text(L, kEllipsis, kEllipsisLength, pen, line.top + c.module->spaceAbove);
    }
    int32_t w = line.width + line.ellipsis;
    if ((flags & txtUnderline) && w > 0)
        hline(L, line.x, line.x + w - 1, line.top + L.lineHeight - 1, c.fore);
    if (flags & txtRuled)
        hline(L, spanLeft, spanLeft + span - 1, line.top + L.lineHeight - 1, L.tags.ruleColor);
}

// Where the line starting at pos ends, and its width.
int32_t line_end(const Layout& L, int32_t pos, int32_t* width) {
    const TextContext& c = L.c;
    const char* t = L.text + pos;
    int32_t rest = L.len - pos;
    if (c.symbol) {
        // A symbol is one run, whatever its characters (code 9 is a symbol,
        // not a tab).
        *width = TXT_RunWidth(c, t, rest);
        return L.len;
    }
    int32_t n = rest;
    if (L.limit > 0) {
        n = txt_fit(c, t, rest, L.limit, L.wrap, width);
        // A character wider than the limit still takes a line of its own, so
        // that wrapping never loses it.
        if (n == 0 && L.wrap && rest > 0 && t[0] != '\0' && !is_line_break(t[0])) {
            n = 1;
            *width = txt_tabbed_width(c, t, n);
        }
        return pos + n;
    }
    if (L.wrap) {
        n = 0;
        while (n < rest && !is_line_break(t[n])) ++n;
    } else {
        while (n > 0 && is_line_break(t[n - 1])) --n;
    }
    *width = txt_tabbed_width(c, t, n);
    return pos + n;
}

// The next line's start: spaces and tabs after the line, then one line break
// ("\r\n" and "\n\r" count once); at least one character.
int32_t after_line(const Layout& L, int32_t start, int32_t end, int32_t* blankEnd) {
    int32_t p = end;
    if (!L.c.symbol)
        while (p < L.len && (L.text[p] == ' ' || L.text[p] == '\t')) ++p;
    *blankEnd = p;
    if (p < L.len && is_line_break(L.text[p])) {
        char first = L.text[p++];
        if (p < L.len && is_line_break(L.text[p]) && L.text[p] != first) ++p;
    }
    return p == start ? start + 1 : p;
}

bool only_blanks(const Layout& L, int32_t from) {
    for (int32_t i = from; i < L.len; ++i)
        if (!is_blank(L.text[i])) return false;
    return true;
}

void place_caret(Layout& L, int32_t cx, int32_t top, bool draw) {
    L.caretDone = true;
    if (L.tags.caretX) *L.tags.caretX = i16(cx);
    if (L.tags.caretY) *L.tags.caretY = i16(top);
    if (!draw) return;
    for (int32_t dx = 0; dx < 2; ++dx)
        GFX_DrawLine(L.c.surface, &L.c.state, i16(cx + dx), i16(top), i16(cx + dx),
                     i16(top + L.lineHeight - 2), 0);
}

bool ends_with_break(const Layout& L) { return L.len > 0 && is_line_break(L.text[L.len - 1]); }

void caret_on_line(Layout& L, const Line& line, int32_t blankEnd, bool drawn) {
    if (L.caretDone || !caret_wanted(L)) return;
    int32_t ci = L.tags.selStart;
    bool last = line.next >= L.len;
    bool here = ci >= line.start &&
                (ci < line.next || (ci == L.len && last && !(L.wrap && ends_with_break(L))));
    if (!here) return;
    // A caret among the blanks skipped after the line stays behind them.
    int32_t upTo = std::min(ci, std::max(line.end, blankEnd));
    if (L.c.symbol) upTo = ci > line.start ? line.end : line.start;
    int32_t cx = line.x + txt_tabbed_width(L.c, L.text + line.start, upTo - line.start);
    place_caret(L, cx, line.top, drawn);
}

void hit_test(Layout& L, const Line& line) {
    if (!L.tags.hit || L.hitDone) return;
    int32_t top = L.originY + line.top, left = L.originX + line.x;
    if (L.tags.hitY < top || L.tags.hitY >= top + L.lineHeight || L.tags.hitX < left) return;
    int32_t d = L.tags.hitX - left, n = line.end - line.start, w = 0;
    const char* t = L.text + line.start;
    int32_t k = txt_fit(L.c, t, n, d, false, &w);
    // Past the middle of a character the point belongs after it.
    if (k < n && !L.c.symbol) {
        int32_t next = txt_tabbed_width(L.c, t, k + 1);
        if ((d - w) * 2 >= next - w) ++k;
    }
    *L.tags.hit = i16(*L.tags.hit + line.start + k);
    L.hitDone = true;
}

bool line_drawn(const Layout& L, const Line& line) {
    return L.drawing && line.end >= L.tags.drawFrom && line.start <= L.tags.drawTo;
}

// Fits the last line again to leave room for "...", when more text follows
// that cannot be shown.
void apply_ellipsis(Layout& L, Line& line, int32_t y) {
    const TextContext& c = L.c;
    if (!(c.state.textFlags & txtEllipsis) || L.limit <= 0 || !c.surface || c.symbol) return;
    if (only_blanks(L, line.end)) return;
    bool last = !L.wrap || y + L.total + 2 * L.lineHeight > c.clip.height;
    if (!last) return;
    int32_t dots = TXT_RunWidth(c, kEllipsis, kEllipsisLength);
    int32_t w = 0;
    line.end = line.start + txt_fit(c, L.text + line.start, L.len - line.start, L.limit - dots,
                                    L.wrap, &w);
    line.width = w;
    line.ellipsis = dots;
}

// The height of the whole text, for vertical alignment.
int32_t block_height(const TextContext& c, const char* text, int32_t length) {
    TextContext m = c;
    m.state.textFlags &= ~(txtMiddle | txtBottom);
    m.surface = nullptr;
    m.canvas = nullptr;
    int16_t h = 0;
    TextDrawTags own;
    own.outHeight = &h;
    txt_layout(m, own, nullptr, text, length, 0, 0);
    return h;
}

void report(const Layout& L, int32_t end) {
    uint32_t flags = L.c.state.textFlags;
    int32_t total = L.total;
    if (flags & txtTight) total += 1;
    if (flags & txtDouble) total -= L.lineHeight / 2;
    if (L.tags.outWidth) *L.tags.outWidth = i16(L.widest);
    if (L.tags.outHeight) *L.tags.outHeight = i16(total);
    if (L.tags.outEnd) *L.tags.outEnd = i16(end);
}

void lay_out_lines(Layout& L, int32_t x, int32_t y) {
    const TextContext& c = L.c;
    int32_t pos = 0;
    int32_t end = 0;
    while (pos < L.len) {
        if (c.surface && y + L.total + L.lineHeight > c.clip.height) break;
        Line line{pos, 0, 0, 0, 0, 0, y + L.total};
        line.end = line_end(L, pos, &line.width);
        apply_ellipsis(L, line, y);
        int32_t blankEnd = 0;
        line.next = after_line(L, pos, line.end, &blankEnd);
        int32_t w = line.width + line.ellipsis;
        line.x = align_x(c.state.textFlags, x, w);
        bool drawn = line_drawn(L, line);
        if (drawn) draw_line(L, line, x);
        caret_on_line(L, line, blankEnd, drawn);
        hit_test(L, line);
        L.widest = std::max(L.widest, w);
        L.total += L.lineHeight;
        end = line.next;
        pos = line.next;
        if (!L.wrap) break;
    }
    // A caret after a final line break sits at the start of the empty line
    // that follows.
    if (caret_wanted(L) && !L.caretDone && pos >= L.len && L.tags.selStart == L.len && L.wrap &&
        ends_with_break(L)) {
        int32_t top = y + L.total;
        bool fits = !c.surface || top + L.lineHeight <= c.clip.height;
        if (fits)
            place_caret(L, align_x(c.state.textFlags, x, 0), top,
                        L.drawing && L.len >= L.tags.drawFrom && L.len <= L.tags.drawTo);
    }
    report(L, std::min(end, L.len));
}

} // namespace

Err txt_layout(TextContext& c, const TextDrawTags& tags, Surface* surface, const char* text,
               int32_t length, int32_t x, int32_t y) {
    int32_t len = !text ? 0 : length > 0 ? length : static_cast<int32_t>(std::strlen(text));
    uint32_t flags = c.state.textFlags;
    Layout L{c, tags, text ? text : "", len, false, c.lineHeight, c.state.widthLimit,
             (flags & txtWrap) != 0};
    if (flags & txtTight) L.lineHeight -= 1;
    if (flags & txtDouble) L.lineHeight *= 2;
    c.surface = surface;
    c.fore = c.state.foreground;
    c.back = c.state.background;
    if (flags & txtInverse) std::swap(c.fore, c.back);
    if (surface) {
        SURF_GetClip(surface, &c.clip);
        L.originX = c.clip.left;
        L.originY = c.clip.top;
    }
    L.drawing = surface && !(flags & txtMeasureOnly);
    if (L.drawing) {
        c.canvas = SURF_GetDC(surface);
        c.module->context = c.canvas;
        c.module->brush = static_cast<int32_t>(c.back);
    }
    if (flags & (txtMiddle | txtBottom)) {
        int32_t h = len > 0 ? block_height(c, text, len) : c.lineHeight;
        y -= (flags & txtMiddle) ? h / 2 : h;
    }
    if (len > 0) {
        lay_out_lines(L, x, y);
    } else {
        // Nothing to lay out: the font's line height, and a caret where the
        // text would begin so that an empty field shows where typing goes.
        if (tags.outWidth) *tags.outWidth = 0;
        if (tags.outHeight) *tags.outHeight = i16(c.lineHeight);
        if (tags.outEnd) *tags.outEnd = 0;
        if (caret_wanted(L) && tags.selStart == 0)
            place_caret(L, align_x(flags, x, 0), y, L.drawing && tags.drawFrom <= 0);
    }
    if (L.drawing) {
        SURF_ReleaseDC(surface, c.canvas);
        c.canvas = nullptr;
        c.module->context = nullptr;
        c.module->brush = -1;
    }
    c.surface = nullptr;
    return errNone;
}

Err TXT_DrawText(Surface* surface, const DrawState* state, const char* text, int32_t length,
                 int16_t x, int16_t y, TagList tags) {
    TextModule* m = TXT_Module();
    if (!m) return errTextNotStarted;
    TextContext c;
    TextDrawTags own;
    Err err = txt_prepare(c, m, state, tags, &own);
    if (err != errNone) return err;
    return txt_layout(c, own, surface, text, length, x, y);
}
