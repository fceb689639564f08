// Directory strings, name checks and where (volume, directory, name) lands
// on the host.
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Starts the memory module and then the file module for each test, and stops them in reverse
// order.
class PathsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(MEM_Init(), 0);
        ASSERT_EQ(FILE_Init(), 0);
    }
    void TearDown() override {
        FILE_Shutdown();
        MEM_Shutdown();
    }
    // Where opening (volume, dir, name) for writing puts the file.
    std::string host_path_of(int16_t volume, const char* dir, const char* name) {
        // A failure comes back as the string "error N", so tests compare successes and failures
        // the same way.
        FileRef* ref = nullptr;
        Err err = FILE_Open(&ref, volume, dir, name, fileModeWrite);
        if (err != 0) return "error " + std::to_string(err);
        std::string path = FILE_HostPath(ref);
        FILE_Close(&ref);
        return path;
    }
    TempHome home;
};

struct JoinCase {
    int16_t volume;
    const char* start;
    const char* rel; // null goes up
    Err result;
    const char* expected;
};

TEST_F(PathsTest, PathJoinFollowsPrefixesSeparatorsAndGoingUp) {
    const std::string docs = ":" + home.path() + "/";
    // "!" on volume 0 is "/test_file/", while volumes 1 and 2 put it at "/". "~" is the root. ":"
    // on volume 0 gives the home folder as a host path and on volume 2 gives "/". "!x" is just a
    // name. A ".." component is refused anywhere, but "..b" and "c.." are plain names. Going up
    // from the root fails and leaves the text as it was.
    const JoinCase cases[] = {
        {0, "/", "abc", 0, "/abc/"},
        {0, "", "abc", 0, "abc/"},
        {0, "/abc", "def", 0, "/abc/def/"},
        {0, "/abc/", "d\\e", 0, "/abc/d/e/"},
        {0, "/abc/", "/x", 0, "/x/"},
        {0, "/abc/def/", nullptr, 0, "/abc/"},
        {0, "/abc/def", nullptr, 0, "/abc/"},
        {0, "/abc/", nullptr, 0, "/"},
        {0, "/", nullptr, errFail, "/"},
        {0, "", nullptr, errFail, ""},
        {0, "/abc/", "!", 0, "/test_file/"},
        {0, "/abc/", "!/sub", 0, "/test_file/sub/"},
        {1, "/abc/", "!", 0, "/"},
        {2, "/abc/", "!", 0, "/"},
        {0, "/abc/", "~", 0, "/"},
        {0, "/abc/", "^/x", 0, "/x/"},
        {0, "/", "!x", 0, "/!x/"},
        {0, "/", ":", 0, docs.c_str()},
        {2, "/abc/", ":", 0, "/"},
        {0, "/a/", "..", errFileBadName, "/a/"},
        {0, "/a/", "b/../../c", errFileBadName, "/a/"},
        {0, "/a/", "b\\..", errFileBadName, "/a/"},
        {0, "/a/", "..b/c..", 0, "/a/..b/c../"},
        {-1, "/", "abc", errFileBadVolume, "/"},
        {3, "/", "abc", errFileBadVolume, "/"},
    };
    for (const JoinCase& c : cases) {
        // FILE_PathJoin rewrites this buffer in place, so it is sized for the largest directory.
        char dir[kFileDirMax] = {};
        std::strcpy(dir, c.start);
        EXPECT_EQ(FILE_PathJoin(c.volume, dir, c.rel), c.result)
            << c.volume << " " << c.start << " + " << (c.rel ? c.rel : "(up)");
        EXPECT_STREQ(dir, c.expected) << c.start << " + " << (c.rel ? c.rel : "(up)");
    }
}

// "/" plus kFileDirMax-3 characters plus "/" makes kFileDirMax-1 characters, which fills the
// buffer with its NUL. Adding "b/" would overflow, so the join is refused and the text stays
// unchanged.
TEST_F(PathsTest, PathJoinRefusesResultsThatDoNotFit) {
    char dir[kFileDirMax] = {};
    std::string longPart(kFileDirMax - 3, 'a');
    std::strcpy(dir, "/");
    EXPECT_EQ(FILE_PathJoin(0, dir, longPart.c_str()), 0);
    std::string before = dir;
    EXPECT_EQ(FILE_PathJoin(0, dir, "b"), errFileBadName);
    EXPECT_EQ(before, dir);
}

