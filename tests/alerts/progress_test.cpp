// The progress box: its place on the screen, the bar's filled length and
// bands, the text line, the abort button, the saved screen and the
// current-dialog registration.
#include "tests/alerts/alerts_fixture.h"
#include "vesk/common/errors.h"
#include "vesk/plat_src/gui/progress.h"
#include "vesk/vesk_src/utils/cardsync.h"

#include <algorithm>

namespace alerttest {
namespace {

// Margins in pixels used to recompute the expected layout. kM10 is the bar's inset on each side
// and also the bar's height.
constexpr int32_t kM10 = 20; // 10 layout units at two pixels per unit
// Four layout units at the same two pixels per unit: the gap above the text line, and the margin
// under the button.
constexpr int32_t kM4 = 8;

// The bar's outer rectangle in screen pixels, kept in 32-bit ints so the probe arithmetic below
// needs no casts until a Rect is built.
struct Bar {
    int32_t x, y, w, h;
};

// Derives the bar from the box alone: inset kM10 on both sides, placed below a kM4 gap plus one
// text line, and kM10 tall. For example, a 280-wide box at left 100 and top 50, with line height
// 12, gives a bar at x 120, y 70, width 240, height 20.
Bar bar_of(const ProgressDialog* d) {
    return {d->box.left + kM10, d->box.top + kM4 + d->lineHeight, d->box.width - 2 * kM10, kM10};
}

// How many pixels of the bar's inside row y + 2 are painted in the bar's
// edge colour, counted from the left.
int32_t filled_pixels(const ProgressDialog* d) {
    const Bar b = bar_of(d);
    int32_t n = 0;
    // Starts two pixels in from the left edge, past the border columns, and stops at the first
    // pixel of another colour. It stops anyway after b.w - 4 pixels, the inside width between the
    // borders, so an empty bar reads 0 and a full one reads b.w - 4.
    while (n < b.w - 4 && screen_pixel(b.x + 2 + n, b.y + 2) == 0x0000CA)
        ++n;
    return n;
}

// The text line lies directly above the bar, with the same left edge and width and one line height
// tall. Snapshots of it let a test compare the text without touching the bar.
Rect line_of(const ProgressDialog* d) {
    const Bar b = bar_of(d);
    return Rect{static_cast<int16_t>(b.x), static_cast<int16_t>(b.y - d->lineHeight),
                static_cast<int16_t>(b.w), d->lineHeight};
}

// The bar as a Rect, so screen_area can snapshot the whole bar including its outline.
Rect bar_rect(const ProgressDialog* d) {
    const Bar b = bar_of(d);
    return Rect{static_cast<int16_t>(b.x), static_cast<int16_t>(b.y), static_cast<int16_t>(b.w),
                static_cast<int16_t>(b.h)};
}

// A screen that is different at every pixel, to see what is put back.
void paint_pattern() {
    // Writes straight into the host window's 24-bit buffer, three bytes per pixel and rowBytes per
    // row. Each channel wraps modulo 256 through the uint8_t cast.
    HostPixels px = HEADLESS().window_pixels();
    for (int32_t y = 0; y < px.height; ++y)
        for (int32_t x = 0; x < px.width; ++x) {
            uint8_t* p = px.pixels + y * px.rowBytes + x * 3;
            p[0] = static_cast<uint8_t>(x * 7 + y);
            p[1] = static_cast<uint8_t>(y * 3);
            p[2] = static_cast<uint8_t>(x ^ y);
        }
}

// TearDown closes the dialog, so a test that stops at a failed assertion does not leave a box open
// for the next one. Tests that close the box themselves leave dialog null, and closing a null
// dialog is accepted, as FailuresAreReported checks.
class Progress : public AlertsTest {
  protected:
    void TearDown() override {
        GUI_DialogProgressClose(&dialog);
        AlertsTest::TearDown();
    }
    // Set by GUI_DialogProgressOpen and reset to null by GUI_DialogProgressClose through the
    // pointer-to-pointer.
    ProgressDialog* dialog = nullptr;
};

TEST_F(Progress, BoxIsCentredAndSizedFromTheTextLine) {
    for (bool button : {false, true}) {
        SCOPED_TRACE(button);
        if (button)
            ASSERT_EQ(GUI_DialogProgressOpen(&dialog, {{progTagButton, "Abbruch"}}), 0);
        else
            ASSERT_EQ(GUI_DialogProgressOpen(&dialog), 0);
        // Expected height with line height 12: 20 + 0 + 4 + 16 + 12 = 52 without a button. With a
        // button it is 72, because the button adds a band of kM4 plus one line.
        const int32_t L = TXT_LineHeight(1);
        const int32_t band = button ? kM4 + L : 0;
        const int32_t height = kM10 + band + 4 + 2 * kM4 + L;
        // The width is fixed at 280 whatever the window, and the box is centred horizontally by
        // subtracting half of that width.
        EXPECT_EQ(dialog->box.width, 280);
        EXPECT_EQ(dialog->box.height, height);
        EXPECT_EQ(dialog->box.left, kWindowWidth / 2 - 140);
        // The top uses integer halving, so an odd height of 53 moves the box up by 26, not 27.
        EXPECT_EQ(dialog->box.top, kWindowHeight / 2 - height / 2);
        // A button rectangle of zero width means the box has no button.
        EXPECT_EQ(dialog->button.width > 0, button);
        if (button) {
            // Centred in the box, just above the bottom margin.
            const Rect& b = dialog->button;
            // The gaps between the button and the box's left and right edges may differ by one
            // pixel when the leftover width is odd.
            EXPECT_NEAR(b.left - dialog->box.left,
                        dialog->box.left + dialog->box.width - (b.left + b.width), 1);
            // The button's bottom edge sits kM4 + 2 pixels above the box's bottom edge.
            EXPECT_EQ(b.top + b.height, dialog->box.top + height - kM4 - 2);
        }
        GUI_DialogProgressClose(&dialog);
        // Close must null the caller's pointer, so the next loop pass starts from a fresh open.
        EXPECT_EQ(dialog, nullptr);
    }
}

TEST_F(Progress, NarrowWindowKeepsAMargin) {
    // Shrinks the client area to 200 pixels wide. The pump loop then runs until no messages
    // remain, so the resize takes effect before the box is laid out.
    HEADLESS().resize_client(200, 300);
    while (GUI_PumpMessages()) {
    }
    ASSERT_EQ(GUI_DialogProgressOpen(&dialog), 0);
    // In a narrow window the box takes the window width minus kM10: 180 here, leaving 10 pixels on
    // each side, so left is 100 - 90 = 10.
    EXPECT_EQ(dialog->box.width, 200 - kM10);
    EXPECT_EQ(dialog->box.left, 100 - (200 - kM10) / 2);
}

TEST_F(Progress, BarFillsInProportionWithItsBands) {
    ASSERT_EQ(GUI_DialogProgressOpen(&dialog), 0);
    const Bar b = bar_of(dialog);
    // The fill is one pixel plus a share of b.w - 5, capped at the inside width b.w - 4. With a
    // 240-wide bar, span is 235: 0 of 100 fills 1, 50 of 100 fills 118, 100 of 100 fills 236, 1 of
    // 3 fills 79, and 250 of 100 gives 588, which is capped to 236.
    const int32_t span = b.w - 5;
    struct Case {
        int32_t total, done;
    };
    for (const Case c : {Case{100, 0}, Case{100, 50}, Case{100, 100}, Case{3, 1}, Case{100, 250}}) {
        SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
        ASSERT_EQ(GUI_DialogProgressUpdate(dialog, c.total, c.done, nullptr), 0);
        const int32_t expected = std::min(span * c.done / c.total + 1, b.w - 4);
        EXPECT_EQ(filled_pixels(dialog), expected);
    }
    // The last update (done beyond total) fills the whole inside: every
    // band is there, top to bottom, and the outline stays black.
    const int32_t x = b.x + 2 + 10;
    // The inside rows between the two-pixel borders at top and bottom. With a 20-pixel bar that is
    // 16, so the bands below start at rows y+3, y+6 and y+7.
    const int32_t rows = b.h - 4;
    // Top to bottom the bar shows: the outline, an inner line, the edge colour, two bands whose
    // offsets scale with rows, the edge colour again down to the inside's second-to-last row, a
    // different colour on its last row, and the outline at the bottom.
    EXPECT_EQ(screen_pixel(x, b.y), 0x000000u);
    EXPECT_EQ(screen_pixel(x, b.y + 1), 0xFFFFFFu);
    EXPECT_EQ(screen_pixel(x, b.y + 2), 0x0000CAu);
    EXPECT_EQ(screen_pixel(x, b.y + 3), 0x6666FFu);
    EXPECT_EQ(screen_pixel(x, b.y + 3 + rows / 5), 0x6B6BFFu);
    EXPECT_EQ(screen_pixel(x, b.y + 3 + rows / 5 + rows / 10), 0x0000CAu);
    EXPECT_EQ(screen_pixel(x, b.y + b.h - 4), 0x0000CAu);
    EXPECT_EQ(screen_pixel(x, b.y + b.h - 3), 0x0000A4u);
    EXPECT_EQ(screen_pixel(x, b.y + b.h - 1), 0x000000u);
}

TEST_F(Progress, HugeTotalsStillFillTheBarExactly) {
    ASSERT_EQ(GUI_DialogProgressOpen(&dialog), 0);
    const Bar b = bar_of(dialog);
    // With totals this close to the int32_t limit, a direct span * done product would overflow. So
    // the test only checks that done == total fills the inside exactly, and that half of total
    // fills about half, within 2 pixels.
    for (int32_t total : {0x7FFFFFFF, 0x7FFFFF00, 0x70000000}) {
        SCOPED_TRACE(total);
        ASSERT_EQ(GUI_DialogProgressUpdate(dialog, total, total, nullptr), 0);
        EXPECT_EQ(filled_pixels(dialog), b.w - 4);
        ASSERT_EQ(GUI_DialogProgressUpdate(dialog, total, total / 2, nullptr), 0);
        EXPECT_NEAR(filled_pixels(dialog), (b.w - 4) / 2, 2);
    }
}

TEST_F(Progress, ZeroTotalOrNegativeDoneChangesOnlyTheTextLine) {
    ASSERT_EQ(GUI_DialogProgressOpen(&dialog), 0);
    struct Case {
        int32_t total, done;
    };
    for (const Case c : {Case{0, 5}, Case{100, -1}, Case{0, 0}}) {
        SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
        // Each case first resets the box to a known 30 of 100 with the text "Eins", so the
        // snapshots taken before the odd update are the same for every case.
        ASSERT_EQ(GUI_DialogProgressUpdate(dialog, 100, 30, "Eins"), 0);
        const auto bar = screen_area(bar_rect(dialog));
        const auto line = screen_area(line_of(dialog));
        // A zero total or a negative done must leave the bar's pixels untouched, while the new
        // text still replaces the line.
        ASSERT_EQ(GUI_DialogProgressUpdate(dialog, c.total, c.done, "Zwei %ld", c.done), 0);
        EXPECT_EQ(screen_area(bar_rect(dialog)), bar);
        EXPECT_NE(screen_area(line_of(dialog)), line);
    }
}

TEST_F(Progress, LineWithoutFormatIsClearedUnlessKept) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        // Each pass opens its own box, with progFlagKeepText set only in the second pass, and
        // closes it at the end of the loop.
        ASSERT_EQ(GUI_DialogProgressOpen(&dialog, {{progTagFlags, keep ? progFlagKeepText : 0u}}),
                  0);
        const auto empty = screen_area(line_of(dialog));
        ASSERT_EQ(GUI_DialogProgressUpdate(dialog, 10, 1, "Datenspeicher %s", "Bank"), 0);
        const auto written = screen_area(line_of(dialog));
        ASSERT_NE(written, empty);
        // A null format clears the line back to its freshly opened look, unless progFlagKeepText
        // is set, in which case the last text stays.
        ASSERT_EQ(GUI_DialogProgressUpdate(dialog, 10, 2, nullptr), 0);
        EXPECT_EQ(screen_area(line_of(dialog)), keep ? written : empty);
        GUI_DialogProgressClose(&dialog);
    }
}

