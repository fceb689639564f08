// Opening, reading, writing, positioning and sharing files; the RAM disk;
// file dates; the fault-injection switch.
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "tests/support/file_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FilesTest : public FileModuleTest {
  protected:
    // Reads from the start and shrinks the string to the bytes actually read, so a short read
    // cannot leave trailing NULs.
    std::string read_all(FileRef* ref) {
        std::string text(static_cast<size_t>(FILE_Size(ref)), '\0');
        FILE_Seek(ref, 0, fileSeekStart);
        text.resize(static_cast<size_t>(FILE_Read(ref, text.data(), static_cast<int32_t>(text.size()))));
        return text;
    }
};

TEST_F(FilesTest, TheEleventhOpenFileIsRefusedUntilOneCloses) {
    // Fills every slot the module allows.
    FileRef* refs[kFileMaxOpen] = {};
    for (int i = 0; i < kFileMaxOpen; ++i)
        ASSERT_EQ(FILE_Open(&refs[i], 0, "!", ("f" + std::to_string(i)).c_str(), fileModeWrite), 0);
    // Preset to a non-null value, so the test can show that a refused open clears it.
    FileRef* extra = reinterpret_cast<FileRef*>(1);
    EXPECT_EQ(FILE_Open(&extra, 0, "!", "f0", fileModeRead), errFileCannotOpen);
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(FILE_Open(&extra, -1, "", "ram", fileModeWrite), errFileCannotOpen);
    // The RAM disk and FILE_OpenByRef are held to the same limit.
    EXPECT_EQ(FILE_OpenByRef(&extra, 0, 1, 0, fileModeRead), errFileCannotOpen);

    EXPECT_EQ(FILE_Close(&refs[3]), 0);
    EXPECT_EQ(refs[3], nullptr);
    EXPECT_EQ(FILE_Close(&refs[3]), 0) << "a cleared variable is left alone";
    // With a slot free, FILE_OpenByRef gets past the limit and fails on its own arguments instead.
    // This shows the earlier errFileCannotOpen came from the limit.
    EXPECT_EQ(FILE_OpenByRef(&extra, 0, 1, 0, fileModeRead), errFileBadVolume);
    EXPECT_EQ(FILE_Open(&extra, 0, "!", "f0", fileModeRead), 0);
    FILE_Close(&extra);
    for (FileRef*& r : refs) FILE_Close(&r);
}

TEST_F(FilesTest, WriteModeKeepsTheOldTailUntilTruncate) {
    write_host_file(app + "data.bin", "0123456789");
    FileRef* ref = nullptr;
    // Write mode does not truncate: the size stays 10 and writing overwrites from the start.
    ASSERT_EQ(FILE_Open(&ref, 0, "!", "data.bin", fileModeWrite), 0);
    EXPECT_EQ(FILE_Size(ref), 10);
    EXPECT_EQ(FILE_Tell(ref), 0);
    EXPECT_EQ(FILE_Write(ref, "abc", 3), 3);
    EXPECT_EQ(read_host_file(app + "data.bin"), "abc3456789");
    EXPECT_EQ(FILE_Truncate(ref, 3), 0);
    EXPECT_EQ(FILE_Tell(ref), 3) << "truncating keeps the position";
    EXPECT_EQ(FILE_Size(ref), 3);
    FILE_Close(&ref);
    EXPECT_EQ(read_host_file(app + "data.bin"), "abc");
}

