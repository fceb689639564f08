// Drawing of the controls: every kind in its normal, focused, pressed,
// selected and disabled looks, in the form's seven colours.
//
// The looks, so that every kind agrees with the others:
// - Keyboard focus: the control's outline turns into a two-pixel ring in
//   the title colour and its face takes a light tint of the fill colour.
//   Both stay inside the object's rectangle, so nothing is left behind on
//   the form when the focus moves on.
// - Pressed buttons, selected push buttons, selected list rows and field
//   selections are drawn in the fill colour with the text colour on top;
//   so are buttons, triggers and labels marked Invt, whatever their state
//   (which is why the pen tracking need not redraw them on release).
// - Disabled (a field that cannot be edited, the buttons of a form that is
//   not the top form): no bevel, a faded outline and text faded half way
//   towards the background.
//
// Drag bars: knobGeometry is filled by ctl_dragbar_geometry before the bar
// is drawn and means [0] the knob's offset from the trough start, [1] the
// knob's length, [2] the trough's start from the rectangle's left (HDRG) or
// top (VDRG) edge, [3] the trough's length, all in pixels; the arrows at both
// ends are each as long as the bar is thick.
//
// Tabs of a TABL: the columns of ctl_tab_rect (where the pen finds them),
// drawn as high as a line of the control's font plus 3·s; the current
// page's tab is raised and open towards its page.
#include "vesk/plat_src/gui/controls.h"

#include "vesk/plat_src/graphics/bitmap.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/gui/controls_internal.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/gui_draw_util.h"
#include "vesk/plat_src/host/host.h"
#include "vesk/plat_src/text/fonts.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

enum Colour { cFocus, cTitle, cBackground, cForeground, cFrame, cFill, cText };

constexpr uint32_t kWhite = 0xFFFFFF;

// Alert icons by the form's kind flag.
constexpr struct {
    uint32_t flag;
    uint32_t bitmap;
} kAlertIcons[] = {
    {formInfo, 10004}, {formConf, 10005}, {formWarn, 10006}, {formErrr, 10007}};

// Set while GUI_FieldDrawCaret redraws a field: the caret shows or not
// whatever the form's blink state says.
int caret_override = -1;

// The common part of two rectangles (width or height 0 when none).
Rect intersect(const Rect& a, const Rect& b) {
    const int32_t left = std::max(a.left, b.left), top = std::max(a.top, b.top);
    const int32_t right = std::min(a.left + a.width, b.left + b.width);
    const int32_t bottom = std::min(a.top + a.height, b.top + b.height);
    return Rect{s16(left), s16(top), s16(std::max<int32_t>(0, right - left)),
                s16(std::max<int32_t>(0, bottom - top))};
}

// The colours one object is drawn with, derived from its form's seven.
struct Palette {
    uint32_t back;       // what lies behind the object
    uint32_t face;       // button faces, tabs, arrows
    uint32_t window;     // inside fields and lists
    uint32_t ink;        // text and marks
    uint32_t frame;      // outlines
    uint32_t soft;       // outlines of fields, list separators
    uint32_t light;      // the lit edge of a raised face
    uint32_t shadow;     // the shaded edge of a raised face
    uint32_t hilite;     // pressed, selected
    uint32_t hiliteText; // text on hilite
    uint32_t ring;       // keyboard focus
    uint32_t tint;       // the face of the focused control
    uint32_t dim;        // disabled text
    uint32_t trough;     // drag bar trough, lowered tabs
};

uint32_t form_back_colour(const Form* form) {
    if (form->depth == 1 && !(form->flags & formModal)) return form->colours[cFocus];
    return form->colours[cBackground];
}

Palette palette_of(const Form* form) {
    const uint32_t* c = form->colours;
    Palette p{};
    p.back = form_back_colour(form);
    p.face = c[cBackground];
    p.window = c[cFocus];
    p.ink = c[cForeground];
    p.frame = c[cFrame];
    p.soft = gui_mix(c[cFrame], c[cBackground], 1, 2);
    p.light = kWhite;
    p.shadow = gui_mix(c[cBackground], c[cFrame], 1, 2);
    p.hilite = c[cFill];
    p.hiliteText = c[cText];
    p.ring = c[cTitle];
    p.tint = gui_mix(c[cBackground], c[cFill], 3, 10);
    p.dim = gui_mix(c[cForeground], p.back, 11, 20);
    p.trough = gui_mix(c[cBackground], c[cFrame], 1, 6);
    return p;
}

// Drawing of one object: every position below is relative to the object's
// top left corner; the surface's clip holds the object's rectangle.
struct Ctx {
    Surface* surface;
    FormObject* obj;
    const Form* form;
    int16_t ox, oy; // the object's corner relative to the clip's origin
    int16_t w, h;
    int16_t s;      // pixels per layout unit
    Palette pal;
    bool focused;
    bool disabled;
};

void fill(const Ctx& c, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    if (w <= 0 || h <= 0) return;
    GFX_FillRect(c.surface, nullptr, s16(c.ox + x), s16(c.oy + y), s16(w), s16(h),
                 static_cast<int32_t>(colour), 0);
}

void frame(const Ctx& c, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
           int thickness = 1) {
    for (int i = 0; i < thickness; i++)
        GFX_FrameRect(c.surface, nullptr, s16(c.ox + x + i), s16(c.oy + y + i), s16(w - 2 * i),
                      s16(h - 2 * i), static_cast<int32_t>(colour));
}

void line(const Ctx& c, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    GFX_DrawLine(c.surface, nullptr, s16(c.ox + x1), s16(c.oy + y1), s16(c.ox + x2),
                 s16(c.oy + y2), static_cast<int32_t>(colour));
}

