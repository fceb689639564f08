// Folder and drive listings, and the volume queries.
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "tests/support/file_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ListingTest : public FileModuleTest {
  protected:
    struct Entry {
        std::string name;
        uint32_t size, date, attributes;
    };
    // Returns every entry of one listing, or an empty vector when the open fails, so an empty
    // result does not tell a missing folder from an empty one. It also checks the ending: the call
    // after the last entry reports errFileNoMoreEntries, and closing nulls the pointer.
    std::vector<Entry> list(int16_t volume, const char* dir) {
        std::vector<Entry> out;
        DirListing* listing = nullptr;
        if (FILE_DirOpen(&listing, volume, dir) != 0) return out;
        char name[kFileListNameMax];
        Entry e;
        // Starts at 99 so the check below shows that FILE_DirNext writes 0 into the reserved slot
        // rather than leaving it untouched.
        uint32_t reserved = 99;
        while (FILE_DirNext(listing, name, &e.size, &e.date, &e.attributes, &reserved) == 0) {
            EXPECT_EQ(reserved, 0u);
            e.name = name;
            out.push_back(e);
        }
        // The loop stops on any nonzero result; this makes sure it stopped because the entries ran
        // out and not on some other error.
        EXPECT_EQ(FILE_DirNext(listing, name, nullptr, nullptr, nullptr, nullptr), errFileNoMoreEntries);
        FILE_DirClose(&listing);
        EXPECT_EQ(listing, nullptr);
        return out;
    }
};

// Besides the plain entries, the folder holds a "Storage Card" folder, an 80-character name and a
// UTF-8 name. Of the seven entries, five are expected. The 80-character name and "Storage Card"
// are left out. The rest come in ascending byte order, so "Caf\xe9" (capital C, 0x43) comes before
// the lowercase names.
TEST_F(ListingTest, ListingSkipsDotsStorageCardAndLongNames) {
    fs::create_directories(app + "a");
    fs::create_directories(app + "Storage Card");
    write_host_file(app + "b.txt", "hello");
    // A fixed modification time, so that the reported date can be compared exactly below.
    utimbuf times{1234567890, 1234567890};
    utime((app + "b.txt").c_str(), &times);
    // A 79-character name is still listed; the 80-character one below is not.
    write_host_file(app + std::string(79, 'c'), "");
    write_host_file(app + std::string(80, 'c'), "");
    write_host_file(app + "r.txt", "ro");
    chmod((app + "r.txt").c_str(), 0444);
    // Two UTF-8 bytes on the host; the listing must give back the single byte 0xE9.
    write_host_file(app + "Caf\xc3\xa9", "");

    std::vector<Entry> got = list(0, "!");
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].name, "Caf\xe9") << "host names arrive in the program's character set";
    EXPECT_EQ(got[1].name, "a");
    EXPECT_EQ(got[1].attributes, fileAttrDirectory);
    EXPECT_EQ(got[2].name, "b.txt");
    EXPECT_EQ(got[2].size, 5u);
    // The listing's date is the host time set above plus 2082844800 seconds: 1234567890 +
    // 2082844800 = 3317412690.
    EXPECT_EQ(got[2].date, 3317412690u);
    EXPECT_EQ(got[2].attributes, 0u);
    EXPECT_EQ(got[3].name, std::string(79, 'c'));
    EXPECT_EQ(got[4].name, "r.txt");
    EXPECT_EQ(got[4].attributes, fileAttrReadOnly);
}

// Each failed open leaves the listing pointer null. An existing but empty folder opens and reports
// errFileNoMoreEntries on its first read.
TEST_F(ListingTest, MissingFoldersAndEmptyOnes) {
    DirListing* listing = nullptr;
    EXPECT_EQ(FILE_DirOpen(&listing, 0, "!/nowhere/"), errFileDirNotFound);
    write_host_file(app + "file", "x");
    EXPECT_EQ(FILE_DirOpen(&listing, 0, "!/file/"), errFileDirNotFound);
    EXPECT_EQ(FILE_DirOpen(&listing, 4, "/"), errFileBadVolume);
    EXPECT_EQ(listing, nullptr);
    fs::create_directories(app + "empty");
    EXPECT_TRUE(list(0, "!/empty").empty());
}