// With a trailing separator, the last folder becomes the name. Text without a leading separator
// gets "/" as its directory. Backslashes stay in the directory as given.
TEST_F(PathsTest, PathSplitSeparatesDirectoryAndName) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
    } cases[] = {
        {"/abc/def.pdb", "/abc/", "def.pdb"},
        {"/abc/def/", "/abc/", "def"},
        {"abc", "/", "abc"},
        {"/abc", "/", "abc"},
        {"a\\b\\c.txt", "a\\b\\", "c.txt"},
        {"/", "/", ""},
        {"", "/", ""},
    };
    for (const Case& c : cases) {
        char dir[kFileDirMax] = "junk";
        char name[kFileDirMax] = "junk";
        EXPECT_EQ(FILE_PathSplit(0, c.path, dir, name), 0);
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
}

// The answer is the same whether or not repair is asked for. Repair turns each refused character,
// and a leading space, into "_". Inner spaces, byte 0xE9, "#" and parentheses pass, and so does
// the empty name.
TEST_F(PathsTest, CheckNameAcceptsAndRepairs) {
    struct Case {
        const char* name;
        bool ok;
        const char* repaired;
    } cases[] = {
        {"Notes.txt", true, "Notes.txt"},
        {" a:b", false, "_a_b"},
        {"a b", true, "a b"},
        {"\"*/:<>?\\`{|}", false, "____________"},
        {"Caf\xe9 #1 (x).pdb", true, "Caf\xe9 #1 (x).pdb"},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        std::string keep = c.name;
        EXPECT_EQ(FILE_CheckName(0, keep.data(), false), c.ok) << c.name;
        EXPECT_EQ(keep, c.name) << "checking without repair must not change the name";
        std::string fix = c.name;
        EXPECT_EQ(FILE_CheckName(0, fix.data(), true), c.ok) << c.name;
        EXPECT_EQ(fix, c.repaired);
    }
}

TEST_F(PathsTest, EachVolumeMapsOntoItsHostFolder) {
    const std::string h = home.path();
    // "!" on volume 0 lands in test_file under the home folder. In a directory, ":" marks a full
    // host path; with a bare ":" directory, the name itself may be a host path. On volume 2, "/C:"
    // is followed by a host path, and the letter's case or a missing trailing slash does not
    // matter. The volume 2 root and an unknown drive hold no files.
    EXPECT_EQ(host_path_of(0, "!", "a.pdb"), h + "/test_file/a.pdb");
    EXPECT_EQ(host_path_of(0, "/", "a.pdb"), h + "/a.pdb");
    EXPECT_EQ(host_path_of(0, "", "\\a.pdb"), h + "/a.pdb");
    EXPECT_EQ(host_path_of(1, "!", "d.txt"), h + "/d.txt");
    EXPECT_EQ(host_path_of(0, (":" + h + "/test_file/").c_str(), "b.pdb"), h + "/test_file/b.pdb");
    EXPECT_EQ(host_path_of(0, ":", (h + "/c.pdb").c_str()), h + "/c.pdb");
    EXPECT_EQ(host_path_of(2, ("/C:" + h + "/").c_str(), "e.txt"), h + "/e.txt");
    EXPECT_EQ(host_path_of(2, ("/c:" + h).c_str(), "f.txt"), h + "/f.txt");
    EXPECT_EQ(host_path_of(2, "/", "g.txt"), "error " + std::to_string(errFileCannotOpen));
    EXPECT_EQ(host_path_of(2, "/Q:/", "g.txt"), "error " + std::to_string(errFileCannotOpen));
}

TEST_F(PathsTest, NamesAreStoredAsUtf8OnTheHost) {
    // The single byte 0xE9 is written to the host as its two UTF-8 bytes.
    EXPECT_EQ(host_path_of(0, "/", "Caf\xe9.pdb"), home.path() + "/Caf\xc3\xa9.pdb");
}

