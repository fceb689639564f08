// Ready-made modal dialogs that pick a date, a time of day or a colour.
// Each runs one of the library's own forms (10001 colour, 10002/10003 time,
// 10004 date) with a handler that keeps the dialog's controls in step with
// a working value held on the caller's stack. Single-threaded; the form
// manager must be started.
#pragma once

#include "vesk/common/vesk_types.h"

// Form ids of the pickers.
constexpr uint32_t kPickColorForm = 10001;
constexpr uint32_t kPickTime12Form = 10002;
constexpr uint32_t kPickTime24Form = 10003;
constexpr uint32_t kPickDateForm = 10004;

// Lets the user pick a date. day, month and year are in/out and each may be
// null (defaults 1, 1, 2000). title (may be null) replaces the form's
// title. Returns 0, or 0xFFFF when the dialog was cancelled or its form
// cannot be opened. Whenever the form opened, the date shown last (the
// chosen one, today's, or the one given) is written back.
Err GUI_PickDate(int16_t* day, int16_t* month, int16_t* year, const char* title = nullptr);

// Lets the user pick a time of day on a 12-hour or 24-hour dial, following
// the host's time format. hour and minute are in/out and may be null
// (default 0:00); they change only when the dialog ends with OKAY. title
// may be null. Returns 0, or 0xFFFF when the form cannot be opened.
Err GUI_PickTime(int16_t* hour, int16_t* minute, const char* title = nullptr);

// Test switch: 12 or 24 makes GUI_PickTime use that dial whatever the
// host's time format; 0 (the default) follows the host. Process-wide.
void GUI_PickTimeForceDial(int16_t hours);

// Lets the user pick one of the display palette's colours. On OKAY the
// palette index and the colour (0x00RRGGBB) are written to the outputs
// (either may be null); otherwise they are left alone. unused is ignored.
// title may be null. Returns 0, or 0xFFFF when the form cannot be opened.
Err GUI_PickColor(int16_t* index, uint32_t* colour, uint32_t unused = 0,
                  const char* title = nullptr);

// ---- The arithmetic behind the dialogs -------------------------------------

// The month's calendar: the cell of its first day (the first column is
// Sunday, so this is the weekday of the 1st, 0-6) and its number of days,
// leap years included. Either output may be null; month is kept in 1-12.
void GUI_CalendarMonth(int16_t month, int16_t year, int16_t* firstCell, int16_t* days);

// An hour of the day (0-23) as a 12-hour dial shows it (12 for 0 and 12),
// with pm (may be null) set from noon on; and back.
int16_t GUI_TimeTo12Hour(int16_t hour, bool* pm);
int16_t GUI_TimeFrom12Hour(int16_t shown, bool pm);

// The swatch grid of the colour picker for a display depth: 2^d swatches
// (d at most 8) in 1, 2, 4 ... 4 or 18 columns, square cells of the area's
// width / columns, as many rows as fit, the grid centred in the area.
struct GuiSwatchGrid {
    int16_t count; // swatches (palette entries shown)
    int16_t columns;
    int16_t rows; // rows that fit
    int16_t cell; // cell size in pixels
    int16_t left; // grid offset inside the area
    int16_t top;
};
void GUI_PickColorGrid(int16_t depth, int16_t width, int16_t height, GuiSwatchGrid* out);
