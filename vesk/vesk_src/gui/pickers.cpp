// The date, time and colour pickers: each opens its library form, runs it
// with a handler that keeps the controls in step with a working value, and
// hands the value back.
#include "vesk/vesk_src/gui/pickers.h"

#include "vesk/common/strings.h"
#include "vesk/common/timeutil.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/gui_draw_util.h"

#include <algorithm>
#include <cstring>

namespace {

// Used by midnight to strip the time of day from a count of seconds.
constexpr uint32_t kSecondsPerDay = 86400;
// The day grid has cells 0 to 37; day_cell_of rejects any higher number.
constexpr int16_t kDayCells = 38;
// This year range is enforced on the initial clamp, the arrow buttons and the typed year.
constexpr int16_t kFirstYear = 1904;
constexpr int16_t kLastYear = 2999;

// ---- Shared ----------------------------------------------------------------

// Opens form id with the title. 0 or the opening error.
Err open_form(Form** out, uint32_t id, const char* title) {
    const Err err = GUI_FormOpen(out, id, 0, FCC("FORM"));
    if (err != 0) return err;
    // A given title replaces the form's own.
    GUI_FormSetTitle(*out, title);
    return 0;
}

// Does nothing for a null object, since GUI_ObjectFind may return null.
void set_label(FormObject* obj, const char* text) {
    if (obj) GUI_ControlSetText(obj, 0, text);
}

// ---- Date ------------------------------------------------------------------

// The handler's context: the working value first, so that the context is
// its address, then the month on display. The chosen date is also kept as
// day, month and year, because the 32-bit count of seconds wraps in 2040
// while the dialog offers years up to 2999.
struct DateWork {
    uint32_t seconds;
    // The month and year on display; browsing changes these without changing the chosen date.
    int16_t month;
    int16_t year;
    int16_t chosenDay, chosenMonth, chosenYear;
};

// Keeps both forms of the choice; the seconds are for midnight of that day.
void choose_date(DateWork& w, int16_t day, int16_t month, int16_t year) {
    w.chosenDay = day;
    w.chosenMonth = month;
    w.chosenYear = year;
    w.seconds = TIM_DateToSeconds(month, day, year, 0, 0, 0);
}

// For example, 90000 seconds becomes 86400.
uint32_t midnight(uint32_t seconds) {
    return seconds - seconds % kSecondsPerDay;
}

FourCC day_cell_tag(int16_t cell) {
    // The tens digit goes into the third character and the units into the fourth: cell 17 adds
    // 0x0107 to "DY00", giving "DY17".
    return FCC("DY00") + static_cast<FourCC>(((cell / 10) << 8) | (cell % 10));
}

// The cell number of a day-button tag, -1 for any other tag.
int16_t day_cell_of(FourCC tag) {
    // The top two characters must be "DY".
    if ((tag >> 16) != ((static_cast<FourCC>('D') << 8) | 'Y')) return -1;
    const int tens = static_cast<int>((tag >> 8) & 0xFF) - '0';
    const int units = static_cast<int>(tag & 0xFF) - '0';
    // Both low characters must be digits, so "DYxx" and similar tags give -1.
    if (tens < 0 || tens > 9 || units < 0 || units > 9) return -1;
    const int cell = tens * 10 + units;
    return cell < kDayCells ? s16(cell) : -1;
}

// Controls are only set where their value or text differs, so unchanged ones are left alone. A
// cell's day is cell - firstCell + 1: with firstCell 5, cell 5 shows 1 and cell 4 (day 0) is
// hidden.
void refresh_date(Form* form, const DateWork& w) {
    int16_t firstCell = 0, days = 0;
    GUI_CalendarMonth(w.month, w.year, &firstCell, &days);
    // Month buttons are the twelve consecutive tags MONA + 0 to MONA + 11.
    for (int16_t m = 1; m <= 12; m++) {
        FormObject* b = GUI_ObjectFind(form, FCC("MONA") + static_cast<FourCC>(m - 1));
        if (b && GUI_ControlGetValue(b) != (m == w.month ? 1 : 0))
            GUI_ControlSetValue(b, m == w.month ? 1 : 0);
    }
    char text[16];
    STR_Printf(text, sizeof text, "%hd", w.year);
    FormObject* year = GUI_ObjectFind(form, FCC("YLAB"));
    if (year && std::strcmp(GUI_ControlText(year), text) != 0)
        set_label(year, text);
    const int16_t chosenDay = w.chosenDay;
    // The chosen day is shown in parentheses only while its own month and year are on display.
    const bool sameMonth = w.chosenMonth == w.month && w.chosenYear == w.year;
    for (int16_t cell = 0; cell < kDayCells; cell++) {
        FormObject* b = GUI_ObjectFind(form, day_cell_tag(cell));
        if (!b) continue;
        const int16_t day = s16(cell - firstCell + 1);
        if (day < 1 || day > days) {
            gui_set_visible(b, false);
            continue;
        }
        STR_Printf(text, sizeof text, sameMonth && day == chosenDay ? "(%hd)" : "%hd", day);
        const bool differs = std::strcmp(GUI_ControlText(b), text) != 0;
        // A cell hidden for an earlier month gets its text and is then made visible again.
        if (b->flags & objNotUsable) {
            if (differs) GUI_ControlSetText(b, 0, text);
            gui_set_visible(b, true);
        } else if (differs) {
            set_label(b, text);
        }
    }
}

// context is the address of the picker's DateWork, which outlives the form run.
int16_t date_handler(FourCC, Form* form, uintptr_t context, void* pointer, int16_t message,
                     intptr_t a, intptr_t, intptr_t, intptr_t, intptr_t) {
    DateWork& w = *reinterpret_cast<DateWork*>(context);
    switch (message) {
    case formMsgEnterLoop:
        refresh_date(form, w);
        return 0;
    // Polls the year label's text: a typed year that is in range and new switches the display,
    // while partial input such as "19" is out of range and ignored.
    case formMsgTick: {
        FormObject* year = GUI_ObjectFind(form, FCC("YLAB"));
        if (!year || year->textCount < 1 || !year->texts[0]) return 0;
        const int32_t typed = STR_ToInt(year->texts[0]);
        if (typed >= kFirstYear && typed <= kLastYear && typed != w.year) {
            w.year = s16(typed);
            refresh_date(form, w);
        }
        return 0;
    }
    case formMsgControl: {
        const FourCC tag = static_cast<FourCC>(a);
        // At the year limits the year stays as it is, but the display is still refreshed.
        if (tag == FCC("YLFT") || tag == FCC("YRGT")) {
            const int16_t year = s16(w.year + (tag == FCC("YLFT") ? -1 : 1));
            if (year >= kFirstYear && year <= kLastYear) w.year = year;
            refresh_date(form, w);
            return 1;
        }
        if (tag >= FCC("MONA") && tag <= FCC("MONL")) {
            // The month tags differ only in their last character, so MONA gives 1 and MONL ('L' -
            // 'A' + 1) gives 12.
            w.month = s16(tag - FCC("MONA") + 1);
            refresh_date(form, w);
            return 1;
        }
        if (tag == FCC("TDAY")) {
            int16_t day = 1, month = 1, year = 2000;
            // Today comes from the host clock, rounded down to midnight.
            TIM_SecondsToDate(midnight(TIM_Now()), nullptr, &month, &day, &year, nullptr, nullptr,
                              nullptr);
            choose_date(w, day, month, year);
            return 0;
        }
        const int16_t cell = day_cell_of(tag);
        if (cell < 0) return 0;
        int16_t firstCell = 0, days = 0;
        // The layout is recomputed for the month on display. A press on a blank cell is consumed
        // without changing the choice.
        GUI_CalendarMonth(w.month, w.year, &firstCell, &days);
        const int16_t day = s16(cell - firstCell + 1);
        if (day < 1 || day > days) return 1;
        choose_date(w, day, w.month, w.year);
        *static_cast<FourCC*>(pointer) = tag;
        return 1;
    }
    default:
        return 0;
    }
}

// ---- Time ------------------------------------------------------------------

struct TimeWork {
    // Also carries a date, which take_time preserves; only its hour and minute change.
    uint32_t seconds;
    bool twelveHour;
};

// A digit label and its two step buttons.
struct DigitSpot {
    FourCC spot, up, down;
};

// The entries are indexed by digit_limit: 0 is the hour's tens, 1 the hour's units, 2 the minute's
// tens and 3 the minute's units.
constexpr DigitSpot kDigits[4] = {
    {FCC("Hou1"), FCC("H1Up"), FCC("H1Dn")},
    {FCC("Hou2"), FCC("H2Up"), FCC("H2Dn")},
    {FCC("Min1"), FCC("M1Up"), FCC("M1Dn")},
    {FCC("Min2"), FCC("M2Up"), FCC("M2Dn")},
};

// The largest value of each digit: the hour's tens stop at 1 on a 12-hour
// dial and at 2 on a 24-hour one; the minute's tens at 5.
int16_t digit_limit(int index, bool twelveHour) {
    // Each digit is limited on its own, so a 24-hour dial can show 2 then 9; take_time clamps that
    // 29 to 23.
    switch (index) {
    case 0:
        return twelveHour ? 1 : 2;
    case 2:
        return 5;
    default:
        return 9;
    }
}

// A missing label, or one whose text does not start with a digit, reads as 0.
int16_t read_digit(Form* form, FourCC tag) {
    FormObject* o = GUI_ObjectFind(form, tag);
    if (!o || o->textCount < 1 || !o->texts[0]) return 0;
    const char c = o->texts[0][0];
    return c >= '0' && c <= '9' ? s16(c - '0') : 0;
}

void write_digit(Form* form, FourCC tag, int16_t digit) {
    // digit must be 0 to 9 to give a digit character.
    const char text[2] = {static_cast<char>('0' + digit), 0};
    set_label(GUI_ObjectFind(form, tag), text);
}

// 14:05 on a 12-hour dial is shown as 0, 2, 0, 5, with AmPm set to 1 for pm.
void show_time(Form* form, const TimeWork& w) {
    int16_t hour = 0, minute = 0;
    TIM_SecondsToDate(w.seconds, nullptr, nullptr, nullptr, nullptr, &hour, &minute, nullptr);
    bool pm = false;
    const int16_t shown = w.twelveHour ? GUI_TimeTo12Hour(hour, &pm) : hour;
    write_digit(form, kDigits[0].spot, s16(shown / 10));
    write_digit(form, kDigits[1].spot, s16(shown % 10));
    write_digit(form, kDigits[2].spot, s16(minute / 10));
    write_digit(form, kDigits[3].spot, s16(minute % 10));
    if (w.twelveHour)
        if (FormObject* ampm = GUI_ObjectFind(form, FCC("AmPm")))
            GUI_ControlSetValue(ampm, pm ? 1 : 0);
}

// The digits are clamped: 2, 9, 7, 3 on a 24-hour dial give 23:59. On a 12-hour dial the hour is
// capped at 12 and then converted using the AmPm value.
void take_time(Form* form, TimeWork& w) {
    int16_t hour = s16(read_digit(form, kDigits[0].spot) * 10 + read_digit(form, kDigits[1].spot));
    int16_t minute =
        s16(read_digit(form, kDigits[2].spot) * 10 + read_digit(form, kDigits[3].spot));
    minute = std::min<int16_t>(minute, 59);
    if (w.twelveHour) {
        FormObject* ampm = GUI_ObjectFind(form, FCC("AmPm"));
        hour =
            GUI_TimeFrom12Hour(std::min<int16_t>(hour, 12), ampm && GUI_ControlGetValue(ampm) == 1);
    } else {
        hour = std::min<int16_t>(hour, 23);
    }
    int16_t day = 1, month = 1, year = 2000;
    TIM_SecondsToDate(w.seconds, nullptr, &month, &day, &year, nullptr, nullptr, nullptr);
    w.seconds = TIM_DateToSeconds(month, day, year, hour, minute, 0);
}

// The digits are read back only when the form closes with OKAY; on any other exit w.seconds keeps
// its starting value, so GUI_PickTime hands back the time it was given.
int16_t time_handler(FourCC, Form* form, uintptr_t context, void* pointer, int16_t message,
                     intptr_t a, intptr_t, intptr_t, intptr_t, intptr_t) {
    TimeWork& w = *reinterpret_cast<TimeWork*>(context);
    switch (message) {
    case formMsgEnterLoop:
        show_time(form, w);
        return 0;
    case formMsgClosing:
        if (*static_cast<FourCC*>(pointer) == FCC("OKAY")) take_time(form, w);
        return 0;
    case formMsgControl: {
        const FourCC tag = static_cast<FourCC>(a);
        // Zero clears the two minute digits only.
        if (tag == FCC("Zero")) {
            write_digit(form, kDigits[2].spot, 0);
            write_digit(form, kDigits[3].spot, 0);
            return 1;
        }
        for (int i = 0; i < 4; i++) {
            if (tag != kDigits[i].up && tag != kDigits[i].down) continue;
            const int16_t limit = digit_limit(i, w.twelveHour);
            int16_t d = read_digit(form, kDigits[i].spot);
            // Each digit wraps around: up from its limit gives 0 and down from 0 gives the limit,
            // so the minute's tens step 5 to 0 and back.
            d = tag == kDigits[i].up ? (d >= limit ? 0 : s16(d + 1))
                                     : (d <= 0 ? limit : s16(d - 1));
            write_digit(form, kDigits[i].spot, d);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// 0 asks the host; 12 or 24 is set by GUI_PickTimeForceDial.
int16_t forcedDial = 0;

// A 24-hour host formats 23:59 with a leading "2".
bool host_uses_24_hours() {
    if (forcedDial != 0) return forcedDial == 24;
    char text[16] = {};
    TIM_FormatTime(text, 23, 59);
    return text[0] == '2';
}

// ---- Colour ----------------------------------------------------------------

constexpr uint32_t kColourIndexShift = 24;

struct ColourWork {
    uint32_t value; // colour in the low 24 bits, the cell index in the top 8
};

// The grid returned by GUI_PickColorGrid, with the area it is measured in.
struct SwatchLayout {
    GuiSwatchGrid grid;
    Rect area; // the swatch area in form coordinates
};

// A depth of 0 or less is treated as 24; GUI_PickColorGrid then clamps it to 8, which gives 256
// cells.
int16_t form_depth(const Form* form) {
    return form->screenDepth > 0 ? form->screenDepth : 24;
}

// False when there is no COLR object or the cells would be 0 wide.
bool swatch_layout(Form* form, SwatchLayout* out) {
    FormObject* area = GUI_ObjectFind(form, FCC("COLR"));
    if (!area) return false;
    out->area = area->rect;
    GUI_PickColorGrid(form_depth(form), area->rect.width, area->rect.height, &out->grid);
    return out->grid.cell > 0;
}

// Index 0 to 255, low 24 bits of the palette entry; 0 when there is no graphics module or the
// index is outside that range.
uint32_t palette_entry(int32_t index) {
    const GfxModule* gfx = GFX_Module();
    if (!gfx || index < 0 || index > 255) return 0;
    return gfx->palette[index] & 0xFFFFFF;
}

// Fills the whole area with the current colour, then draws the cells over it. Positions are the
// form's position plus the area's position, less the surface's clip origin.
void draw_swatches(Form* form, const ColourWork& w) {
    SwatchLayout l{};
    if (!swatch_layout(form, &l) || !form->surface) return;
    Surface* s = form->surface;
    Rect clip{};
    SURF_GetClip(s, &clip);
    const int32_t ox = form->rect.left + l.area.left - clip.left;
    const int32_t oy = form->rect.top + l.area.top - clip.top;
    GFX_FillRect(s, nullptr, s16(ox), s16(oy), l.area.width, l.area.height,
                 static_cast<int32_t>(w.value & 0xFFFFFF), 0);
    const int32_t current = static_cast<int32_t>(w.value >> kColourIndexShift);
    const GuiSwatchGrid& g = l.grid;
    // Cells go row by row. Each is drawn one pixel smaller than its pitch, leaving a gap, and
    // drawing stops at the first row that does not fit the area's height.
    for (int32_t i = 0; i < g.count; i++) {
        const int32_t x = ox + g.left + (i % g.columns) * g.cell;
        const int32_t y = oy + g.top + (i / g.columns) * g.cell;
        if (i / g.columns >= g.rows) break;
        GFX_FillRect(s, nullptr, s16(x), s16(y), s16(g.cell - 1), s16(g.cell - 1),
                     static_cast<int32_t>(palette_entry(i)), 0);
        // The current cell gets two frames: one just outside it in colour 0 and one on its edge in
        // 0xFFFFFF.
        if (i == current) {
            GFX_FrameRect(s, nullptr, s16(x - 1), s16(y - 1), s16(g.cell + 1), s16(g.cell + 1), 0);
            GFX_FrameRect(s, nullptr, s16(x), s16(y), s16(g.cell - 1), s16(g.cell - 1), 0xFFFFFF);
        }
    }
    // Only the swatch area is presented.
    GUI_FormPresent(form, l.area);
}

// The cell under the pen (form coordinates), or -1.
int32_t swatch_at(Form* form, int32_t x, int32_t y) {
    SwatchLayout l{};
    if (!swatch_layout(form, &l)) return -1;
    const GuiSwatchGrid& g = l.grid;
    const int32_t cx = x - l.area.left - g.left, cy = y - l.area.top - g.top;
    if (cx < 0 || cy < 0) return -1;
    const int32_t col = cx / g.cell, row = cy / g.cell;
    if (col >= g.columns || row >= g.rows) return -1;
    const int32_t index = row * g.columns + col;
    return index < g.count ? index : -1;
}

// For COLR, d and e hold the pen position in form coordinates; a negative d selects nothing but
// still redraws.
int16_t colour_handler(FourCC, Form* form, uintptr_t context, void*, int16_t message, intptr_t a,
                       intptr_t, intptr_t, intptr_t d, intptr_t e) {
    ColourWork& w = *reinterpret_cast<ColourWork*>(context);
    if (message == formMsgDrawn) {
        draw_swatches(form, w);
        return 0;
    }
    if (message == formMsgControl && static_cast<FourCC>(a) == FCC("COLR")) {
        const int32_t cell =
            d >= 0 ? swatch_at(form, static_cast<int32_t>(d), static_cast<int32_t>(e)) : -1;
        if (cell >= 0)
            w.value = palette_entry(cell) | (static_cast<uint32_t>(cell) << kColourIndexShift);
        draw_swatches(form, w);
        return 1;
    }
    return 0;
}

} // namespace

// ---- Arithmetic -------------------------------------------------------------

void GUI_CalendarMonth(int16_t month, int16_t year, int16_t* firstCell, int16_t* days) {
    static constexpr int16_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    month = std::clamp<int16_t>(month, 1, 12);
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The weekday straight from the calendar (Sakamoto's method), since the
    // count of seconds does not reach every year the dialog shows.
    static constexpr int kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    const int y = month < 3 ? year - 1 : year;
    // The weekday of the 1st, counting Sunday as 0: for January 2000, y = 1999 and the sum 1999 +
    // 499 - 19 + 4 + 0 + 1 = 2484 leaves 6 (Saturday).
    const int dayOfWeek = (y + y / 4 - y / 100 + y / 400 + kMonthOffset[month - 1] + 1) % 7;
    if (firstCell) *firstCell = s16(dayOfWeek);
    if (days) *days = s16(kDays[month - 1] + (month == 2 && leap ? 1 : 0));
}

// 0 gives 12 am, 12 gives 12 pm and 13 gives 1 pm.
int16_t GUI_TimeTo12Hour(int16_t hour, bool* pm) {
    if (pm) *pm = hour >= 12;
    const int16_t h = s16(hour % 12);
    return h == 0 ? 12 : h;
}

// 12 am gives 0 and 12 pm gives 12.
int16_t GUI_TimeFrom12Hour(int16_t shown, bool pm) {
    const int16_t h = shown == 12 ? 0 : shown;
    return pm ? s16(h + 12) : h;
}

// Depth 8 at 180 by 180 gives 256 cells in 18 columns of 10 pixels, 15 rows (both needed and
// fitting, 18 could fit), left 0 and top (180 - 150) / 2 = 15.
void GUI_PickColorGrid(int16_t depth, int16_t width, int16_t height, GuiSwatchGrid* out) {
    static constexpr int16_t kColumns[9] = {1, 2, 4, 4, 4, 4, 4, 4, 18};
    const int16_t d = std::clamp<int16_t>(depth, 0, 8);
    GuiSwatchGrid g{};
    g.count = s16(1 << d);
    g.columns = kColumns[d];
    g.cell = s16(std::max(0, width / g.columns));
    if (g.cell > 0) {
        const int32_t needed = (g.count + g.columns - 1) / g.columns;
        g.rows = s16(std::min<int32_t>(needed, height / g.cell));
        g.left = s16((width - g.columns * g.cell) / 2);
        g.top = s16((height - g.rows * g.cell) / 2);
    }
    *out = g;
}

// ---- The pickers ----------------------------------------------------------------

Err GUI_PickDate(int16_t* day, int16_t* month, int16_t* year, const char* title) {
    // Null inputs default to day 1, January 2000. The day is clamped to the month's length, so 31
    // in February 2023 becomes 28. The outputs are written whichever button closes the form.
    DateWork w{};
    w.month = month ? *month : 1;
    w.year = year ? *year : 2000;
    w.month = std::clamp<int16_t>(w.month, 1, 12);
    w.year = std::clamp<int16_t>(w.year, kFirstYear, kLastYear);
    int16_t days = 31;
    GUI_CalendarMonth(w.month, w.year, nullptr, &days);
    choose_date(w, std::clamp<int16_t>(day ? *day : 1, 1, days), w.month, w.year);
    Form* form = nullptr;
    if (open_form(&form, kPickDateForm, title) != 0) return errFail;
    const FourCC result = GUI_FormRun(
        form, {{formTagHandler, &date_handler}, {formTagContext, &w}, {formTagInterval, 200}});
    GUI_FormClose(&form);
    if (day) *day = w.chosenDay;
    if (month) *month = w.chosenMonth;
    if (year) *year = w.chosenYear;
    return result == FCC("CANC") ? errFail : 0;
}

void GUI_PickTimeForceDial(int16_t hours) {
    // Any value other than 12 or 24 returns to asking the host.
    forcedDial = hours == 12 || hours == 24 ? hours : 0;
}

Err GUI_PickTime(int16_t* hour, int16_t* minute, const char* title) {
    TimeWork w{};
    w.twelveHour = !host_uses_24_hours();
    const int16_t h = std::clamp<int16_t>(hour ? *hour : 0, 0, 23);
    const int16_t m = std::clamp<int16_t>(minute ? *minute : 0, 0, 59);
    // The date 1 January 2000 only carries the hour and minute.
    w.seconds = TIM_DateToSeconds(1, 1, 2000, h, m, 0);
    Form* form = nullptr;
    if (open_form(&form, w.twelveHour ? kPickTime12Form : kPickTime24Form, title) != 0)
        return errFail;
    GUI_FormRun(form, {{formTagHandler, &time_handler}, {formTagContext, &w}});
    GUI_FormClose(&form);
    int16_t outHour = 0, outMinute = 0;
    TIM_SecondsToDate(w.seconds, nullptr, nullptr, nullptr, nullptr, &outHour, &outMinute, nullptr);
    if (hour) *hour = outHour;
    if (minute) *minute = outMinute;
    return 0;
}

Err GUI_PickColor(int16_t* index, uint32_t* colour, uint32_t, const char* title) {
    // Starts with palette entry 0 and index bits 0. The outputs are written only when OKAY closes
    // the form, and 0 is returned either way.
    ColourWork w{palette_entry(0)};
    Form* form = nullptr;
    if (open_form(&form, kPickColorForm, title) != 0) return errFail;
    const FourCC result =
        GUI_FormRun(form, {{formTagHandler, &colour_handler}, {formTagContext, &w}});
    GUI_FormClose(&form);
    if (result == FCC("OKAY")) {
        if (index) *index = s16(w.value >> kColourIndexShift);
        if (colour) *colour = w.value & 0xFFFFFF;
    }
    return 0;
}
