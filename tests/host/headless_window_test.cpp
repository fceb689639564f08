/*
 * Tests the headless host as a scripted window. The fixture creates a 300 by 200 window and
 * installs a handler that appends every message to seen_, so messages are only observed after
 * pump. Scripted keys, characters and clicks arrive in push order and update key and pointer
 * state; timers are one-shot and run on a clock moved by advance; resizing reports the size, keeps
 * old pixels and repaints; the clipboard keeps text bytes; without a window nothing is delivered.
 */
#include "vesk/plat_src/host/headless/headless.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class HeadlessWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The title holds a byte above 0x7F, read back unchanged by the first test.
        host_.create_window("Safe \x80", 300, 200, nullptr);
        host_.set_window_handler(
            [](const HostWindowMessage& m, void* ctx) {
                static_cast<std::vector<HostWindowMessage>*>(ctx)->push_back(m);
            },
            &seen_);
    }
    HeadlessHost host_;
    std::vector<HostWindowMessage> seen_;
};

TEST_F(HeadlessWindowTest, WindowStartsHiddenAndShowingPaintsIt) {
    EXPECT_TRUE(host_.has_window());
    EXPECT_FALSE(host_.window_visible());
    EXPECT_EQ(host_.window_title(), "Safe \x80");
    int32_t w = 0, h = 0;
    host_.client_size(&w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    HostPixels px = host_.window_pixels();
    EXPECT_EQ(px.width, 300);
    EXPECT_EQ(px.rowBytes % 4, 0);
    EXPECT_EQ(px.pixels[0], 0xFF) << "a new window is white";
    host_.pump();
    // A hidden window gets no paint; showing it queues exactly one.
    EXPECT_TRUE(seen_.empty());
    host_.show_window(true);
    host_.pump();
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].kind, HostMsg::Paint);
}

TEST_F(HeadlessWindowTest, ScriptedInputArrivesInOrderAndUpdatesTheState) {
    host_.push_key(0x41);
    host_.push_message({HostMsg::KeyDown, 0x10, 1, 0, 0});
    host_.push_char(0xE9);
    host_.push_click(12, 34);
    EXPECT_TRUE(host_.pump());
    // Four pushes give six messages: push_key yields down and up, and push_click yields left down
    // and up; message 2 is the scripted KeyDown of 0x10.
    ASSERT_EQ(seen_.size(), 6u);
    EXPECT_EQ(seen_[0].kind, HostMsg::KeyDown);
    EXPECT_EQ(seen_[0].code, 0x41u);
    EXPECT_EQ(seen_[1].kind, HostMsg::KeyUp);
    EXPECT_NE(seen_[1].flags & hostKeyRelease, 0u);
    EXPECT_EQ(seen_[3].kind, HostMsg::Char);
    EXPECT_EQ(seen_[3].code, 0xE9u);
    EXPECT_EQ(seen_[4].kind, HostMsg::LeftDown);
    EXPECT_EQ(seen_[5].kind, HostMsg::LeftUp);
    // 0x41 was released by its KeyUp, while 0x10 got no KeyUp and stays down.
    EXPECT_FALSE(host_.key_down(0x41));
    EXPECT_TRUE(host_.key_down(0x10));
    int32_t x = 0, y = 0;
    bool down = true;
    host_.pointer_state(&x, &y, &down);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    EXPECT_FALSE(down);
    EXPECT_FALSE(host_.pump()) << "nothing pending";
}

TEST_F(HeadlessWindowTest, TimersWithoutCallbackArriveAsMessages) {
    // At 100 only timer 7 is due; timer 8 is killed before its 300 arrives.
    host_.set_timer(7, 100, nullptr);
    host_.set_timer(8, 300, nullptr);
    host_.pump();
    EXPECT_TRUE(seen_.empty());
    host_.advance(100);
    host_.pump();
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].kind, HostMsg::Timer);
    EXPECT_EQ(seen_[0].code, 7u);
    host_.kill_timer(8);
    host_.advance(1000);
    host_.pump();
    EXPECT_EQ(seen_.size(), 1u) << "one-shot, and a killed timer never fires";
}

TEST_F(HeadlessWindowTest, ResizeReportsTheSizeKeepsThePixelsAndRepaints) {
    HostPixels px = host_.window_pixels();
    px.pixels[0] = 0x12;
    host_.resize_client(500, 100);
    host_.pump();
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].kind, HostMsg::Size);
    EXPECT_EQ(seen_[0].x, 500);
    EXPECT_EQ(seen_[0].y, 100);
    EXPECT_EQ(seen_[1].kind, HostMsg::Paint);
    px = host_.window_pixels();
    EXPECT_EQ(px.width, 500);
    EXPECT_EQ(px.height, 100);
    EXPECT_EQ(px.pixels[0], 0x12);
    // Byte 400 * 3 lies at x 400, past the old width of 300, so it is new white, while byte 0 kept
    // its old value.
    EXPECT_EQ(px.pixels[400 * 3], 0xFF);
    int32_t w = 0;
    host_.window_rect(nullptr, nullptr, &w, nullptr);
    EXPECT_EQ(w, 500);
}

TEST_F(HeadlessWindowTest, ClipboardKeepsWindows1252Text) {
    EXPECT_TRUE(host_.set_clipboard_text("K\xE4se \x80"));
    EXPECT_EQ(host_.clipboard_text(), "K\xE4se \x80");
}

TEST_F(HeadlessWindowTest, WithoutAWindowNothingIsDelivered) {
    // A key pushed before the window is destroyed is never delivered.
    host_.push_key(0x41);
    host_.destroy_window();
    host_.pump();
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(host_.window_pixels().pixels, nullptr);
    EXPECT_FALSE(host_.window_rect(nullptr, nullptr, nullptr, nullptr));
}

} // namespace
