/*
 * Shows a centred progress box over the screen. GUI_DialogProgressOpen measures and draws it over
 * a saved copy of the area beneath. Each GUI_DialogProgressUpdateV redraws the bar and a status
 * line and polls the pen over an optional button. GUI_DialogProgressClose puts the saved area back
 * and frees the box. A box is registered under keyProgress only when that slot is free, so
 * GUI_DialogProgressCurrent finds that box. Open and UpdateV refuse to work until the forms
 * globals exist. The sync ops wrap open, update and close behind untyped handles for the sync
 * utility.
 */
#include "vesk/plat_src/gui/progress.h"

#include "vesk/common/errors.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/controls/keystate.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/forms.h"
#include "vesk/plat_src/gui/gui_draw_util.h"
#include "vesk/plat_src/host/host.h"
#include "vesk/plat_src/text/fonts.h"
#include "vesk/vesk_src/utils/cardsync.h"

#include <algorithm>

namespace {

constexpr const char* kSrc = "../vesk/plat_src/gui/progress";

constexpr Err errProgressNoForms = 0xFFFF;
constexpr Err errProgressNoMemory = 0xF000;
// The longest title or status line in bytes before it is cut. The buffers hold one more byte for
// the terminating NUL.
constexpr int32_t kLineMax = 100;

// Indices of ProgressDialog::colours and the form colours they default to.
enum { colBackground, colTitle, colButton, colPressed, colText };
// Entry i is the form colour index that dialog colour i takes unless a colour tag overrides it.
constexpr int kDefaultFormColour[5] = {0, 1, 5, 6, 3};

// The bar's colours, top to bottom.
constexpr uint32_t kBarEdge = 0x0000CA;
constexpr uint32_t kBarLight = 0x6666FF;
constexpr uint32_t kBarMiddle = 0x6B6BFF;
constexpr uint32_t kBarShadow = 0x0000A4;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// Measures in pixels from the layout scale.
struct Measures {
    int16_t m10, m4, m5;
};

// Recomputed from the layout scale on every use, so no scale is stored in the dialog.
Measures measures() { return {s16(gui_scaled(10)), s16(gui_scaled(4)), s16(gui_scaled(5))}; }

// Forms count as started once their globals record exists.
bool forms_started() {
    void* record = nullptr;
    return MEM_GlobalsGet(&record, kFormsGlobalsKey) == 0;
}

void fill(Surface* screen, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    // Empty or negative sizes draw nothing. draw_bar relies on this when the filled length is 0 or
    // the remaining part is empty.
    if (w <= 0 || h <= 0) return;
    GFX_FillRect(screen, nullptr, static_cast<int16_t>(x), static_cast<int16_t>(y),
                 static_cast<int16_t>(w), static_cast<int16_t>(h), static_cast<int32_t>(colour), 0);
}

void draw_text(ProgressDialog* d, const char* text, int32_t x, int32_t y, int32_t width,
               uint32_t fore, uint32_t back) {
    // Only the progFlagTextFlag bits of the dialog's flags reach the text call.
    TXT_DrawText(d->screen, nullptr, text, 0, static_cast<int16_t>(x), static_cast<int16_t>(y),
                 {{txtTagFont, d->textFont},
                  {txtTagFore, fore},
                  {txtTagBack, back},
                  {txtTagFlags, d->flags & progFlagTextFlag},
                  {txtTagWidth, width}});
}

int16_t text_width(const ProgressDialog* d, const char* text) {
    return TXT_TextWidth(nullptr, text, 0, {{txtTagFont, d->textFont}});
}

void present(const Rect& r) {
    HOST().present(r.left, r.top, r.width, r.height);
}

// The list ends at the first tag 0. The five colour tags index colours by their distance from
// progTagBackground, so they must be consecutive in the colour enum's order. Each colour is cut to
// its low 24 bits. Any unknown tag fails the whole open.
Err read_tags(ProgressDialog* d, TagList tags) {
    for (const Tag& t : tags) {
        if (t.tag == 0) break;
        switch (t.tag) {
        case progTagFlags:
            d->flags = static_cast<uint32_t>(t.value);
            break;
        case progTagTitle:
            d->titleText = reinterpret_cast<const char*>(t.value);
            break;
        case progTagButton:
            d->buttonText = reinterpret_cast<const char*>(t.value);
            break;
        case progTagTitleId:
            d->titleId = static_cast<FourCC>(t.value);
            break;
        case progTagButtonId:
            d->buttonId = static_cast<FourCC>(t.value);
            break;
        case progTagFont:
            d->textFont = static_cast<int16_t>(t.value);
            break;
        case progTagBackground:
        case progTagTitleColour:
        case progTagButtonColour:
        case progTagPressedColour:
        case progTagTextColour:
            d->colours[t.tag - progTagBackground] = static_cast<uint32_t>(t.value) & 0xFFFFFF;
            break;
        default:
            return TAG_BadParams("GUI_DialogProgressOpen", errGuiBadParams);
        }
    }
    return 0;
}

// A text given directly wins over one named by a tSTR resource.
bool resolve_text(const char* text, FourCC id, char* out, int32_t size) {
    // out always starts empty. The result is false only when neither a text nor an id was given,
    // and for the button that means the box gets none.
    out[0] = '\0';
    if (text != nullptr) {
        STR_CopyN(out, text, size);
        return true;
    }
    if (id == 0) return false;
    // A missing text still gives the element; it is then drawn empty.
    RES_GetString(out, size, RES_MapId(FCC("tSTR"), id));
    return true;
}

// The presented area covers the four frame rectangles, which reach 4 pixels out on each side. The
// label starts m5 in from the button's left.
void draw_button(ProgressDialog* d, bool pressed) {
    const Measures m = measures();
    const Rect& b = d->button;
    // The frame lies around the button so the label keeps the whole height.
    for (int16_t i = 1; i <= 4; ++i)
        GFX_FrameRect(d->screen, nullptr, static_cast<int16_t>(b.left - i),
                      static_cast<int16_t>(b.top - i), static_cast<int16_t>(b.width + 2 * i),
                      static_cast<int16_t>(b.height + 2 * i),
                      static_cast<int32_t>(d->colours[colButton]));
    const uint32_t back = pressed ? d->colours[colPressed] : d->colours[colBackground];
    fill(d->screen, b.left, b.top, b.width, b.height, back);
    draw_text(d, d->buttonLabel, b.left + m.m5, b.top, b.width - m.m5, d->colours[colText], back);
    present(Rect{static_cast<int16_t>(b.left - 4), static_cast<int16_t>(b.top - 4),
                 static_cast<int16_t>(b.width + 8), static_cast<int16_t>(b.height + 8)});
}

void draw_box(ProgressDialog* d) {
    const Rect& box = d->box;
    const int16_t L = d->lineHeight;
    // Open moves savedArea up by one line only when a title was given, so the two tops differ
    // exactly for a titled box.
    const bool titled = d->savedArea.top != box.top;
    fill(d->screen, box.left, box.top, box.width, box.height, d->colours[colBackground]);
    if (titled) {
        fill(d->screen, box.left + 2, box.top - L + 2, box.width - 4, L, d->colours[colTitle]);
    }
    // The inner area spans the box plus any title band. Example, untitled box at top 100, height
    // 50: innerTop 102 and innerHeight 46, so the two frames cover tops 101 (height 48) and 100
    // (height 50).
    const int32_t innerTop = (titled ? box.top - L : box.top) + 2;
    const int32_t innerHeight = box.height - 4 + (titled ? L : 0);
    GFX_FrameRoundRect(d->screen, nullptr, static_cast<int16_t>(box.left + 1),
                       static_cast<int16_t>(innerTop - 1), static_cast<int16_t>(box.width - 2),
                       static_cast<int16_t>(innerHeight + 2), 5,
                       static_cast<int32_t>(d->colours[colTitle]), 0);
    GFX_FrameRoundRect(d->screen, nullptr, box.left, static_cast<int16_t>(innerTop - 2), box.width,
                       static_cast<int16_t>(innerHeight + 4), 6,
                       static_cast<int32_t>(d->colours[colTitle]), 0);
    if (titled) {
        char title[kLineMax + 1];
        resolve_text(d->titleText, d->titleId, title, sizeof title);
        const int32_t barWidth = box.width - 4;
        // The title is centred in the band. One wider than the band starts at the band's left and
        // is limited to the band width.
        const int32_t w = std::min<int32_t>(text_width(d, title), barWidth);
        draw_text(d, title, box.left + 2 + (barWidth - w) / 2, box.top - L + 2, barWidth, kWhite,
                  d->colours[colTitle]);
    }
    if (d->button.width > 0) draw_button(d, false);
    // Presents the whole saved area, title band included.
    present(d->savedArea);
}

// The bar: x, y, w, h from the box.
struct Bar {
    int32_t x, y, w, h;
};

// The bar is m10 high and m10 in from each box side. Its top lies one margin and one text line
// below the box top, leaving room for the status line above it. Example at scale 1: a box at left
// 20, width 140 gives a bar at x 30, 120 wide.
Bar bar_of(const ProgressDialog* d) {
    const Measures m = measures();
    return {d->box.left + m.m10, d->box.top + m.m4 + d->lineHeight, d->box.width - 2 * m.m10,
            m.m10};
}

// The filled length of the bar's inside for done of total, 0 to w - 4.
int32_t filled_length(int32_t total, int32_t done, int32_t w) {
    // Example: w 100 gives span 95. total 10, done 5 gives 95 * 5 / 10 + 1 = 48. done 10 gives 96
    // = w - 4, the whole inside. done 0 still gives 1. A negative done counts as 0, and the clamp
    // stops a done beyond total at w - 4.
    const int32_t span = w - 5;
    if (span <= 0) return 0;
    // Dividing both first keeps (w - 5) x done inside 32 bits, and with done
    // equal to total the bar still fills exactly.
    if (total >= 0x70000000 / span) {
        total /= span;
        done /= span;
    }
    if (total == 0) return 0;
    const int64_t length = static_cast<int64_t>(span) * std::max(done, 0) / total + 1;
    return static_cast<int32_t>(std::clamp<int64_t>(length, 0, w - 4));
}

void draw_bar(ProgressDialog* d, int32_t total, int32_t done) {
    const Bar b = bar_of(d);
    GFX_FrameRect(d->screen, nullptr, static_cast<int16_t>(b.x), static_cast<int16_t>(b.y),
                  static_cast<int16_t>(b.w), static_cast<int16_t>(b.h), kBlack);
    fill(d->screen, b.x + 1, b.y + 1, b.w - 2, b.h - 2, kWhite);
    const int32_t length = filled_length(total, done, b.w);
    // The inside is h - 4 rows within the frame and white ring. Example, h 10: rows 6, light 1,
    // middle 0, giving one edge row, one light, three edge and one shadow row.
    const int32_t rows = b.h - 4;
    const int32_t light = rows / 5;
    const int32_t middle = rows / 10;
    const int32_t x = b.x + 2;
    int32_t y = b.y + 2;
    fill(d->screen, x, y, length, 1, kBarEdge);
    y += 1;
    fill(d->screen, x, y, length, light, kBarLight);
    y += light;
    fill(d->screen, x, y, length, middle, kBarMiddle);
    y += middle;
    fill(d->screen, x, y, length, b.y + b.h - 3 - y, kBarEdge);
    fill(d->screen, x, b.y + b.h - 3, length, 1, kBarShadow);
    // The part right of the filled length is painted in the dialog background, over the white.
    fill(d->screen, x + length, b.y + 2, b.w - 4 - length, rows, d->colours[colBackground]);
    present(Rect{static_cast<int16_t>(b.x), static_cast<int16_t>(b.y), static_cast<int16_t>(b.w),
                 static_cast<int16_t>(b.h)});
}

void draw_line(ProgressDialog* d, const char* format, FmtArgs args) {
    const Bar b = bar_of(d);
    const int32_t y = b.y - d->lineHeight;
    // With no format and progFlagKeepText the previous line stays. Without that flag a null format
    // only clears it.
    if (format == nullptr && (d->flags & progFlagKeepText)) return;
    fill(d->screen, b.x, y, b.w, d->lineHeight, d->colours[colBackground]);
    if (format != nullptr) {
        char line[kLineMax + 1];
        STR_VPrintf(line, sizeof line, format, args);
        const int32_t w = std::min<int32_t>(text_width(d, line), b.w);
        const int32_t x = (d->flags & progFlagCentre) ? b.x + (b.w - w) / 2 : b.x;
        // The width reaches the bar's right end, so a centred line stops where the bar stops.
        draw_text(d, line, x, y, b.x + b.w - x, d->colours[colText], d->colours[colBackground]);
    }
    present(Rect{static_cast<int16_t>(b.x), static_cast<int16_t>(y), static_cast<int16_t>(b.w),
                 d->lineHeight});
}

// True when the pen is down inside the button (window coordinates).
bool pen_on_button(const ProgressDialog* d) {
    int32_t x = -1, y = -1;
    // A pen that is up never counts as on the button.
    if (KEY_GetState(keyAskPenDown, &x, &y, nullptr) == 0) return false;
    // The pen comes relative to the top form; the box lies on the window.
    const Rect top = GUI_FormGetBounds(nullptr);
    x += top.left;
    y += top.top;
    return gui_inside(d->button, x, y);
}

// A new box gets the global slot only if none exists yet. registered tells Close whether this box
// owns the slot and must delete it.
void register_current(ProgressDialog* d) {
    void* slot = nullptr;
    if (MEM_GlobalsGet(&slot, keyProgress) == 0) return;
    if (MEM_GlobalsNew(&slot, keyProgress, sizeof(ProgressDialog*)) != 0) return;
    *static_cast<ProgressDialog**>(slot) = d;
    d->registered = 1;
}

// The engine's progress through a box of its own.
void* sync_open() {
    ProgressDialog* d = nullptr;
    if (GUI_DialogProgressOpen(&d, {{progTagFlags, progFlagCentre}}) != 0) return nullptr;
    return d;
}

void sync_update(void* handle, int32_t total, int32_t done, const char* text) {
    auto* d = static_cast<ProgressDialog*>(handle);
    if (text != nullptr)
        GUI_DialogProgressUpdate(d, total, done, "%s", text);
    else
        GUI_DialogProgressUpdate(d, total, done, nullptr);
}

void sync_close(void** handle) {
    auto* d = static_cast<ProgressDialog*>(*handle);
    // The handle is cleared as well, so the engine's copy no longer points at the freed box.
    GUI_DialogProgressClose(&d);
    *handle = nullptr;
}

constexpr SyncProgressOps kSyncOps = {sync_open, sync_update, sync_close};

} // namespace