void polygon(const Ctx& c, const GfxPoint* pts, int32_t n, int32_t x, int32_t y, uint32_t colour) {
    GFX_FillPolygon(c.surface, nullptr, pts, n, s16(c.ox + x), s16(c.oy + y),
                    static_cast<int32_t>(colour));
}

// A negative font (none chosen) draws in font 0.
DrawState text_state(int16_t font, uint32_t colour) {
    return gui_text_state(font < 0 ? 0 : font, colour);
}

// The width of the first length characters (all of them when length < 0).
int16_t text_width(int16_t font, const char* text, int32_t length) {
    if (!text || !*text || length == 0) return 0;
    const DrawState st = text_state(font, 0);
    return TXT_TextWidth(&st, text, length < 0 ? 0 : length);
}

void text(const Ctx& c, const char* t, int32_t length, int32_t x, int32_t y, uint32_t colour,
          int16_t font) {
    if (!t || !*t) return;
    const DrawState st = text_state(font, colour);
    TXT_DrawText(c.surface, &st, t, length, s16(c.ox + x), s16(c.oy + y));
}

// Word-wrapped text within width, aligned by flags (txtRight: x is the right
// edge, txtCentre: x is the centre).
void text_wrapped(const Ctx& c, const char* t, int32_t x, int32_t y, int32_t width, uint32_t colour,
                  int16_t font, uint32_t flags) {
    if (!t || !*t || width <= 0) return;
    const DrawState st = text_state(font, colour);
    TXT_DrawText(c.surface, &st, t, 0, s16(c.ox + x), s16(c.oy + y),
                 {{txtTagWrapWidth, width}, {txtTagFlags, flags}});
}

int16_t wrapped_height(int16_t font, const char* t, int32_t width) {
    if (!t || !*t || width <= 0) return 0;
    const DrawState st = text_state(font, 0);
    return TXT_TextHeight(&st, t, 0, {{txtTagWrapWidth, width}});
}

bool matches(uint32_t focus, const FormObject* o) {
    if (focus == kGuiNoFocus) return false;
    return (o->tag != 0 && focus == o->tag) ||
           focus == static_cast<uint32_t>(static_cast<uint16_t>(o->id)) ||
           focus == static_cast<uint32_t>(static_cast<int32_t>(o->id));
}

// ---- Marks -----------------------------------------------------------------

// A filled triangle centred in the box (x, y, size, size) pointing up (0),
// down (1), left (2) or right (3).
void arrow(const Ctx& c, int32_t x, int32_t y, int32_t size, int dir, uint32_t colour) {
    const int32_t half = std::max<int32_t>(2, size / 4);
    const int32_t depth = std::max<int32_t>(2, size / 4);
    const int32_t cx = x + size / 2, cy = y + size / 2;
    GfxPoint p[3];
    switch (dir) {
    case 0:
        p[0] = {s16(cx - half), s16(cy + depth / 2)};
        p[1] = {s16(cx + half), s16(cy + depth / 2)};
        p[2] = {s16(cx), s16(cy - depth / 2 - 1)};
        break;
    case 1:
        p[0] = {s16(cx - half), s16(cy - depth / 2)};
        p[1] = {s16(cx + half), s16(cy - depth / 2)};
        p[2] = {s16(cx), s16(cy + depth / 2 + 1)};
        break;
    case 2:
        p[0] = {s16(cx + depth / 2), s16(cy - half)};
        p[1] = {s16(cx + depth / 2), s16(cy + half)};
        p[2] = {s16(cx - depth / 2 - 1), s16(cy)};
        break;
    default:
        p[0] = {s16(cx - depth / 2), s16(cy - half)};
        p[1] = {s16(cx - depth / 2), s16(cy + half)};
        p[2] = {s16(cx + depth / 2 + 1), s16(cy)};
        break;
    }
    polygon(c, p, 3, 0, 0, colour);
}

// A check mark filling most of a square box of the given size.
void check_mark(const Ctx& c, int32_t x, int32_t y, int32_t size, uint32_t colour) {
    // Drawn on a 22-step grid and scaled to the box.
    static const int16_t grid[6][2] = {{4, 11}, {7, 8}, {9, 11}, {15, 4}, {18, 7}, {9, 17}};
    GfxPoint p[6];
    for (int i = 0; i < 6; i++)
        p[i] = {s16(x + grid[i][0] * size / 22), s16(y + grid[i][1] * size / 22)};
    polygon(c, p, 6, 0, 0, colour);
}

// A square check box (white inside, framed) with its mark when checked.
void check_box(const Ctx& c, int32_t x, int32_t y, int32_t size, bool checked, bool focused) {
    fill(c, x, y, size, size, c.pal.window);
    if (focused)
        frame(c, x, y, size, size, c.pal.ring, 2);
    else
        frame(c, x, y, size, size, c.disabled ? c.pal.soft : c.pal.frame);
    if (checked) check_mark(c, x, y, size, c.disabled ? c.pal.dim : c.pal.ink);
}

// ---- Labels ----------------------------------------------------------------

// Underlines the accelerator character of a label drawn at (x, y).
void underline_accelerator(const Ctx& c, const char* label, int32_t x, int32_t y, int16_t font,
                           uint32_t colour) {
    const uint8_t pos = c.obj->acceleratorPos;
    if (pos == kGuiNoAccelerator || pos >= std::strlen(label)) return;
    const int32_t x0 = x + text_width(font, label, pos);
    const int32_t x1 = x + text_width(font, label, pos + 1);
    const int16_t lh = TXT_LineHeight(static_cast<uint32_t>(font));
    // The line sits just under the baseline, inside the spacing below the text.
    const int32_t uy = y + lh - 5;
    if (x1 > x0) line(c, x0, uy, x1 - 1, uy, colour);
}