TEST_F(Progress, CentredLineSitsInTheMiddle) {
    // Only the text's dark pixels count; the line is cleared around it.
    auto text_span = [&](const Rect& line) {
        // Scans columns left to right and records the first and last column that holds any pixel
        // differing from the box background colours[0].
        int32_t first = -1, last = -1;
        const uint32_t background = dialog->colours[0];
        for (int32_t x = line.left; x < line.left + line.width; ++x)
            for (int32_t y = line.top; y < line.top + line.height; ++y)
                if (screen_pixel(x, y) != background) {
                    if (first < 0) first = x;
                    last = x;
                }
        return std::make_pair(first, last);
    };
    ASSERT_EQ(GUI_DialogProgressOpen(&dialog, {{progTagFlags, progFlagCentre}}), 0);
    ASSERT_EQ(GUI_DialogProgressUpdate(dialog, 0, 0, "Mitte"), 0);
    const Rect line = line_of(dialog);
    const auto [first, last] = text_span(line);
    ASSERT_GE(first, 0);
    // With progFlagCentre, the blank gaps left and right of the text may differ by up to 3 pixels.
    EXPECT_NEAR(first - line.left, line.left + line.width - 1 - last, 3);
    GUI_DialogProgressClose(&dialog);

    ASSERT_EQ(GUI_DialogProgressOpen(&dialog), 0);
    ASSERT_EQ(GUI_DialogProgressUpdate(dialog, 0, 0, "Links"), 0);
    // Without the flag the text starts within 3 pixels of the line's left edge. The test measures
    // against the first box's line rectangle.
    EXPECT_LT(text_span(line_of(dialog)).first - line.left, 3);
}