// Works in order: default colours, tags, line height, button label, geometry, saved area and
// screen, button rectangle, drawing, then registration. Every failure frees what was taken and
// leaves *out null.
Err GUI_DialogProgressOpen(ProgressDialog** out, TagList tags) {
    if (out == nullptr) return errGuiBadParams;
    *out = nullptr;
    if (!forms_started()) return errProgressNoForms;
    int32_t sw = 0, sh = 0;
    HOST().client_size(&sw, &sh);

    ProgressDialog* d = nullptr;
    if (MEM_Alloc(&d, sizeof(ProgressDialog), 0, true, 0, kSrc, __LINE__) != 0)
        return errProgressNoMemory;
    d->textFont = 1;
    uint32_t formColours[7];
    GUI_FormDefaultColours(formColours);
    for (int i = 0; i < 5; ++i)
        d->colours[i] = formColours[kDefaultFormColour[i]];
    if (Err err = read_tags(d, tags)) {
        MEM_Free(&d, 0, kSrc, __LINE__);
        return err;
    }

    const Measures m = measures();
    const int16_t L = TXT_LineHeight(static_cast<uint32_t>(d->textFont));
    d->lineHeight = L;
    const bool hasButton =
        resolve_text(d->buttonText, d->buttonId, d->buttonLabel, sizeof d->buttonLabel);
    const int32_t band = hasButton ? m.m4 + L : 0;
    // Example at scale 1 with a 12-pixel line and a button: band 4 + 12 = 16, height 10 + 16 + 4 +
    // 8 + 12 = 50. Without a button it is 34.
    const int32_t height = m.m10 + band + 4 + 2 * m.m4 + L;
    // 140 layout units scaled, but never wider than the window less m10.
    const int32_t width = std::min<int32_t>(sw - m.m10, gui_scaled(140));
    d->box =
        Rect{static_cast<int16_t>(sw / 2 - width / 2), static_cast<int16_t>(sh / 2 - height / 2),
             static_cast<int16_t>(width), static_cast<int16_t>(height)};
    d->savedArea = d->box;
    // A title takes one line above the box. The saved area grows upward so Close restores that
    // band too.
    if (d->titleText != nullptr || d->titleId != 0) {
        d->savedArea.top = static_cast<int16_t>(d->savedArea.top - L);
        d->savedArea.height = static_cast<int16_t>(d->savedArea.height + L);
    }

    // On either failure the saved copy and the box are freed and no dialog is returned.
    if (SURF_SaveArea(&d->savedBackground, &d->savedArea) != 0 || SURF_GetScreen(&d->screen) != 0) {
        SURF_Free(&d->savedBackground);
        MEM_Free(&d, 0, kSrc, __LINE__);
        return errProgressNoMemory;
    }
    if (hasButton) {
        const int32_t labelWidth = text_width(d, d->buttonLabel);
        // The button is m10 wider than its label, centred in the box and one line high. It ends m4
        // + 2 above the box bottom, and draw_button's frames lie 4 pixels around it.
        d->button = Rect{static_cast<int16_t>(d->box.left + (width - m.m10 - labelWidth) / 2),
                         static_cast<int16_t>(d->box.top + height - m.m4 - L - 2),
                         static_cast<int16_t>(m.m10 + labelWidth), L};
    }
    draw_box(d);
    *out = d;
    register_current(d);
    return 0;
}