// The label (and the bitmap, when the object has one) centred in the box.
void centred_label(const Ctx& c, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    const char* label = GUI_ControlText(c.obj);
    const int16_t font = c.obj->font;
    const int16_t tw = text_width(font, label, -1);
    int16_t bw = 0, bh = 0;
    if (c.obj->image && BMP_GetInfo(c.obj->image, &bw, &bh, nullptr, nullptr) == 0) {
        bw = s16(bw * c.s);
        bh = s16(bh * c.s);
    } else {
        bw = 0;
    }
    const int32_t gap = bw && tw ? 2 * c.s : 0;
    const int32_t total = bw + gap + tw;
    const int32_t left = x + (w - total) / 2;
    if (bw)
        BMP_Draw(c.surface, nullptr, c.obj->image, s16(c.ox + left), s16(c.oy + y + h / 2),
                 bmpDisplayScale | bmpCentreY);
    if (!tw) return;
    const int16_t lh = TXT_LineHeight(static_cast<uint32_t>(font));
    const int32_t tx = left + bw + gap, ty = y + (h - lh + 1) / 2;
    text(c, label, 0, tx, ty, colour, font);
    underline_accelerator(c, label, tx, ty, font, colour);
}

// A colour control shows its colour as a chip.
bool colour_chip(const Ctx& c, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (c.obj->action != FCC("CPck") || !(c.obj->extra & 0x80000000u)) return false;
    const int32_t inset = 2 * c.s;
    fill(c, x + inset, y + inset, w - 2 * inset, h - 2 * inset, c.obj->extra & 0xFFFFFF);
    frame(c, x + inset, y + inset, w - 2 * inset, h - 2 * inset, c.pal.frame);
    return true;
}

// ---- Buttons ---------------------------------------------------------------

// Framed, bold, rounded or frameless buttons (also push buttons and
// selectors): the face, the outline, the label.
void draw_button(const Ctx& c, bool inverted) {
    const FormObject* o = c.obj;
    const bool noFrame = o->flags & objNoFrame;
    const bool round = o->flags & objRoundFrame;
    const bool bold = o->flags & objBoldFrame;
    const int32_t radius = round ? std::min<int32_t>(4 * c.s, c.h / 2) : 0;
    fill(c, 0, 0, c.w, c.h, c.pal.back);

    const uint32_t faceColour = inverted ? c.pal.hilite : c.focused ? c.pal.tint : c.pal.face;
    if (noFrame) {
        if (inverted || c.focused) fill(c, 0, 0, c.w, c.h, faceColour);
        if (c.focused) frame(c, 0, 0, c.w, c.h, c.pal.ring);
    } else {
        const int thickness = c.focused || bold ? 2 : 1;
        const uint32_t outline = c.focused ? c.pal.ring : c.disabled ? c.pal.soft : c.pal.frame;
        if (radius) {
            GFX_FillRoundRect(c.surface, nullptr, c.ox, c.oy, c.w, c.h, s16(radius),
                              static_cast<int32_t>(outline), 0);
            GFX_FillRoundRect(c.surface, nullptr, s16(c.ox + thickness), s16(c.oy + thickness),
                              s16(c.w - 2 * thickness), s16(c.h - 2 * thickness),
                              s16(std::max<int32_t>(radius - thickness, 1)),
                              static_cast<int32_t>(faceColour), 0);
        } else {
            fill(c, 0, 0, c.w, c.h, faceColour);
            frame(c, 0, 0, c.w, c.h, outline, thickness);
            if (!inverted && !c.disabled) {
                // A one-pixel bevel inside the outline makes the face stand up.
                const int32_t t = thickness, r = c.w - 1 - t, b = c.h - 1 - t;
                line(c, t, t, r - 1, t, c.pal.light);
                line(c, t, t, t, b - 1, c.pal.light);
                line(c, t, b, r, b, c.pal.shadow);
                line(c, r, t, r, b, c.pal.shadow);
            }
        }
    }
    if (colour_chip(c, 0, 0, c.w, c.h)) return;
    const uint32_t ink = inverted ? c.pal.hiliteText : c.disabled ? c.pal.dim : c.pal.ink;
    centred_label(c, 0, 0, c.w, c.h, ink);
}

// A selector: the label in a light box that asks to be tapped.
void draw_selector(const Ctx& c) {
    const bool pressed = c.obj->value == 1 || (c.obj->flags & objInverted);
    fill(c, 0, 0, c.w, c.h, c.pal.back);
    const uint32_t inside = pressed ? c.pal.hilite : c.focused ? c.pal.tint : c.pal.window;
    fill(c, 0, 0, c.w, c.h, inside);
    if (c.focused)
        frame(c, 0, 0, c.w, c.h, c.pal.ring, 2);
    else if (!(c.obj->flags & objNoFrame))
        GFX_FrameRectDotted(c.surface, nullptr, c.ox, c.oy, c.w, c.h,
                            static_cast<int32_t>(c.disabled ? c.pal.soft : c.pal.frame));
    const uint32_t ink = pressed ? c.pal.hiliteText : c.disabled ? c.pal.dim : c.pal.ink;
    centred_label(c, 0, 0, c.w, c.h, ink);
}