TEST_F(Progress, ClosingPutsBackExactlyWhatWasCovered) {
    for (bool titled : {false, true}) {
        SCOPED_TRACE(titled);
        // The pattern is repainted on every pass, so the second pass starts from the same known
        // screen as the first.
        paint_pattern();
        const Rect whole{0, 0, static_cast<int16_t>(kWindowWidth),
                         static_cast<int16_t>(kWindowHeight)};
        const auto before = screen_area(whole);
        if (titled)
            ASSERT_EQ(GUI_DialogProgressOpen(&dialog, {{progTagTitle, "Synchronisieren..."},
                                                       {progTagButton, "Abbruch"}}),
                      0);
        else
            ASSERT_EQ(GUI_DialogProgressOpen(&dialog), 0);
        const Rect saved = dialog->savedArea;
        const int16_t L = dialog->lineHeight;
        // A title adds a bar one line height above the box, so the saved area grows upward by that
        // much.
        EXPECT_EQ(saved.top, titled ? dialog->box.top - L : dialog->box.top);
        EXPECT_EQ(saved.height, titled ? dialog->box.height + L : dialog->box.height);
        GUI_DialogProgressUpdate(dialog, 10, 5, "Halb");
        std::vector<uint32_t> underBefore;
        // Picks the pattern's pixels under the saved area out of the whole-screen snapshot, in
        // row-major order with index y * kWindowWidth + x.
        for (int32_t y = saved.top; y < saved.top + saved.height; ++y)
            for (int32_t x = saved.left; x < saved.left + saved.width; ++x)
                underBefore.push_back(before[y * kWindowWidth + x]);
        EXPECT_NE(screen_area(saved), underBefore) << "the box was not drawn";
        // Outside the saved area nothing was touched.
        EXPECT_EQ(screen_pixel(saved.left - 1, saved.top + 5),
                  before[(saved.top + 5) * kWindowWidth + saved.left - 1]);
        EXPECT_EQ(screen_pixel(saved.left + 5, saved.top - 1),
                  before[(saved.top - 1) * kWindowWidth + saved.left + 5]);
        GUI_DialogProgressClose(&dialog);
        // After close, every pixel of the window must equal the pattern again.
        EXPECT_EQ(screen_area(whole), before);
    }
}

