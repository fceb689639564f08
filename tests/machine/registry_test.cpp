/*
 * Tests a registry kept as a text file under the fixture's home, written with SYS_RegWriteValue
 * and SYS_RegWriteFullValue and read with SYS_RegReadValue and SYS_RegReadFullValue. Short paths
 * are relative to HKEY_CURRENT_USER, while full paths begin with a root name. Each call returns 0
 * on success and 0xFFFF on failure. Besides round trips, the tests read the store's text directly,
 * because its format of bracketed key sections and name=type:value lines has to stay readable.
 * They also check that damaged or oversized stores are handled without losing what they hold.
 */
#include "vesk/plat_src/machine/registry.h"

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class RegistryTest : public testing::Test {
  protected:
    // The path where every test expects to find the store: the config folder under the fixture's
    // home.
    std::string store() { return home_.path() + "/.config/vesk/registry.ini"; }
    TempHome home_;
};

// Returns the whole size-byte buffer, so the trailing NULs past the value are part of the result.
// Callers therefore pass the exact value size; for example, size 3 for "bc\0" gives exactly those
// three bytes. Any non-zero result from the read collapses to "<missing>".
std::string read_value(const char* path, int32_t size = 256) {
    std::string buf(static_cast<size_t>(size), '\0');
    if (SYS_RegReadValue(path, buf.data(), size) != 0) return "<missing>";
    return buf;
}

// A relative XDG_CONFIG_HOME must be ignored, so the path stays the home-based one.
TEST_F(RegistryTest, StorePathFollowsXdgConfigHomeElseHome) {
    EXPECT_EQ(SYS_RegStorePath(), store());
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    EXPECT_EQ(SYS_RegStorePath(), store());
}

// The cases cover every type, a type number with no named constant, embedded NULs, empty data, a
// string without NUL, and a name full of characters the text format must escape. They also cover
// an empty value name from a trailing backslash and a value directly under the root.
TEST_F(RegistryTest, ValuesOfEveryKindRoundTrip) {
    struct Case {
        const char* path;
        uint32_t type;
        std::string data;
    } cases[] = {
        {"Software\\3Com\\Palm Desktop\\Core\\Path", regTypeString,
         std::string("/home/me/Palm\0", 14)},
        {"Software\\A\\Expand", regTypeExpandString, std::string("%HOME%\\x\0", 9)},
        {"Software\\A\\Number", regTypeNumber, std::string("\x2c\x01\x00\x00", 4)},
        {"Software\\A\\Binary", regTypeBinary, std::string("\x00\xff\x10\n", 4)},
        {"Software\\A\\Empty", regTypeBinary, ""},
        {"Software\\A\\Multi", 7, std::string("a\0b\0\0", 5)},
        {"Software\\A\\Text without NUL", regTypeString, "abc"},
        {"Software\\A\\Quotes \"and\" = %41 [x]; #", regTypeString,
         std::string("say \"\\\" \x80\x01\xff\n\0", 13)},
        {"Software\\A\\", regTypeString, std::string("default\0", 8)},
        {"TopLevel", regTypeNumber, std::string("\x01\x00\x00\x00", 4)},
    };
    // All writes come before any read, so each later write into the same or sibling keys must
    // leave earlier values intact.
    for (const Case& c : cases)
        ASSERT_EQ(
            SYS_RegWriteValue(c.path, c.data.data(), static_cast<int32_t>(c.data.size()), c.type),
            0)
            << c.path;
    for (const Case& c : cases) {
        // The buffer is four bytes larger and filled with '?', so a larger buffer must be accepted
        // and only the value's own bytes are compared.
        std::string buf(c.data.size() + 4, '?');
        ASSERT_EQ(SYS_RegReadValue(c.path, buf.data(), static_cast<int32_t>(buf.size())), 0)
            << c.path;
        EXPECT_EQ(buf.substr(0, c.data.size()), c.data) << c.path;
        std::string full = std::string("HKEY_CURRENT_USER\\") + c.path;
        int32_t size = -1;
        uint32_t type = 0;
        // A null buffer of size 0 asks only for size and type. Size starts at -1 and type at 0, so
        // a call that left them untouched would fail the checks below.
        ASSERT_EQ(SYS_RegReadFullValue(full.c_str(), nullptr, 0, &size, &type), 0);
        EXPECT_EQ(size, static_cast<int32_t>(c.data.size())) << c.path;
        EXPECT_EQ(type, c.type) << c.path;
    }
    // The store stays readable by people.
    std::string text = read_host_file(store());
    // The key part before the last backslash becomes the section header, and the string's trailing
    // NUL is not written inside the quotes.
    EXPECT_NE(
        text.find(
            "[HKEY_CURRENT_USER\\Software\\3Com\\Palm Desktop\\Core]\nPath=sz:\"/home/me/Palm\"\n"),
        std::string::npos)
        << text;
    // The four little-endian bytes of the number case appear as eight hex digits.
    EXPECT_NE(text.find("Number=dword:0000012c\n"), std::string::npos) << text;
    // A path with no backslash lives in the root's own section.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER]\nTopLevel=dword:00000001\n"), std::string::npos)
        << text;
}