// A popup trigger: its label with a down arrow in the last 15·s.
void draw_popup_trigger(const Ctx& c) {
    const bool pressed = c.obj->value == 1 || (c.obj->flags & objInverted);
    fill(c, 0, 0, c.w, c.h, pressed ? c.pal.hilite : c.focused ? c.pal.tint : c.pal.back);
    if (c.focused) frame(c, 0, 0, c.w, c.h, c.pal.ring, 2);
    const uint32_t ink = pressed ? c.pal.hiliteText : c.disabled ? c.pal.dim : c.pal.ink;
    const int32_t zone = 15 * c.s;
    const int16_t lh = TXT_LineHeight(static_cast<uint32_t>(c.obj->font));
    text(c, GUI_ControlText(c.obj), 0, 2 * c.s, (c.h - lh + 1) / 2, ink, c.obj->font);
    const int32_t size = std::min<int32_t>(zone, c.h);
    arrow(c, c.w - zone + (zone - size) / 2, (c.h - size) / 2, size, 1, ink);
}

void draw_check(const Ctx& c) {
    fill(c, 0, 0, c.w, c.h, c.pal.back);
    if (c.focused) GFX_FillRoundRect(c.surface, nullptr, c.ox, c.oy, c.w, c.h, s16(2 * c.s),
                                     static_cast<int32_t>(c.pal.tint), 0);
    const int16_t font = c.obj->font;
    const int16_t lh = TXT_LineHeight(static_cast<uint32_t>(font));
    const int32_t box = 11 * c.s;
    const int32_t firstLine = std::min<int32_t>(c.h, lh);
    check_box(c, 0, (firstLine - box) / 2, box, c.obj->value != 0, c.focused);
    const int32_t zone = 15 * c.s;
    const char* label = GUI_ControlText(c.obj);
    const int32_t ty = c.h > lh ? 0 : (c.h - lh + 1) / 2;
    text_wrapped(c, label, zone, ty, c.w - zone, c.disabled ? c.pal.dim : c.pal.ink, font, 0);
}

// ---- Fields ----------------------------------------------------------------

bool field_has_text_focus(const Ctx& c) { return matches(c.form->textFocus, c.obj); }

// The characters of one laid-out line as drawn (asterisks when masked).
std::string line_text(const CtlFieldLayout& lay, const char* all, const CtlLine& ln) {
    const int32_t total = static_cast<int32_t>(std::strlen(all));
    const int32_t start = std::clamp<int32_t>(ln.start, 0, total);
    const int32_t len = std::clamp<int32_t>(ln.length, 0, total - start);
    if (lay.masked) return std::string(static_cast<size_t>(len), '*');
    return std::string(all + start, static_cast<size_t>(len));
}

// The selection's part of one line, highlighted with its text redrawn on it.
void field_line_selection(const Ctx& c, const CtlFieldLayout& lay, const CtlLine& ln,
                          const std::string& shown, int32_t lx, int32_t ly, int32_t a, int32_t b) {
    const int32_t from = std::max<int32_t>(a, ln.start) - ln.start;
    const int32_t to = std::min<int32_t>(b, ln.start + ln.length) - ln.start;
    const bool throughBreak = b > ln.start + ln.length && a <= ln.start + ln.length;
    if (to < from || (to == from && !throughBreak)) return;
    const int32_t x0 = lx + text_width(lay.font, shown.c_str(), from);
    int32_t x1 = lx + text_width(lay.font, shown.c_str(), to);
    if (throughBreak) x1 += c.s * 2; // a selected line break shows as a small block
    Rect old{};
    SURF_GetClip(c.surface, &old);
    const Rect sel = intersect(Rect{s16(old.left + c.ox + x0), s16(old.top + c.oy + ly), s16(x1 - x0),
                                    lay.lineHeight},
                               old);
    if (sel.width <= 0 || sel.height <= 0) return;
    fill(c, x0, ly, x1 - x0, lay.lineHeight, c.pal.hilite);
    SURF_SetClip(c.surface, &sel);
    const DrawState st = text_state(lay.font, c.pal.hiliteText);
    TXT_DrawText(c.surface, &st, shown.c_str(), static_cast<int32_t>(shown.size()),
                 s16(c.ox + lx + old.left - sel.left), s16(c.oy + ly + old.top - sel.top));
    SURF_SetClip(c.surface, &old);
}

void field_caret(const Ctx& c, const CtlFieldLayout& lay) {
    FieldEdit* e = c.obj->edit;
    int16_t cx = 0, cy = 0;
    ctl_field_caret_xy(c.obj, lay, e->selStart, &cx, &cy);
    const int32_t x = cx - c.obj->rect.left, y = cy - c.obj->rect.top;
    const int32_t bottom = std::min<int32_t>(y + lay.lineHeight - 2, c.h - 1);
    line(c, x, y + 1, x, bottom, c.pal.ink);
    line(c, x + 1, y + 1, x + 1, bottom, c.pal.ink);
    e->caretLineX = cx;
    e->caretLineY = cy;
}

void draw_field_bar(const Ctx& c, const CtlFieldLayout& lay);

