// Changes inside an atomic operation: they must give exactly the file the
// same changes give one by one, whether the database is worked on in memory
// or outgrows that and is worked on in place, and a rollback must give back
// the old file either way.
#include "tests/dbase/dbase_fixture.h"

#include <functional>

namespace {

using Steps = std::function<void(FileRef*)>;

RawDb records(int n, size_t size) {
    RawDb raw;
    for (int i = 0; i < n; ++i)
        raw.records.push_back({std::string(size + size_t(i % 7), char('A' + i % 26)),
                               uint8_t(i % 16), uint32_t(0x200 + i)});
    return raw;
}

int16_t by_first_byte(const void* a, int32_t, const void* b, int32_t, uintptr_t) {
    uint8_t x = *static_cast<const uint8_t*>(a), y = *static_cast<const uint8_t*>(b);
    return int16_t(x > y ? 1 : x < y ? -1 : 0);
}

// A batch such as a merge makes: insertions and removals all over the file,
// record writes, attribute and id changes, a resize, a move and a sort.
void mixed_batch(FileRef* db) {
    for (uint16_t k = 0; k < 6; ++k) {
        uint16_t at = uint16_t((k * 5) % (DB_RecordCount(db) + 1));
        ASSERT_EQ(DB_InsertRecords(db, at, 30 + k, 1, nullptr), 0);
        ASSERT_EQ(DB_WriteRecord(db, at, 0, 3, "new"), 0);
        uint16_t flags = dbRecDirty, cat = k;
        ASSERT_EQ(DB_RecordSetAttr(db, at, &flags, &cat), 0);
        const uint8_t uid[3] = {9, 8, uint8_t(k)};
        ASSERT_EQ(DB_RecordSetUniqueId(db, at, uid), 0);
    }
    ASSERT_EQ(DB_RemoveRecords(db, 2, 3, nullptr), 0);
    ASSERT_EQ(DB_ResizeRecord(db, 4, 5, nullptr), 0);
    ASSERT_EQ(DB_ResizeRecord(db, 1, 700, nullptr), 0);
    ASSERT_EQ(DB_MoveRecords(db, 0, 6, 2, nullptr), 0);
    DbRecord* held = nullptr;
    ASSERT_NE(DB_GetRecord(&held, db, 3, 0, 0), nullptr);
    ASSERT_EQ(DB_RecordFill(held, 1, '*', 4), 0);
    DB_ReleaseRecord(&held);
    ASSERT_EQ(DB_Sort(db, by_first_byte, 0), 0);
    ASSERT_EQ(DB_RemoveRecords(db, uint16_t(DB_RecordCount(db) - 1), 1, nullptr), 0);
}

class DbAtomic : public DbTest {
  protected:
    // The file the steps give one by one, and the file they give inside an
    // atomic operation that is then committed or rolled back.
    std::string one_by_one(const std::string& old, const Steps& steps) {
        put_file("A.pdb", old);
        FileRef* db = open("A.pdb");
        steps(db);
        FILE_Close(&db);
        return read_host_file(path("A.pdb"));
    }
    std::string atomic(const std::string& old, const Steps& steps, bool commit) {
        std::string p = put_file("A.pdb", old);
        FileRef* db = open("A.pdb");
        EXPECT_EQ(DB_BeginAtomic(db), 0);
        steps(db);
        EXPECT_EQ(commit ? DB_CommitAtomic(db) : DB_RollbackAtomic(db), 0);
        FILE_Close(&db);
        EXPECT_FALSE(journal_exists(p));
        return read_host_file(p);
    }
};

TEST_F(DbAtomic, ABatchGivesTheSameFileAsSingleChanges) {
    struct Case {
        const char* what;
        std::string old;
    } cases[] = {
        {"small database", build_db(records(12, 40))},
        {"chunks longer than a copy piece", build_db(records(20, 5000))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = one_by_one(c.old, mixed_batch);
        ASSERT_NE(expected, c.old);
        EXPECT_EQ(atomic(c.old, mixed_batch, true), expected);
        EXPECT_EQ(atomic(c.old, mixed_batch, false), c.old);
    }
}

TEST_F(DbAtomic, ADatabaseThatOutgrowsMemoryIsFinishedInPlace) {
    // 3.6 MB, then three records of 200 KB: more than one block of memory.
    const std::string old = build_db(records(36, 100000));
    const Steps steps = [](FileRef* db) {
        ASSERT_EQ(DB_InsertRecords(db, 3, 1000, 1, nullptr), 0);
        ASSERT_EQ(DB_WriteRecord(db, 3, 0, 4, "pre!"), 0);
        ASSERT_EQ(DB_InsertRecords(db, 10, 200000, 3, nullptr), 0);
        ASSERT_EQ(DB_WriteRecord(db, 11, 199990, 10, "0123456789"), 0);
        ASSERT_EQ(DB_RemoveRecords(db, 0, 2, nullptr), 0);
        ASSERT_EQ(DB_ResizeRecord(db, 5, 10, nullptr), 0);
        EXPECT_EQ(DB_RecordCount(db), 38);
    };
    const std::string expected = one_by_one(old, steps);
    EXPECT_EQ(atomic(old, steps, true), expected);
    EXPECT_EQ(atomic(old, steps, false), old);
}

TEST_F(DbAtomic, OtherOpenersReadTheChangesButAReaderCannotWrite) {
    const std::string old = build_db(records(5, 20));
    std::string p = put_file("A.pdb", old);
    FileRef* writer = open("A.pdb");
    FileRef* reader = open("A.pdb", fileModeRead);
    ASSERT_EQ(DB_BeginAtomic(writer), 0);
    ASSERT_EQ(DB_InsertRecords(writer, 0, 4, 1, nullptr), 0);
    ASSERT_EQ(DB_WriteRecord(writer, 0, 0, 4, "head"), 0);
    EXPECT_EQ(DB_RecordCount(reader), 6);
    char got[4] = {};
    ASSERT_EQ(DB_ReadRecord(reader, 0, 0, 4, got), 0);
    EXPECT_EQ(std::string(got, 4), "head");
    EXPECT_EQ(DB_WriteRecord(reader, 1, 0, 1, "!"), errFileWriteFailed);
    ASSERT_EQ(DB_CommitAtomic(writer), 0);
    FILE_Close(&reader);
    FILE_Close(&writer);
    std::vector<RawRecord> now = parse_records(read_host_file(p));
    ASSERT_EQ(now.size(), 6u);
    EXPECT_EQ(now[0].data, "head");
    EXPECT_EQ(now[1].data, std::string(20, 'A')) << "the reader wrote nothing";
}

} // namespace