// The name was read from the folder before "gone" was removed; the listing must skip it rather
// than hand out a name that no longer exists.
TEST_F(ListingTest, AnEntryRemovedAfterOpeningIsPassedOver) {
    write_host_file(app + "keep", "");
    write_host_file(app + "gone", "");
    DirListing* listing = nullptr;
    ASSERT_EQ(FILE_DirOpen(&listing, 0, "!"), 0);
    fs::remove(app + "gone");
    char name[kFileListNameMax];
    ASSERT_EQ(FILE_DirNext(listing, name, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(name, "keep");
    EXPECT_EQ(FILE_DirNext(listing, name, nullptr, nullptr, nullptr, nullptr), errFileNoMoreEntries);
    FILE_DirClose(&listing);
}

TEST_F(ListingTest, TheComputerRootListsReadyDrives) {
    const std::string h = home.path();
    fs::create_directories(h + "/card/CARDSYNC");
    fs::create_directories(h + "/stick");
    // Six entries, three drives. F: names a folder that does not exist. "bad" has no "=". The
    // lowercase "d:" is taken as D:. E: keeps the card folder despite the later "E:=/x", as the
    // host path checked further down shows.
    setenv("VESK_DRIVES", ("E:=" + h + "/card/;F:=" + h + "/missing;d:=" + h + "/stick;C:=/tmp;bad;E:=/x")
                              .c_str(), 1);
    FILE_RebuildVolumes();

    std::vector<Entry> got = list(2, "/");
    ASSERT_EQ(got.size(), 3u);
    const char* names[] = {"C:/", "D:/", "E:/"};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, names[i]);
        // Drive roots are listed as read-only folders with no size and no date.
        EXPECT_EQ(got[i].attributes, fileAttrDirectory | fileAttrReadOnly);
        EXPECT_EQ(got[i].size, 0u);
        EXPECT_EQ(got[i].date, 0u);
    }
    // An empty directory on volume 2 lists the same drive roots as "/".
    EXPECT_EQ(list(2, "").size(), 3u);

    EXPECT_TRUE(FILE_DirExists(2, "/"));
    EXPECT_TRUE(FILE_DirExists(2, "/E:/CARDSYNC/"));
    EXPECT_FALSE(FILE_DirExists(2, "/F:/"));
    FileRef* ref = nullptr;
    char dir[kFileDirMax];
    snprintf(dir, sizeof dir, "/%c:/CARDSYNC/", 'E');
    ASSERT_EQ(FILE_Open(&ref, 2, dir, "Store.pdb", fileModeWrite), 0);
    // The table's trailing slash on the card folder is not doubled in the host path.
    EXPECT_EQ(std::string(FILE_HostPath(ref)), h + "/card/CARDSYNC/Store.pdb");
    FILE_Close(&ref);
    // A lowercase drive letter in the directory reaches the same drive.
    EXPECT_EQ(list(2, "/e:/CARDSYNC").size(), 1u);
    EXPECT_EQ(list(2, "/C:/").empty(), false) << "C: is the host's root folder";
}