void draw_field(const Ctx& c) {
    const FormObject* o = c.obj;
    const bool editable = !(o->flags & objNoEdit);
    const bool underlined = o->flags & objUnderline;
    const bool framed = !(o->flags & objNoFrame) && !underlined;
    fill(c, 0, 0, c.w, c.h, c.pal.back);
    if (editable && !underlined && !(o->flags & objNoFrame))
        fill(c, 0, 0, c.w, c.h, c.focused ? kWhite : c.pal.window);
    else if (c.focused)
        fill(c, 0, 0, c.w, c.h, c.pal.tint);

    CtlFieldLayout lay;
    ctl_field_layout(o, &lay);
    const char* all = GUI_ControlText(o);
    const int16_t first = o->edit ? std::max<int16_t>(o->edit->firstLine, 0) : 0;
    const int16_t rows = ctl_field_visible_lines(o, lay);
    // Read-only text is still text to read: it keeps the full ink colour.
    const uint32_t ink = c.pal.ink;
    const bool focusText = field_has_text_focus(c) && o->edit;
    int32_t a = 0, b = 0;
    if (focusText && o->edit->selLength != 0) {
        a = o->edit->selStart;
        b = o->edit->selStart + o->edit->selLength;
        if (b < a) std::swap(a, b);
    }
    const int32_t count = static_cast<int32_t>(lay.lines.size());
    for (int32_t i = first; i < count && i < first + rows; i++) {
        const CtlLine& ln = lay.lines[static_cast<size_t>(i)];
        const int32_t lx = ln.x - o->rect.left, ly = (i - first) * lay.lineHeight;
        if (underlined)
            GFX_DrawDottedLine(c.surface, nullptr, s16(c.ox + kCtlFieldInset),
                               s16(c.oy + ly + lay.lineHeight - 1),
                               s16(c.ox + c.w - 1 - kCtlFieldInset), s16(c.oy + ly + lay.lineHeight - 1),
                               static_cast<int32_t>(c.pal.soft));
        const std::string shown = line_text(lay, all, ln);
        text(c, shown.c_str(), static_cast<int32_t>(shown.size()), lx, ly, ink, lay.font);
        if (b > a) field_line_selection(c, lay, ln, shown, lx, ly, a, b);
    }
    // Further underlined rows of an empty area still show where text goes.
    if (underlined && (o->flags & objMultiLine))
        for (int32_t r = count - first; r < rows; r++) {
            const int32_t ly = r * lay.lineHeight + lay.lineHeight - 1;
            GFX_DrawDottedLine(c.surface, nullptr, s16(c.ox + kCtlFieldInset), s16(c.oy + ly),
                               s16(c.ox + c.w - 1 - kCtlFieldInset), s16(c.oy + ly),
                               static_cast<int32_t>(c.pal.soft));
        }
    if (c.focused)
        frame(c, 0, 0, c.w, c.h, c.pal.ring, 2);
    else if (framed)
        frame(c, 0, 0, c.w, c.h, editable ? c.pal.soft : gui_mix(c.pal.soft, c.pal.back, 1, 2));

    const bool caretOn = caret_override >= 0 ? caret_override != 0 : c.form->caretVisible != 0;
    if (focusText && editable && b == a && caretOn) field_caret(c, lay);
    draw_field_bar(c, lay);
}

// ---- Lists -----------------------------------------------------------------

// The arrow box at the right end of a row: lit while the pen holds it.
void list_arrow(const Ctx& c, int32_t y, int32_t size, int dir, bool lit) {
    const int32_t x = c.w - size;
    fill(c, x, y, size, size, lit ? c.pal.hilite : c.pal.face);
    line(c, x, y, x, y + size - 1, c.pal.soft);
    arrow(c, x, y, size, dir, lit ? c.pal.hiliteText : c.pal.ink);
}

void draw_list(const Ctx& c) {
    const FormObject* o = c.obj;
    const bool checks = gui_is_kind(o, "CLST");
    const int16_t font = ctl_list_font(o);
    const int16_t lh = ctl_list_line_height(o);
    const int16_t rows = ctl_list_rows(o);
    const int16_t top = ctl_list_top(o);
    const bool up = ctl_list_can_scroll_up(o), down = ctl_list_can_scroll_down(o);
    const CtlHighlight& lit = ctl_highlight();
    const int32_t checkZone = checks ? 15 * c.s : 0;

    fill(c, 0, 0, c.w, c.h, c.pal.window);
    for (int32_t r = 0; r < rows; r++) {
        const int32_t item = top + r;
        if (item < 0 || item >= o->textCount) break;
        const int32_t y = r * lh;
        const bool arrowRow = (r == 0 && up) || (r == rows - 1 && down);
        const int32_t rowW = c.w - (arrowRow ? lh : 0);
        const bool selected = item == o->value;
        uint32_t ink = c.pal.ink;
        if (selected) {
            fill(c, 0, y, rowW, lh, c.pal.hilite);
            ink = c.pal.hiliteText;
        }
        if (checks) {
            const int32_t box = std::min<int32_t>(lh - 2 * c.s, 8 * c.s);
            const bool mark = o->itemFlags && o->itemFlags[item] != 0;
            Ctx boxCtx = c;
            boxCtx.focused = false;
            check_box(boxCtx, (checkZone - box) / 2, y + (lh - box) / 2, box, mark, false);
        }
        Rect old{};
        SURF_GetClip(c.surface, &old);
        Rect rowClip = old;
        rowClip.width = s16(std::max<int32_t>(0, std::min<int32_t>(old.width, c.ox + rowW - 2 * c.s)));
        SURF_SetClip(c.surface, &rowClip);
        text(c, o->texts[item], 0, checkZone + 2 * c.s, y, ink, font);
        SURF_SetClip(c.surface, &old);
    }
    if (up) list_arrow(c, 0, lh, 0, lit.obj == o && lit.part == 1);
    if (down) list_arrow(c, (rows - 1) * lh, lh, 1, lit.obj == o && lit.part == 2);
    if (c.focused)
        frame(c, 0, 0, c.w, c.h, c.pal.ring, 2);
    else if (!(o->flags & objNoFrame))
        frame(c, 0, 0, c.w, c.h, c.pal.soft);
}

// ---- Drag bars -------------------------------------------------------------