TEST_F(RegistryTest, MissingKeysValuesAndSmallBuffersFail) {
    uint32_t one = 1;
    ASSERT_EQ(SYS_RegWriteValue("Software\\U.S. Robotics\\Pilot Desktop\\HotSync Manager\\Install3",
                                &one, 4, regTypeNumber),
              0);
    char buf[8];
    // A buffer exactly as large as the 4-byte value is enough.
    EXPECT_EQ(SYS_RegReadValue("Software\\U.S. Robotics\\Pilot Desktop\\HotSync Manager\\Install3",
                               buf, 4),
              0);
    // One byte short fails outright instead of truncating.
    EXPECT_EQ(SYS_RegReadValue("Software\\U.S. Robotics\\Pilot Desktop\\HotSync Manager\\Install3",
                               buf, 3),
              0xFFFF);
    // The rest fail for different reasons: a missing value name, a missing key, a missing tree, a
    // bare name with no value at the root, an empty or null path, and an empty key component.
    EXPECT_EQ(SYS_RegReadValue("Software\\U.S. Robotics\\Pilot Desktop\\HotSync Manager\\Install4",
                               buf, 8),
              0xFFFF);
    EXPECT_EQ(SYS_RegReadValue("Software\\U.S. Robotics\\Pilot Desktop\\Install3", buf, 8), 0xFFFF);
    EXPECT_EQ(SYS_RegReadValue("Software\\Nothing\\Here", buf, 8), 0xFFFF);
    EXPECT_EQ(SYS_RegReadValue("Install3", buf, 8), 0xFFFF);
    EXPECT_EQ(SYS_RegReadValue("", buf, 8), 0xFFFF);
    EXPECT_EQ(SYS_RegReadValue(nullptr, buf, 8), 0xFFFF);
    EXPECT_EQ(SYS_RegReadValue("Software\\\\X", buf, 8), 0xFFFF);
    // A write whose path starts with a backslash is refused.
    EXPECT_EQ(SYS_RegWriteValue("\\Leading", &one, 4, regTypeNumber), 0xFFFF);
}

TEST_F(RegistryTest, KeyNamesIgnoreCaseAndWritesReplaceValues) {
    ASSERT_EQ(SYS_RegWriteValue("Software\\Palm\\Value", "a", 2, regTypeString), 0);
    // Key and value names match without regard to case, so this replaces the first value instead
    // of adding a second one; its length of 3 includes the NUL.
    ASSERT_EQ(SYS_RegWriteValue("SOFTWARE\\palm\\VALUE", "bc", 3, regTypeString), 0);
    EXPECT_EQ(read_value("software\\PALM\\value", 3), std::string("bc\0", 3));
    std::string text = read_host_file(store());
    // The old one-letter string must be gone from the text, not just shadowed.
    EXPECT_EQ(text.find("a\""), std::string::npos) << text;
}

