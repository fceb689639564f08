// Finding corresponding records (binary search, walks over equal keys,
// linear scan) and the names of role files.
#include "tests/cardsync/sync_fixture.h"

using namespace synctest;

namespace {

// SYNC_SearchSorted over a plain array; key -1 is the value searched for.
struct IntSearch {
    std::vector<int> values;
    int wanted;
    int compares = 0;
};
// Three-way comparison of the key against the record at probe, returning -1, 0 or 1; it also fails
// the test if a probe lies outside the array.
int32_t compare_ints(void* context, int32_t key, int32_t probe) {
    auto* s = static_cast<IntSearch*>(context);
    ++s->compares;
    EXPECT_GE(probe, 0);
    EXPECT_LT(probe, int32_t(s->values.size()));
    // A negative key stands for the wanted value, so the searched value need not be stored in the
    // array.
    int k = key < 0 ? s->wanted : s->values[size_t(key)];
    int p = s->values[size_t(probe)];
    return k < p ? -1 : k > p ? 1 : 0;
}

TEST(SearchSorted, GivesTheInsertionPositionOrMinusOneForExactOnly) {
    struct Case {
        int wanted;
        int32_t position;   // without flags
        int32_t exactOnly;  // with syncSearchExactOnly
    };
    const std::vector<int> values{10, 20, 30, 40, 50};
    // 25 is above 20 at index 1 and below 30 at index 2, so its insertion place is 2, and
    // exact-only gives -1 because no element equals it; 55 goes after the last index 4, giving 5.
    const Case cases[] = {
        {5, 0, -1}, {10, 0, 0}, {25, 2, -1}, {30, 2, 2}, {50, 4, 4}, {55, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        IntSearch s{values, c.wanted};
        EXPECT_EQ(SYNC_SearchSorted(-1, 0, 4, compare_ints, &s, 0), c.position);
        EXPECT_EQ(SYNC_SearchSorted(-1, 0, 4, compare_ints, &s, syncSearchExactOnly), c.exactOnly);
        // Both searches add to one counter, so this bounds their sum at ten comparisons.
        EXPECT_LE(s.compares, 2 * 5);
    }
    IntSearch empty{{}, 1};
    // An upper bound below the lower bound makes the range empty: the lower bound 3 comes back and
    // the callback is not called.
    EXPECT_EQ(SYNC_SearchSorted(-1, 3, 2, compare_ints, &empty, 0), 3);
    EXPECT_EQ(empty.compares, 0);
}

TEST(SearchSorted, AKeyFromTheArrayIsNeverItsOwnProbe) {
    // The key is a record of the array itself; the answer is its place
    // among the other records, counted as if it had been taken out.
    struct Case {
        std::vector<int> values;
        int32_t key;
        int32_t place;
    };
    // In the first row the key is value 5 at index 0; the other values 1, 4, 7, 9 put it after 4,
    // at place 2, although 5 itself stands out of order at index 0.
    const Case cases[] = {
        {{5, 1, 4, 7, 9}, 0, 2},
        {{1, 4, 9, 7, 8}, 2, 4},
        {{1, 4, 7, 5, 9}, 3, 2},
    };
    for (const Case& c : cases) {
        // wanted stays 0 and is not read, since every key here is a valid index.
        IntSearch s{c.values, 0};
        EXPECT_EQ(SYNC_SearchSorted(c.key, 0, 4, compare_ints, &s, 0), c.place) << c.key;
    }
}

// Fixture that writes databases to the local store and keeps each opened reference so TearDown can
// close it.
class Find : public SyncTest {
  protected:
    DbRef* open(const std::string& name, const Db& db) {
        put_local(name, db);
        DbRef* f = nullptr;
        EXPECT_EQ(FILE_Open(&f, 0, "!", name.c_str(), fileModeRead), 0);
        refs_.push_back(f);
        return f;
    }
    void TearDown() override {
        // Closes every reference opened by open() before the base class tears down.
        for (DbRef*& r : refs_) FILE_Close(&r);
        SyncTest::TearDown();
    }
    std::vector<DbRef*> refs_;
};

// Orders records by their first byte only, so "b1" to "b4" all compare equal and the search must
// walk among them.
int32_t compare_first_byte(const void* a, int32_t, const void* b, int32_t, uint16_t) {
    return int32_t(*static_cast<const uint8_t*>(a)) - int32_t(*static_cast<const uint8_t*>(b));
}
// Pairs two records when their second bytes agree, whatever their first.
uint32_t match_second_byte(DbRef* a, DbRef* b, uint16_t ia, uint16_t ib, const char*,
                           const char*, uint32_t, uintptr_t) {
    char x[2] = {}, y[2] = {};
    DB_ReadRecord(a, ia, 0, 2, x);
    DB_ReadRecord(b, ib, 0, 2, y);
    return x[1] == y[1];
}

TEST_F(Find, AbsentDatabasesAndLinearScans) {
    SyncContext ctx{};
    DbRef* src = open("S.PDB", data_db({"H", "b", "x"}));
    DbRef* dst = open("T.PDB", data_db({"H", "b", "q", "b"}));
    // A missing database on either side yields -2, not the -1 of a record not found.
    EXPECT_EQ(SYNC_FindRecord(&ctx, nullptr, 0, dst, 0, nullptr, true), -2);
    EXPECT_EQ(SYNC_FindRecord(&ctx, src, 0, nullptr, 0, nullptr, true), -2);
    // The record at the same index wins at once; otherwise the highest.
    EXPECT_EQ(SYNC_FindRecord(&ctx, src, 1, dst, 1, nullptr, true), 1);
    EXPECT_EQ(SYNC_FindRecord(&ctx, src, 2, dst, 1, nullptr, true), -1);
    DbRef* moved = open("M.PDB", data_db({"b", "H", "b"}));
    // The scan starts at index 1, so index 0 cannot be the same-index match; of the equal records
    // at 1 and 3 the highest, 3, is returned.
    EXPECT_EQ(SYNC_FindRecord(&ctx, moved, 0, dst, 1, nullptr, true), 3);
    // The first index to search bounds the scan.
    EXPECT_EQ(SYNC_FindRecord(&ctx, moved, 1, dst, 1, nullptr, true), -1);
}

TEST_F(Find, SortedSearchWalksEqualKeysToTheMatchingRecord) {
    SyncContext ctx{};
    ctx.compare = compare_first_byte;
    ctx.match = match_second_byte;
    DbRef* dst = open("T.PDB", data_db({"a1", "b1", "b2", "b3", "b4", "c1"}));
    DbRef* src = open("S.PDB", data_db({"b4", "bX", "b9", "a0", "d0"}));
    int32_t pos = -7;
    // With exact set, "b4" is found at index 4 although the comparison alone finds b1 to b4 equal;
    // pos starts at -7 so that a write to it shows.
    EXPECT_EQ(SYNC_FindRecord(&ctx, src, 0, dst, 0, &pos, true), 4);
    // Non-exact: the match callback picks among the records with key b.
    DbRef* other = open("O.PDB", data_db({"x", "b3", "b1"}));
    EXPECT_EQ(SYNC_FindRecord(&ctx, other, 1, dst, 0, nullptr, false), 3);
    EXPECT_EQ(SYNC_FindRecord(&ctx, other, 2, dst, 0, nullptr, false), 1);
    // "b9" matches none of b1 to b4 by second byte, so the walk ends without a record.
    EXPECT_EQ(SYNC_FindRecord(&ctx, src, 2, dst, 0, nullptr, false), -1);
    // An exact search reports where a missing record would go.
    EXPECT_EQ(SYNC_FindRecord(&ctx, src, 3, dst, 0, &pos, true), -1);
    // "a0" compares equal to "a1" by first byte but is not byte-equal, so its place is 0, before
    // the run of equal keys.
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(SYNC_FindRecord(&ctx, src, 4, dst, 0, &pos, true), -1);
    // "d0" sorts after every record, so its place is the record count 6.
    EXPECT_EQ(pos, 6);
}

TEST_F(Find, RecordsEqualComparesSizeAndBytes) {
    DbRef* a = open("A.PDB", data_db({"abc", "", "abc"}));
    DbRef* b = open("B.PDB", data_db({"abc", "", "abd", "ab"}));
    EXPECT_TRUE(SYNC_RecordsEqual(a, 0, b, 0));
    EXPECT_TRUE(SYNC_RecordsEqual(a, 1, b, 1));
    EXPECT_FALSE(SYNC_RecordsEqual(a, 2, b, 2));
    // Equal leading bytes do not help when the sizes differ.
    EXPECT_FALSE(SYNC_RecordsEqual(a, 0, b, 3));
    // A null database compares unequal rather than failing.
    EXPECT_FALSE(SYNC_RecordsEqual(a, 0, nullptr, 0));
}

TEST_F(Find, RoleFileNames) {
    struct Case {
        const char* local;
        const char* suffix;
        const char* exported;
        const char* back;
    };
    const Case cases[] = {
        {"My Bank.PDB", "", "My_Bank.PDB", "My_Bank.PDB"},
        {"My Bank.PDB", "_R1", "My_Bank_R1.PDB", "My_Bank.PDB"},
        {"notes.pdb", "_L2", "notes_L2.pdb", "notes.pdb"},
        {"plain", "_L3", "plain_L3", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        SyncLocation loc{};
        STR_Copy(loc.suffix, c.suffix);
        char out[kSyncNameMax];
        // Spaces become underscores and the suffix goes in before the extension, so "My Bank.PDB"
        // with "_R1" gives "My_Bank_R1.PDB".
        ASSERT_EQ(SYNC_ExportName(&loc, 0, c.local, out), 0);
        EXPECT_STREQ(out, c.exported);
        // The same buffer is input and output; the suffix is removed but the underscores stay, so
        // the spaced name does not come back.
        ASSERT_EQ(SYNC_LocalName(&loc, 0, out, out), 0);
        EXPECT_STREQ(out, c.back);
    }
    // Crossing volumes that both keep databases as files adds ".PDB".
    SyncLocation card{};
    card.volume = 2;
    char out[kSyncNameMax];
    ASSERT_EQ(SYNC_ExportName(&card, 0, "Bank", out), 0);
    EXPECT_STREQ(out, "Bank.PDB");
    // kSyncNameMax characters leave no room for the terminator and ".PDB", so the name is refused.
    std::string tooLong(kSyncNameMax, 'x');
    EXPECT_EQ(SYNC_ExportName(&card, 0, tooLong.c_str(), out), errFileBadName);
}

TEST(RoleSuffix, OnlyALastOccurrenceAtTheEndCounts) {
    struct Case {
        const char* name;
        const char* suffix;
        bool has;
    };
    // Matching ignores case and looks only at the last occurrence, which must end the name or
    // stand right before ".PDB"; "_R1x_R1.PDB" counts through its second occurrence, and an empty
    // suffix does not count.
    const Case cases[] = {
        {"My_Bank_R1.PDB", "_R1", true},  {"my_bank_r1.pdb", "_R1", true},
        {"Bank_R1", "_R1", true},         {"A_R1_B.PDB", "_R1", false},
        {"_R1x_R1.PDB", "_R1", true},     {"Bank_R1.PDB_R1x", "_R1", false},
        {"Bank_R1.PDBX", "_R1", false},   {"Bank.PDB", "", false},
        {"R1", "_R1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SYNC_HasRoleSuffix(c.name, c.suffix), c.has) << c.name;
}

TEST(TargetVolume, IsTheNumberAfterTheFirstLineFeed) {
    EXPECT_EQ(SYNC_TargetVolume("Disk E:/\n-204"), -204);
    EXPECT_EQ(SYNC_TargetVolume("HotSync [Ann]\n-101\n/p/backup\n/p/Install\nAnn"), -101);
    EXPECT_EQ(SYNC_TargetVolume("Windows Desktop\n1"), 1);
    // Without a line feed, or with no string at all, the volume is -1.
    EXPECT_EQ(SYNC_TargetVolume("no line feed"), -1);
    EXPECT_EQ(SYNC_TargetVolume(nullptr), -1);
}

} // namespace
