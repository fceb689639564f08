/*
 * Tests the saved preferences record SafePrefs in three ways. First, each field must land at the
 * byte offset the saved block fixes. Second, SAFE_PrefsDefaults must write first-start values over
 * any old contents. Third, SAFE_PrefsClamp must bring loaded out-of-range values back into range.
 * The layout and default checks read the record's own memory as a little-endian byte image through
 * le_at. The clamp checks start from defaults, change one field and then clamp.
 */
#include "source/safe/safe_prefs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads a little-endian value out of the saved byte image.
uint32_t le_at(const uint8_t* bytes, int offset, int width) {
    uint32_t v = 0;
    // Walks from the highest byte down, shifting earlier bytes up; bytes 0x34, 0x12 with width 2
    // give 0x1234.
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | bytes[offset + i];
    return v;
}

// The saved block is a file format shared between versions of the program:
// every field must sit at its fixed offset. Each row sets one field through
// the record and looks for it at the offset where the saved format has it.
TEST(SafePrefsLayout, FieldsSitAtTheirSavedOffsets) {
    struct Row {
        const char* field;
        int offset;
        int width;
        void (*set)(SafePrefs&);
        uint32_t expected;
    };
    // Category names are 21 bytes apart, so name 15 starts at 83 + 315 = 398. A target of -100 is
    // stored in two's complement, which reads back as 0xFF9C.
    const Row rows[] = {
        {"global password length", 58, 2, [](SafePrefs& p) { p.globalPassword.length = 0x1234; }, 0x1234},
        {"global password digest", 62, 1, [](SafePrefs& p) { p.globalPassword.digest[0] = 0xAB; }, 0xAB},
        {"category filter", 78, 2, [](SafePrefs& p) { p.categoryFilter = 0x0203; }, 0x0203},
        {"remember category", 80, 1, [](SafePrefs& p) { p.rememberCategory = 7; }, 7},
        {"screen flag", 81, 1, [](SafePrefs& p) { p.screenFlag = 1; }, 1},
        {"first category name", 83, 1, [](SafePrefs& p) { p.categoryNames[0][0] = 'N'; }, 'N'},
        {"last category name", 83 + 15 * 21, 1, [](SafePrefs& p) { p.categoryNames[15][0] = 'O'; }, 'O'},
        {"cipher index", 419, 2, [](SafePrefs& p) { p.cipherIndex = 0x0104; }, 0x0104},
        {"password flags", 421, 1, [](SafePrefs& p) { p.passwordFlags = 5; }, 5},
        {"time-out", 425, 4, [](SafePrefs& p) { p.timeout = 0x01020304; }, 0x01020304},
        {"mask passwords", 429, 1, [](SafePrefs& p) { p.maskPasswords = 1; }, 1},
        {"last store", 437, 1, [](SafePrefs& p) { p.lastStore[0] = 'V'; }, 'V'},
        {"font option", 517, 1, [](SafePrefs& p) { p.fontOption = 9; }, 9},
        {"sync dialog target", 520, 2, [](SafePrefs& p) { p.syncDialogChoice.target = -100; }, 0xFF9C},
        {"sync dialog mode", 522, 2, [](SafePrefs& p) { p.syncDialogChoice.mode = 2; }, 2},
        {"sync dialog force", 524, 1, [](SafePrefs& p) { p.syncDialogChoice.force = 1; }, 1},
        {"auto-sync target", 525, 2, [](SafePrefs& p) { p.autoSyncChoice.target = 3; }, 3},
        {"auto-sync force", 529, 1, [](SafePrefs& p) { p.autoSyncChoice.force = 1; }, 1},
        {"sync at start", 530, 1, [](SafePrefs& p) { p.syncAtStart = 1; }, 1},
        {"sync at exit", 531, 1, [](SafePrefs& p) { p.syncAtExit = 1; }, 1},
        {"text size", 532, 2, [](SafePrefs& p) { p.textSize = 150; }, 150},
        {"click sound", 534, 2, [](SafePrefs& p) { p.clickSound = 0x0102; }, 0x0102},
    };
    for (const Row& row : rows) {
        SafePrefs prefs;
        // Zeroing the whole record, padding included, means the only nonzero bytes afterwards are
        // the ones the row's setter wrote.
        std::memset(&prefs, 0, sizeof prefs);
        row.set(prefs);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&prefs);
        EXPECT_EQ(le_at(bytes, row.offset, row.width), row.expected) << row.field;
        // Counting nonzero bytes over the whole record catches a setter whose value lands at some
        // other offset. Rows whose values have a zero byte, such as 0x0104, still pass because the
        // limit is the width, not an exact count.
        int nonZero = 0;
        for (size_t i = 0; i < sizeof prefs; ++i) nonZero += bytes[i] != 0;
        EXPECT_LE(nonZero, row.width) << row.field << " touched bytes outside its place";
    }
}