TEST_F(RegistryTest, WritingCreatesTheKeysOnTheWay) {
    const char* key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows CE Services";
    EXPECT_FALSE(SYS_RegKeyExists(key));
    std::string value = std::string(key) + "\\DeviceFolder";
    // One write with a full path creates every intermediate key under HKEY_LOCAL_MACHINE.
    ASSERT_EQ(SYS_RegWriteFullValue(value.c_str(), "/x", 3, regTypeString), 0);
    EXPECT_TRUE(SYS_RegKeyExists(key));
    EXPECT_TRUE(SYS_RegKeyExists("hkey_local_machine\\software\\MICROSOFT"));
    EXPECT_TRUE(SYS_RegKeyExists("HKEY_LOCAL_MACHINE"));
    // The same names under another root, a prefix of a longer key name, and an unknown root must
    // all be absent.
    EXPECT_FALSE(SYS_RegKeyExists("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft"));
    EXPECT_FALSE(SYS_RegKeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows"));
    EXPECT_FALSE(SYS_RegKeyExists("HKEY_NOWHERE\\SOFTWARE"));
    // Nothing but the store itself is left in its folder.
    int files = 0;
    // Exactly one entry in the folder means writes leave no temporary or backup files behind.
    for (const auto& e : std::filesystem::directory_iterator(home_.path() + "/.config/vesk")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(RegistryTest, DamagedStoresAreReadAsFarAsPossibleAndKeepTheirUnreadableLines) {
    const std::string section = "[HKEY_CURRENT_USER\\Software\\K]";
    struct Case {
        const char* label;
        std::string text;
        const char* readable;          // value of Software\K\Good, or null
        std::vector<std::string> kept; // unreadable lines that must survive a write
    } cases[] = {
        {"garbage lines",
         "\x01\xff junk\n" + section + "\nGood=sz:\"yes\"\nBad=sz:\"open\nworse\n",
         "yes",
         {"\x01\xff junk", "Bad=sz:\"open", "worse"}},
        {"truncated value", section + "\nGood=sz:\"yes\"\nPath=hex:0", "yes", {"Path=hex:0"}},
        {"bad escapes",
         section + "\nGood=sz:\"y\\q\"\nN%zz=dword:1\nD=dword:123456789\n",
         nullptr,
         {"Good=sz:\"y\\q\"", "N%zz=dword:1", "D=dword:123456789"}},
        {"unknown root",
         "[HKEY_ELSEWHERE\\Software\\K]\nGood=sz:\"yes\"\n",
         nullptr,
         {"[HKEY_ELSEWHERE\\Software\\K]", "Good=sz:\"yes\""}},
        {"NUL in a header", section + '\0' + "\nGood=sz:\"yes\"\n", nullptr, {section + '\0'}},
        {"CR LF and blanks", section + "\r\nGood = sz:\"yes\"\r\n", "yes", {}},
    };
    // For each damaged text, the test reads Good, then writes New over the damage. It then checks
    // that every unreadable line survives verbatim, ending in LF, and that New and any readable
    // Good can still be read. The header with a NUL, the unknown root, and a bad escape in Good
    // each make Good unreadable.
    for (const Case& c : cases) {
        write_host_file(store(), c.text);
        std::string buf(8, '\0');
        Err err = SYS_RegReadValue("Software\\K\\Good", buf.data(), 8);
        if (c.readable) {
            ASSERT_EQ(err, 0) << c.label;
            EXPECT_STREQ(buf.c_str(), c.readable) << c.label;
        } else {
            EXPECT_EQ(err, 0xFFFF) << c.label;
        }
        // A write must succeed even when the store around it is damaged.
        ASSERT_EQ(SYS_RegWriteValue("Software\\K\\New", "n", 2, regTypeString), 0) << c.label;
        std::string after = read_host_file(store());
        for (const std::string& line : c.kept)
            EXPECT_NE(after.find(line + "\n"), std::string::npos) << c.label << ": " << line;
        EXPECT_EQ(read_value("Software\\K\\New", 2), std::string("n\0", 2)) << c.label;
        if (c.readable) {
            EXPECT_EQ(read_value("Software\\K\\Good", 4), std::string("yes\0", 4)) << c.label;
        }
    }
}

// A comment line of kRegStoreMax characters pushes Late past the readable limit. Good, which comes
// before it, still reads, but a write must fail with 0xFFFF and leave the file byte for byte as it
// was.
TEST_F(RegistryTest, OversizedStoreIsReadInPartAndNeverRewritten) {
    std::string text = "[HKEY_CURRENT_USER\\Software\\K]\nGood=sz:\"yes\"\n;" +
                       std::string(kRegStoreMax, 'x') + "\nLate=sz:\"no\"\n";
    write_host_file(store(), text);
    EXPECT_EQ(read_value("Software\\K\\Good", 4), std::string("yes\0", 4));
    EXPECT_EQ(read_value("Software\\K\\Late", 4), "<missing>");
    EXPECT_EQ(SYS_RegWriteValue("Software\\K\\New", "n", 2, regTypeString), 0xFFFF);
    EXPECT_EQ(read_host_file(store()), text);
}

} // namespace
