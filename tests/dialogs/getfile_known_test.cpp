// The chooser's memory of database files it read, by file stamp: a rescan
// trusts it only for the very same, settled version of a file.
#include "vesk/common/memory.h"
#include "vesk/vesk_src/gui/getfile.h"
#include "vesk/vesk_src/gui/getfile_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

class GetFileKnownTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(MEM_Init(), 0);
        std::memset(&st, 0, sizeof st);
    }
    void TearDown() override {
        gf_store_free(&st);
        MEM_Shutdown();
    }
    // A stamp of a file last changed ten seconds ago.
    static FileStamp settled(uint64_t inode) {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        FileStamp s;
        s.device = 7;
        s.inode = inode;
        s.size = 1000;
        // Times are nanoseconds since the epoch; the change time is set 5 ns after the write time.
        s.modified = (int64_t{t.tv_sec} - 10) * 1000000000;
        s.changed = s.modified + 5;
        return s;
    }
    GetFileState st;
};

TEST_F(GetFileKnownTest, OnlyTheSameVersionOfTheFileIsKnown) {
    const FileStamp s = settled(42);
    gf_remember_db(&st, s, FCC("PalM"), FCC("Data"), FCC("VxRb"));
    FourCC kind = 0, type = 0, creator = 0;
    // The very same stamp is known and hands back the three codes given when it was remembered.
    ASSERT_TRUE(gf_known_db(&st, s, &kind, &type, &creator));
    EXPECT_EQ(kind, FCC("PalM"));
    EXPECT_EQ(type, FCC("Data"));
    EXPECT_EQ(creator, FCC("VxRb"));

    struct Case {
        const char* what;
        void (*change)(FileStamp&);
    };
    // Each case changes one field of the stamp, and any single change makes the file unknown.
    const Case cases[] = {
        {"another file", [](FileStamp& x) { x.inode++; }},
        {"another device", [](FileStamp& x) { x.device++; }},
        {"another size", [](FileStamp& x) { x.size++; }},
        {"written again", [](FileStamp& x) { x.modified++; }},
        {"retyped in place", [](FileStamp& x) { x.changed++; }},
    };
    for (const Case& c : cases) {
        FileStamp other = s;
        c.change(other);
        EXPECT_FALSE(gf_known_db(&st, other, nullptr, nullptr, nullptr)) << c.what;
    }
}

TEST_F(GetFileKnownTest, AFreshStampIsNotRememberedAndANewVersionReplacesTheOld) {
    FileStamp fresh = settled(1);
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    // Both times are set to the present moment, so this stamp is too fresh to be stored.
    fresh.changed = fresh.modified = int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
    gf_remember_db(&st, fresh, FCC("PalM"), FCC("Data"), FCC("VxRb"));
    EXPECT_FALSE(gf_known_db(&st, fresh, nullptr, nullptr, nullptr))
        << "a file changed just now may change again without a new stamp";

    const FileStamp old = settled(2);
    gf_remember_db(&st, old, FCC("PalM"), FCC("Data"), FCC("VxRb"));
    FileStamp retyped = old;
    // Same device, inode and size but a later change time: remembering it replaces the older entry
    // instead of adding a second one.
    retyped.changed += 1000;
    gf_remember_db(&st, retyped, FCC("PalM"), FCC("TEXT"), FCC("VxRb"));
    FourCC type = 0;
    EXPECT_FALSE(gf_known_db(&st, old, nullptr, nullptr, nullptr));
    ASSERT_TRUE(gf_known_db(&st, retyped, nullptr, &type, nullptr));
    EXPECT_EQ(type, FCC("TEXT"));
    // One entry in all, since the fresh stamp was never stored and the retyped one replaced the
    // old one.
    EXPECT_EQ(st.knownCount, 1);
}

TEST_F(GetFileKnownTest, ManyFilesAreAllKept) {
    // 250 different inodes, each with its own type i, so every lookup below must find its own
    // entry and not another's.
    for (uint64_t i = 0; i < 250; i++)
        gf_remember_db(&st, settled(1000 + i), FCC("PalM"), FourCC(i), FCC("VxRb"));
    for (uint64_t i = 0; i < 250; i++) {
        FourCC type = 0;
        ASSERT_TRUE(gf_known_db(&st, settled(1000 + i), nullptr, &type, nullptr)) << i;
        EXPECT_EQ(type, FourCC(i));
    }
}

} // namespace
