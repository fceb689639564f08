// Drawing a form: the default colours, a modal form's frame and title bar,
// a screen's gradient title or narrow tab, the background, and the objects.
#include "vesk/plat_src/gui/forms.h"

#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/gui/forms_internal.h"
#include "vesk/plat_src/gui/gui_draw_util.h"
#include "vesk/plat_src/host/host.h"
#include "vesk/plat_src/text/fonts.h"

#include <algorithm>
#include <cstring>

namespace {

// Linux has no system colours; these follow a classic desktop's scheme.
constexpr uint32_t kSysWindow = 0xFFFFFF;
// Like the window colour above, this feeds GUI_FormDefaultColours; the title colour is masked
// there.
constexpr uint32_t kSysActiveCaption = 0x0A246A;
constexpr uint32_t kSysButtonText = 0x000000;
constexpr uint32_t kSysDarkShadow = 0x404040;
constexpr uint32_t kTitleText = 0xFFFFFF;
// A wide title bar is drawn as this many vertical strips of stepped colour.
constexpr int kGradientSteps = 128;

// Indices into Form::colours, in the order the header gives for that array.
enum Colour { cFocus, cTitle, cBackground, cForeground, cFrame, cFill, cText };

// Set by GUI_SetObjectDrawer; while null, GUI_FormDrawOn falls back to draw_plain_object.
GuiObjectDrawer object_drawer = nullptr;

void text_at(Surface* surface, const char* text, int32_t x, int32_t y, uint32_t colour,
             int32_t font = 0) {
    const DrawState st = gui_text_state(font, colour);
    TXT_DrawText(surface, &st, text, 0, s16(x), s16(y));
}

// Draws four rings just outside the form's rectangle: rings 1 and 4 in the frame colour, 2 and 3
// in the fill colour. For a rect at left 10, width 100, ring 4 starts at 6 with width 108. The
// title bar then fills the top titleRect.height rows inside the rect, with the title centred in
// it.
void draw_modal_frame(Surface* surface, const Form* form) {
    const Rect& r = form->rect;
    for (int i = 1; i <= 4; i++) {
        const uint32_t colour = (i == 1 || i == 4) ? form->colours[cFrame] : form->colours[cFill];
        GFX_FrameRect(surface, nullptr, s16(r.left - i), s16(r.top - i), s16(r.width + 2 * i),
                      s16(r.height + 2 * i), static_cast<int32_t>(colour));
    }
    const int16_t th = form->titleRect.height;
    GFX_FillRect(surface, nullptr, r.left, r.top, r.width, th,
                 static_cast<int32_t>(form->colours[cTitle]), 0);
    if (form->title) {
        const int32_t x = r.left + (r.width - gui_text_width(form->title, 0)) / 2;
        const int32_t y = r.top + (th - TXT_LineHeight(0)) / 2;
        text_at(surface, form->title, x, y, kTitleText);
    }
}

// The bottom form of the stack, when it is not modal, fills the window in
// its focus colour; every other form shows its background colour.
int32_t background_colour(const Form* form) {
    // Only a non-modal form at depth 1 uses the focus colour; a modal one at depth 1 uses the
    // background colour like any deeper form.
    const bool screenOnMono = form->depth == 1 && !(form->flags & formModal);
    return static_cast<int32_t>(form->colours[screenOnMono ? cFocus : cBackground]);
}

// A screen's title: a gradient bar on a wide form, a rounded tab on a
// narrow one, sized to the title and stretched towards the first object
// beside it.
void draw_screen_title(Surface* surface, const Form* form) {
    const Rect& r = form->rect;
    const int32_t s = gui_scaled(1);
    const int16_t th = form->titleRect.height;
    // The bar or tab covers only part of the title row; the rest shows the
    // background, not what an earlier form left there.
    GFX_FillRect(surface, nullptr, r.left, r.top, r.width, th, background_colour(form), 0);
    // The bar starts at the title's width plus the title height, which leaves half the title
    // height of padding on each side.
    int32_t barW = gui_text_width(form->title, 0) + th;
    // With s = 2, forms wider than 640 pixels get the gradient bar; narrower ones get the rounded
    // tab.
    if (r.width > 320 * s) {
        // Starting past the right edge means that, with no object beside the title, the bar ends
        // up exactly r.width wide after the clamps below.
        int32_t nearest = r.width + 5 * s;
        for (const Node* n = form->objects.next; n != &form->objects; n = n->next) {
            const FormObject* o = reinterpret_cast<const FormObject*>(n);
            if (o->flags & (objNotUsable | objHiddenByLayout)) continue;
            // Only usable, visible objects that reach into the title row and start right of the
            // title text limit the bar.
            if (o->rect.top < th && o->rect.left >= barW) nearest = std::min<int32_t>(nearest, o->rect.left);
        }
        // Example with s = 2: a title of width 100 and th 30 gives barW 130. An object at left 400
        // gives barW = max(130, 390) = 390, so the bar stops 10 pixels short of the object.
        barW = std::max<int32_t>(barW, nearest - 5 * s);
        barW = std::min<int32_t>(barW, r.width);
        for (int i = 0; i < kGradientSteps; i++) {
            // Strip edges come from integer division. When barW is under 128, some strips are
            // empty and are skipped.
            const int32_t x0 = barW * i / kGradientSteps, x1 = barW * (i + 1) / kGradientSteps;
            if (x1 <= x0) continue;
            // Strip i mixes from the title colour (i = 0) towards the focus colour (i = 127).
            GFX_FillRect(surface, nullptr, s16(r.left + x0), r.top, s16(x1 - x0), th,
                         static_cast<int32_t>(gui_mix(form->colours[cTitle], form->colours[cFocus],
                                                      i, kGradientSteps - 1)),
                         0);
        }
        text_at(surface, form->title, r.left + 5, r.top + (th - TXT_LineHeight(0)) / 2, kTitleText);
        // A two-pixel line in the title colour runs the full form width along the bottom of the
        // title row, below the bar and the text.
        for (int i = 0; i < 2; i++)
            GFX_DrawLine(surface, nullptr, r.left, s16(r.top + th - 2 + i), s16(r.left + r.width - 1),
                         s16(r.top + th - 2 + i), static_cast<int32_t>(form->colours[cTitle]));
    } else {
        // The tab is never wider than the form; its corner radius is 4 × s pixels.
        barW = std::min<int32_t>(barW, r.width);
        GFX_FillRoundRect(surface, nullptr, r.left, r.top, s16(barW), th, s16(4 * s),
                          static_cast<int32_t>(form->colours[cTitle]), 0);
        text_at(surface, form->title, r.left + th / 2, r.top + (th - TXT_LineHeight(0)) / 2,
                kTitleText);
    }
}

void draw_background(Surface* surface, const Form* form) {
    const Rect& r = form->rect;
    // The title row is left alone when the form has the title flag or a title string, so the title
    // drawn first is not painted over.
    const int16_t below = (form->flags & formHasTitle) || form->title ? form->titleRect.height : 0;
    // A non-modal form at depth 1 fills from below its title down to the bottom of the client area
    // and across its full width from x = 0, not just within its own rectangle.
    if (form->depth == 1 && !(form->flags & formModal)) {
        int32_t w = 0, h = 0;
        HOST().client_size(&w, &h);
        GFX_FillRect(surface, nullptr, 0, s16(r.top + below), s16(w), s16(h - r.top - below),
                     background_colour(form), 0);
    } else {
        GFX_FillRect(surface, nullptr, r.left, s16(r.top + below), r.width, s16(r.height - below),
                     background_colour(form), 0);
    }
}

bool is_framed_kind(FourCC kind) {
    return kind == FCC("FELD") || kind == FCC("LIST") || kind == FCC("BUTN") ||
           kind == FCC("BTNS") || kind == FCC("PTRG") || kind == FCC("CHCK");
}

// Until the controls draw themselves, an object shows as its frame and
// first text so that a form can be looked at.
void draw_plain_object(Surface* surface, FormObject* o, int16_t x, int16_t y) {
    const Form* form = o->owner;
    const Rect& r = o->rect;
    if (o->kind == FCC("FELD") || o->kind == FCC("LIST"))
        GFX_FillRect(surface, nullptr, x, y, r.width, r.height, 0xFFFFFF, 0);
    if (is_framed_kind(o->kind) && !(o->flags & objNoFrame))
        GFX_FrameRect(surface, nullptr, x, y, r.width, r.height,
                      static_cast<int32_t>(form->colours[cFrame]));
    // A LIST shows every text line; other kinds show at most their first text.
    const int16_t lines = o->kind == FCC("LIST") ? o->textCount : std::min<int16_t>(o->textCount, 1);
    const int16_t lh = TXT_LineHeight(static_cast<uint32_t>(o->font));
    // The loop stops at the first line that would not fit wholly inside the object's height.
    for (int16_t i = 0; i < lines && (i + 1) * lh <= r.height; i++) {
        const char* t = o->texts[i];
        if (!t) continue;
        const int32_t tw = gui_text_width(t, o->font);
        const bool centred = o->kind == FCC("BUTN") || o->kind == FCC("BTNS");
        const int32_t tx = centred ? x + (r.width - tw) / 2 : x + 2;
        // LIST lines stack from the object's top; any other kind centres its single line
        // vertically.
        const int32_t ty = o->kind == FCC("LIST") ? y + i * lh : y + (r.height - lh) / 2;
        // Each line is clipped to the object so long text cannot spill out; the caller's clip is
        // restored after each line.
        Rect clip{x, y, r.width, r.height};
        Rect old{};
        SURF_GetClip(surface, &old);
        SURF_SetClip(surface, &clip);
        // The position is passed as an offset from the object's corner, not as surface
        // coordinates.
        text_at(surface, t, tx - x, ty - y, form->colours[cForeground], o->font);
        SURF_SetClip(surface, &old);
    }
}

} // namespace

