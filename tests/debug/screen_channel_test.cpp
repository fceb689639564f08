/*
 * Checks the debug screen channel by drawing on the headless host's window and counting dark
 * pixels in horizontal bands of it. Each test starts from a window painted white, prints on one
 * row and then looks for ink only inside that row's band. Rows are 22 pixels tall and columns 5
 * pixels wide at the display scale the tests assume. The lower-case channel draws only after the
 * switching sequence turns debug mode on, and turning it on draws a message on row 0, which the
 * test wipes before it checks anything.
 */
#include "vesk/common/debug.h"

#include "tests/support/test_env.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/text/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Counts the pixels of a band of the window that are not white.
int dark_pixels(int top, int height) {
    // Pixels are three bytes each with rowBytes between rows; a pixel counts as dark only when all
    // three channels are below 128, and a band running past the window's bottom is clipped there.
    HostPixels px = HEADLESS().window_pixels();
    int count = 0;
    for (int y = top; y < top + height && y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            const uint8_t* p = px.pixels + y * px.rowBytes + x * 3;
            count += (p[0] < 128 && p[1] < 128 && p[2] < 128);
        }
    return count;
}

// Paints the whole window white.
void clear_window() {
    HostPixels px = HEADLESS().window_pixels();
    // Only width * 3 bytes of each row are painted, so any padding at the end of a row is left as
    // it is.
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width * 3; ++x) px.pixels[y * px.rowBytes + x] = 0xFF;
}

class ScreenChannel : public ::testing::Test {
  protected:
    // Graphics and text start after debug output, and TearDown stops them in reverse order.
    void SetUp() override {
        ASSERT_EQ(MEM_Init(), 0);
        ASSERT_EQ(FILE_Init(), 0);
        ASSERT_EQ(DBG_Start(), 0);
        ASSERT_EQ(GFX_Start(), 0);
        ASSERT_EQ(TXT_Start(), 0);
        clear_window();
    }
    void TearDown() override {
        TXT_Stop();
        GFX_Stop();
        DBG_Stop();
        FILE_Shutdown();
        MEM_Shutdown();
    }
    TempHome home;
};

TEST_F(ScreenChannel, LinesAreDrawnOnTheWindowRowByRow) {
    // Row n covers y from 22 * n to 22 * n + 21, so a line printed on row 2 inks only within y 44
    // to 65.
    const int line = 22; // 11 units at the display scale of two pixels a unit
    EXPECT_EQ(dark_pixels(0, 3 * line), 0);
    // The fourth argument is the row; the column is 0.
    ASSERT_EQ(DBG_Print(FCC("SCRN"), 0, 0, 2, "Debug %ld", 42), 0);
    EXPECT_EQ(dark_pixels(0, 2 * line), 0) << "rows 0 and 1 stay empty";
    EXPECT_GT(dark_pixels(2 * line, line), 10) << "the text lands on row 2";
}

void type_switch_sequence() {
    for (char c : std::string(".dbg")) DBG_FeedKey(c, ".dbg", 1);
}

TEST_F(ScreenChannel, LowerCaseChannelDrawsOnlyInDebugMode) {
    const int line = 22;
    // Returns 0 even though nothing is drawn while debug mode is off.
    ASSERT_EQ(DBG_Print(FCC("scrn"), 0, 0, 1, "hidden"), 0);
    EXPECT_EQ(dark_pixels(0, 200), 0) << "debug mode off";

    // Level 1 is passed, so this first completion turns debug mode on.
    type_switch_sequence();
    ASSERT_EQ(DBG_Level(), 1);
    EXPECT_GT(dark_pixels(0, line), 10) << "the switching message on row 0";
    // The message is drawn on the upper-case channel; clear it away.
    clear_window();
    // Cleared first, so any ink found in row 3's band comes from this print alone.
    ASSERT_EQ(DBG_Print(FCC("scrn"), 0, 0, 3, "shown"), 0);
    EXPECT_EQ(dark_pixels(0, 3 * line), 0);
    EXPECT_GT(dark_pixels(3 * line, line), 10) << "debug mode on: the line lands on row 3";

    // A second completion turns debug mode off again.
    type_switch_sequence();
    ASSERT_EQ(DBG_Level(), 0);
    clear_window();
    ASSERT_EQ(DBG_Print(FCC("scrn"), 0, 0, 3, "hidden again"), 0);
    EXPECT_EQ(dark_pixels(0, 200), 0) << "debug mode off again";
}

TEST_F(ScreenChannel, ColumnsAreFivePixelsWide) {
    // Column 20 at five pixels a column starts at x = 100, and row 1 covers y from 22 to 43, the
    // band scanned below.
    ASSERT_EQ(DBG_Print(FCC("SCRN"), 0, 20, 1, "WWW"), 0);
    HostPixels px = HEADLESS().window_pixels();
    int leftmost = px.width;
    for (int y = 22; y < 44; ++y)
        for (int x = 0; x < px.width; ++x) {
            const uint8_t* p = px.pixels + y * px.rowBytes + x * 3;
            if (p[0] < 128 && p[1] < 128 && p[2] < 128) leftmost = std::min(leftmost, x);
        }
    // Column 20 starts at x = 100; a "W" inks within a few pixels of its
    // left edge.
    EXPECT_GE(leftmost, 100);
    EXPECT_LE(leftmost, 104);
}

} // namespace
