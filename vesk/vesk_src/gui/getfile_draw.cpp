// The file chooser's drawing: the navigation controls that depend on the
// volumes, the rows with icon, name, leader and description, the empty-list
// text, the free-space line and bar (also the scan's progress bar), the
// page buttons and the scroll bar.
#include "vesk/vesk_src/gui/getfile_internal.h"

#include "vesk/common/strings.h"
#include "vesk/plat_src/file/dbase.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/graphics/bitmap.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/gui_draw_util.h"
#include "vesk/plat_src/text/fonts.h"

#include <algorithm>
#include <cstring>

namespace {

// Bar colours as 0xRRGGBB; on a monochrome form both the frame and the fill are drawn as 0
// instead.
constexpr uint32_t kBarFrame = 0xCCCCCC;
constexpr uint32_t kBarFill = 0xA00000;
// Pixel gap kept between the mark box, icon, name, leader dots and description of a row.
constexpr int16_t kIconGap = 4;
// Inset of a row's content from the row's left and right edges.
constexpr int16_t kEdge = 2;
// Each character of a masked entry's name is drawn as this byte; only draw_row's local copy is
// overwritten, never the stored name.
constexpr uint8_t kMaskChar = 0xBB;

// Form coordinates to the surface's (which are relative to its clip).
struct Origin {
    // Offset added to a form-coordinate point (as object rects are kept) to get the point the
    // surface calls take.
    int32_t x, y;
};

// Form top-left minus clip top-left: a form at (10,20) with the clip at (10,0) gives (0,20), so a
// control at form point (5,5) is drawn at (5,25).
Origin origin_of(const GetFileState* st) {
    Rect clip{};
    SURF_GetClip(st->form->surface, &clip);
    return {st->form->rect.left - clip.left, st->form->rect.top - clip.top};
}

bool monochrome(const GetFileState* st) {
    return st->form->screenDepth == 1;
}

// Shows or hides the navigation controls to match the current volumes, from the volume count and
// each volume's flag 0x1.
void update_controls(GetFileState* st) {
    const int16_t n = st->volumeCount;
    bool anyDirs = false;
    // PARN and ROOT are shown only when at least one volume has flag 0x1.
    for (int16_t v = 0; v < n; v++)
        anyDirs = anyDirs || (FILE_VolumeFlags(v) & 0x1);
    gui_set_visible(gf_find(st, "PARN"), anyDirs);
    gui_set_visible(gf_find(st, "ROOT"), anyDirs);
    // The five device buttons, found by adding 0 to 4 to the DEV0 tag, appear only with two or
    // more volumes and only for indexes below the volume count.
    for (int16_t i = 0; i < 5; i++)
        gui_set_visible(GUI_ObjectFind(st->form, FCC("DEV0") + static_cast<FourCC>(i)),
                        n >= 2 && i < n);
    gui_set_visible(gf_find(st, "PATH"), n >= 2 || (FILE_VolumeFlags(0) & 0x1));
    gui_set_visible(gf_find(st, "LIST"), true);
    // Recording the count lets gf_draw skip this work until the volume count changes.
    st->lastDrawnVolumes = n;
}

// Draws FREE as a frame, a white interior and a fill from the left; nothing is drawn without the
// control or a surface, or when it is not usable. done or total of 0 leaves the interior blank.
void draw_bar_fill(GetFileState* st, int32_t done, int32_t total) {
    FormObject* bar = gf_find(st, "FREE");
    if (!bar || !st->form->surface || (bar->flags & objNotUsable)) return;
    Surface* s = st->form->surface;
    const Origin o = origin_of(st);
    const Rect& r = bar->rect;
    const int32_t x = o.x + r.left, y = o.y + r.top;
    GFX_FrameRect(s, nullptr, s16(x), s16(y), r.width, r.height,
                  static_cast<int32_t>(monochrome(st) ? 0 : kBarFrame));
    // The interior is the rect less the one-pixel frame on each side, clamped at 0 for bars
    // narrower than 2 pixels.
    const int32_t iw = std::max(0, r.width - 2), ih = std::max(0, r.height - 2);
    GFX_FillRect(s, nullptr, s16(x + 1), s16(y + 1), s16(iw), s16(ih), 0xFFFFFF, 0);
    if (total > 0 && done > 0) {
        // The 64-bit product keeps iw*done from overflowing; e.g. iw 100, done 30 of total 120
        // fills 25 pixels, and done above total is capped at iw.
        const int32_t w = static_cast<int32_t>(std::min<int64_t>(iw, int64_t{iw} * done / total));
        GFX_FillRect(s, nullptr, s16(x + 1), s16(y + 1), s16(w), s16(ih),
                     static_cast<int32_t>(monochrome(st) ? 0 : kBarFill), 0);
    }
    // Only the bar's rectangle is pushed to the screen.
    GUI_FormPresent(st->form, r);
}

void draw_free_space(GetFileState* st) {
    if (!gf_find(st, "INFO")) return;
    uint64_t used = 0, freeBytes = 0, total = 0;
    // When the volume's space cannot be read, INFO is emptied and the bar blanked.
    if (FILE_VolumeSpace64(*st->volume, &used, &freeBytes, &total) != 0) {
        gf_set_info(st, "");
        draw_bar_fill(st, 0, 0);
        return;
    }
    char text[80];
    // The form's $FRE string, when present, replaces the built-in format.
    GUI_GetFileFreeText(text, sizeof text, gf_form_string(st, FCC("$FRE")), total, freeBytes);
    gf_set_info(st, text);
    // The bar only needs the proportion: drives past 2 TiB are measured in
    // MiB so that both figures fit.
    uint64_t totalK = (total + 512) / 1024;
    // Used is rounded up and capped at the total, so the fill never passes the bar's end.
    uint64_t usedK = std::min((used + 1023) / 1024, totalK);
    // Both figures shrink together until the total fits 31 bits; e.g. a total of 3,000,000,000 k
    // becomes 2,929,687 and the ratio is kept.
    while (totalK > 0x7FFFFFFF) {
        totalK /= 1024;
        usedK /= 1024;
    }
    draw_bar_fill(st, static_cast<int32_t>(usedK), static_cast<int32_t>(totalK));
}

// What a file's kind is for the icon table: its database type, else ".EXT"
// from its name.
FourCC file_kind(const GetFileState* st, const char* name) {
    // A database of Palm kind with a non-zero type gives that type; otherwise a name ending in a
    // dot and three characters, such as "song.mp3", gives ".MP3" packed first character highest,
    // and any other ending gives 0.
    FourCC kind = 0, type = 0;
    if (gf_db_info(st, name, &kind, &type, nullptr) && kind == kDbKindPalm && type) return type;
    const char* dot = std::strrchr(name, '.');
    if (!dot || STR_Length(dot) != 4) return 0;
    FourCC ext = 0;
    for (int i = 0; i < 4; i++) {
        char c = dot[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        ext = (ext << 8) | static_cast<uint8_t>(c);
    }
    return ext;
}

// Bytes up to 9999 are shown as is, then whole kilobytes while they stay up to 9999, else
// megabytes: 10000 gives "9k" and 20,000,000 gives "19M", each rounded down.
void size_text(char* out, int32_t size, uint32_t bytes) {
    if (bytes <= 9999)
        STR_Printf(out, size, "%ld", static_cast<int32_t>(bytes));
    else if (bytes / 1024 <= 9999)
        STR_Printf(out, size, "%ldk", static_cast<int32_t>(bytes / 1024));
    else
        STR_Printf(out, size, "%ldM", static_cast<int32_t>(bytes / (1024 * 1024)));
}

// The built-in describe: folder or file icon; for files the icon of their
// kind from the table and their size.
void builtin_describe(const GetFileState* st, const char* name, uint32_t flags, uint32_t size,
                      uint32_t* icon, char* description, int16_t descriptionSize) {
    // Folders keep an empty description.
    if (flags & gfEntryDir) {
        *icon = FCC("@FOL");
        return;
    }
    *icon = FCC("@FIL");
    // The loop does not stop at a match, so when a kind is listed twice the later table entry
    // wins; kind 0 matches nothing.
    if (st->iconCount > 0) {
        const FourCC kind = file_kind(st, name);
        for (int16_t i = 0; i < st->iconCount; i++)
            if (kind && st->iconKinds[i] == kind) *icon = st->iconTags[i];
    }
    size_text(description, descriptionSize, size);
}

void draw_text(Surface* s, const char* text, int32_t x, int32_t y, uint32_t colour, int16_t font,
               int32_t width) {
    // Zero or negative width draws nothing, which happens when the description leaves the name no
    // room; longer text is cut with an ellipsis.
    if (width <= 0) return;
    TXT_DrawText(s, nullptr, text, 0, s16(x), s16(y),
                 {{txtTagFont, font},
                  {txtTagFore, colour},
                  {txtTagFlags, txtTransparent | txtEllipsis},
                  {txtTagWidth, width}});
}

// The icon, scaled to the row's height, on the row's background.
void draw_icon(Surface* s, uint32_t icon, int32_t x, int32_t y, int16_t size, uint32_t back) {
    int16_t w = 0, h = 0;
    // Missing icons and icons without a size are skipped.
    if (!icon || BMP_GetInfo(icon, &w, &h, nullptr, nullptr) != 0 || w <= 0 || h <= 0) return;
    const int16_t pw = s16(gui_scaled(w)), ph = s16(gui_scaled(h));
    Surface* temp = nullptr;
    // Without a temporary surface the icon is drawn at display scale, not fitted to the row
    // height.
    if (SURF_Create(&temp, pw, ph, 24, 256) != 0) {
        BMP_Draw(s, nullptr, icon, s16(x), s16(y), bmpDisplayScale);
        return;
    }
    // The temporary surface is filled with the row's background first, so what the bitmap leaves
    // undrawn shows the row colour after stretching.
    GFX_FillRect(temp, nullptr, 0, 0, pw, ph, static_cast<int32_t>(back), 0);
    BMP_Draw(temp, nullptr, icon, 0, 0, bmpDisplayScale);
    // The width keeps the aspect ratio at the target height: a 32x16 scaled icon in a 14-pixel
    // space becomes 28x14.
    const int16_t dw = s16(int32_t{size} * pw / std::max<int16_t>(ph, 1));
    // The clip's top-left is added back here, while the other drawing calls in this file take
    // clip-relative points.
    SURF_StretchBlit(s, s16(s->clip.left + x), s16(s->clip.top + y), dw, size, temp, 0, 0, pw, ph,
                     surfStretchUnscaled);
    SURF_Free(&temp);
}

struct RowColours {
    uint32_t back, text;
};

// Dimming outranks selection for the text colour, so a dimmed selected row keeps dim text on the
// selected background; parity counts from the first visible row, so the top row of every view is
// even.
RowColours row_colours(const GetFileState* st, uint32_t flags, bool selected, int32_t parity) {
    const bool dir = flags & gfEntryDir;
    RowColours c{};
    c.back = selected ? st->colours[gfColSelBack]
                      : st->colours[parity % 2 == 0 ? gfColEvenBack : gfColOddBack];
    if ((!dir && (st->flags & gfDimFiles)) || (dir && (st->flags & gfDimDirs)))
        c.text = st->colours[gfColDimText];
    else if (selected)
        c.text = st->colours[gfColSelText];
    else
        c.text = st->colours[dir ? gfColDirText : gfColFileText];
    return c;
}

void draw_mark_box(Surface* s, int32_t x, int32_t y, int16_t size, bool marked, bool second,
                   uint32_t colour) {
    // A marked entry gets a filled square; otherwise a frame, with a patterned inside when the
    // entry is in the second set.
    if (marked) {
        GFX_FillRect(s, nullptr, s16(x), s16(y), size, size, static_cast<int32_t>(colour), 0);
        return;
    }
    GFX_FrameRect(s, nullptr, s16(x), s16(y), size, size, static_cast<int32_t>(colour));
    if (second) {
        static constexpr uint8_t kDots[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
        GFX_DrawRect(s, nullptr, s16(x + 1), s16(y + 1), s16(size - 2), s16(size - 2),
                     static_cast<int32_t>(colour), 0xFFFFFF, kDots, 0);
    }
}

// Draws list row `row` at surface point (x, y); true when it is a file row.
bool draw_row(GetFileState* st, int32_t row, int32_t j, int32_t x, int32_t y, int16_t width) {
    Surface* s = st->form->surface;
    const int16_t h = st->rowHeight;
    // row is the list row, j its place on the visible page, and j is what describe receives as its
    // row.
    const int32_t entry = gf_row_entry(st, row);
    uint32_t flags = gf_entry_flags(st, entry);
    uint32_t size = 0;
    const void* extra = nullptr;
    // Size and extra come through GUI_GetFileEntry by row, flags and name by entry number; both
    // resolve through the same sorted order.
    GUI_GetFileEntry(st, row, nullptr, &size, nullptr, &extra, nullptr);
    char name[kFileListNameMax];
    // A copy, so describe may rewrite the name and masking may overwrite it without touching the
    // store.
    STR_CopyN(name, gf_entry_name(st, entry), sizeof name);
    const bool selected = row == st->selection;
    const bool dir = flags & gfEntryDir;
    uint32_t icon = dir ? FCC("@FOL") : FCC("@FIL");
    char description[kGfDescSize] = "";
    DrawState pen{};
    GFX_DrawStateInit(&pen);
    const Rect rowRect{s16(x), s16(y), width, h};
    // A describe that returns non-zero drew the row itself; nothing more is drawn here, but the
    // row still counts as a file row for the empty-list test.
    if (st->describe) {
        if (st->describe(j, *st->volume, st->path, name, size, st->describeData, flags, 0, extra, s,
                         &pen, &rowRect, selected, &icon, description, kGfDescSize) != 0)
            return !dir;
    } else {
        builtin_describe(st, name, flags, size, &icon, description, kGfDescSize);
    }
    // Ends the description in case the callback filled every byte.
    description[kGfDescSize - 1] = 0;
    if (flags & gfEntryMasked)
        for (char* p = name; *p; ++p)
            *p = static_cast<char>(kMaskChar);
    const RowColours c = row_colours(st, flags, selected, row - st->firstVisible);
    GFX_FillRect(s, nullptr, s16(x), s16(y), width, h, static_cast<int32_t>(c.back), 0);
    int32_t left = x + kEdge;
    if (st->flags & gfMarks) {
        // The box is the row height less 8, at least 4, centred: a 20-pixel row gets a 12-pixel
        // box at offset 4.
        const int16_t box = s16(std::max(4, h - 8));
        draw_mark_box(s, left, y + (h - box) / 2, box, gf_mark_get(st->marks, entry),
                      gf_mark_get(st->marks2, entry), c.text);
        left += box + kIconGap;
    }
    const int16_t iconSize = s16(std::max(1, h - 2));
    draw_icon(s, icon, left, y + 1, iconSize, c.back);
    left += iconSize + kIconGap;
    const int16_t font = dir ? st->dirFont : st->fileFont;
    const int32_t right = x + width - kEdge;
    // The description is right-aligned at the right inset; the name gets the room between the icon
    // and the description less a gap, or up to the right inset when there is no description.
    const int32_t descWidth = description[0] ? gui_text_width(description, st->fileFont) : 0;
    const int32_t descLeft = right - descWidth;
    const int32_t nameRoom = (description[0] ? descLeft - kIconGap : right) - left;
    const int32_t ty = y + (h - TXT_LineHeight(static_cast<uint32_t>(font))) / 2;
    draw_text(s, name, left, ty, c.text, font, nameRoom);
    // Where the drawn name ends, capped at its room, so leader dots start after it.
    const int32_t nameEnd = left + std::min<int32_t>(nameRoom, gui_text_width(name, font));
    // Leader dots run from the name to the description, right-aligned against it; e.g. 60 pixels
    // of room with 3-pixel dots gives 20 dots, and the buffer caps them at 127.
    if (!dir && (st->flags & gfLeaders) && description[0]) {
        const int32_t dot = std::max<int32_t>(1, gui_text_width(".", st->fileFont));
        const int32_t from = nameEnd + kIconGap, to = descLeft - kIconGap;
        if (to > from) {
            char dots[128];
            const int32_t n =
                std::min<int32_t>((to - from) / dot, static_cast<int32_t>(sizeof dots) - 1);
            std::memset(dots, '.', static_cast<size_t>(n));
            dots[n] = 0;
            draw_text(s, dots, to - n * dot, ty, selected ? c.text : st->colours[gfColDimText],
                      st->fileFont, n * dot + 1);
        }
    }
    if (description[0])
        draw_text(s, description, descLeft,
                  y + (h - TXT_LineHeight(static_cast<uint32_t>(st->fileFont))) / 2, c.text,
                  st->fileFont, descWidth + 1);
    // Entries with listing attribute 0x02 get a 2x2 dot at the row's left edge, centred
    // vertically.
    if (flags & gfEntryAttr02)
        GFX_FillRect(s, nullptr, s16(x + 1), s16(y + h / 2 - 1), 2, 2,
                     static_cast<int32_t>(selected ? c.text : st->colours[gfColDimText]), 0);
    return !dir;
}

// LSUP and LSDN are shown only when rows lie above or below the view.
void set_scroll_controls(GetFileState* st) {
    const int32_t n = gf_row_count(st);
    gui_set_visible(gf_find(st, "LSUP"), st->firstVisible > 0);
    gui_set_visible(gf_find(st, "LSDN"), st->firstVisible + st->rowsPerPage < n);
    FormObject* drag = gf_find(st, "DRAG");
    if (!drag) return;
    int32_t maximum = 0, page = 1, value = 0;
    if (n > st->rowsPerPage) {
        maximum = n - st->rowsPerPage;
        page = st->rowsPerPage;
        value = std::min(st->firstVisible, maximum);
    }
    // The maximum goes in the low 16 bits and the page in the high 16: 50 rows at 10 per page give
    // maximum 40, page 10, and a value of the first visible row capped at 40; a list that fits
    // gets 0, 1 and 0.
    drag->extra = (static_cast<uint32_t>(maximum) & 0xFFFF) | (static_cast<uint32_t>(page) << 16);
    GUI_ControlSetValue(drag, value);
}

void draw_rows(GetFileState* st) {
    FormObject* list = gf_find(st, "LIST");
    if (!list || !st->form->surface) return;
    Surface* s = st->form->surface;
    const Origin o = origin_of(st);
    const Rect& r = list->rect;
    const int32_t x = o.x + r.left, y0 = o.y + r.top;
    const int32_t n = gf_row_count(st);
    int32_t y = y0, j = 0;
    bool fileDrawn = false;
    // Only whole rows that fit the list's height are drawn.
    for (int32_t row = st->firstVisible; row < n && y + st->rowHeight <= y0 + r.height;
         row++, j++) {
        fileDrawn = draw_row(st, row, j, x, y, r.width) || fileDrawn;
        y += st->rowHeight;
    }
    // Counts the rows drawn since gf_draw last reset the counter before a scan.
    st->redrawCounter += j;
    // Space below the last row is filled with the even background.
    if (y < y0 + r.height)
        GFX_FillRect(s, nullptr, s16(x), s16(y), r.width, s16(y0 + r.height - y),
                     static_cast<int32_t>(st->colours[gfColEvenBack]), 0);
    // The form's $NUL text, when present, is centred when the list holds no rows but the Up row,
    // and never above the rows already drawn.
    if (!fileDrawn && n - (st->upRow ? 1 : 0) == 0) {
        if (const char* empty = gf_form_string(st, FCC("$NUL"))) {
            const int32_t ty = std::max<int32_t>(y, y0 + (r.height - st->rowHeight) / 2);
            TXT_DrawText(s, nullptr, empty, 0, s16(x + r.width / 2), s16(ty),
                         {{txtTagFont, st->fileFont},
                          {txtTagFore, st->colours[gfColDimText]},
                          {txtTagFlags, txtTransparent | txtCentre}});
        }
    }
    GUI_FormPresent(st->form, r);
}

} // namespace

const char* gf_form_string(const GetFileState* st, FourCC tag) {
    FormObject* o = GUI_ObjectFind(st->form, tag);
    if (!o || o->textCount < 1) return nullptr;
    return o->texts[0];
}

void gf_set_field(GetFileState* st, FourCC tag, const char* text) {
    FormObject* o = GUI_ObjectFind(st->form, tag);
    if (!o) return;
    // A field that already holds the same text is left alone.
    if (o->textCount > 0 && o->texts[0] && std::strcmp(o->texts[0], text) == 0) return;
    GUI_ControlSetText(o, 0, text);
}

void gf_set_info(GetFileState* st, const char* text) {
    gf_set_field(st, FCC("INFO"), text);
}

void gf_draw_bar(GetFileState* st, int32_t percent) {
    // Progress is clamped to 0-100 and drawn as a share of 100.
    draw_bar_fill(st, std::clamp<int32_t>(percent, 0, 100), 100);
}

int32_t gf_row_count(const GetFileState* st) {
    // The Up row, when shown, is among these entries; draw_rows subtracts it when testing for an
    // empty list.
    return st->count;
}

int32_t gf_max_first(const GetFileState* st) {
    const int32_t n = gf_row_count(st), rows = std::max<int32_t>(1, st->rowsPerPage);
    if (n <= rows) return 0;
    // With page moves the first row stays on a page boundary: 25 rows at 10 per page give 20, and
    // otherwise the view may end on the last row, giving 15.
    if (st->flags & gfPageMoves) return (n - 1) / rows * rows;
    return n - rows;
}

int32_t gf_row_at(const GetFileState* st, int32_t x, int32_t y) {
    FormObject* list = gf_find(st, "LIST");
    if (!list || st->rowHeight <= 0) return -1;
    const Rect& r = list->rect;
    if (!gui_inside(r, x, y)) return -1;
    // Points below the last whole row, or past the last entry, give -1.
    const int32_t j = (y - r.top) / st->rowHeight;
    if (j >= st->rowsPerPage) return -1;
    const int32_t row = st->firstVisible + j;
    return row < gf_row_count(st) ? row : -1;
}

void gf_draw(GetFileState* st) {
    if (!st->form || !st->form->surface) return;
    // Controls are refreshed only when the volume count differs from the one last drawn.
    if (st->volumeCount != st->lastDrawnVolumes) update_controls(st);
    if (!st->listValid) {
        FormObject* list = gf_find(st, "LIST");
        if (list) {
            const Origin o = origin_of(st);
            // The list area is cleared and presented before the scan, so it shows empty while the
            // scan runs.
            GFX_FillRect(st->form->surface, nullptr, s16(o.x + list->rect.left),
                         s16(o.y + list->rect.top), list->rect.width, list->rect.height,
                         static_cast<int32_t>(st->colours[gfColEvenBack]), 0);
            GUI_FormPresent(st->form, list->rect);
            // A 150-pixel list of 14-pixel rows holds 10 rows; never fewer than 1.
            st->rowsPerPage =
                std::max<int32_t>(1, list->rect.height / std::max<int16_t>(1, st->rowHeight));
        }
        st->redrawCounter = 0;
        gf_scan(st);
        // Checked again because the scan may change the volume count.
        if (st->volumeCount != st->lastDrawnVolumes) update_controls(st);
    }
    // Clamped after any scan, since the row count may have shrunk below the old first row.
    st->firstVisible = std::clamp<int32_t>(st->firstVisible, 0, gf_max_first(st));
    st->page = st->firstVisible / std::max<int32_t>(1, st->rowsPerPage);
    draw_free_space(st);
    draw_rows(st);
    set_scroll_controls(st);
}

void GUI_GetFileFreeText(char* out, int32_t size, const char* format, uint64_t totalBytes,
                         uint64_t freeBytes) {
    // Free moves to M above 10240k only with the built-in format or one holding "k/", since the
    // unit is switched afterwards by rewriting that "k/" in the output.
    const char* fmt = format ? format : "Free: %ldk/%ld%c";
    // The total is rounded to the nearest k, free rounded down.
    const uint64_t totalK = (totalBytes + 512) / 1024;
    const uint64_t freeK = freeBytes / 1024;
    const bool freeInM = freeK > 10240 && (!format || std::strstr(format, "k/"));
    const bool totalInM = totalK > 10240;
    // In M both figures fit 32 bits up to 4 PiB.
    const int32_t first = static_cast<int32_t>(freeInM ? freeK / 1024 : freeK);
    const int32_t second = static_cast<int32_t>(totalInM ? (totalK + 512) / 1024 : totalK);
    const char unit = totalInM ? 'M' : 'k';
    // E.g. 50 MiB free of 64 GiB: freeK 51200 becomes 50, totalK 67108864 becomes 65536 with unit
    // M, and the text reads "Free: 50M/65536M".
    STR_Printf(out, size, fmt, first, second, unit);
    if (freeInM)
        if (char* k = std::strstr(out, "k/")) *k = 'M';
}