void GUI_FormDefaultColours(uint32_t colours[7]) {
    colours[cFocus] = kSysWindow;
    // The mask keeps only the high four bits of each colour channel.
    colours[cTitle] = kSysActiveCaption & 0xF0F0F0;
    colours[cBackground] = 0xEEEEEE;
    colours[cForeground] = kSysButtonText;
    colours[cFrame] = kSysDarkShadow;
    colours[cFill] = 0x60A0CC;
    colours[cText] = kSysWindow;
}

void GUI_SetObjectDrawer(GuiObjectDrawer drawer) { object_drawer = drawer; }

// The order matters: the frame and title come first, then the background (which skips the title
// row), then the objects in list order, so a later object paints over an earlier one.
Err GUI_FormDrawOn(Surface* surface, Form* form, bool withFrame) {
    if (!surface || !form) return errGuiBadParams;
    if (withFrame) {
        if (form->flags & formModal)
            draw_modal_frame(surface, form);
        else if (form->title)
            draw_screen_title(surface, form);
    }
    draw_background(surface, form);
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        FormObject* o = reinterpret_cast<FormObject*>(n);
        if (o->flags & (objNotUsable | objHiddenByLayout)) continue;
        // Object rectangles are relative to the form, so the form's corner is added here.
        const int16_t x = s16(form->rect.left + o->rect.left), y = s16(form->rect.top + o->rect.top);
        if (object_drawer)
            object_drawer(surface, o, x, y);
        else
            draw_plain_object(surface, o, x, y);
    }
    return 0;
}

Err GUI_FormDraw(Form* form, bool withFrame) {
    if (!form) return errGuiBadParams;
    Surface* screen = nullptr;
    if (Err err = SURF_GetScreen(&screen)) return err;
    const Err err = GUI_FormDrawOn(screen, form, withFrame);
    const Rect& r = form->rect;
    // A non-modal form at depth 1 presents the whole screen because its background covers the
    // client area. Any other form presents its rectangle grown by 4 on each side, which covers the
    // four frame rings.
    if (form->depth == 1 && !(form->flags & formModal))
        HOST().present(0, 0, screen->width, screen->height);
    else
        HOST().present(r.left - 4, r.top - 4, r.width + 8, r.height + 8);
    // The screen surface is freed on every path after presenting, including when drawing failed.
    SURF_Free(&screen);
    return err;
}