TEST_F(PathsTest, RelativeDirectoriesStartFromTheCurrentDirectory) {
    const std::string h = home.path();
    fs::create_directories(h + "/cur/sub");
    ASSERT_EQ(FILE_SetCurrentDir(0, "/cur/"), 0);
    char dir[kFileDirMax] = {};
    ASSERT_EQ(FILE_GetCurrentDir(0, dir), 0);
    EXPECT_STREQ(dir, "/cur/");
    // "sub" is taken under the current directory. "/sub2" starts from the volume root, where it
    // does not exist, so the open fails. An empty directory means the volume root, not the current
    // directory.
    EXPECT_EQ(host_path_of(0, "sub", "x"), h + "/cur/sub/x");
    EXPECT_EQ(host_path_of(0, "/sub2", "x"), "error " + std::to_string(errFileCannotOpen));
    EXPECT_EQ(host_path_of(0, "", "y"), h + "/y");

    // A current directory that is a full host path is used as it is.
    ASSERT_EQ(FILE_SetCurrentDir(1, (":" + h + "/cur/").c_str()), 0);
    // The ":" host form also works as a current directory, and relative directories are joined
    // onto it.
    EXPECT_EQ(host_path_of(1, "sub", "z"), h + "/cur/sub/z");

    FILE_RebuildVolumes();
    ASSERT_EQ(FILE_GetCurrentDir(0, dir), 0);
    EXPECT_STREQ(dir, "") << "a rebuilt volume table starts without current directories";
}

TEST_F(PathsTest, DotDotAndSeparatorsInOutsideNamesAreRefused) {
    const std::string h = home.path();
    fs::create_directories(h + "/test_file");
    write_host_file(h + "/outside.txt", "secret");
    FileRef* ref = nullptr;
    // "..", given in the directory or inside the name with either separator, is refused.
    EXPECT_EQ(FILE_Open(&ref, 0, "!/../", "outside.txt", fileModeRead), errFileCannotOpen);
    EXPECT_EQ(FILE_Open(&ref, 0, "!", "../outside.txt", fileModeRead), errFileCannotOpen);
    EXPECT_EQ(FILE_Open(&ref, 0, "!", "..\\outside.txt", fileModeRead), errFileCannotOpen);
    EXPECT_EQ(ref, nullptr);
    EXPECT_FALSE(FILE_Exists(0, "!", "../outside.txt"));
    // The same kind of name is refused with a different error by each call: errFileHostRefused,
    // errFileBadName, or errFileBadVolume when setting the current directory.
    EXPECT_EQ(FILE_Delete(0, "!", "../outside.txt"), errFileHostRefused);
    EXPECT_TRUE(fs::exists(h + "/outside.txt"));
    EXPECT_EQ(FILE_MakeDir(0, "!", ".."), errFileBadName);
    EXPECT_EQ(FILE_MakeDir(0, "!/..", "x"), errFileBadName);
    EXPECT_EQ(FILE_MakeDir(0, "!", "a/b"), errFileBadName);
    EXPECT_EQ(FILE_Rename(0, "!", "a", "../b"), errFileBadName);
    EXPECT_EQ(FILE_Rename(0, "!", "a", "b\\c"), errFileBadName);
    EXPECT_EQ(FILE_SetCurrentDir(0, "/a/../../"), errFileBadVolume);
    EXPECT_FALSE(FILE_DirExists(0, "/.."));
    DirListing* listing = nullptr;
    // On volume 2, ".." inside a drive path is refused as a missing folder.
    EXPECT_EQ(FILE_DirOpen(&listing, 2, "/C:/tmp/../etc/"), errFileDirNotFound);
    EXPECT_EQ(listing, nullptr);

    // Relative names inside the volume (the debug resource folder is one)
    // stay allowed.
    write_host_file(h + "/bin/bin.eng/FORM0004.bin", "x");
    // A name with backslash separators but no ".." still reaches a file in the volume's
    // subfolders.
    EXPECT_TRUE(FILE_Exists(0, "/", "bin\\bin.eng\\FORM0004.bin"));
}

