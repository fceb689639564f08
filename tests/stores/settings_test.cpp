// The settings file: defaults, a set key, and bad values that fall back.
#include "source/dbase/store_keys.h"
#include "tests/stores/store_fixture.h"

namespace {

using Settings = StoreTest;

TEST_F(Settings, FileLivesInTheUsersConfigurationFolder) {
    EXPECT_EQ(SAFE_SettingsPath(), home() + "/.config/vaultrix/settings.ini");
}

TEST_F(Settings, MissingFileGivesTheDefaults) {
    uint8_t key[16];
    SAFE_SettingsHeaderKey(key);
    EXPECT_EQ(std::memcmp(key, kDefaultHeaderKey, 16), 0);
    EXPECT_EQ(SAFE_SettingsClipboardClearSeconds(), 30u);
}

TEST_F(Settings, ValuesAreReadAndBadOnesFallBackAlone) {
    struct Case {
        const char* file;
        uint8_t firstKeyByte; // 0x3F is the built-in key's first byte
        uint8_t lastKeyByte;
        uint32_t seconds;
    };
    const Case cases[] = {
        {"# mine\n[safe]\nHeaderKey = 00112233445566778899AABBCCDDEEFF\nClipboardClearSeconds=0\n",
         0x00, 0xFF, 0},
        {"HeaderKey=00112233445566778899aabbccddee\nClipboardClearSeconds = 45\n", 0x3F, 0x2C, 45},
        {"HeaderKey=0011223344556677889Xaabbccddeeff\nClipboardClearSeconds = -3\n", 0x3F, 0x2C, 30},
        {"HeaderKey 00112233445566778899aabbccddeeff\nClipboardClearSeconds = 86401\n", 0x3F, 0x2C,
         30},
    };
    for (const Case& c : cases) {
        write_host_file(SAFE_SettingsPath(), c.file);
        ASSERT_EQ(SAFE_SettingsLoad(), 0);
        uint8_t key[16];
        SAFE_SettingsHeaderKey(key);
        EXPECT_EQ(key[0], c.firstKeyByte) << c.file;
        EXPECT_EQ(key[15], c.lastKeyByte) << c.file;
        EXPECT_EQ(SAFE_SettingsClipboardClearSeconds(), c.seconds) << c.file;
    }
}

// A long comment reaches the reader in pieces; its tail must not be taken
// for a line of its own, while a setting padded to the longest line still
// counts.
TEST_F(Settings, ALineTooLongToBeASettingIsPassedOverWhole) {
    const std::string setting = "ClipboardClearSeconds = 7";
    const std::string longest = setting + std::string(kSettingsLineMax - setting.size(), ' ');
    struct Case {
        std::string file;
        uint32_t seconds;
    };
    const Case cases[] = {
        {"#" + std::string(kSettingsLineMax, 'x') + setting + "\n", 30},
        {"#" + std::string(kSettingsLineMax - 1, 'x') + "\n" + setting + "\n", 7},
        {"#" + std::string(kSettingsLineMax, 'x') + setting + "\nClipboardClearSeconds = 9\n", 9},
        {longest + "\n", 7},
        {longest, 7},
        {longest + " \n", 30},
        {"#" + std::string(kSettingsLineMax - 1, 'x') + '\0' + setting + "\n", 30},
    };
    for (const Case& c : cases) {
        write_host_file(SAFE_SettingsPath(), c.file);
        ASSERT_EQ(SAFE_SettingsLoad(), 0);
        EXPECT_EQ(SAFE_SettingsClipboardClearSeconds(), c.seconds) << c.file.size();
    }
}

} // namespace