TEST_F(ListingTest, VolumeNamesFlagsAndCount) {
    // The count covers volumes 0 to 2; the RAM disk at -1 still answers by number but is not
    // counted.
    EXPECT_EQ(FILE_VolumeCount(), 3);
    struct Case {
        int16_t volume;
        Err result;
        const char* name;
        uint32_t flags;
    } cases[] = {
        {-1, 0, "RAMDISK", volAttrsRamDisk},
        {0, 0, "Documents", volAttrsHostFolder},
        {1, 0, "Desktop", volAttrsHostFolder},
        {2, 0, "Computer", volAttrsHostFolder},
        {3, errFileBadVolume, "", 0},
        {-2, errFileBadVolume, "", 0},
    };
    for (const Case& c : cases) {
        // The buffer starts empty, so a refused volume must leave it empty.
        char name[16] = "";
        EXPECT_EQ(FILE_VolumeName(c.volume, name, sizeof name), c.result) << c.volume;
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(FILE_VolumeFlags(c.volume), c.flags) << c.volume;
    }
    char small[4];
    // A 4-byte buffer gets 3 characters and the NUL, and the call still succeeds.
    EXPECT_EQ(FILE_VolumeName(0, small, sizeof small), 0);
    EXPECT_STREQ(small, "Doc");
    char root[4];
    EXPECT_EQ(FILE_RootDir(1, root), 0);
    EXPECT_STREQ(root, "/");
    EXPECT_TRUE(FILE_IsRootDir(0, "/"));
    EXPECT_TRUE(FILE_IsRootDir(0, ""));
    EXPECT_FALSE(FILE_IsRootDir(0, "/a/"));
}

// Builds VOLUME.NAM contents: "HEAD", a big-endian 16-bit count of bytes to skip, those bytes, a
// big-endian 16-bit text length in bytes, then the UTF-16 text. For example, ("xy", 8, card) gives
// "HEAD" 00 02 "xy" 00 08 and the eight card bytes.
std::string label_file(const std::string& skipped, uint16_t length, const std::string& utf16) {
    std::string s = "HEAD";
    s += static_cast<char>(skipped.size() >> 8);
    s += static_cast<char>(skipped.size() & 0xFF);
    s += skipped;
    s += static_cast<char>(length >> 8);
    s += static_cast<char>(length & 0xFF);
    return s + utf16;
}

TEST_F(ListingTest, VolumeLabelIsReadRobustly) {
    const std::string card = std::string("\0C\0A\0R\0D", 8);
    struct Case {
        const char* what;
        std::string file;
        int32_t size;
        Err result;
        const char* label;
    } cases[] = {
        {"good", label_file("xy", 8, card), 16, 0, "CARD"},
        {"cut to the buffer", label_file("", 8, card), 3, 0, "CA"},
        {"low bytes only", label_file("", 4, std::string("\x01" "A\x20" "B", 4)), 16, 0, "AB"},
        {"length beyond the file", label_file("", 200, card.substr(0, 5)), 16, 0, "CA"},
        {"stops at a NUL", label_file("", 8, std::string("\0A\0\0\0B\0C", 8)), 16, 0, "A"},
        {"short header", std::string("HEA"), 16, 0, "???"},
        {"skip beyond the file", std::string("HEAD\xff\xff", 6) + "abc", 16, 0, "???"},
        {"no length", label_file("", 0, "").substr(0, 7), 16, 0, "???"},
    };
    for (const Case& c : cases) {
        write_host_file(home.path() + "/VOLUME.NAM", c.file);
        // Starts as "junk" so each case shows the label is always overwritten.
        char label[16] = "junk";
        EXPECT_EQ(FILE_VolumeLabel(0, label, c.size), c.result) << c.what;
        EXPECT_STREQ(label, c.label) << c.what;
    }
    // Without the file the call fails with errFail, but the label is still filled with the
    // volume's name.
    fs::remove(home.path() + "/VOLUME.NAM");
    char label[16] = "";
    EXPECT_EQ(FILE_VolumeLabel(0, label, sizeof label), errFail);
    EXPECT_STREQ(label, "Documents");
    EXPECT_EQ(FILE_VolumeLabel(2, label, sizeof label), errFail);
    EXPECT_STREQ(label, "Computer");
    EXPECT_EQ(FILE_VolumeLabel(9, label, sizeof label), errFileBadVolume);
}

TEST_F(ListingTest, VolumeSpaceComesFromTheHost) {
    uint32_t used = 0, free = 0, total = 0;
    EXPECT_EQ(FILE_VolumeSpace(0, &used, &free, &total), 0);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    EXPECT_LE(used, total);
    // Null outputs are accepted.
    EXPECT_EQ(FILE_VolumeSpace(1, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(FILE_VolumeSpace(3, &used, &free, &total), errFileBadVolume);
}

} // namespace
