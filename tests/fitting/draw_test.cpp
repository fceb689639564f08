// Drawing forms on the window: colours, frames and titles, and screenshots
// of the test forms at three window sizes (saved for looking at).
#include "fitting_fixture.h"

#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/graphics/surface.h"

#include <filesystem>

namespace fittest {
namespace {

class Draw : public FittingTest {
  protected:
    void clear_window(uint32_t colour) {
        Surface* screen = nullptr;
        ASSERT_EQ(SURF_GetScreen(&screen), 0);
        GFX_FillRect(screen, nullptr, 0, 0, screen->width, screen->height,
                     static_cast<int32_t>(colour), 0);
        SURF_Free(&screen);
    }
    // Opens the form as the form manager would and draws it with its frame.
    void open_and_draw(const char* name) {
        ASSERT_EQ(load(name), 0);
        ASSERT_EQ(GUI_FormRefit(form), 0);
        clear_window(0x808080);
        ASSERT_EQ(GUI_FormDraw(form, true), 0);
    }
};

TEST_F(Draw, DefaultColoursFollowTheDesktopScheme) {
    uint32_t c[7] = {};
    GUI_FormDefaultColours(c);
    EXPECT_EQ(c[0], 0xFFFFFFu);
    EXPECT_EQ(c[1] & 0x0F0F0Fu, 0u) << "title keeps only the high four bits of each component";
    EXPECT_EQ(c[2], 0xEEEEEEu);
    EXPECT_EQ(c[5], 0x60A0CCu);
    EXPECT_EQ(c[6], c[0]);
}

TEST_F(Draw, ModalFrameTitleAndBackground) {
    open_and_draw("TfDl");
    const Rect r = form->rect;
    EXPECT_EQ(screen_pixel(r.left - 1, r.top + r.height / 2), form->colours[4]);
    EXPECT_EQ(screen_pixel(r.left - 4, r.top + r.height / 2), form->colours[4]);
    EXPECT_EQ(screen_pixel(r.left - 2, r.top + r.height / 2), form->colours[5]);
    EXPECT_EQ(screen_pixel(r.left - 5, r.top + r.height / 2), 0x808080u) << "nothing beyond the frame";
    EXPECT_EQ(screen_pixel(r.left + 1, r.top + 1), form->colours[1]);
    // The resource's background colour fills the form below the title.
    EXPECT_EQ(screen_pixel(r.left + 1, r.top + r.height - 2), 0xF0F0F0u);
    // Some title text is drawn in white within the title bar.
    bool white = false;
    for (int x = r.left; x < r.left + r.width && !white; x++)
        for (int y = r.top; y < r.top + form->titleRect.height && !white; y++)
            white = screen_pixel(x, y) == 0xFFFFFFu;
    EXPECT_TRUE(white);
}

TEST_F(Draw, WideScreenTitleIsAGradientAndNarrowOneATab) {
    window(1024, 768);
    open_and_draw("TfLs");
    const int16_t th = form->titleRect.height;
    const uint32_t left = screen_pixel(form->rect.left, form->rect.top + 1);
    EXPECT_EQ(left, form->colours[1]);
    // Further right the bar turns towards the focus colour.
    int x = form->rect.left + 1;
    // The bottom form's background is its focus colour.
    const uint32_t back = form->colours[0];
    while (x < form->rect.width - 1 && screen_pixel(x + 1, form->rect.top + 1) != back)
        x++;
    EXPECT_GT(screen_pixel(x, form->rect.top + 1) & 0xFF, left & 0xFF);
    // Beside the bar the title row shows the form's background, not the
    // window's grey that was there before.
    EXPECT_LT(x, form->rect.width - 2);
    EXPECT_EQ(screen_pixel(form->rect.width - 2, form->rect.top + 1), back);
    // Two lines in the title colour run under the title across the form.
    EXPECT_EQ(screen_pixel(form->rect.width - 2, form->rect.top + th - 1), form->colours[1]);
    EXPECT_EQ(screen_pixel(form->rect.width - 2, form->rect.top + th - 2), form->colours[1]);

    window(320, 480);
    open_and_draw("TfLs");
    // Outside the tab's rounded top left corner and beside the tab the
    // title row shows the form's background, whatever was drawn before.
    EXPECT_EQ(screen_pixel(form->rect.left, form->rect.top), form->colours[0]);
    EXPECT_EQ(screen_pixel(form->rect.left + th / 4, form->rect.top + th / 2), form->colours[1]);
    EXPECT_EQ(screen_pixel(form->rect.width - 2, form->rect.top + th - 1), form->colours[0]);
}

TEST_F(Draw, ScreenshotsOfTheTestFormsFitTheirWindows) {
    std::filesystem::create_directories(VESK_SCREENS_DIR);
    struct Size { int16_t w, h; };
    for (const Size s : {Size{640, 400}, Size{320, 480}, Size{1024, 768}}) {
        for (const char* name : {"TfDl", "TfLs", "TfLb", "TfTw"}) {
            const std::string file = std::string(VESK_SCREENS_DIR) + "/form_" + name + "_" +
                                     std::to_string(s.w) + "x" + std::to_string(s.h) + ".png";
            SCOPED_TRACE(file);
            window(s.w, s.h);
            open_and_draw(name);
            EXPECT_GE(form->rect.left, 0);
            EXPECT_GE(form->rect.top, 0);
            EXPECT_LE(form->rect.left + form->rect.width, s.w);
            EXPECT_LE(form->rect.top + form->rect.height, s.h);
            ASSERT_TRUE(HEADLESS().save_png(file.c_str()));
        }
    }
}

} // namespace
} // namespace fittest
