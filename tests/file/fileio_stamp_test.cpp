// File stamps: what identifies one version of a file, as the listing and a
// direct look report it, and when a stamp is settled enough to trust.
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "tests/support/file_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

class StampTest : public FileModuleTest {
  protected:
    // The stamp the listing of the program's folder gives for name.
    bool listed_stamp(const char* name, FileStamp* out) {
        DirListing* listing = nullptr;
        if (FILE_DirOpen(&listing, volDocuments, "!") != 0) return false;
        char entry[kFileListNameMax];
        bool found = false;
        while (!found && FILE_DirNext(listing, entry, nullptr, nullptr, nullptr, nullptr) == 0)
            found = std::string(entry) == name && FILE_DirStamp(listing, out);
        FILE_DirClose(&listing);
        return found;
    }
};

int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

TEST_F(StampTest, ListingAndDirectLookAgreeAndARewriteOfTheSameSizeChangesIt) {
    write_host_file(app + "a.bin", "12345");
    FileStamp direct, listed;
    ASSERT_TRUE(FILE_GetStamp(volDocuments, "!", "a.bin", &direct));
    ASSERT_TRUE(listed_stamp("a.bin", &listed));
    EXPECT_EQ(direct, listed);
    struct stat st {};
    ASSERT_EQ(stat((app + "a.bin").c_str(), &st), 0);
    EXPECT_EQ(direct.inode, uint64_t(st.st_ino));
    EXPECT_EQ(direct.size, 5);

    // Past the host clock's coarse tick, the same number of bytes written
    // again gives another stamp.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    write_host_file(app + "a.bin", "54321");
    FileStamp after;
    ASSERT_TRUE(FILE_GetStamp(volDocuments, "!", "a.bin", &after));
    EXPECT_EQ(after.size, direct.size);
    EXPECT_FALSE(after == direct);
}

TEST_F(StampTest, OnlyRegularFilesHaveStamps) {
    FileStamp s;
    EXPECT_FALSE(FILE_GetStamp(volDocuments, "!", "missing.bin", &s));
    ASSERT_EQ(FILE_MakeDir(volDocuments, "!", "sub"), 0);
    EXPECT_FALSE(FILE_GetStamp(volDocuments, "!", "sub", &s));
    EXPECT_FALSE(listed_stamp("sub", &s)) << "a folder in the listing";
}

TEST_F(StampTest, AStampSettlesTwoSecondsAfterTheLastChange) {
    const int64_t second = 1000000000;
    struct Case {
        const char* what;
        int64_t modifiedAgo, changedAgo;
        bool settled;
    };
    const Case cases[] = {
        {"changed just now", 3 * second, 0, false},
        {"written just now", 0, 0, false},
        {"changed 1.9 s ago", 3 * second, 19 * second / 10, false},
        {"both 2.1 s ago", 21 * second / 10, 21 * second / 10, true},
        {"modified in the future", -60 * second, 3 * second, false},
    };
    for (const Case& c : cases) {
        FileStamp s;
        const int64_t now = now_ns();
        s.modified = now - c.modifiedAgo;
        s.changed = now - c.changedAgo;
        EXPECT_EQ(FILE_StampSettled(s), c.settled) << c.what;
    }
}

} // namespace