// A raised box (arrow buttons, the knob).
void raised(const Ctx& c, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t faceColour) {
    fill(c, x, y, w, h, faceColour);
    frame(c, x, y, w, h, c.pal.frame);
    if (w > 3 && h > 3) {
        line(c, x + 1, y + 1, x + w - 2, y + 1, c.pal.light);
        line(c, x + 1, y + 1, x + 1, y + h - 2, c.pal.light);
        line(c, x + 1, y + h - 2, x + w - 2, y + h - 2, c.pal.shadow);
        line(c, x + w - 2, y + 1, x + w - 2, y + h - 2, c.pal.shadow);
    }
}

// A scroll bar's arrow box, w by h at (x, y), pointing in dir (0 up, 1 down,
// 2 left, 3 right) and lit while the pen holds it.
void arrow_box(const Ctx& c, int32_t x, int32_t y, int32_t w, int32_t h, int dir, bool on) {
    raised(c, x, y, w, h, on ? c.pal.hilite : c.pal.face);
    arrow(c, x, y, std::min(w, h), dir, on ? c.pal.hiliteText : c.pal.ink);
}

void draw_dragbar(const Ctx& c) {
    FormObject* o = c.obj;
    const bool vertical = gui_is_kind(o, "VDRG");
    ctl_dragbar_geometry(o);
    const int16_t* g = o->knobGeometry;
    const int32_t thick = vertical ? c.w : c.h;
    const int32_t length = vertical ? c.h : c.w;
    const CtlHighlight& lit = ctl_highlight();
    // Positions along the bar become x (horizontal) or y (vertical).
    auto box = [&](int32_t at, int32_t len, uint32_t colour, bool isRaised) {
        const int32_t x = vertical ? 0 : at, y = vertical ? at : 0;
        const int32_t w = vertical ? thick : len, h = vertical ? len : thick;
        if (isRaised)
            raised(c, x, y, w, h, colour);
        else
            fill(c, x, y, w, h, colour);
    };
    box(0, length, c.pal.trough, false);
    frame(c, 0, 0, c.w, c.h, c.focused ? c.pal.ring : c.pal.soft, c.focused ? 2 : 1);
    // A bar too short for its arrows has none (the trough then starts at 0).
    const int32_t arrowLength = g[2];
    for (int part = 1; part <= 2 && arrowLength > 0; part++) {
        const bool on = lit.obj == o && lit.part == part;
        const int32_t at = part == 1 ? 0 : length - arrowLength;
        const int dir = vertical ? (part == 1 ? 0 : 1) : (part == 1 ? 2 : 3);
        arrow_box(c, vertical ? 0 : at, vertical ? at : 0, vertical ? thick : arrowLength,
                  vertical ? arrowLength : thick, dir, on);
    }
    if (g[1] <= 0 || g[3] <= 0) return;
    const int32_t knobAt = g[2] + g[0];
    box(knobAt, g[1], c.focused ? c.pal.tint : c.pal.face, true);
    // Three grip lines across the middle of the knob.
    const int32_t mid = knobAt + g[1] / 2;
    if (g[1] >= 4 * c.s + 4)
        for (int32_t k = -1; k <= 1; k++) {
            const int32_t p = mid + k * 2 * c.s;
            const int32_t a = thick / 4, b = thick - 1 - thick / 4;
            if (vertical)
                line(c, a, p, b, p, c.pal.shadow);
            else
                line(c, p, a, p, b, c.pal.shadow);
        }
}

// A multi-line field's scroll bar along its right edge: the trough, an
// arrow box at each end lit while the pen holds it, and the knob when not
// every line is visible.
void draw_field_bar(const Ctx& c, const CtlFieldLayout& lay) {
    CtlFieldBar bar;
    if (!ctl_field_bar(c.obj, lay, &bar)) return;
    const int32_t x = bar.rect.left - c.obj->rect.left;
    const int32_t w = bar.rect.width;
    const CtlHighlight& lit = ctl_highlight();
    fill(c, x, 0, w, c.h, c.pal.trough);
    line(c, x, 0, x, c.h - 1, c.pal.soft);
    for (int part = 1; part <= 2 && bar.arrow > 0; part++) {
        const bool on = lit.obj == c.obj && lit.part == part;
        arrow_box(c, x, part == 1 ? 0 : c.h - bar.arrow, w, bar.arrow, part == 1 ? 0 : 1, on);
    }
    if (bar.knobLength > 0) raised(c, x, bar.knobTop, w, bar.knobLength, c.pal.face);
}

// ---- Other kinds -----------------------------------------------------------

void draw_label(const Ctx& c) {
    const bool inverted = c.obj->flags & objInverted;
    fill(c, 0, 0, c.w, c.h, inverted ? c.pal.hilite : c.pal.back);
    const uint32_t flags = (c.obj->flags & objRightAlign) ? txtRight : 0;
    const int32_t x = (c.obj->flags & objRightAlign) ? c.w : 0;
    text_wrapped(c, GUI_ControlText(c.obj), x, 0, c.w, inverted ? c.pal.hiliteText : c.pal.ink,
                 c.obj->font, flags);
}

void draw_message(const Ctx& c) {
    fill(c, 0, 0, c.w, c.h, c.pal.back);
    text_wrapped(c, GUI_ControlText(c.obj), 0, 0, c.w, c.pal.ink, c.obj->font, 0);
}

// The alert icon sits left of the message, outside its rectangle.
void draw_alert_icon(Surface* surface, const FormObject* o, int16_t x, int16_t y) {
    const Form* form = o->owner;
    uint32_t bitmap = 0;
    for (const auto& icon : kAlertIcons)
        if (form->flags & icon.flag) bitmap = icon.bitmap;
    if (!bitmap) return;
    const int32_t s = gui_scaled(1);
    const int32_t formX = x - o->rect.left, formY = y - o->rect.top;
    const int32_t iy = formY + (o->rect.height > 20 * s ? 21 : 15) * s;
    Rect clip{};
    SURF_GetClip(surface, &clip);
    BMP_Draw(surface, nullptr, bitmap, s16(formX + 5 * s - clip.left), s16(iy - clip.top),
             bmpDisplayScale);
}