TEST_F(FilesTest, ReadWriteSeekAndSizeMoveTogether) {
    FileRef* ref = nullptr;
    ASSERT_EQ(FILE_Open(&ref, 0, "!", "rw.bin", fileModeReadWrite), 0);
    EXPECT_EQ(FILE_Size(ref), 0);
    EXPECT_EQ(FILE_Write(ref, "hello world", 11), 11);
    EXPECT_EQ(FILE_Seek(ref, 6, fileSeekStart), 11) << "seek returns the previous position";
    char buf[16] = {};
    EXPECT_EQ(FILE_Read(ref, buf, 16), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(FILE_Read(ref, buf, 16), 0) << "nothing more at the end";
    EXPECT_EQ(FILE_ReadByte(ref), -1);
    EXPECT_EQ(FILE_Seek(ref, -5, fileSeekEnd), 11);
    EXPECT_EQ(FILE_ReadByte(ref), 'w');
    EXPECT_EQ(FILE_Seek(ref, -2, fileSeekCurrent), 7);
    EXPECT_EQ(FILE_ReadByte(ref), ' ');
    // A seek to a negative position leaves the position at 6 and returns it.
    EXPECT_EQ(FILE_Seek(ref, -100, fileSeekCurrent), 6) << "a seek before the start is ignored";
    EXPECT_EQ(FILE_Tell(ref), 6);
    // A seek past the end is allowed. The byte written at 20 leaves bytes 11 to 19 as the nine
    // zeros in the expected text.
    EXPECT_EQ(FILE_Seek(ref, 20, fileSeekStart), 6);
    EXPECT_EQ(FILE_WriteByte(ref, '!'), 0);
    EXPECT_EQ(FILE_Size(ref), 21) << "writing past the end grows the file";
    // With no buffer, the formatted text "<n=42>" is written as it is.
    EXPECT_EQ(FILE_Printf(ref, nullptr, 0, "<%s=%d>", "n", 42), 0);
    char small[4];
    // A 4-byte buffer holds three characters and a terminator, so only "xyz" reaches the file.
    EXPECT_EQ(FILE_Printf(ref, small, sizeof small, "%s", "xyz-cut"), 0);
    FILE_Close(&ref);
    std::string expected = std::string("hello world") + std::string(9, '\0') + "!<n=42>xyz";
    EXPECT_EQ(read_host_file(app + "rw.bin"), expected);
}

TEST_F(FilesTest, OpenRefusesMissingFilesFoldersAndBadModes) {
    FileRef* ref = nullptr;
    EXPECT_EQ(FILE_Open(&ref, 0, "!", "missing", fileModeRead), errFileCannotOpen);
    EXPECT_FALSE(fs::exists(app + "missing"));
    fs::create_directories(app + "folder");
    EXPECT_EQ(FILE_Open(&ref, 0, "!", "folder", fileModeRead), errFileCannotOpen);
    // Mode 3 and volume 5 are not accepted, while an empty name fails as an unopenable file.
    EXPECT_EQ(FILE_Open(&ref, 0, "!", "x", 3), errFileBadVolume);
    EXPECT_EQ(FILE_Open(&ref, 5, "!", "x", fileModeWrite), errFileBadVolume);
    EXPECT_EQ(FILE_Open(&ref, 0, "!", "", fileModeWrite), errFileCannotOpen);
    // A FIFO would block a plain open for reading until a writer appeared, so it must be refused
    // instead.
    ASSERT_EQ(mkfifo((app + "pipe").c_str(), 0600), 0);
    EXPECT_EQ(FILE_Open(&ref, 0, "!", "pipe", fileModeRead), errFileCannotOpen)
        << "a pipe must not block the program";
    EXPECT_EQ(ref, nullptr);
}

TEST_F(FilesTest, NewFilesAreOwnerOnly) {
    FileRef* ref = nullptr;
    ASSERT_EQ(FILE_Open(&ref, 0, "!", "secret.pdb", fileModeWrite), 0);
    FILE_Close(&ref);
    // Group and other get no permission bits at all.
    EXPECT_EQ(fs::status(app + "secret.pdb").permissions() &
                  (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
}

TEST_F(FilesTest, ClosingAForeignOrStalePointerIsRefused) {
    // A FileRef not made by FILE_Open is refused and the caller's pointer is left as it was. Reads
    // through it return nothing.
    FileRef fake{};
    FileRef* p = &fake;
    EXPECT_EQ(FILE_Close(&p), errFileBadVolume);
    EXPECT_EQ(p, &fake);
    EXPECT_EQ(FILE_Read(&fake, &fake, 1), 0);
    EXPECT_EQ(FILE_Truncate(nullptr, 0), errFileBadVolume);
    EXPECT_EQ(FILE_WriteByte(nullptr, 1), errFileBadVolume);
    EXPECT_STREQ(FILE_HostPath(nullptr), "");
}

TEST_F(FilesTest, RamDiskHoldsOneFileByName) {
    FileRef* a = nullptr;
    FileRef* b = nullptr;
    EXPECT_EQ(FILE_Open(&a, -1, "", "one", fileModeRead), errFileCannotOpen) << "nothing held yet";
    ASSERT_EQ(FILE_Open(&a, -1, "", "one", fileModeWrite), 0);
    EXPECT_EQ(FILE_Write(a, "abcdef", 6), 6);
    EXPECT_STREQ(FILE_HostPath(a), "");
    FILE_Close(&a);

    EXPECT_TRUE(FILE_Exists(-1, "", "one"));
    EXPECT_FALSE(FILE_Exists(-1, "", "two"));
    EXPECT_EQ(FILE_Open(&a, -1, "", "two", fileModeRead), errFileCannotOpen);
    EXPECT_EQ(FILE_Open(&a, -1, "", "two", fileModeReadWrite), errFileCannotOpen)
        << "another name is never served the held file";
    ASSERT_EQ(FILE_Open(&a, -1, "", "one", fileModeReadWrite), 0);
    // Read-write mode keeps the held bytes, while write mode under another name starts a new empty
    // file.
    EXPECT_EQ(FILE_Size(a), 6) << "mode 2 keeps the held file";
    ASSERT_EQ(FILE_Open(&b, -1, "", "one", fileModeRead), 0);
    char buf[8] = {};
    EXPECT_EQ(FILE_Read(b, buf, 8), 6);
    EXPECT_STREQ(buf, "abcdef");
    // Truncate only shrinks on the RAM disk: 10 leaves the size at 6, and 2 cuts it. The second
    // ref sees the change because both share the one held file.
    EXPECT_EQ(FILE_Truncate(a, 10), 0);
    EXPECT_EQ(FILE_Size(a), 6) << "growing by truncate has no effect on the RAM disk";
    EXPECT_EQ(FILE_Truncate(a, 2), 0);
    EXPECT_EQ(FILE_Size(b), 2);
    FILE_Close(&b);
    FILE_Close(&a);

    ASSERT_EQ(FILE_Open(&a, -1, "", "three", fileModeWrite), 0);
    EXPECT_EQ(FILE_Size(a), 0) << "mode 1 starts an empty file under the new name";
    FILE_Close(&a);
    // Opening "three" for writing replaced "one", since the RAM disk holds a single file.
    EXPECT_FALSE(FILE_Exists(-1, "", "one"));
    EXPECT_EQ(FILE_Rename(-1, "", "three", "four"), 0);
    EXPECT_EQ(FILE_Delete(-1, "", "three"), errFileCannotOpen);
    EXPECT_EQ(FILE_Delete(-1, "", "four"), 0);
    EXPECT_FALSE(FILE_Exists(-1, "", "four"));

    DirListing* listing = nullptr;
    // Folders and volume space are not available on the RAM disk. Only its flags are reported.
    EXPECT_EQ(FILE_DirOpen(&listing, -1, "/"), errFileBadVolume);
    EXPECT_EQ(FILE_MakeDir(-1, "/", "x"), errFileBadVolume);
    uint32_t total = 0;
    EXPECT_EQ(FILE_VolumeSpace(-1, nullptr, nullptr, &total), errFileHostRefused);
    EXPECT_EQ(FILE_VolumeFlags(-1), volAttrsRamDisk);
}

TEST_F(FilesTest, RamDiskStopsAtTheAllocatorLimit) {
    FileRef* a = nullptr;
    ASSERT_EQ(FILE_Open(&a, -1, "", "big", fileModeWrite), 0);
    // The last byte the allocator allows is at kMemMaxBlock - 1. Writing two bytes there would
    // pass the limit, so nothing is written; one byte fits.
    EXPECT_EQ(FILE_Seek(a, kMemMaxBlock - 1, fileSeekStart), 0);
    EXPECT_EQ(FILE_Write(a, "xy", 2), 0);
    EXPECT_EQ(FILE_Write(a, "x", 1), 1);
    EXPECT_EQ(FILE_Size(a), kMemMaxBlock);
    FILE_Close(&a);
}

TEST_F(FilesTest, RenameReplacesTheTargetAndDeleteRemoves) {
    write_host_file(app + "new.tmp", "new");
    write_host_file(app + "db.pdb", "old");
    EXPECT_EQ(FILE_Rename(0, "!", "new.tmp", "db.pdb"), 0);
    EXPECT_EQ(read_host_file(app + "db.pdb"), "new");
    EXPECT_FALSE(FILE_Exists(0, "!", "new.tmp"));
    // Renaming a file that no longer exists is refused by the host.
    EXPECT_EQ(FILE_Rename(0, "!", "new.tmp", "x"), errFileHostRefused);
    EXPECT_EQ(FILE_Delete(0, "!", "db.pdb"), 0);
    EXPECT_FALSE(fs::exists(app + "db.pdb"));
    EXPECT_EQ(FILE_Delete(0, "!", "db.pdb"), errFileHostRefused);
}

TEST_F(FilesTest, MakeDirChecksTheNameAndReportsHostRefusal) {
    EXPECT_EQ(FILE_MakeDir(0, "!", "Cards"), 0);
    EXPECT_TRUE(FILE_DirExists(0, "!/Cards"));
    EXPECT_EQ(FILE_MakeDir(0, "!", "Cards"), errFileWriteFailed);
    // A name holding '?' or starting with a space is refused before the host is asked. An existing
    // folder or a missing parent fails at the host.
    EXPECT_EQ(FILE_MakeDir(0, "!", "a?b"), errFileBadName);
    EXPECT_EQ(FILE_MakeDir(0, "!", " lead"), errFileBadName);
    EXPECT_EQ(FILE_MakeDir(0, "!/none/", "x"), errFileWriteFailed);
    EXPECT_FALSE(FILE_DirExists(0, "!/none/"));
    EXPECT_TRUE(FILE_DirExists(0, "!"));
}

// Opens the file in a child process; the child's exit code is the result.
// The child restarts the module so that it starts like another program,
// without the open files it inherited (closing them drops no lock of ours).
Err open_in_child(int16_t mode) {
    // In the child, the result is carried by the exit code: 0 opened, 1 cannot open, 3 in use, 2
    // anything else.
    pid_t pid = fork();
    if (pid == 0) {
        FILE_Shutdown();
        FILE_Init();
        FileRef* ref = nullptr;
        Err err = FILE_Open(&ref, 0, "!", "shared.pdb", mode);
        _exit(err == 0 ? 0 : (err == errFileCannotOpen ? 1 : (err == errFileInUse ? 3 : 2)));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that did not exit normally, or exited with code 2, counts as errFail.
    if (!WIFEXITED(status)) return errFail;
    int code = WEXITSTATUS(status);
    if (code == 3) return errFileInUse;
    return code == 0 ? 0 : (code == 1 ? errFileCannotOpen : errFail);
}

TEST_F(FilesTest, ReadersShareAndAWriterExcludesOtherProcesses) {
    write_host_file(app + "shared.pdb", "x");
    struct Case {
        int16_t held;
        int16_t other;
        Err result;
    } cases[] = {
        {fileModeRead, fileModeRead, 0},
        {fileModeRead, fileModeWrite, errFileInUse},
        {fileModeWrite, fileModeRead, errFileInUse},
        {fileModeReadWrite, fileModeReadWrite, errFileInUse},
    };
    for (const Case& c : cases) {
        FileRef* ref = nullptr;
        ASSERT_EQ(FILE_Open(&ref, 0, "!", "shared.pdb", c.held), 0);
        EXPECT_EQ(open_in_child(c.other), c.result) << c.held << " then " << c.other;
        FILE_Close(&ref);
    }
    EXPECT_EQ(open_in_child(fileModeWrite), 0) << "closing releases the lock";
}

TEST_F(FilesTest, ClosingOneOfTwoOwnOpensKeepsTheWriterLock) {
    write_host_file(app + "shared.pdb", "x");
    FileRef* writer = nullptr;
    FileRef* reader = nullptr;
    ASSERT_EQ(FILE_Open(&writer, 0, "!", "shared.pdb", fileModeReadWrite), 0);
    ASSERT_EQ(FILE_Open(&reader, 0, "!", "shared.pdb", fileModeRead), 0)
        << "our own process may read what it writes";
    // The lock still holds after our own reader closes. It is released only when the writer
    // closes.
    EXPECT_EQ(open_in_child(fileModeRead), errFileInUse);
    FILE_Close(&reader);
    EXPECT_EQ(open_in_child(fileModeRead), errFileInUse);
    FILE_Close(&writer);
    EXPECT_EQ(open_in_child(fileModeRead), 0);
}

TEST(FileDates, CountSecondsFrom1904AndWrap) {
    struct Case {
        int64_t unix;
        uint32_t date;
    } cases[] = {
        {-2082844800LL, 0u},
        {-2082844799LL, 1u},
        {0, 2082844800u},
        {1234567890LL, 3317412690u},
        {4294967296LL - 2082844800LL, 0u},
        {4294967296LL - 2082844800LL + 5, 5u},
    };
    for (const Case& c : cases) EXPECT_EQ(FILE_DateFromHost(c.unix), c.date) << c.unix;
}

TEST_F(FilesTest, FaultInjectionStopsEveryWriteAfterTheCount) {
    write_host_file(app + "victim", "old");
    FileRef* ref = nullptr;
    ASSERT_EQ(FILE_Open(&ref, 0, "!", "f.bin", fileModeReadWrite), 0);
    // Two writes pass ("ab" and 'c'). From the third on, writes report 0 bytes or
    // errFileWriteFailed, and truncate, flush, delete, rename and printf are refused.
    FILE_FaultInject(2);
    EXPECT_EQ(FILE_Write(ref, "ab", 2), 2);
    EXPECT_EQ(FILE_WriteByte(ref, 'c'), 0);
    EXPECT_EQ(FILE_Write(ref, "de", 2), 0);
    EXPECT_EQ(FILE_WriteByte(ref, 'f'), errFileWriteFailed);
    EXPECT_EQ(FILE_Truncate(ref, 0), errFileHostRefused);
    EXPECT_EQ(FILE_Flush(ref), errFileWriteFailed);
    EXPECT_EQ(FILE_Delete(0, "!", "victim"), errFileHostRefused);
    EXPECT_EQ(FILE_Rename(0, "!", "victim", "other"), errFileHostRefused);
    EXPECT_EQ(FILE_Printf(ref, nullptr, 0, "%s", "zz"), errFileWriteFailed);
    char buf[8] = {};
    FILE_Seek(ref, 0, fileSeekStart);
    EXPECT_EQ(FILE_Read(ref, buf, 8), 3) << "reads still work";
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(read_host_file(app + "victim"), "old");

    FILE_FaultInject(-1);
    EXPECT_EQ(FILE_Flush(ref), 0);
    // With the switch off, the "abc" that was written can be truncated to "a".
    EXPECT_EQ(FILE_Truncate(ref, 1), 0);
    FILE_Close(&ref);
    EXPECT_EQ(read_host_file(app + "f.bin"), "a");

    // A count of 0 lets no write through, on the host and on the RAM disk alike.
    FILE_FaultInject(0);
    ASSERT_EQ(FILE_Open(&ref, -1, "", "ram", fileModeWrite), 0);
    EXPECT_EQ(FILE_Write(ref, "x", 1), 0) << "the RAM disk obeys the switch too";
    FILE_Close(&ref);
}

TEST_F(FilesTest, CloseHookSeesEveryFileBeforeItIsFreed) {
    // Kept static so the capture-less lambda can reach them, and reset because statics outlive
    // each test run.
    static int closes = 0;
    static const FileRef* last = nullptr;
    closes = 0;
    FILE_SetCloseHook([](FileRef* ref) {
        ++closes;
        last = ref;
    });
    FileRef* ref = nullptr;
    ASSERT_EQ(FILE_Open(&ref, 0, "!", "hooked", fileModeWrite), 0);
    const FileRef* opened = ref;
    FILE_Close(&ref);
    // The hook is cleared before the checks, so later closes are not counted.
    FILE_SetCloseHook(nullptr);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(last, opened);
}

} // namespace
