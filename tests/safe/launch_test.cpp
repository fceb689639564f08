#include "source/safe/safe_main.h"

#include "tests/support/test_env.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/text/fonts.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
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

namespace {

TEST(Launch, PreferencesSurviveARestart) {
    TempHome home;
    ASSERT_EQ(SAFE_Init(), 0);
    SafePrefs& prefs = SAFE_Prefs();
    prefs.timeout = 1234;
    std::strcpy(prefs.categoryNames[4], "Reisen");
    std::strcpy(prefs.lastStore, "VaultrixData_7.PDB");
    prefs.rememberCategory = 1;
    prefs.categoryFilter = 3;
    SAFE_Shutdown();

    std::memset(&prefs, 0, sizeof prefs);
    ASSERT_EQ(SAFE_Init(), 0);
    EXPECT_EQ(uint32_t{SAFE_Prefs().timeout}, 1234u);
    EXPECT_STREQ(SAFE_Prefs().categoryNames[4], "Reisen");
    EXPECT_STREQ(SAFE_Prefs().categoryNames[5], "Kategorie E") << "empty slots keep their defaults";
    EXPECT_STREQ(SAFE_Prefs().lastStore, "VaultrixData_7.PDB");
    EXPECT_EQ(int{SAFE_Prefs().categoryFilter}, 3) << "remembered category";
    SAFE_Shutdown();
}

TEST(Launch, ForgottenCategoryFilterResetsAtStart) {
    TempHome home;
    ASSERT_EQ(SAFE_Init(), 0);
    SAFE_Prefs().rememberCategory = 0;
    SAFE_Prefs().categoryFilter = 3;
    SAFE_Shutdown();
    ASSERT_EQ(SAFE_Init(), 0);
    EXPECT_EQ(int{SAFE_Prefs().categoryFilter}, -1);
    SAFE_Shutdown();
}

TEST(Launch, TextSizeZeroLeavesTheFontSettingAlone) {
    TempHome home;
    ASSERT_EQ(SAFE_Init(), 0);
    SAFE_Prefs().textSize = 0;
    SAFE_Shutdown();
    ASSERT_EQ(SAFE_Init(), 0);
    EXPECT_EQ(FNT_GetOption(2), 100) << "the text module's own default stays";
    SAFE_Shutdown();
}

} // namespace

namespace {

// The path of a file the program left somewhere below the home folder.
std::string find_below(const std::string& root, const std::string& name) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.path().filename() == name) return entry.path().string();
    return {};
}

// A second copy of the program cannot start while the first holds the
// instance lock; its failed start must leave the first copy's preferences
// (here the global password's digest) exactly as they are on disk.
TEST(Launch, FailedStartKeepsThePreferencesFile) {
    TempHome home;
    ASSERT_EQ(SAFE_Init(), 0);
    SAFE_Prefs().globalPassword.length = 6;
    SAFE_Prefs().globalPassword.digest[0] = 0xA5;
    SAFE_Prefs().timeout = 42;
    SAFE_Shutdown();
    const std::string prefsFile = find_below(home.path(), "Saved_Preferences_VxRb");
    ASSERT_FALSE(prefsFile.empty());
    const std::string saved = read_host_file(prefsFile);
    const std::string lockFile = find_below(home.path(), "Instance.lock");
    ASSERT_FALSE(lockFile.empty());

    int fd = open(lockFile.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    std::memset(&SAFE_Prefs(), 0, sizeof(SafePrefs));
    EXPECT_NE(SAFE_Init(), 0) << "the instance lock is held";
    close(fd);
    EXPECT_EQ(read_host_file(prefsFile), saved);

    ASSERT_EQ(SAFE_Init(), 0);
    EXPECT_EQ(int{SAFE_Prefs().globalPassword.length}, 6);
    EXPECT_EQ(int{SAFE_Prefs().globalPassword.digest[0]}, 0xA5);
    EXPECT_EQ(uint32_t{SAFE_Prefs().timeout}, 42u);
    SAFE_Shutdown();
}

// A text size far outside 50..200 in the file reaches the font table
// clamped, not as a 7500-pixel font.
TEST(Launch, LoadedTextSizeIsClampedBeforeItReachesTheFonts) {
    TempHome home;
    ASSERT_EQ(SAFE_Init(), 0);
    SAFE_Prefs().textSize = 32767;
    SAFE_Shutdown();
    ASSERT_EQ(SAFE_Init(), 0);
    EXPECT_EQ(int{SAFE_Prefs().textSize}, 200);
    EXPECT_EQ(FNT_GetOption(2), 200);
    SAFE_Shutdown();
}

} // namespace
