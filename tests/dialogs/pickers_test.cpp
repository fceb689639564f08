// The date, time and colour pickers: their arithmetic, and the dialogs
// driven by scripted taps and keys.
#include "tests/dialogs/dialogs_fixture.h"

#include "vesk/common/timeutil.h"
#include "vesk/vesk_src/gui/pickers.h"

#include <cstring>

namespace dlgtest {
namespace {

// Builds the tag of day cell number cell from the tag "DY00" by adding the units digit to the low
// byte and the tens digit to the byte above it. Cell 20 adds 0x0200, which gives the tag that the
// tests below tap as "DY20". This works only for cells 0 to 99.
FourCC day_tag(int cell) {
    return FCC("DY00") + static_cast<FourCC>(((cell / 10) << 8) | (cell % 10));
}

// ---- Arithmetic --------------------------------------------------------------

TEST(PickerArithmetic, CalendarMonthGivesFirstCellAndLength) {
    // firstCell is the weekday of the 1st, counted from Sunday as 0. The cases show this: Thursday
    // is 4, Tuesday is 2 and Saturday is 6.
    struct Case {
        int16_t month, year, firstCell, days;
    };
    const Case cases[] = {
        {2, 2024, 4, 29},                    // leap year: 1 Feb 2024 is a Thursday
        {2, 2023, 3, 28}, {12, 2026, 2, 31}, // 1 Dec 2026 is a Tuesday
        {9, 1904, 4, 30}, {1, 2050, 6, 31},  // beyond the 32-bit count of seconds
        {3, 2999, 5, 31},
    };
    for (const Case& c : cases) {
        // The outputs start at -1, so an output the call never writes fails the check.
        int16_t first = -1, days = -1;
        GUI_CalendarMonth(c.month, c.year, &first, &days);
        EXPECT_EQ(first, c.firstCell) << c.month << "/" << c.year;
        EXPECT_EQ(days, c.days) << c.month << "/" << c.year;
    }
    int16_t days = 0;
    // The first-cell output is null here, so the call must allow it to be left out. Years 2000 and
    // 2100 check the two century rules for leap years.
    GUI_CalendarMonth(2, 2000, nullptr, &days);
    EXPECT_EQ(days, 29); // divisible by 400
    GUI_CalendarMonth(2, 2100, nullptr, &days);
    EXPECT_EQ(days, 28); // divisible by 100 only
}

TEST(PickerArithmetic, TwelveHourDialRoundTrips) {
    struct Case {
        int16_t hour, shown;
        bool pm;
    };
    // The cases cover both ends of each half of the day: hour 0 shows as 12 AM and hour 12 shows
    // as 12 PM.
    const Case cases[] = {{0, 12, false}, {1, 1, false}, {11, 11, false},
                          {12, 12, true}, {13, 1, true}, {23, 11, true}};
    for (const Case& c : cases) {
        // pm starts as the opposite of the expected flag, so the check passes only if
        // GUI_TimeTo12Hour writes it.
        bool pm = !c.pm;
        EXPECT_EQ(GUI_TimeTo12Hour(c.hour, &pm), c.shown) << c.hour;
        EXPECT_EQ(pm, c.pm) << c.hour;
        // The inverse call must map the shown hour and flag back to the 24-hour value.
        EXPECT_EQ(GUI_TimeFrom12Hour(c.shown, c.pm), c.hour) << c.hour;
    }
}

TEST(PickerArithmetic, SwatchGridFollowsTheDepth) {
    struct Case {
        int16_t depth, count, columns;
    };
    // Depths 8 and 24 both give 256 swatches in 18 columns. For that grid, cell is 240 / 18 = 13,
    // rows is 256 / 18 rounded up = 15, and 15 * 13 = 195 high, so top is (240 - 195) / 2 = 22.
    const Case cases[] = {{1, 2, 2}, {2, 4, 4}, {4, 16, 4}, {8, 256, 18}, {24, 256, 18}};
    for (const Case& c : cases) {
        GuiSwatchGrid g{};
        GUI_PickColorGrid(c.depth, 240, 240, &g);
        EXPECT_EQ(g.count, c.count) << c.depth;
        EXPECT_EQ(g.columns, c.columns) << c.depth;
        EXPECT_EQ(g.cell, 240 / c.columns) << c.depth;
        // Every swatch fits, and the grid sits in the middle of the area.
        EXPECT_GE(g.rows * g.columns, g.count) << c.depth;
        EXPECT_LE(g.top * 2 + g.rows * g.cell, 240) << c.depth;
        EXPECT_LE(g.left * 2 + g.columns * g.cell, 240) << c.depth;
        // Halving an odd leftover may lose one pixel: 240 - (44 + 195) = 1.
        EXPECT_LE(240 - (g.top * 2 + g.rows * g.cell), 1) << c.depth;
    }
    // An area too low for every row shows the rows that fit.
    GuiSwatchGrid g{};
    // With 180 wide and 50 high, cell is 180 / 18 = 10, so only 50 / 10 = 5 of the 15 rows fit.
    GUI_PickColorGrid(8, 180, 50, &g);
    EXPECT_EQ(g.cell, 10);
    EXPECT_EQ(g.rows, 5);
}

// ---- The dialogs -----------------------------------------------------------------

using PickerTest = DialogTest;

TEST_F(PickerTest, LeapFebruaryShowsTwentyNineDays) {
    int visibleCells = -1;
    std::string firstLabel, lastLabel, chosenLabel;
    bool cellAfterHidden = false;
    script({[&] {
        Form* top = GUI_FormFind(0);
        ASSERT_NE(top, nullptr);
        visibleCells = 0;
        // The dialog has 38 day cells, tagged DY00 to DY37. Hidden cells stay findable, so the
        // loop asserts on each one.
        for (int cell = 0; cell < 38; cell++) {
            FormObject* b = GUI_ObjectFind(top, day_tag(cell));
            ASSERT_NE(b, nullptr);
            if (!visible(b)) continue;
            if (visibleCells == 0) firstLabel = label(b);
            lastLabel = label(b);
            // The chosen day is the one cell whose label is in parentheses.
            if (std::strchr(label(b), '(')) chosenLabel = label(b);
            visibleCells++;
        }
        // 1 Feb 2024 is a Thursday: cell 4; day 29 is cell 32.
        cellAfterHidden = !visible(GUI_ObjectFind(top, day_tag(33)));
        save_gallery("date_picker");
        // Escape cancels the dialog, so GUI_PickDate returns errFail.
        key(vkEscape);
    }});
    int16_t day = 10, month = 2, year = 2024;
    EXPECT_EQ(GUI_PickDate(&day, &month, &year, "Due date"), errFail);
    EXPECT_EQ(visibleCells, 29);
    EXPECT_EQ(firstLabel, "1");
    EXPECT_EQ(lastLabel, "29");
    EXPECT_EQ(chosenLabel, "(10)");
    EXPECT_TRUE(cellAfterHidden);
    // Cancelled: the date given comes back.
    EXPECT_EQ(day, 10);
    EXPECT_EQ(month, 2);
    EXPECT_EQ(year, 2024);
}

TEST_F(PickerTest, DateTapOnADayAfterTurningMonthAndYear) {
    // After these taps the dialog shows March 2025, as the checks after it confirm. Day 15 then
    // sits in cell 6 + 15 - 1 = 20.
    script({[] { tap("YRGT"); }, [] { tap("MONC"); },
            // March 2025 starts on a Saturday (cell 6): day 15 is cell 20.
            [] { tap("DY20"); }});
    int16_t day = 1, month = 1, year = 2024;
    EXPECT_EQ(GUI_PickDate(&day, &month, &year), 0);
    EXPECT_EQ(day, 15);
    EXPECT_EQ(month, 3);
    EXPECT_EQ(year, 2025);
}

TEST_F(PickerTest, YearsBeyondTheSecondsCountStillComeBackRight) {
    // The 32-bit count of seconds wraps in February 2040; the dialog goes on
    // to 2999.
    // 1 Jan 2050 is a Saturday: day 1 is cell 6, cell 3 is hidden.
    script({[] { tap("DY03"); }, [] { key(vkEscape); }});
    int16_t day = 20, month = 1, year = 2050;
    // Cells 0 to 5 are blank in January 2050, so tapping cell 3 leaves the dialog open until
    // Escape cancels it.
    EXPECT_EQ(GUI_PickDate(&day, &month, &year), errFail); // the hidden cell did nothing
    EXPECT_EQ(day, 20);
    EXPECT_EQ(year, 2050);
    // Cell 7 is 6 + 2 - 1, so it holds day 2.
    script({[] { tap("DY07"); }}); // day 2
    EXPECT_EQ(GUI_PickDate(&day, &month, &year), 0);
    EXPECT_EQ(day, 2);
    EXPECT_EQ(month, 1);
    EXPECT_EQ(year, 2050);
}

TEST_F(PickerTest, TodayButtonGivesTodaysDate) {
    // The clock is fixed, but the expected date is worked out from TIM_Now by TIM_SecondsToDate
    // rather than written in by hand.
    HEADLESS().set_local_time(1718000000); // 2024-06-10 06:13 local
    script({[] { tap("TDAY"); }});
    int16_t day = 1, month = 1, year = 2000;
    EXPECT_EQ(GUI_PickDate(&day, &month, &year), 0);
    int16_t d = 0, m = 0, y = 0;
    TIM_SecondsToDate(TIM_Now(), nullptr, &m, &d, &y, nullptr, nullptr, nullptr);
    EXPECT_EQ(day, d);
    EXPECT_EQ(month, m);
    EXPECT_EQ(year, y);
}

TEST_F(PickerTest, TypedYearOutsideTheRangeIsIgnored) {
    std::vector<std::string> februaryFirst;
    auto firstLabelOfFebruary = [&] {
        Form* top = GUI_FormFind(0);
        // The first visible cell among the first seven gives the weekday of the 1st of the month
        // shown.
        for (int cell = 0; cell < 7; cell++) {
            FormObject* b = GUI_ObjectFind(top, day_tag(cell));
            if (visible(b)) {
                februaryFirst.push_back(std::to_string(cell));
                return;
            }
        }
    };
    auto typeYear = [](const char* text) {
        FormObject* y = top_object("YLAB");
        ASSERT_NE(y, nullptr);
        // The text goes straight into the YLAB field, the same as typing, and the dialog picks it
        // up on its next read.
        GUI_ControlSetText(y, 0, text);
    };
    // The year is read every 200 ms: two idle steps let a tick pass.
    auto idle = [] {};
    script({[&] { typeYear("1800"); }, idle, idle, [&] { firstLabelOfFebruary(); },
            [&] { typeYear("2024"); }, idle, idle, [&] { firstLabelOfFebruary(); },
            [] { key(vkEscape); }});
    int16_t day = 1, month = 2, year = 2023;
    // The return value is not checked; only the weekdays recorded in the script matter.
    GUI_PickDate(&day, &month, &year);
    ASSERT_EQ(februaryFirst.size(), 2u);
    // 1 Feb 2023 falls in cell 3, the same as the arithmetic case, so the rejected year left the
    // month unchanged.
    EXPECT_EQ(februaryFirst[0], "3"); // still 2023: Wednesday
    EXPECT_EQ(februaryFirst[1], "4"); // 2024: Thursday
}

TEST_F(PickerTest, HalfPastMidnightRoundTripsOnBothDials) {
    struct Case {
        int16_t dial;
        const char* shown;
        int32_t pm; // AmPm selection, -1 without the list
    };
    // On the 12-hour dial, 00:30 shows as 1230 with AM (0) selected. The 24-hour dial shows 0030
    // and has no AmPm list, so pm keeps its -1.
    const Case cases[] = {{12, "1230", 0}, {24, "0030", -1}};
    for (const Case& c : cases) {
        // The forced dial is set back to 0 after each dialog so that later tests get the usual
        // dial.
        GUI_PickTimeForceDial(c.dial);
        std::string shown;
        int32_t pm = -1;
        script({[&] {
                    Form* top = GUI_FormFind(0);
                    ASSERT_NE(top, nullptr);
                    for (const char* t : {"Hou1", "Hou2", "Min1", "Min2"})
                        shown += label(top_object(t));
                    if (FormObject* ampm = top_object("AmPm")) pm = GUI_ControlGetValue(ampm);
                    if (c.dial == 12) save_gallery("time_picker");
                },
                [] { tap("OKAY"); }});
        int16_t hour = 0, minute = 30;
        EXPECT_EQ(GUI_PickTime(&hour, &minute), 0);
        GUI_PickTimeForceDial(0);
        EXPECT_EQ(shown, c.shown) << c.dial;
        EXPECT_EQ(pm, c.pm) << c.dial;
        EXPECT_EQ(hour, 0) << c.dial;
        EXPECT_EQ(minute, 30) << c.dial;
    }
}

TEST_F(PickerTest, PmOnTheTwelveHourDialAddsTwelveHours) {
    GUI_PickTimeForceDial(12);
    // AmPm value 1 is PM, so hour 12 comes back as 12. The second run picks AM and turns the same
    // 12 into 0.
    script({[] { GUI_ControlSetValue(top_object("AmPm"), 1); }, [] { tap("OKAY"); }});
    int16_t hour = 12, minute = 5; // noon shows as 12 PM; 12 AM is midnight
    GUI_PickTime(&hour, &minute);
    EXPECT_EQ(hour, 12);
    script({[] { GUI_ControlSetValue(top_object("AmPm"), 0); }, [] { tap("OKAY"); }});
    GUI_PickTime(&hour, &minute);
    GUI_PickTimeForceDial(0);
    EXPECT_EQ(hour, 0);
    EXPECT_EQ(minute, 5);
}

TEST_F(PickerTest, TimeButtonsChangeDigitsAndCancelKeepsTheTime) {
    // M2Up raises the last minute digit (41 to 42), and H2Dn lowers the last hour digit (9 to 8).
    script({[] { tap("M2Up"); }, [] { tap("H2Dn"); }, [] { tap("OKAY"); }});
    int16_t hour = 9, minute = 41;
    GUI_PickTime(&hour, &minute, "Alarm");
    EXPECT_EQ(hour, 8);
    EXPECT_EQ(minute, 42);

    // Zero and H1Up change the digits, but Escape discards them and the time given comes back.
    script({[] { tap("Zero"); }, [] { tap("H1Up"); }, [] { key(vkEscape); }});
    GUI_PickTime(&hour, &minute);
    EXPECT_EQ(hour, 8);
    EXPECT_EQ(minute, 42);

    // Zero clears only the minutes: OKAY gives back 8:00.
    script({[] { tap("Zero"); }, [] { tap("OKAY"); }});
    GUI_PickTime(&hour, &minute);
    EXPECT_EQ(hour, 8);
    EXPECT_EQ(minute, 0);
}

// Taps the swatch of index i (18 columns when the display has 8 bits or more).
void tap_swatch(int index) {
    // Works out the grid just as the picker does, from the form's depth and the area's size, so
    // the tap lands on the swatch that the dialog drew.
    FormObject* area = top_object("COLR");
    ASSERT_NE(area, nullptr);
    Form* top = GUI_FormFind(0);
    GuiSwatchGrid g{};
    GUI_PickColorGrid(top->screenDepth, area->rect.width, area->rect.height, &g);
    // The column is index % columns and the row is index / columns; adding half a cell aims at the
    // centre of the swatch.
    tap_form(area->rect.left + g.left + (index % g.columns) * g.cell + g.cell / 2,
             area->rect.top + g.top + (index / g.columns) * g.cell + g.cell / 2);
}

TEST_F(PickerTest, ColourPickerShowsAllSwatchesInEighteenColumns) {
    struct Case {
        int column, row;
    };
    // The last cell of the first row, the first of the second, and the last
    // swatch of all.
    const Case cases[] = {{17, 0}, {0, 1}, {255 % 18, 255 / 18}};
    for (const Case& c : cases) {
        int16_t depth = 0;
        script({[&] {
                    FormObject* area = top_object("COLR");
                    ASSERT_NE(area, nullptr);
                    depth = GUI_FormFind(0)->screenDepth;
                    // The area's corner lies in the margin around the grid, so this tap must not
                    // choose a swatch.
                    tap_form(area->rect.left + 1, area->rect.top + 1); // outside the grid: nothing
                },
                [&] {
                    FormObject* area = top_object("COLR");
                    Form* top = GUI_FormFind(0);
                    GuiSwatchGrid g{};
                    GUI_PickColorGrid(top->screenDepth, area->rect.width, area->rect.height, &g);
                    ASSERT_EQ(g.columns, 18);
                    // At least 15 rows must be shown so that row 14 exists to be tapped.
                    ASSERT_GE(g.rows, 15);
                    tap_form(area->rect.left + g.left + c.column * g.cell + g.cell / 2,
                             area->rect.top + g.top + c.row * g.cell + g.cell / 2);
                },
                [&] {
                    if (c.row == 0) save_gallery("colour_picker");
                    tap("OKAY");
                }});
        int16_t index = -1;
        // The colour starts with its top byte set. The expected value is the palette entry masked
        // to its low 24 bits, so the call must write all of it.
        uint32_t colour = 0x12345678;
        EXPECT_EQ(GUI_PickColor(&index, &colour), 0);
        // The depth is read inside the script, so it can be checked only after the dialog has
        // closed.
        ASSERT_GE(depth, 8);
        // The index counts row by row, 18 to a row; for the last case, 14 * 18 + 3 = 255.
        EXPECT_EQ(index, c.row * 18 + c.column);
        EXPECT_EQ(colour, GFX_Module()->palette[index] & 0xFFFFFF);
    }
}

TEST_F(PickerTest, ColourPickerLeavesOutputsAloneWithoutOkay) {
    // Swatch 40 is tapped, then the form's result is set to CANC so that the dialog closes without
    // OKAY.
    script({[] { tap_swatch(40); },
            [] {
                if (Form* top = GUI_FormFind(0)) top->result = FCC("CANC");
            }});
    int16_t index = 77;
    uint32_t colour = 0xABCDEF;
    // The call still returns 0, but neither output takes the tapped swatch.
    EXPECT_EQ(GUI_PickColor(&index, &colour, 0, "Pick"), 0);
    EXPECT_EQ(index, 77);
    EXPECT_EQ(colour, 0xABCDEFu);
}

} // namespace
} // namespace dlgtest
