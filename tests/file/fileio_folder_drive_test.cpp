// Host folders added as drives of the computer volume: their letter, their
// label, what a bad label or path is refused with, and that they outlive a
// rebuild of the drive table.
#include "vesk/plat_src/file/fileio.h"
#include "tests/support/file_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class FolderDriveTest : public FileModuleTest {
  protected:
    void SetUp() override {
        FileModuleTest::SetUp();
        h = home.path();
        fs::create_directories(h + "/card");
        fs::create_directories(h + "/share");
        // D: is taken by the table, so the first free letter is E:.
        setenv("VESK_DRIVES", ("D:=" + h + "/card").c_str(), 1);
        FILE_RebuildVolumes();
    }

    // The drive roots volume 2 lists.
    static std::vector<std::string> drives() {
        std::vector<std::string> out;
        DirListing* dir = nullptr;
        if (FILE_DirOpen(&dir, volComputer, "/") != 0) return out;
        char name[kFileListNameMax];
        while (FILE_DirNext(dir, name, nullptr, nullptr, nullptr, nullptr) == 0) out.push_back(name);
        FILE_DirClose(&dir);
        return out;
    }

    std::string h;
};

TEST_F(FolderDriveTest, AFolderBecomesTheNextFreeDriveUnderItsLabel) {
    char letter = 0;
    ASSERT_EQ(FILE_AddFolderDrive("Teamordner", (h + "/share").c_str(), &letter), 0);
    EXPECT_EQ(letter, 'E');
    EXPECT_STREQ(FILE_DriveLabel('E'), "Teamordner");
    EXPECT_STREQ(FILE_DriveLabel('e'), "Teamordner");
    EXPECT_EQ(FILE_DriveLabel('D'), nullptr) << "a drive of the table has no label";
    EXPECT_EQ(drives(), (std::vector<std::string>{"C:/", "D:/", "E:/"}));

    // What is written through the drive lands in the folder.
    ASSERT_EQ(FILE_MakeDir(volComputer, "/E:/", "CARDSYNC"), 0);
    FileRef* ref = nullptr;
    ASSERT_EQ(FILE_Open(&ref, volComputer, "/E:/CARDSYNC/", "x.PDB", fileModeWrite), 0);
    ASSERT_EQ(FILE_Write(ref, "abc", 3), 3);
    FILE_Close(&ref);
    EXPECT_EQ(read_host_file(h + "/share/CARDSYNC/x.PDB"), "abc");
}

TEST_F(FolderDriveTest, TheSameFolderAddedAgainKeepsItsOneDrive) {
    fs::create_symlink(h + "/share", h + "/link");
    char first = 0, second = 0, third = 0;
    ASSERT_EQ(FILE_AddFolderDrive("Eins", (h + "/share").c_str(), &first), 0);
    ASSERT_EQ(FILE_AddFolderDrive("Zwei", (h + "/share/").c_str(), &second), 0);
    ASSERT_EQ(FILE_AddFolderDrive("Drei", (h + "/link").c_str(), &third), 0);
    EXPECT_EQ(first, 'E');
    EXPECT_EQ(second, 'E');
    EXPECT_EQ(third, 'E');
    EXPECT_STREQ(FILE_DriveLabel('E'), "Eins");
    EXPECT_EQ(drives().size(), 3u);
}

TEST_F(FolderDriveTest, BadLabelsAndPathsAreRefusedAndChangeNothing) {
    write_host_file(h + "/plain.txt", "x");
    const std::string longLabel(64, 'L');
    struct Case {
        const char* label;
        std::string path;
        Err result;
    } cases[] = {
        {"", h + "/share", errFileBadName},
        {nullptr, h + "/share", errFileBadName},
        // A line break would make the label a target entry of its own.
        {"Ordner\n-500\n/etc", h + "/share", errFileBadName},
        {"Tab\there", h + "/share", errFileBadName},
        {longLabel.c_str(), h + "/share", errFileBadName},
        {"Relativ", "share", errFileBadName},
        {"Fehlt", h + "/missing", errFileDirNotFound},
        {"Datei", h + "/plain.txt", errFileDirNotFound},
    };
    for (const Case& c : cases) {
        char letter = '?';
        EXPECT_EQ(FILE_AddFolderDrive(c.label, c.path.c_str(), &letter), c.result) << c.path;
        EXPECT_EQ(letter, '?');
    }
    EXPECT_EQ(drives(), (std::vector<std::string>{"C:/", "D:/"}));
    for (char l = 'C'; l <= 'Z'; ++l) EXPECT_EQ(FILE_DriveLabel(l), nullptr) << l;
    // A label of 63 characters is still taken.
    EXPECT_EQ(FILE_AddFolderDrive(longLabel.substr(1).c_str(), (h + "/share").c_str(), nullptr), 0);
}

TEST_F(FolderDriveTest, AFolderKeepsItsLetterThroughRebuildsAndYieldsToTheTable) {
    char letter = 0;
    ASSERT_EQ(FILE_AddFolderDrive("Teamordner", (h + "/share").c_str(), &letter), 0);
    ASSERT_EQ(letter, 'E');
    FILE_RebuildVolumes();
    EXPECT_STREQ(FILE_DriveLabel('E'), "Teamordner");
    write_host_file(h + "/share/probe", "p");
    EXPECT_TRUE(FILE_Exists(volComputer, "/E:/", "probe"));

    // A table that names E: itself wins it; the folder moves to the next
    // free letter and stays reachable there.
    fs::create_directories(h + "/stick");
    setenv("VESK_DRIVES", ("D:=" + h + "/card;E:=" + h + "/stick").c_str(), 1);
    FILE_RebuildVolumes();
    EXPECT_EQ(FILE_DriveLabel('E'), nullptr);
    EXPECT_STREQ(FILE_DriveLabel('F'), "Teamordner");
    EXPECT_FALSE(FILE_Exists(volComputer, "/E:/", "probe"));
    EXPECT_TRUE(FILE_Exists(volComputer, "/F:/", "probe"));
}

TEST_F(FolderDriveTest, NoFreeLetterIsReported) {
    std::string table;
    for (char l = 'D'; l <= 'Z'; ++l) table += std::string(1, l) + ":=" + h + "/card;";
    setenv("VESK_DRIVES", table.c_str(), 1);
    FILE_RebuildVolumes();
    EXPECT_EQ(FILE_AddFolderDrive("Voll", (h + "/share").c_str(), nullptr), errFileHostRefused);
    EXPECT_EQ(FILE_DriveLabel('Z'), nullptr);
}

} // namespace