int32_t GUI_DialogProgressUpdateV(ProgressDialog* d, int32_t total, int32_t done,
                                  const char* format, FmtArgs args) {
    // Returns -1 for a null box or no forms, 0 to go on, kProgressAbort after a button press.
    if (d == nullptr || !forms_started()) return -1;
    // A negative done or a total of 0 leaves the bar as it was and updates only the line.
    if (done >= 0 && total != 0) draw_bar(d, total, done);
    draw_line(d, format, args);
    // A press on the button shows it pressed, waits for the pen to come up and reports abort
    // wherever the pen is released.
    if (d->button.width > 0 && pen_on_button(d)) {
        draw_button(d, true);
        KEY_GetState(keyWaitPenUp, nullptr, nullptr, nullptr);
        draw_button(d, false);
        return kProgressAbort;
    }
    return 0;
}

void GUI_DialogProgressClose(ProgressDialog** var) {
    // A null pointer or null box is ignored. Otherwise the background goes back, the screen and
    // any owned slot are released, and the caller's pointer is nulled.
    if (var == nullptr || *var == nullptr) return;
    ProgressDialog* d = *var;
    const Rect area = d->savedArea;
    if (d->savedBackground != nullptr) {
        SURF_RestoreArea(&d->savedBackground, area.left, area.top);
        present(area);
    }
    SURF_Free(&d->screen);
    if (d->registered) MEM_GlobalsDelete(keyProgress);
    MEM_Free(&d, 0, kSrc, __LINE__);
    *var = nullptr;
}

ProgressDialog* GUI_DialogProgressCurrent() {
    void* slot = nullptr;
    // No registered box gives null.
    if (MEM_GlobalsGet(&slot, keyProgress) != 0) return nullptr;
    return *static_cast<ProgressDialog**>(slot);
}

const SyncProgressOps* GUI_DialogProgressSyncOps() {
    return &kSyncOps;
}
