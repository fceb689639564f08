/*
 * Tests the two preference files in the application's folder: the window placement, saved as
 * space-separated text, and the saved block, which has a 12-byte header. Files are written and
 * read directly through AppFolderTest, so the exact bytes on disk can be checked.
 */
#include "tests/controls/app_files.h"
#include "vesk/plat_src/controls/prefs.h"
#include "vesk/plat_src/file/fileio.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* kWindowFile = "Window_Preferences_VxRb";
constexpr const char* kPrefsFile = "Saved_Preferences_VxRb";

using PrefsTest = AppFolderTest;

// Builds the 12-byte header: "PREF", the version as 16-bit little-endian, two reserved bytes and
// the size as 32-bit little-endian. For example, header(3, 4) is "PREF" 03 00 55 66 04 00 00 00.
std::string header(uint16_t version, uint32_t size) {
    std::string h = "PREF";
    h += static_cast<char>(version & 0xFF);
    h += static_cast<char>(version >> 8);
    h += '\x55'; // reserved: never read
    h += '\x66';
    for (int i = 0; i < 4; ++i)
        h += static_cast<char>((size >> (8 * i)) & 0xFF);
    return h;
}

// A placement is used only with four numbers, a non-negative left and top, and a width and height
// over 50. A width of 51 passes, but 40 or a height of 50 does not. Text after the fourth number
// is ignored, and only the first 80 bytes are read.
TEST_F(PrefsTest, WindowPlacementIsUsedOnlyWhenPlausible) {
    struct Case {
        std::string text;
        bool used;
    } cases[] = {
        {"0 0 800 600 ", true},
        {"10 20 51 51 trailing text from an older, longer line", true},
        {"10 20 40 600 ", false},
        {"10 20 800 50 ", false},
        {"-1 0 800 600 ", false},
        {"0 -5 800 600 ", false},
        {"0 0 800", false},
        {"zero 0 800 600", false},
        {"", false},
        {std::string(80, ' ') + "0 0 800 600 ", false}, // beyond the 80 bytes read
        {std::string("\0\xff\x01", 3), false},
    };
    for (const Case& c : cases) {
        write_app_file(kWindowFile, c.text);
        // The -9 sentinel shows that a refused file leaves the rectangle untouched.
        Rect r{-9, -9, -9, -9};
        EXPECT_EQ(PREF_WindowLoad(&r), c.used) << c.text;
        if (c.used) {
            EXPECT_GE(r.left, 0);
            EXPECT_GT(r.width, 50);
        } else {
            EXPECT_EQ(r.left, -9) << c.text;
        }
    }
    write_app_file(kWindowFile, "0 0 800 600 ");
    Rect r{};
    ASSERT_TRUE(PREF_WindowLoad(&r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.width, 800);
    EXPECT_EQ(r.height, 600);
}

TEST_F(PrefsTest, MissingWindowFileLeavesTheWindowAlone) {
    Rect r{1, 2, 3, 4};
    EXPECT_FALSE(PREF_WindowLoad(&r));
    EXPECT_EQ(r.width, 3);
}

// The new 14-character text overwrites only the start of the old 20, so " 1000 " remains at the
// end. It still loads because text after the fourth number is ignored.
TEST_F(PrefsTest, WindowIsSavedAsTextOverTheOldContent) {
    write_app_file(kWindowFile, "1000 1000 1000 1000 ");
    ASSERT_EQ(PREF_WindowSave(Rect{12, 34, 640, 400}), 0);
    EXPECT_EQ(read_app_file(kWindowFile), "12 34 640 400  1000 ");
    Rect r{};
    ASSERT_TRUE(PREF_WindowLoad(&r));
    EXPECT_EQ(r.top, 34);
    EXPECT_EQ(r.height, 400);
}

TEST_F(PrefsTest, SavedBlockHasALittleEndianHeaderAndLoadsBack) {
    uint8_t block[536];
    for (size_t i = 0; i < sizeof block; ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(PREF_Save(block, sizeof block, 3), 0);
    std::string file = read_app_file(kPrefsFile);
    ASSERT_EQ(file.size(), 12 + sizeof block);
    // The version 3 is stored as 03 00, the reserved bytes are saved as zeros, and 536 (0x218) is
    // stored as 18 02 00 00.
    EXPECT_EQ(file.substr(0, 12), std::string("PREF\x03\x00\x00\x00\x18\x02\x00\x00", 12));
    uint8_t loaded[536] = {};
    ASSERT_EQ(PREF_Load(loaded, sizeof loaded, 3), 0);
    EXPECT_EQ(std::memcmp(loaded, block, sizeof block), 0);
    // After a save, no ".new" file is left beside the saved one.
    EXPECT_FALSE(app_file_exists("Saved_Preferences_VxRb.new"));
}

TEST_F(PrefsTest, AnotherVersionIsRefused) {
    uint8_t block[16] = {1, 2, 3};
    ASSERT_EQ(PREF_Save(block, sizeof block, 2), 0);
    uint8_t loaded[16] = {};
    EXPECT_EQ(PREF_Load(loaded, sizeof loaded, 3), errPrefBadVersion);
    // A refused version leaves the buffer untouched.
    EXPECT_EQ(loaded[0], 0);
}

// The load copies the smaller of the saved size and the buffer size: size 4 into 8 bytes gives
// "abcd", and size 8 into 3 bytes gives "abc".
TEST_F(PrefsTest, SavedSizeAndBufferSizeLimitWhatIsRead) {
    write_app_file(kPrefsFile, header(3, 4) + "abcdEFGH");
    char loaded[8];
    std::memset(loaded, '-', sizeof loaded);
    ASSERT_EQ(PREF_Load(loaded, sizeof loaded, 3), 0);
    EXPECT_EQ(std::string(loaded, 8), "abcd----");

    write_app_file(kPrefsFile, header(3, 8) + "abcdEFGH");
    std::memset(loaded, '-', sizeof loaded);
    ASSERT_EQ(PREF_Load(loaded, 3, 3), 0);
    EXPECT_EQ(std::string(loaded, 8), "abc-----");
}

// A missing file, a wrong magic or a cut header returns errPrefNotFound and leaves the buffer
// alone. A short body loads what is there and returns 0. An oversized size field is held to the
// buffer.
TEST_F(PrefsTest, DamagedFilesGiveTheirErrorsAndNeverReadPastTheFile) {
    struct Case {
        const char* label;
        std::string bytes;
        Err expected;
        std::string block; // what the 8-byte buffer holds afterwards
    } cases[] = {
        {"missing", "", errPrefNotFound, "--------"},
        {"wrong magic", "PRFE" + header(3, 8).substr(4) + "abcdefgh", errPrefNotFound, "--------"},
        {"header cut", "PREF\x03", errPrefNotFound, "--------"},
        {"body cut", header(3, 8) + "abc", 0, "abc-----"},
        {"size far too large", header(3, 0xFFFFFFFF) + "abcdefghij", 0, "abcdefgh"},
        {"no body", header(3, 8), 0, "--------"},
    };
    for (const Case& c : cases) {
        if (c.bytes.empty())
            FILE_Delete(volDocuments, "!", kPrefsFile);
        else
            write_app_file(kPrefsFile, c.bytes);
        char loaded[8];
        std::memset(loaded, '-', sizeof loaded);
        EXPECT_EQ(PREF_Load(loaded, sizeof loaded, 3), c.expected) << c.label;
        EXPECT_EQ(std::string(loaded, 8), c.block) << c.label;
    }
}

} // namespace