void draw_hotspot(const Ctx& c) {
    fill(c, 0, 0, c.w, c.h, c.focused ? c.pal.tint : c.pal.back);
    if (c.focused)
        frame(c, 0, 0, c.w, c.h, c.pal.ring, 2);
    else if (!(c.obj->flags & objNoFrame))
        frame(c, 0, 0, c.w, c.h, c.pal.soft);
    const int16_t font = c.obj->font;
    const char* t = GUI_ControlText(c.obj);
    const int32_t inner = c.w - 4 * c.s;
    const int16_t th = std::max<int16_t>(wrapped_height(font, t, inner), 1);
    text_wrapped(c, t, c.w / 2, (c.h - th) / 2, inner, c.pal.ink, font, txtCentre);
}

// The corner mark: three diagonal grooves towards the bottom right corner.
void draw_corner(const Ctx& c) {
    fill(c, 0, 0, c.w, c.h, c.pal.back);
    const int32_t r = c.w - 1, b = c.h - 1;
    const int32_t step = std::max<int32_t>(3, std::min(c.w, c.h) / 4);
    for (int32_t d = step; d < std::min(c.w, c.h); d += step) {
        line(c, r - d, b, r, b - d, c.pal.shadow);
        line(c, r - d + 1, b, r, b - d + 1, c.pal.frame);
        line(c, r - d + 2, b, r, b - d + 2, c.pal.light);
    }
}

void draw_bitmap(const Ctx& c) {
    if (c.obj->image)
        BMP_Draw(c.surface, nullptr, c.obj->image, c.ox, c.oy, bmpDisplayScale);
}

// One tab of a TABL: raised and open at the bottom when current.
// The label of tab i: its text, else its page's tag.
std::string tab_label(const FormObject* o, int16_t i) {
    if (i < o->textCount && o->texts && o->texts[i]) return o->texts[i];
    const FourCC page = ctl_tab_page_tag(o, i);
    std::string out;
    for (int shift = 24; shift >= 0 && page; shift -= 8) out.push_back(static_cast<char>((page >> shift) & 0xFF));
    return out;
}

// One tab: raised and open at the bottom when current, lowered otherwise.
void draw_tab(const Ctx& c, int32_t x, int32_t w, int32_t th, const std::string& label,
              bool current) {
    const int32_t y = current ? 0 : 2 * c.s;
    const int32_t h = th - y;
    const bool ringed = current && c.focused;
    const uint32_t faceColour = current ? (c.focused ? c.pal.tint : c.pal.face) : c.pal.trough;
    const uint32_t edge = ringed ? c.pal.ring : c.pal.frame;
    fill(c, x + 1, y + 1, w - 2, h, faceColour);
    // The outline: sides, top and cut corners; doubled inwards in the focus colour.
    for (int32_t i = 0; i < (ringed ? 2 : 1); i++) {
        line(c, x + i, y + 2, x + i, th - 1, edge);
        line(c, x + w - 1 - i, y + 2, x + w - 1 - i, th - 1, edge);
        line(c, x + 2, y + i, x + w - 3, y + i, edge);
    }
    line(c, x + 1, y + 1, x + 1, y + 1, edge);
    line(c, x + w - 2, y + 1, x + w - 2, y + 1, edge);
    if (current && !ringed) line(c, x + 2, y + 1, x + w - 3, y + 1, c.pal.light);
    const int16_t font = c.obj->font;
    const int16_t lh = TXT_LineHeight(static_cast<uint32_t>(font));
    // Centred, cut with an ellipsis when the column is too narrow.
    const DrawState st = text_state(font, c.pal.ink);
    TXT_DrawText(c.surface, &st, label.c_str(), 0, s16(c.ox + x + w / 2),
                 s16(c.oy + y + (h - lh + 1) / 2),
                 {{txtTagWidth, std::max<int32_t>(1, w - 4 * c.s)}, {txtTagFlags, txtCentre | txtEllipsis}});
}

// The tabs share the rectangle in equal columns (where the pen finds them);
// they are drawn as high as a line of the font plus 3·s, and the rest of the
// rectangle, when there is more, frames the page.
void draw_tabs(const Ctx& c) {
    const FormObject* o = c.obj;
    const int16_t font = o->font;
    const int32_t th = std::min<int32_t>(c.h, TXT_LineHeight(static_cast<uint32_t>(font)) + 3 * c.s);
    fill(c, 0, 0, c.w, th, c.pal.back);
    const int16_t tabs = ctl_tab_count(o);
    line(c, 0, th - 1, c.w - 1, th - 1, c.pal.frame);
    for (int16_t i = 0; i < tabs; i++) {
        if (i == o->value) continue;
        const Rect r = ctl_tab_rect(o, i);
        draw_tab(c, r.left - o->rect.left, r.width, th, tab_label(o, i), false);
    }
    // The current tab last, over its neighbours' edges and the line under them.
    if (o->value >= 0 && o->value < tabs) {
        const Rect r = ctl_tab_rect(o, o->value);
        const int32_t x = r.left - o->rect.left;
        draw_tab(c, x, r.width, th, tab_label(o, o->value), true);
        fill(c, x + (c.focused ? 2 : 1), th - 1, r.width - (c.focused ? 4 : 2), 1,
             c.focused ? c.pal.tint : c.pal.face);
    }
    if (c.h > th) {
        line(c, 0, th - 1, 0, c.h - 1, c.pal.frame);
        line(c, c.w - 1, th - 1, c.w - 1, c.h - 1, c.pal.frame);
        line(c, 0, c.h - 1, c.w - 1, c.h - 1, c.pal.frame);
    }
}

