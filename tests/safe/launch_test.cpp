#include "source/safe/safe_main.h"

#include "tests/support/test_env.h"
#include "vesk/common/memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Launch, FirstStartHasTheDefaultCategoryNames) {
    TempHome home;
    ASSERT_EQ(SAFE_Init(), 0);
    const SafePrefs& prefs = SAFE_Prefs();
    EXPECT_STREQ(prefs.categoryNames[0], "Nicht abgelegt");
    EXPECT_STREQ(prefs.categoryNames[1], "Kategorie A");
    EXPECT_STREQ(prefs.categoryNames[15], "Kategorie O");
    EXPECT_EQ(int{prefs.categoryFilter}, -1);
    EXPECT_EQ(int{prefs.cipherIndex}, 3) << "Blowfish-128";
    EXPECT_EQ(SAFE_State().volume, 0);
    EXPECT_EQ(SAFE_Shutdown(), 0);
}

TEST(Launch, ShutdownReleasesEveryModuleAndBlock) {
    TempHome home;
    ASSERT_EQ(SAFE_Init(), 0);
    void* leaked = nullptr;
    ASSERT_EQ(MEM_Alloc(&leaked, 64, 0, false, 0, "tests/safe", __LINE__), 0);
    SAFE_Shutdown();
    void* g = nullptr;
    EXPECT_EQ(MEM_GlobalsGet(&g, keyMemory), 0xF403) << "the memory manager stopped";
    EXPECT_EQ(MEM_GlobalsGet(&g, keyFiles), 0xF403) << "the file module stopped";
    // LeakSanitizer checks at exit that the leaked block was released.
}

TEST(Launch, MainRunsTheFrameAndReturnsZero) {
    TempHome home;
    EXPECT_EQ(SAFE_Main(FCC("NORM"), 0, 0), 0u);
    void* g = nullptr;
    EXPECT_EQ(MEM_GlobalsGet(&g, keyMemory), 0xF403);
}

} // namespace
