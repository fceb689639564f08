// Crash safety: writes stop for good after k successful write calls (as if
// the machine stopped), for every k; reopening the database must then give
// exactly the database before the change (the change failed) or after it
// (the change reported success), and no journal may be left.
#include "tests/dbase/dbase_fixture.h"

#include <filesystem>
#include <functional>

namespace {

using Op = std::function<Err(FileRef*)>;

class DbCrash : public DbTest {
  protected:
    void every_crash_point(const std::string& old, const Op& op, const std::string& what) {
        every_crash_point_after(old, Op(), op, what);
    }

    // As above, after an earlier change made by prepare (which leaves its
    // journal file behind for op to write over) and with a second opener
    // of the database that has been used in between: "before" is then the
    // database after prepare.
    void every_crash_point_after(const std::string& old, const Op& prepare, const Op& op,
                                 const std::string& what) {
        const char* name = "Crash.pdb";
        std::string p = put_file(name, old);
        std::string before = old;
        FileRef* other = nullptr;
        auto start = [&]() {
            write_host_file(p, old);
            std::filesystem::remove(p + "-journal");
            FileRef* db = open(name);
            if (prepare) {
                EXPECT_EQ(prepare(db), 0) << what;
                before = read_host_file(p);
                other = open(name, fileModeRead);
                EXPECT_GT(DB_RecordCount(other), 0) << what;
            }
            return db;
        };
        auto finish = [&](FileRef** db) {
            FILE_Close(db);
            FILE_Close(&other);
        };
        FileRef* db = start();
        ASSERT_EQ(op(db), 0) << what;
        finish(&db);
        const std::string updated = read_host_file(p);
        ASSERT_NE(updated, before) << what;
        ASSERT_FALSE(journal_exists(p)) << what;
        for (int k = 0;; ++k) {
            db = start();
            FILE_FaultInject(k);
            Err err = op(db);
            FILE_FaultInject(-1);
            finish(&db);
            // The first use after opening rolls a left-over journal back;
            // alternate between read-only and read-write openers.
            db = open(name, k % 2 ? fileModeRead : fileModeReadWrite);
            uint16_t count = DB_RecordCount(db);
            FILE_Close(&db);
            const std::string now = read_host_file(p);
            ASSERT_TRUE(now == (err == 0 ? updated : before))
                << what << ": stopped after " << k << " writes, result " << std::hex << err
                << ", size " << std::dec << now.size() << " (old " << before.size() << ", new "
                << updated.size() << "), count " << count;
            ASSERT_FALSE(journal_exists(p)) << what << " k=" << k;
            if (err == 0) break;
            ASSERT_LT(k, 5000) << what;
        }
    }
};

// 30 records of about 2 KB: every shift is longer than one 32 KiB chunk.
const std::string& big() {
    static const std::string bytes = build_db(sample(30, 2000));
    return bytes;
}

TEST_F(DbCrash, InsertAtHeadMiddleAndEnd) {
    for (uint16_t at : {0, 15, 30})
        every_crash_point(big(), [at](FileRef* db) { return DB_InsertRecords(db, at, 100, 3, nullptr); },
                          "insert at " + std::to_string(at));
}

TEST_F(DbCrash, RemoveAtHeadMiddleAndEnd) {
    struct {
        uint16_t at, n;
    } cases[] = {{0, 1}, {14, 2}, {29, 1}};
    for (auto c : cases)
        every_crash_point(big(), [c](FileRef* db) { return DB_RemoveRecords(db, c.at, c.n, nullptr); },
                          "remove at " + std::to_string(c.at));
}

TEST_F(DbCrash, ResizeAtHeadMiddleAndEnd) {
    struct {
        uint16_t at;
        int32_t size;
    } cases[] = {{0, 40000}, {15, 10}, {29, 3000}, {29, 0}};
    for (auto c : cases)
        every_crash_point(big(), [c](FileRef* db) { return DB_ResizeRecord(db, c.at, c.size, nullptr); },
                          "resize " + std::to_string(c.at) + " to " + std::to_string(c.size));
}

TEST_F(DbCrash, MoveAndSort) {
    struct {
        uint16_t from, to, n;
    } cases[] = {{0, 29, 1}, {28, 0, 2}, {10, 20, 5}};
    for (auto c : cases)
        every_crash_point(big(), [c](FileRef* db) { return DB_MoveRecords(db, c.from, c.to, c.n, nullptr); },
                          "move " + std::to_string(c.from) + " to " + std::to_string(c.to));
    auto descending = [](const void* a, int32_t, const void* b, int32_t, uintptr_t) -> int16_t {
        return int16_t(*static_cast<const uint8_t*>(b) - *static_cast<const uint8_t*>(a));
    };
    every_crash_point(big(), [&](FileRef* db) { return DB_Sort(db, descending, 0); }, "sort");
}

TEST_F(DbCrash, CountsGoingZeroOneZero) {
    every_crash_point("", [](FileRef* db) { return DB_InsertRecords(db, 0, 5, 2, nullptr); },
                      "insert into an empty file");
    every_crash_point("", [](FileRef* db) {
        return DB_SetInfo(db, 0, "Named", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }, "set info on an empty file");
    every_crash_point(build_db(sample(0, 0)),
                      [](FileRef* db) { return DB_InsertRecords(db, 0, 40000, 1, nullptr); },
                      "0 -> 1");
    every_crash_point(build_db(sample(1, 40000)),
                      [](FileRef* db) { return DB_RemoveRecords(db, 0, 1, nullptr); }, "1 -> 0");
}

TEST_F(DbCrash, ChangesThatWriteOverAnEarlierJournal) {
    // The earlier change leaves a longer journal, whose records must never
    // be taken for the later change's; the second opener must not take the
    // kept journal file away from the first.
    auto grow = [](FileRef* db) { return DB_ResizeRecord(db, 0, 50000, nullptr); };
    every_crash_point_after(big(), grow,
                            [](FileRef* db) { return DB_InsertRecords(db, 15, 100, 2, nullptr); },
                            "insert after a resize");
    every_crash_point_after(big(), grow,
                            [](FileRef* db) { return DB_RemoveRecords(db, 0, 1, nullptr); },
                            "remove after a resize");
}

TEST_F(DbCrash, AtomicOperationIsAllOrNothing) {
    every_crash_point(big(), [](FileRef* db) { return atomic_writes(db, 30); },
                      "atomic writes and changes");
}

TEST_F(DbCrash, ChangesThroughASecondOpenerBelongToTheAtomicOperation) {
    // While one opener holds an atomic operation, another opener's changes
    // join it: they are kept or undone with it, and the operation's journal
    // (which holds the whole original file) stays intact.
    const char* name = "Shared.pdb";
    const std::string old = big();
    std::string p = put_file(name, old);
    auto run = [&](int k, std::string* after) {
        write_host_file(p, old);
        FileRef* a = open(name);
        FileRef* b = open(name);
        EXPECT_EQ(DB_BeginAtomic(a), 0);
        EXPECT_EQ(DB_WriteRecord(a, 0, 0, 4, "ENC!"), 0);
        EXPECT_EQ(DB_InsertRecords(b, 10, 300, 1, nullptr), 0);
        EXPECT_EQ(DB_ResizeRecord(b, 0, 10, nullptr), 0);
        EXPECT_EQ(DB_BeginAtomic(b), errDbRun) << "one atomic operation per file";
        FILE_FaultInject(k);
        Err err = DB_CommitAtomic(a);
        FILE_FaultInject(-1);
        if (after != nullptr) *after = read_host_file(p);
        FILE_Close(&b);
        FILE_Close(&a);
        return err;
    };
    std::string updated;
    ASSERT_EQ(run(-1, &updated), 0);
    ASSERT_EQ(parse_records(updated).size(), 31u);
    EXPECT_EQ(parse_records(updated)[0].data, "ENC!" + std::string(6, 'a'));
    for (int k = 0;; ++k) {
        Err err = run(k, nullptr);
        FileRef* db = open(name, fileModeRead);
        DB_RecordCount(db);
        FILE_Close(&db);
        ASSERT_TRUE(read_host_file(p) == (err == 0 ? updated : old)) << "stopped after " << k;
        ASSERT_FALSE(journal_exists(p)) << k;
        if (err == 0) break;
        ASSERT_LT(k, 100);
    }

    // A rollback undoes the other opener's changes too.
    write_host_file(p, old);
    FileRef* a = open(name);
    FileRef* b = open(name);
    ASSERT_EQ(DB_BeginAtomic(a), 0);
    ASSERT_EQ(DB_RemoveRecords(b, 0, 5, nullptr), 0);
    EXPECT_EQ(DB_RecordCount(a), 25);
    ASSERT_EQ(DB_RollbackAtomic(a), 0);
    EXPECT_EQ(DB_RecordCount(b), 30);
    FILE_Close(&b);
    FILE_Close(&a);
    EXPECT_EQ(read_host_file(p), old);
}

} // namespace
