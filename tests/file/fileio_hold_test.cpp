// Holds between two of our processes: a file one process holds or writes
// is waited for by the other's change, which then fails as "in use" and
// loses nothing; reading it is not held up; once let go, the change goes
// through.
#include "vesk/plat_src/file/dbase.h"
#include "vesk/plat_src/file/fileio.h"
#include "tests/support/file_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int64_t ms_since(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Another program of ours: a child process that restarts the file module
// (so that it starts without what it inherited), runs hold(), tells the
// parent, and runs letGo() once the parent says so (or at once when
// letGoAfterMs is not negative, after that many milliseconds).
class OtherProgram {
  public:
    OtherProgram(const std::function<bool()>& hold, const std::function<void()>& letGo,
                 int letGoAfterMs = -1) {
        if (pipe(toParent_) != 0 || pipe(toChild_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            FILE_Shutdown();
            FILE_Init();
            const char ok = hold() ? 'h' : 'x';
            (void)!write(toParent_[1], &ok, 1);
            if (letGoAfterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(letGoAfterMs));
            } else {
                char c;
                (void)!read(toChild_[0], &c, 1);
            }
            letGo();
            const char done = 'r';
            (void)!write(toParent_[1], &done, 1);
            _exit(0);
        }
    }
    ~OtherProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {toParent_[0], toParent_[1], toChild_[0], toChild_[1]}) close(fd);
    }
    // True when the child holds what it was to hold.
    bool holding() {
        char c = 0;
        return pid_ > 0 && read(toParent_[0], &c, 1) == 1 && c == 'h';
    }
    // Asks the child to let go and waits until it has.
    void let_go() {
        const char c = 'g';
        (void)!write(toChild_[1], &c, 1);
        char done = 0;
        (void)!read(toParent_[0], &done, 1);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int toParent_[2] = {-1, -1};
    int toChild_[2] = {-1, -1};
};

class HoldTest : public FileModuleTest {
  protected:
    void SetUp() override {
        FileModuleTest::SetUp();
        DbRef* db = nullptr;
        ASSERT_EQ(FILE_Open(&db, 0, "!", kName, fileModeReadWrite), 0);
        ASSERT_EQ(DB_InsertRecords(db, 0, 4, 1, nullptr), 0);
        ASSERT_EQ(DB_WriteRecord(db, 0, 0, 4, "old!"), 0);
        FILE_Close(&db);
        before = read_host_file(app + kName);
    }

    // Changes record 0 to text through the database layer; the open's error
    // when the file cannot be opened for it.
    static Err change_record(const char* text) {
        DbRef* db = nullptr;
        if (Err err = FILE_Open(&db, 0, "!", kName, fileModeReadWrite)) return err;
        const Err err = DB_WriteRecord(db, 0, 0, 4, text);
        FILE_Close(&db);
        return err;
    }

    static std::string record_text() {
        DbRef* db = nullptr;
        char text[5] = "";
        if (FILE_Open(&db, 0, "!", kName, fileModeRead) != 0) return "(not readable)";
        if (DB_ReadRecord(db, 0, 0, 4, text) != 0) text[0] = 0;
        FILE_Close(&db);
        return text;
    }

    static constexpr const char* kName = "store.PDB";
    std::string before;
};

TEST_F(HoldTest, AChangeWaitsForAnotherProgramsHoldThenFailsAndLosesNothing) {
    OtherProgram other([] { return FILE_Hold(0, "!", kName) == 0; },
                       [] { FILE_Release(0, "!", kName); });
    ASSERT_TRUE(other.holding());

    const auto t0 = Clock::now();
    EXPECT_EQ(change_record("new!"), errFileInUse);
    const int64_t waited = ms_since(t0);
    EXPECT_GE(waited, kFileLockWaitMs - 100) << "the change gave up without waiting";
    EXPECT_LT(waited, kFileLockWaitMs + 3000);
    EXPECT_EQ(read_host_file(app + kName), before);
    // Readers are not held up by a hold.
    const auto r0 = Clock::now();
    EXPECT_EQ(record_text(), "old!");
    EXPECT_LT(ms_since(r0), kFileLockWaitMs / 2);

    other.let_go();
    EXPECT_EQ(change_record("new!"), 0);
    EXPECT_EQ(record_text(), "new!");
}

TEST_F(HoldTest, AHoldLetGoDuringTheWaitLetsTheChangeThrough) {
    OtherProgram other([] { return FILE_Hold(0, "!", kName) == 0; },
                       [] { FILE_Release(0, "!", kName); }, 500);
    ASSERT_TRUE(other.holding());
    const auto t0 = Clock::now();
    EXPECT_EQ(change_record("new!"), 0);
    EXPECT_LT(ms_since(t0), kFileLockWaitMs);
    EXPECT_EQ(record_text(), "new!");
}

TEST_F(HoldTest, AWriterInAnotherProgramKeepsHoldsAndCopiesOut) {
    static FileRef* writer = nullptr;
    OtherProgram other([] { return FILE_Open(&writer, 0, "!", kName, fileModeReadWrite) == 0; },
                       [] { FILE_Close(&writer); });
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(FILE_Hold(0, "!", kName), errFileInUse);
    // A copy renamed over the file would slip past the writer.
    write_host_file(app + "other.PDB", "something else");
    EXPECT_EQ(FILE_CopyFile(0, "!", "other.PDB", 0, "!", kName, nullptr), errFileInUse);
    EXPECT_EQ(read_host_file(app + kName), before);

    other.let_go();
    ASSERT_EQ(FILE_Hold(0, "!", kName), 0);
    EXPECT_EQ(FILE_Release(0, "!", kName), 0);
    EXPECT_EQ(FILE_Release(0, "!", kName), errFileCannotOpen) << "released twice";
}

TEST_F(HoldTest, HoldsAreCountedAndOnlyTheLastReleaseLetsGo) {
    ASSERT_EQ(FILE_Hold(0, "!", kName), 0);
    ASSERT_EQ(FILE_Hold(0, "!", kName), 0);
    // Our own process still writes what it holds.
    EXPECT_EQ(change_record("mine"), 0);
    ASSERT_EQ(FILE_Release(0, "!", kName), 0);
    {
        OtherProgram other([] { return change_record("past") == errFileInUse; }, [] {}, 0);
        EXPECT_TRUE(other.holding()) << "one hold was still there";
    }
    ASSERT_EQ(FILE_Release(0, "!", kName), 0);
    {
        OtherProgram other([] { return change_record("past") == 0; }, [] {}, 0);
        EXPECT_TRUE(other.holding()) << "the last release let the file go";
    }
    EXPECT_EQ(record_text(), "past");
}

TEST_F(HoldTest, MissingFilesAndTheRamDiskCannotBeHeld) {
    EXPECT_EQ(FILE_Hold(0, "!", "none.PDB"), errFileCannotOpen);
    EXPECT_EQ(FILE_Hold(volRamDisk, "", "x"), errFileBadVolume);
    EXPECT_EQ(FILE_Release(0, "!", kName), errFileCannotOpen);
}

} // namespace
