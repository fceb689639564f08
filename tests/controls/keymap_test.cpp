/*
 * Tests the key module on the headless host: its event queue, its need to be started, and how it
 * creates, saves and reads its key map file in the application's folder. KeyModuleTest's TearDown
 * stops the module, drops the forms link and releases every headless key, so no queue, map or held
 * key carries into the next test.
 */
#include "tests/controls/app_files.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/controls/keystate.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <cstring>
#include <string>

namespace {

// The key map file that KEY_Start creates and that KEY_SetMap and KEY_LoadMap use.
constexpr const char* kMapFile = "Key_Mappings_VxRb.dat";

class KeyModuleTest : public AppFolderTest {
  protected:
    // The module stops before the base TearDown, which shuts down the file layer and memory
    // manager that it uses.
    void TearDown() override {
        KEY_Stop();
        KEY_SetFormsLink(nullptr);
        for (bool& k : HEADLESS().keys_down)
            k = false;
        AppFolderTest::TearDown();
    }
};

TEST_F(KeyModuleTest, QueueIsFirstInFirstOutAndDropsTheTwentyFirst) {
    ASSERT_EQ(KEY_Start(), 0);
    for (uint32_t i = 1; i <= 20; ++i)
        ASSERT_EQ(KEY_EventPost(i, i * 10, i * 100, 1), 0);
    // The queue holds 20 events. The 21st is refused and not stored, so the count stays 20 and the
    // last event is still type 20.
    EXPECT_EQ(KEY_EventPost(21, 0, 0, 0), errKeyQueueFull);
    EXPECT_EQ(KEY_EventCount(), 20);
    Event last{};
    ASSERT_EQ(KEY_EventLast(&last), 0);
    EXPECT_EQ(last.type, 20u);
    for (uint32_t i = 1; i <= 20; ++i) {
        Event e{};
        ASSERT_EQ(KEY_EventTake(&e), 0);
        EXPECT_EQ(e.type, i);
        EXPECT_EQ(e.param1, i * 10);
        EXPECT_EQ(e.param2, i * 100);
        EXPECT_EQ(e.source, 1);
    }
    Event e{};
    EXPECT_EQ(KEY_EventTake(&e), errKeyQueueEmpty);
}

// Without KEY_Start, posting, taking and setting a map all return errKeyNotStarted, and the count
// reads 0.
TEST_F(KeyModuleTest, QueueOperationsNeedTheModule) {
    Event e{};
    EXPECT_EQ(KEY_EventPost(1, 0, 0, 0), errKeyNotStarted);
    EXPECT_EQ(KEY_EventTake(&e), errKeyNotStarted);
    EXPECT_EQ(KEY_SetMap("MAP@Main SLCT PSEL\n"), errKeyNotStarted);
    EXPECT_EQ(KEY_EventCount(), 0);
}

TEST_F(KeyModuleTest, MissingKeyMapFileIsCreatedEmptyAndNoMapIsInForce) {
    ASSERT_EQ(KEY_Start(), 0);
    EXPECT_EQ(KEY_CurrentMap(), nullptr);
    EXPECT_TRUE(app_file_exists(kMapFile));
    EXPECT_EQ(read_app_file(kMapFile), "");
}

TEST_F(KeyModuleTest, SetMapSavesTheTextWithItsNulAndTheNextStartReadsIt) {
    ASSERT_EQ(KEY_Start(), 0);
    const char* text = "MAP@Main MENU SUP \n";
    ASSERT_EQ(KEY_SetMap(text), 0);
    ASSERT_NE(KEY_CurrentMap(), nullptr);
    EXPECT_STREQ(KEY_CurrentMap(), text);
    // The file holds the text plus its terminating NUL: 19 characters give 20 bytes.
    EXPECT_EQ(read_app_file(kMapFile), std::string(text, std::strlen(text) + 1));
    KEY_Stop();
    ASSERT_EQ(KEY_Start(), 0);
    ASSERT_NE(KEY_CurrentMap(), nullptr);
    EXPECT_STREQ(KEY_CurrentMap(), text);
}

// Each case overwrites the file and loads it with flags 0. A NUL ends the map early, a file with
// no NUL is read whole, and an empty file, a lone NUL or a file over kKeyMapFileMax gives no map.
TEST_F(KeyModuleTest, KeyMapFilesAreReadUpToTheirNulOrCountAsMissing) {
    struct Case {
        const char* label;
        std::string bytes;
        const char* expected; // null: no key map
    } cases[] = {
        {"empty", "", nullptr},
        {"only a NUL", std::string(1, '\0'), nullptr},
        {"text after the NUL", std::string("MAP@Main MENU SUP \n\0garbage\xff", 28),
         "MAP@Main MENU SUP \n"},
        {"no NUL", "MAP@Main MENU SUP ", "MAP@Main MENU SUP "},
        {"binary", std::string("\x01\x02\x80\xff\n\r", 6), "\x01\x02\x80\xff\n\r"},
        {"too large", std::string(kKeyMapFileMax + 1, 'x'), nullptr},
    };
    for (const Case& c : cases) {
        write_app_file(kMapFile, c.bytes);
        char* map = KEY_LoadMap(0);
        if (c.expected) {
            ASSERT_NE(map, nullptr) << c.label;
            EXPECT_STREQ(map, c.expected) << c.label;
        } else {
            EXPECT_EQ(map, nullptr) << c.label;
        }
        // MEM_Free is called for null results too.
        MEM_Free(&map, 0, nullptr, 0);
        // Reading never changes the file.
        EXPECT_EQ(read_app_file(kMapFile), c.bytes) << c.label;
    }
}

// keyLoadIgnoreFile skips the file, so a valid map in it is not used, and with no resource the
// result is null.
TEST_F(KeyModuleTest, IgnoringTheFileGivesNoMapWithoutAResource) {
    write_app_file(kMapFile, std::string("MAP@Main MENU SUP \n", 20));
    EXPECT_EQ(KEY_LoadMap(keyLoadIgnoreFile), nullptr);
}

uint32_t no_caps() {
    return 0;
}

// Only the caps-lock callback is given, and it always reports 0, so caps lock never adds
// keyBitShift here.
const KeyFormsLink kLink = {nullptr, no_caps, nullptr, nullptr};

// Keys already down at KEY_Start give no bits until they are released once. Page Up comes back
// after a release and a new press, while Escape, first pressed after the start, shows at once.
TEST_F(KeyModuleTest, KeyHeldAtStartGivesNoBitsUntilReleasedOnce) {
    KEY_SetFormsLink(&kLink);
    HeadlessHost& host = HEADLESS();
    host.keys_down[33] = true; // Page Up
    host.keys_down[16] = true; // Shift
    ASSERT_EQ(KEY_Start(), 0);
    // The 0xFFFF start shows that KEY_GetState overwrites the bits.
    uint16_t bits = 0xFFFF;
    KEY_GetState(0, nullptr, nullptr, &bits);
    EXPECT_EQ(bits, 0);

    host.keys_down[27] = true; // Escape, pressed after the start
    KEY_GetState(0, nullptr, nullptr, &bits);
    EXPECT_EQ(bits, keyBitEscape);

    host.keys_down[33] = false;
    KEY_GetState(0, nullptr, nullptr, &bits);
    host.keys_down[33] = true;
    KEY_GetState(0, nullptr, nullptr, &bits);
    EXPECT_EQ(bits, keyBitEscape | keyBitPageUp);
    // Shift was never released, so it stays hidden.
    EXPECT_EQ(KEY_HeldKeys(), keyBitShift);
}

} // namespace