// The memory module runs, but the file module was never started. Every call reports
// errFileNotStarted, the volume count is 0, and nothing is created on the host.
TEST(PathsNotStarted, OperationsFailWhileTheModuleIsStopped) {
    TempHome home;
    ASSERT_EQ(MEM_Init(), 0);
    char dir[kFileDirMax] = "/";
    FileRef* ref = nullptr;
    DirListing* listing = nullptr;
    EXPECT_EQ(FILE_PathJoin(0, dir, "a"), errFileNotStarted);
    EXPECT_EQ(FILE_Open(&ref, 0, "/", "a", fileModeWrite), errFileNotStarted);
    EXPECT_EQ(FILE_DirOpen(&listing, 0, "/"), errFileNotStarted);
    EXPECT_EQ(FILE_VolumeName(0, dir, sizeof dir), errFileNotStarted);
    EXPECT_EQ(FILE_Shutdown(), errFileNotStarted);
    EXPECT_EQ(FILE_VolumeCount(), 0);
    EXPECT_FALSE(fs::exists(home.path() + "/a"));
    MEM_Shutdown();
}

// Two starts need two stops. The last stop also frees the file that was never closed, so the
// memory module's live block count returns to what it was before the first start.
TEST(PathsStartup, StartsAreCountedAndTheLastStopFreesEverything) {
    TempHome home;
    ASSERT_EQ(MEM_Init(), 0);
    int32_t before = MEM_LiveBlocks();
    ASSERT_EQ(FILE_Init(), 0);
    ASSERT_EQ(FILE_Init(), 0);
    FileRef* ref = nullptr;
    ASSERT_EQ(FILE_Open(&ref, 0, "!", "left-open", fileModeWrite), 0);
    EXPECT_EQ(FILE_Shutdown(), 0);
    EXPECT_EQ(FILE_VolumeCount(), 3) << "one start is still counted";
    EXPECT_EQ(FILE_Shutdown(), 0);
    EXPECT_EQ(FILE_VolumeCount(), 0);
    EXPECT_EQ(MEM_LiveBlocks(), before);
    MEM_Shutdown();
}

TEST(PathsStartup, DocumentsAndDesktopFollowTheUserFolders) {
    TempHome home;
    const std::string h = home.path();
    fs::create_directories(h + "/Docs");
    fs::create_directories(h + "/Desk Top");
    // The user folders file gives paths relative to $HOME in quotes, one with a space, and the
    // module follows them. The "!" folder of volume 0 is created under the Documents folder.
    write_host_file(h + "/.config/user-dirs.dirs",
                    "# written by xdg-user-dirs-update\n"
                    "XDG_DESKTOP_DIR=\"$HOME/Desk Top\"\n"
                    "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    ASSERT_EQ(MEM_Init(), 0);
    ASSERT_EQ(FILE_Init(), 0);
    FileRef* ref = nullptr;
    ASSERT_EQ(FILE_Open(&ref, 0, "!", "a", fileModeWrite), 0);
    EXPECT_EQ(std::string(FILE_HostPath(ref)), h + "/Docs/test_file/a");
    FILE_Close(&ref);
    ASSERT_EQ(FILE_Open(&ref, 1, "/", "b", fileModeWrite), 0);
    EXPECT_EQ(std::string(FILE_HostPath(ref)), h + "/Desk Top/b");
    FILE_Close(&ref);

    // The environment wins over the file; a missing folder falls back.
    fs::create_directories(h + "/EnvDocs");
    setenv("XDG_DOCUMENTS_DIR", (h + "/EnvDocs").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (h + "/missing").c_str(), 1);
    fs::remove_all(h + "/Desk Top");
    // Environment changes take effect only once the volume table is rebuilt. The desktop falls
    // back to the home folder because its named folder is missing.
    FILE_RebuildVolumes();
    ASSERT_EQ(FILE_Open(&ref, 0, "!", "a", fileModeWrite), 0);
    EXPECT_EQ(std::string(FILE_HostPath(ref)), h + "/EnvDocs/test_file/a");
    FILE_Close(&ref);
    ASSERT_EQ(FILE_Open(&ref, 1, "/", "b", fileModeWrite), 0);
    EXPECT_EQ(std::string(FILE_HostPath(ref)), h + "/b");
    FILE_Close(&ref);
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_DESKTOP_DIR");
    FILE_Shutdown();
    MEM_Shutdown();
}

} // namespace
