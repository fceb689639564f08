#include "source/safe/safe_main.h"

#include "tests/safe/password_fixture.h"
#include "tests/support/test_env.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/text/fonts.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The host path of a file in the application's folder (volume 0, "!"),
// found with the file layer started for the moment.
std::string app_file_path(const char* name) {
    char path[kFileHostPathMax] = {};
    EXPECT_EQ(MEM_Init(), 0);
    EXPECT_EQ(FILE_Init(), 0);
    EXPECT_EQ(FILE_BuildHostPath(volDocuments, "!", name, path, sizeof path), 0);
    FILE_Shutdown();
    MEM_Shutdown();
    return path;
}

uint16_t le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
uint32_t le32(const std::string& b, size_t at) {
    return le16(b, at) | uint32_t{le16(b, at + 2)} << 16;
}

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

TEST(Launch, StartupStartsEveryModuleAndShutdownReleasesThemAndEveryBlock) {
    TempHome home;
    ASSERT_EQ(SAFE_Init(), 0);
    struct Started { uint16_t key; const char* module; };
    for (const Started m : {Started{keyMemory, "memory"}, Started{keyFiles, "files"},
                            Started{keyResources, "resources"}, Started{keyDebug, "debug"},
                            Started{keyGraphics, "graphics"}, Started{keyText, "text"},
                            Started{keyForms, "input"}, Started{keyKeys, "key mappings"}}) {
        void* record = nullptr;
        EXPECT_EQ(MEM_GlobalsGet(&record, m.key), 0) << m.module << " started";
    }
    EXPECT_TRUE(HEADLESS().has_window());
    EXPECT_TRUE(HEADLESS().window_visible()) << "the input module shows the window";
    void* leaked = nullptr;
    ASSERT_EQ(MEM_Alloc(&leaked, 64, 0, false, 0, "tests/safe", __LINE__), 0);
    SAFE_Shutdown();
    EXPECT_FALSE(HEADLESS().has_window()) << "graphics stopped and destroyed the window";
    void* g = nullptr;
    EXPECT_EQ(MEM_GlobalsGet(&g, keyMemory), 0xF403) << "the memory manager stopped";
    EXPECT_EQ(MEM_GlobalsGet(&g, keyFiles), 0xF403) << "the file module stopped";
    // LeakSanitizer checks at exit that the leaked block was released.
}

// A first run of the whole frame leaves the files its shut-down writes: the
// window's rectangle from the input module's stop and SafePrefs with its
// defaults, both worked out by hand for the 640 x 400 window at (0, 0).
// The main screen runs in between: the first start's question is answered
// and the window closed, which ends the program.
TEST(Launch, MainRunsTheFrameAndSavesWhatShutdownWrites) {
    TempHome home;
    pwtest::Script script;
    script.on("dDef", [](Form* top) { pwtest::click(top, 2u); }); // "&Überspringen"
    bool mainShown = false;
    script.on("Main", [&](Form*) {
        mainShown = true;
        HEADLESS().push_message({HostMsg::Close, 0, 0, 0, 0});
    });
    script.start();
    EXPECT_EQ(SAFE_Main(FCC("NORM"), 0, 0), 0u);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(mainShown);
    void* g = nullptr;
    EXPECT_EQ(MEM_GlobalsGet(&g, keyMemory), 0xF403);
    EXPECT_FALSE(HEADLESS().has_window());

    const std::string window = read_host_file(app_file_path("Window_Preferences_VxRb"));
    EXPECT_EQ(window, "0 0 640 400 ");

    const std::string saved = read_host_file(app_file_path("Saved_Preferences_VxRb"));
    ASSERT_EQ(saved.size(), 12u + 536u);
    EXPECT_EQ(saved.substr(0, 4), "PREF");
    EXPECT_EQ(le16(saved, 4), 3) << "version";
    EXPECT_EQ(le16(saved, 6), 0) << "reserved";
    EXPECT_EQ(le32(saved, 8), 536u) << "size";
    const std::string block = saved.substr(12);
    EXPECT_EQ(block.substr(0, 58), std::string(58, '\0')) << "reserved bytes";
    EXPECT_EQ(le16(block, 58), 0) << "no global password";
    EXPECT_EQ(le16(block, 78), 0xFFFF) << "category filter -1";
    EXPECT_EQ(block[80], 0) << "remember category";
    EXPECT_EQ(block[81], 1) << "screen flag: 640 x 400 is not square";
    EXPECT_STREQ(block.c_str() + 83, "Nicht abgelegt");
    EXPECT_STREQ(block.c_str() + 83 + 21, "Kategorie A");
    EXPECT_STREQ(block.c_str() + 83 + 15 * 21, "Kategorie O");
    EXPECT_EQ(le16(block, 419), 3) << "Blowfish-128";
    EXPECT_EQ(block[421], 0) << "password flags";
    EXPECT_EQ(le32(block, 425), 600u) << "time-out";
    EXPECT_EQ(block[429], 0) << "mask passwords";
    // The information store, made at every first start, is the last one made.
    EXPECT_EQ(std::string(block.c_str() + 437).rfind("VaultrixData_", 0), 0u) << "last store";
    EXPECT_EQ(block[517], 1) << "font option";
    for (size_t choice : {520u, 525u}) {
        SCOPED_TRACE(choice);
        EXPECT_EQ(le16(block, choice), 0) << "volume";
        EXPECT_EQ(le16(block, choice + 2), 1) << "mode";
        EXPECT_EQ(block[choice + 4], 0) << "force";
    }
    EXPECT_EQ(block[530], 0) << "sync at start";
    EXPECT_EQ(block[531], 0) << "sync at exit";
    EXPECT_EQ(le16(block, 532), 125) << "text size for a window 320 or more wide";
    EXPECT_EQ(le16(block, 534), 100) << "click sound";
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