TEST(SafePrefsDefaults, FirstStartValues) {
    SafePrefs prefs;
    // Filling with 0x5A rather than zero makes any byte the defaults leave alone stay visibly
    // nonzero, so the checks on bytes 0 and 421 show they are actually cleared.
    std::memset(&prefs, 0x5A, sizeof prefs);
    SAFE_PrefsDefaults(&prefs, 640);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&prefs);
    EXPECT_EQ(le_at(bytes, 78, 2), 0xFFFFu) << "category filter -1";
    // Index 3 is what the defaults give; the clamp test below also falls back to 3 for an unknown
    // cipher.
    EXPECT_EQ(le_at(bytes, 419, 2), 3u) << "Blowfish-128";
    EXPECT_EQ(le_at(bytes, 425, 4), 600u);
    EXPECT_EQ(bytes[517], 1);
    EXPECT_EQ(le_at(bytes, 520, 2), 0u);
    EXPECT_EQ(le_at(bytes, 522, 2), 1u);
    // Offset 527 lies between the auto-sync target (525, two bytes) and force (529), so the
    // auto-sync choice's mode starts at 1 like the dialog's mode at 522.
    EXPECT_EQ(le_at(bytes, 527, 2), 1u);
    EXPECT_EQ(le_at(bytes, 532, 2), 125u);
    EXPECT_EQ(le_at(bytes, 534, 2), 100u);
    EXPECT_EQ(bytes[0], 0) << "reserved bytes are cleared";
    EXPECT_EQ(bytes[421], 0);

    // Only the width argument changes: 640 gives a text size of 125, while 319 gives 100.
    SAFE_PrefsDefaults(&prefs, 319);
    EXPECT_EQ(int{prefs.textSize}, 100) << "a narrow window starts at 100 %";
}

} // namespace

namespace {

// Values a damaged or foreign file may hold, and what a start makes of them.
TEST(SafePrefsClamp, LoadedValuesComeIntoTheirRanges) {
    struct Row {
        const char* what;
        void (*set)(SafePrefs&);
        bool (*check)(const SafePrefs&);
    };
    // The rows bound text size to 50..200 with 0 left as it is, click sound to 0..100, and an
    // unknown cipher to 3 with 4 kept. A category filter above 15 becomes -1. A string filling its
    // whole buffer is cut to one byte less, so it ends in a terminator.
    const Row rows[] = {
        {"huge text size", [](SafePrefs& p) { p.textSize = 32767; }, [](const SafePrefs& p) { return p.textSize == 200; }},
        {"tiny text size", [](SafePrefs& p) { p.textSize = 3; }, [](const SafePrefs& p) { return p.textSize == 50; }},
        {"negative text size", [](SafePrefs& p) { p.textSize = -40; }, [](const SafePrefs& p) { return p.textSize == 50; }},
        {"text size 0 stays", [](SafePrefs& p) { p.textSize = 0; }, [](const SafePrefs& p) { return p.textSize == 0; }},
        {"text size in range", [](SafePrefs& p) { p.textSize = 175; }, [](const SafePrefs& p) { return p.textSize == 175; }},
        {"loud click", [](SafePrefs& p) { p.clickSound = 900; }, [](const SafePrefs& p) { return p.clickSound == 100; }},
        {"negative click", [](SafePrefs& p) { p.clickSound = -5; }, [](const SafePrefs& p) { return p.clickSound == 0; }},
        {"unknown cipher", [](SafePrefs& p) { p.cipherIndex = 9; }, [](const SafePrefs& p) { return p.cipherIndex == 3; }},
        {"AES kept", [](SafePrefs& p) { p.cipherIndex = 4; }, [](const SafePrefs& p) { return p.cipherIndex == 4; }},
        {"category past 15", [](SafePrefs& p) { p.categoryFilter = 16; }, [](const SafePrefs& p) { return p.categoryFilter == -1; }},
        {"category 15 kept", [](SafePrefs& p) { p.categoryFilter = 15; }, [](const SafePrefs& p) { return p.categoryFilter == 15; }},
        {"unterminated last store", [](SafePrefs& p) { std::memset(p.lastStore, 'x', sizeof p.lastStore); },
         [](const SafePrefs& p) { return std::strlen(p.lastStore) == sizeof p.lastStore - 1; }},
        {"unterminated category name", [](SafePrefs& p) { std::memset(p.categoryNames[7], 'y', kCategoryNameSize); },
         [](const SafePrefs& p) { return std::strlen(p.categoryNames[7]) == kCategoryNameSize - 1; }},
    };
    for (const Row& row : rows) {
        SafePrefs prefs;
        // Starting from defaults keeps every other field in range, so only the row's own field
        // exercises the clamp.
        SAFE_PrefsDefaults(&prefs, 640);
        row.set(prefs);
        SAFE_PrefsClamp(&prefs);
        EXPECT_TRUE(row.check(prefs)) << row.what;
    }
}

} // namespace