TEST_F(Progress, TitleIsDrawnWhiteOnTheTitleBar) {
    char title[] = "Titel";
    ASSERT_EQ(
        GUI_DialogProgressOpen(&dialog, {{progTagTitle, title}, {progTagTitleColour, 0x203080}}),
        0);
    const Rect& box = dialog->box;
    const int16_t L = dialog->lineHeight;
    bool white = false, titleColour = false;
    // Scans the title bar from two rows below its top edge down to the box. It stays 3 pixels in
    // from each side, so only the text and the bar's fill are seen.
    for (int32_t y = box.top - L + 2; y < box.top; ++y)
        for (int32_t x = box.left + 3; x < box.left + box.width - 3; ++x) {
            const uint32_t p = screen_pixel(x, y);
            white |= p == 0xFFFFFF;
            titleColour |= p == 0x203080;
        }
    EXPECT_TRUE(white);
    EXPECT_TRUE(titleColour);
}

// The pen is released a little later, from the host's timer.
void release_pen(uint32_t) {
    // Clearing pointer_down from a timer callback releases the pen at a later moment instead of at
    // once. The uint32_t argument is ignored.
    HEADLESS().pointer_down = false;
}

TEST_F(Progress, PressingTheButtonAborts) {
    ASSERT_EQ(GUI_DialogProgressOpen(&dialog, {{progTagButton, "Abbruch"}}), 0);
    const Rect b = dialog->button;
    struct Case {
        int32_t x, y;
        bool down;
        int32_t expected;
    };
    // The second case hits the button's last pixel at the bottom right, the edge of its inclusive
    // extent. Only a pen that is down inside the button yields kProgressAbort.
    const Case cases[] = {
        {b.left + 2, b.top + 2, true, kProgressAbort},
        {b.left + b.width - 1, b.top + b.height - 1, true, kProgressAbort},
        {b.left + b.width + 5, b.top + 2, true, 0}, // beside the button
        {b.left + 2, b.top + 2, false, 0},          // pen up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        HEADLESS().pointer_x = c.x;
        HEADLESS().pointer_y = c.y;
        HEADLESS().pointer_down = c.down;
        // The timer is armed for each case, so a pen held on the button is let go later through
        // release_pen.
        HEADLESS().set_timer(kProbeTimer, 200, release_pen);
        EXPECT_EQ(GUI_DialogProgressUpdate(dialog, 10, 3, nullptr), c.expected);
        // The timer is killed and the pen lifted, so no case inherits a pending release or a held
        // pen.
        HEADLESS().kill_timer(kProbeTimer);
        HEADLESS().pointer_down = false;
    }
    // Released, the button is drawn normal again: its inside shows the
    // background colour, not the pressed one.
    EXPECT_EQ(screen_pixel(b.left + 1, b.top + 1), dialog->colours[0]);
}