bool form_is_behind(const Form* form) {
    const Form* top = GUI_FormFind(0);
    return top && top != form;
}

void draw_kind(const Ctx& c) {
    const FormObject* o = c.obj;
    const FourCC k = o->kind;
    if (k == FCC("BUTN") || k == FCC("BTNS") || k == FCC("REPT"))
        draw_button(c, o->value == 1 || (o->flags & objInverted));
    else if (k == FCC("PUSH"))
        draw_button(c, o->value != 0 || (o->flags & objInverted));
    else if (k == FCC("STRG"))
        draw_selector(c);
    else if (k == FCC("PTRG"))
        draw_popup_trigger(c);
    else if (k == FCC("CHEK"))
        draw_check(c);
    else if (k == FCC("FELD"))
        draw_field(c);
    else if (k == FCC("LIST") || k == FCC("CLST"))
        draw_list(c);
    else if (k == FCC("LABL"))
        draw_label(c);
    else if (k == FCC("MESS"))
        draw_message(c);
    else if (k == FCC("HOTS"))
        draw_hotspot(c);
    else if (k == FCC("HDRG") || k == FCC("VDRG"))
        draw_dragbar(c);
    else if (k == FCC("GRAF"))
        draw_corner(c);
    else if (k == FCC("FBMP"))
        draw_bitmap(c);
    else if (k == FCC("TABL"))
        draw_tabs(c);
}

bool draws_nothing(const FormObject* o) {
    return o->kind == FCC("FSTR") || o->kind == FCC("BACK") || (o->flags & objUserDrawn);
}

// The surface a form draws on (the screen when it has none of its own);
// *owned is set when the caller must free it.
Surface* form_surface(const Form* form, bool* owned) {
    *owned = false;
    if (form->surface) return form->surface;
    Surface* screen = nullptr;
    if (SURF_GetScreen(&screen) != 0) return nullptr;
    *owned = true;
    return screen;
}

void show(Surface* surface, const Form* form, const FormObject* obj) {
    if (!(surface->flags & surfScreen)) return;
    HOST().present(form->rect.left + obj->rect.left, form->rect.top + obj->rect.top, obj->rect.width,
                   obj->rect.height);
}

} // namespace

void GUI_ControlDrawAt(Surface* surface, FormObject* obj, int16_t x, int16_t y) {
    if (!surface || !obj || !obj->owner || draws_nothing(obj)) return;
    if (obj->rect.width <= 0 || obj->rect.height <= 0) return;
    Rect old{};
    SURF_GetClip(surface, &old);
    if (obj->kind == FCC("MESS")) draw_alert_icon(surface, obj, x, y);

    // Everything the object draws stays inside its rectangle (and the clip
    // the caller set).
    const Rect clip = intersect(intersect(Rect{x, y, obj->rect.width, obj->rect.height}, old),
                                Rect{0, 0, surface->width, surface->height});
    if (clip.width <= 0 || clip.height <= 0) return;
    SURF_SetClip(surface, &clip);

    const Form* form = obj->owner;
    Ctx c{};
    c.surface = surface;
    c.obj = obj;
    c.form = form;
    c.ox = s16(x - clip.left);
    c.oy = s16(y - clip.top);
    c.w = obj->rect.width;
    c.h = obj->rect.height;
    c.s = s16(gui_scaled(1));
    c.pal = palette_of(form);
    c.focused = matches(form->focus, obj);
    const FourCC k = obj->kind;
    const bool button = k == FCC("BUTN") || k == FCC("BTNS") || k == FCC("REPT") ||
                        k == FCC("PUSH") || k == FCC("STRG") || k == FCC("PTRG") ||
                        k == FCC("CHEK") || k == FCC("HOTS");
    c.disabled = (k == FCC("FELD") && (obj->flags & objNoEdit)) || (button && form_is_behind(form));
    if (c.disabled) c.focused = false;
    draw_kind(c);
    SURF_SetClip(surface, &old);
}

void GUI_ControlDraw(FormObject* obj) {
    if (!obj || !obj->owner || (obj->flags & (objNotUsable | objHiddenByLayout))) return;
    const Form* form = obj->owner;
    bool owned = false;
    Surface* surface = form_surface(form, &owned);
    if (!surface) return;
    GUI_ControlDrawAt(surface, obj, s16(form->rect.left + obj->rect.left),
                      s16(form->rect.top + obj->rect.top));
    show(surface, form, obj);
    if (owned) SURF_Free(&surface);
}

void GUI_ControlErase(FormObject* obj) {
    if (!obj || !obj->owner) return;
    const Form* form = obj->owner;
    bool owned = false;
    Surface* surface = form_surface(form, &owned);
    if (!surface) return;
    Rect clip{};
    SURF_GetClip(surface, &clip);
    GFX_FillRect(surface, nullptr, s16(form->rect.left + obj->rect.left - clip.left),
                 s16(form->rect.top + obj->rect.top - clip.top), obj->rect.width, obj->rect.height,
                 static_cast<int32_t>(form_back_colour(form)), 0);
    show(surface, form, obj);
    if (owned) SURF_Free(&surface);
}

void GUI_FieldDrawCaret(FormObject* field, bool visible) {
    if (!field || field->kind != FCC("FELD") || !field->edit) return;
    caret_override = visible ? 1 : 0;
    GUI_ControlDraw(field);
    caret_override = -1;
}
