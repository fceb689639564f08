/*
 * Tests KEY_GetState on the headless host through a forms link made of three callbacks: adjust
 * tracks a tracking depth, caps returns a caps-lock press count, and origin puts the top form at
 * (100, 40). The fixture resets the counters and installs the link before each test, then releases
 * every key and the pointer afterwards. The tests cover the key bits, the pen position relative to
 * the form, the ask flags, and waiting for the pen or a key.
 */
#include "vesk/plat_src/controls/keystate.h"

#include "vesk/common/memory.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <gtest/gtest.h>

namespace {

// A stand-in for the form manager: a tracking counter, a caps-lock count
// and a top form at (100, 40).
int32_t tracking = 0;
// The highest depth reached, so a test can see that a wait raised tracking even after it dropped
// back to 0.
int32_t deepestTracking = 0;
uint32_t capsPresses = 0;

void adjust(int32_t delta) {
    tracking += delta;
    if (tracking > deepestTracking) deepestTracking = tracking;
}
uint32_t caps() {
    return capsPresses;
}
void origin(int32_t* left, int32_t* top) {
    *left = 100;
    *top = 40;
}

const KeyFormsLink kLink = {adjust, caps, origin, nullptr};

class KeyStateTest : public testing::Test {
  protected:
    void SetUp() override {
        HOST_Install(&HEADLESS());
        tracking = deepestTracking = 0;
        capsPresses = 0;
        KEY_SetFormsLink(&kLink);
    }
    void TearDown() override {
        KEY_SetFormsLink(nullptr);
        HeadlessHost& host = HEADLESS();
        for (bool& k : host.keys_down)
            k = false;
        host.pointer_down = false;
    }
};

// With no link, the pen reads -1, -1, the bits read 0 and the call returns 0, even with Escape and
// the pointer down.
TEST_F(KeyStateTest, WithoutTheFormsModuleNothingIsReported) {
    KEY_SetFormsLink(nullptr);
    HEADLESS().keys_down[27] = true;
    HEADLESS().pointer_down = true;
    int32_t x = 0;
    int32_t y = 0;
    uint16_t bits = 1;
    EXPECT_EQ(KEY_GetState(keyAskPenDown, &x, &y, &bits), 0);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(bits, 0);
}

// Each key is pressed alone. The left and right variants and caps lock (20) share the Shift, Ctrl
// and Alt bits, while 65 and 35 give no bit.
TEST_F(KeyStateTest, EachKeyHasItsBit) {
    struct Case {
        uint16_t vk;
        uint16_t bit;
    } cases[] = {
        {27, keyBitEscape},
        {33, keyBitPageUp},
        {34, keyBitPageDown},
        {112, keyBitF1},
        {113, keyBitF2},
        {114, keyBitF3},
        {115, keyBitF4},
        {36, keyBitHome},
        {3, keyBitCancel},
        {116, keyBitF5},
        {16, keyBitShift},
        {161, keyBitShift},
        {20, keyBitShift},
        {17, keyBitCtrl},
        {162, keyBitCtrl},
        {18, keyBitAlt},
        {165, keyBitAlt},
        {65, 0},
        {35, 0},
    };
    HeadlessHost& host = HEADLESS();
    for (const Case& c : cases) {
        host.keys_down[c.vk] = true;
        uint16_t bits = 0xFFFF;
        KEY_GetState(0, nullptr, nullptr, &bits);
        EXPECT_EQ(bits, c.bit) << c.vk;
        host.keys_down[c.vk] = false;
    }
    // A caps-lock count of 1 from the link sets keyBitShift with no key down.
    capsPresses = 1;
    uint16_t bits = 0;
    KEY_GetState(0, nullptr, nullptr, &bits);
    EXPECT_EQ(bits, keyBitShift);
}

// The pen is reported relative to the form origin: (130, 45) minus (100, 40) gives (30, 5).
TEST_F(KeyStateTest, PenIsReportedRelativeToTheTopFormOrAsMinusOneWhenUp) {
    HeadlessHost& host = HEADLESS();
    host.pointer_x = 130;
    host.pointer_y = 45;
    host.pointer_down = true;
    int32_t x = 0;
    int32_t y = 0;
    EXPECT_EQ(KEY_GetState(keyAskPenDown, &x, &y, nullptr), 1);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 5);
    host.pointer_down = false;
    EXPECT_EQ(KEY_GetState(keyAskPenDown, &x, &y, nullptr), 0);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
}

// The return value is 1 when the polled state fits the ask flag and 0 otherwise. Asking KeyDown |
// PenDown with nothing pressed gives 0.
TEST_F(KeyStateTest, AskFlagsReportTheLastPoll) {
    HeadlessHost& host = HEADLESS();
    struct Case {
        bool pen;
        bool key;
        uint32_t flags;
        int16_t expected;
    } cases[] = {
        {true, false, keyAskPenDown, 1},
        {true, false, keyAskPenUp, 0},
        {false, false, keyAskPenUp, 1},
        {false, true, keyAskKeyDown, 1},
        {false, true, keyAskNoKey, 0},
        {false, false, keyAskNoKey, 1},
        {false, false, keyAskKeyDown | keyAskPenDown, 0},
    };
    for (const Case& c : cases) {
        host.pointer_down = c.pen;
        host.keys_down[34] = c.key;
        EXPECT_EQ(KEY_GetState(c.flags, nullptr, nullptr, nullptr), c.expected) << c.flags;
    }
}

// Timer callbacks that press the pen or F1, ending a wait in progress.
void press_pen(uint32_t) {
    HEADLESS().pointer_down = true;
}
void press_key(uint32_t) {
    HEADLESS().keys_down[112] = true;
}

// The call blocks until the 500-tick timer presses the pen. During the wait tracking rises to 1
// and returns to 0.
TEST_F(KeyStateTest, WaitsUntilThePenGoesDownOrAKeyIsPressed) {
    HeadlessHost& host = HEADLESS();
    uint32_t start = host.ticks();
    ASSERT_TRUE(host.set_timer(77, 500, press_pen));
    int32_t x = 0;
    EXPECT_EQ(KEY_GetState(keyWaitPenDown | keyWaitKeyDown | keyAskPenDown, &x, nullptr, nullptr),
              1);
    EXPECT_GE(host.ticks() - start, 500u);
    EXPECT_EQ(tracking, 0);
    EXPECT_EQ(deepestTracking, 1);

    host.pointer_down = false;
    ASSERT_TRUE(host.set_timer(78, 300, press_key));
    uint16_t bits = 0;
    EXPECT_EQ(
        KEY_GetState(keyWaitPenDown | keyWaitKeyDown | keyAskKeyDown, nullptr, nullptr, &bits), 1);
    // The second wait ends on the F1 press, and the key bits report it.
    EXPECT_EQ(bits, keyBitF1);
}

// With keyKeepTracking the counter is never raised.
TEST_F(KeyStateTest, KeepTrackingLeavesTheCounterAlone) {
    KEY_GetState(keyKeepTracking, nullptr, nullptr, nullptr);
    EXPECT_EQ(deepestTracking, 0);
}

} // namespace