TEST_F(Progress, OnlyTheFirstOpenBoxIsTheCurrentOne) {
    ProgressDialog* second = nullptr;
    ASSERT_EQ(GUI_DialogProgressOpen(&dialog), 0);
    EXPECT_EQ(GUI_DialogProgressCurrent(), dialog);
    // Opening a second box while the first is open does not replace the registered current box.
    ASSERT_EQ(GUI_DialogProgressOpen(&second), 0);
    EXPECT_EQ(GUI_DialogProgressCurrent(), dialog);
    GUI_DialogProgressClose(&second);
    EXPECT_EQ(GUI_DialogProgressCurrent(), dialog);
    // Closing the registered box clears the registration, even though no other box remains to take
    // its place.
    GUI_DialogProgressClose(&dialog);
    EXPECT_EQ(GUI_DialogProgressCurrent(), nullptr);
    ASSERT_EQ(GUI_DialogProgressOpen(&second), 0);
    // Once nothing is registered, the next box opened becomes current.
    EXPECT_EQ(GUI_DialogProgressCurrent(), second);
    GUI_DialogProgressClose(&second);
}

TEST_F(Progress, FailuresAreReported) {
    // A non-null junk value proves that a failed open writes null back, rather than leaving the
    // pointer as it was.
    ProgressDialog* d = reinterpret_cast<ProgressDialog*>(0x1);
    // The tag 77 is not one this test knows. The open is rejected with errGuiBadParams and logs
    // the message checked below.
    EXPECT_EQ(GUI_DialogProgressOpen(&d, {{progTagFlags, 0}, {77, 1}}), errGuiBadParams);
    EXPECT_EQ(d, nullptr);
    EXPECT_TRUE(repo_has("GUI_DialogProgressOpen: Bad parameters (non-longword aligned tag?)"));
    // An update on a null dialog returns -1 and draws nothing.
    EXPECT_EQ(GUI_DialogProgressUpdate(nullptr, 1, 1, "x"), -1);
    // Closing through a null pointer-to-pointer, and closing a pointer that is already null, must
    // both return without effect.
    GUI_DialogProgressClose(nullptr);
    ProgressDialog* none = nullptr;
    GUI_DialogProgressClose(&none);

    // With the forms module stopped, open returns 0xFFFF and nulls the pointer. The module is then
    // restarted, so TearDown and later tests run in the normal state.
    GUI_FormsStop();
    d = reinterpret_cast<ProgressDialog*>(0x1);
    EXPECT_EQ(GUI_DialogProgressOpen(&d), 0xFFFF);
    EXPECT_EQ(d, nullptr);
    ASSERT_EQ(GUI_FormsStart(), 0);
}

TEST_F(Progress, SyncEngineOperationsDriveABox) {
    const SyncProgressOps* ops = GUI_DialogProgressSyncOps();
    ASSERT_NE(ops, nullptr);
    // The sync table's open hands back the dialog as an untyped handle, and the next line casts it
    // back to read the layout.
    void* handle = ops->open();
    ASSERT_NE(handle, nullptr);
    auto* d = static_cast<ProgressDialog*>(handle);
    const auto empty = screen_area(line_of(d));
    // 4 of 4 must fill the inside completely and write the text line.
    ops->update(handle, 4, 4, "VaultrixData_1.PDB");
    EXPECT_EQ(filled_pixels(d), bar_of(d).w - 4);
    EXPECT_NE(screen_area(line_of(d)), empty);
    // close takes the handle's address, nulls it, and clears the current-box registration.
    ops->close(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(GUI_DialogProgressCurrent(), nullptr);
}

TEST_F(Progress, Screenshots) {
    ASSERT_EQ(GUI_DialogProgressOpen(&dialog, {{progTagTitle, "Synchronisieren..."},
                                               {progTagButton, "Abbruch"},
                                               {progTagFlags, progFlagCentre}}),
              0);
    struct Shot {
        int32_t done;
        const char* name;
    };
    // Fills at 0, 50 and 100 of 100, with a title, a button and centred text.
    for (const Shot s :
         {Shot{0, "progress_000"}, Shot{50, "progress_050"}, Shot{100, "progress_100"}}) {
        ASSERT_EQ(
            GUI_DialogProgressUpdate(dialog, 100, s.done, "Datenspeicher %ld von 100", s.done), 0);
        // The same one-plus-share formula as in BarFillsInProportionWithItsBands, with no cap,
        // because done never exceeds total here.
        EXPECT_EQ(filled_pixels(dialog), (bar_of(dialog).w - 5) * s.done / 100 + 1);
        const std::string png = gallery_path(s.name);
        // A PNG is saved only when gallery_path gives a path.
        if (!png.empty()) {
            EXPECT_TRUE(HEADLESS().save_png(png.c_str())) << png;
        }
    }
}

} // namespace
} // namespace alerttest
