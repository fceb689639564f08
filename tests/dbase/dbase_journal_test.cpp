// The rollback journal and atomic operations.
#include "tests/dbase/dbase_fixture.h"

#include <filesystem>

namespace {

class DbJournal : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        RawDb raw;
        // Four 6-byte records, aaaaaa to dddddd.
        for (int i = 0; i < 4; ++i) raw.records.push_back({std::string(6, char('a' + i)), 0, 0});
        old_ = build_db(raw);
        path_ = put_file("J.pdb", old_);
    }
    std::string old_;
    std::string path_;
};

TEST_F(DbJournal, RollbackUndoesEveryChangeSinceBegin) {
    FileRef* db = open("J.pdb");
    ASSERT_EQ(DB_BeginAtomic(db), 0);
    // Beginning an atomic operation creates the journal at once.
    EXPECT_TRUE(journal_exists(path_));
    ASSERT_EQ(DB_WriteRecord(db, 0, 0, 3, "XYZ"), 0);
    ASSERT_EQ(DB_InsertRecords(db, 2, 50, 1, nullptr), 0);
    // After the insert at 2 there are five records, so index 4 is the original dddddd.
    ASSERT_EQ(DB_RemoveRecords(db, 4, 1, nullptr), 0);
    uint16_t cat = 7;
    ASSERT_EQ(DB_RecordSetAttr(db, 1, nullptr, &cat), 0);
    char head[3] = {};
    ASSERT_EQ(DB_ReadRecord(db, 0, 0, 3, head), 0);
    EXPECT_EQ(std::string(head, 3), "XYZ") << "the changes are there before the rollback";
    EXPECT_EQ(DB_RecordSize(db, 2), 50);
    ASSERT_EQ(DB_RollbackAtomic(db), 0);
    // Every change, the category one included, is undone to the byte.
    EXPECT_EQ(read_host_file(path_), old_);
    EXPECT_FALSE(journal_exists(path_));
    EXPECT_EQ(DB_RecordCount(db), 4) << "caches follow the rollback";
    EXPECT_EQ(DB_RollbackAtomic(db), errDbRun) << "nothing open any more";
    FILE_Close(&db);
}

TEST_F(DbJournal, CommitKeepsTheChangesAndNestedCallsCount) {
    FileRef* db = open("J.pdb");
    ASSERT_EQ(DB_BeginAtomic(db), 0);
    // Nested begins count up, and each needs its own commit.
    ASSERT_EQ(DB_BeginAtomic(db), 0);
    ASSERT_EQ(DB_WriteRecord(db, 3, 0, 2, "QQ"), 0);
    ASSERT_EQ(DB_CommitAtomic(db), 0);
    EXPECT_TRUE(journal_pending(path_)) << "only the outermost commit acts";
    ASSERT_EQ(DB_CommitAtomic(db), 0);
    EXPECT_FALSE(journal_pending(path_));
    // Record 3 with "QQ" over its first two bytes.
    EXPECT_EQ(parse_records(read_host_file(path_))[3].data, "QQdddd");
    // A third commit has no begin left to match.
    EXPECT_EQ(DB_CommitAtomic(db), errDbRun);
    FILE_Close(&db);
}

TEST_F(DbJournal, InnerRollbackMakesTheOuterCommitFail) {
    FileRef* db = open("J.pdb");
    ASSERT_EQ(DB_BeginAtomic(db), 0);
    ASSERT_EQ(DB_BeginAtomic(db), 0);
    ASSERT_EQ(DB_WriteRecord(db, 0, 0, 1, "!"), 0);
    // The inner rollback restores the file, and the outer commit then fails.
    ASSERT_EQ(DB_RollbackAtomic(db), 0);
    EXPECT_NE(DB_CommitAtomic(db), 0);
    EXPECT_EQ(read_host_file(path_), old_);
    FILE_Close(&db);
}

TEST_F(DbJournal, ClosingWithoutCommitRollsBack) {
    FileRef* db = open("J.pdb");
    ASSERT_EQ(DB_BeginAtomic(db), 0);
    // Grows record 1 to 1000 bytes, which closing without a commit must undo.
    ASSERT_EQ(DB_ResizeRecord(db, 1, 1000, nullptr), 0);
    FILE_Close(&db);
    EXPECT_EQ(read_host_file(path_), old_);
    EXPECT_FALSE(journal_exists(path_));
}

TEST_F(DbJournal, AnotherOpenerDoesNotRollBackAChangeInProgress) {
    FileRef* a = open("J.pdb");
    ASSERT_EQ(DB_BeginAtomic(a), 0);
    ASSERT_EQ(DB_WriteRecord(a, 0, 0, 1, "#"), 0);
    // A second, read-only opener while a's operation is still open.
    FileRef* b = open("J.pdb", fileModeRead);
    EXPECT_EQ(DB_RecordCount(b), 4);
    char first = 0;
    ASSERT_EQ(DB_ReadRecord(b, 0, 0, 1, &first), 0);
    EXPECT_EQ(first, '#') << "b sees a's change and leaves the journal alone";
    FILE_Close(&b);
    ASSERT_EQ(DB_CommitAtomic(a), 0);
    FILE_Close(&a);
    // a's committed change is the first byte of record 0.
    EXPECT_EQ(parse_records(read_host_file(path_))[0].data, "#aaaaa");
}

TEST_F(DbJournal, JournalFileIsKeptWhileOpenAndRemovedAtClose) {
    FileRef* db = open("J.pdb");
    // A single change outside any atomic operation still makes a journal.
    ASSERT_EQ(DB_InsertRecords(db, 0, 10, 1, nullptr), 0);
    EXPECT_TRUE(journal_exists(path_)) << "kept for the next change";
    EXPECT_FALSE(journal_pending(path_)) << "retired: a crash now keeps the change";
    // Removing record 0 takes out the 10-byte record just inserted, so the file ends as it began.
    ASSERT_EQ(DB_RemoveRecords(db, 0, 1, nullptr), 0);
    EXPECT_FALSE(journal_pending(path_));
    FILE_Close(&db);
    EXPECT_FALSE(journal_exists(path_));
    EXPECT_EQ(read_host_file(path_), old_);
}

TEST_F(DbJournal, KeptJournalStaysUntilTheLastOpenerCloses) {
    FileRef* a = open("J.pdb");
    FileRef* b = open("J.pdb");
    ASSERT_EQ(DB_WriteRecord(a, 0, 0, 1, "A"), 0);
    ASSERT_EQ(DB_InsertRecords(b, 4, 3, 1, nullptr), 0);
    FILE_Close(&a);
    EXPECT_TRUE(journal_exists(path_)) << "b still keeps it";
    ASSERT_EQ(DB_InsertRecords(b, 5, 3, 1, nullptr), 0);
    FILE_Close(&b);
    EXPECT_FALSE(journal_exists(path_));
    // Four records plus one from each of b's inserts makes six.
    EXPECT_EQ(parse_records(read_host_file(path_)).size(), 6u);
}

TEST_F(DbJournal, DamagedJournalsAreIgnoredAndRemoved) {
    // Make a real journal by stopping a change half-way, then damage it.
    FileRef* db = open("J.pdb");
    FILE_FaultInject(4); // the journal is written and flushed; the file is not
    EXPECT_NE(DB_InsertRecords(db, 0, 10, 1, nullptr), 0);
    FILE_FaultInject(-1);
    FILE_Close(&db);
    ASSERT_TRUE(journal_exists(path_));
    std::string journal = read_host_file(path_ + "-journal");
    // Long enough both for the cut at 20 and for overwriting bytes 36 to 39.
    ASSERT_GT(journal.size(), 40u);
    // Three ways to damage the journal: the header cut at 20 bytes, the four checksum bytes at 36
    // replaced, or an empty file.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"torn header", journal.substr(0, 20)},
        {"bad header checksum", journal.substr(0, 36) + "XXXX" + journal.substr(40)},
        {"empty", ""},
    };
    const std::string garbage = "garbage that must never be written back into the database";
    for (const Case& c : cases) {
        // Each case gets a fresh database and its damaged journal.
        write_host_file(path_, old_);
        write_host_file(path_ + "-journal", c.bytes);
        db = open("J.pdb");
        EXPECT_EQ(DB_RecordCount(db), 4) << c.what;
        FILE_Close(&db);
        EXPECT_EQ(read_host_file(path_), old_) << c.what;
        EXPECT_FALSE(journal_exists(path_)) << c.what;
    }
    // A record whose checksum fails ends the replay: only the header's
    // original size is restored.
    std::string torn = journal;
    // Flipping the journal's last byte breaks the checksum of its final record.
    torn[torn.size() - 1] ^= 0x5A;
    // The file has grown past its original size, as an interrupted insert would leave it.
    write_host_file(path_, old_ + "tail added by the interrupted change");
    write_host_file(path_ + "-journal", torn);
    db = open("J.pdb");
    EXPECT_EQ(DB_RecordCount(db), 4);
    FILE_Close(&db);
    // The header alone is enough to cut the file back to its original size.
    EXPECT_EQ(read_host_file(path_), old_);
}

TEST_F(DbJournal, FailedChangeIsUndoneBeforeTheNextUse) {
    FileRef* db = open("J.pdb");
    // A stop after 6 writes, partway through the removal.
    FILE_FaultInject(6);
    EXPECT_NE(DB_RemoveRecords(db, 0, 2, nullptr), 0);
    FILE_FaultInject(-1);
    // Same FileRef, machine running again: the next call rolls back first.
    EXPECT_EQ(DB_RecordCount(db), 4);
    FILE_Close(&db);
    EXPECT_EQ(read_host_file(path_), old_);
    EXPECT_FALSE(journal_exists(path_));
}

TEST_F(DbJournal, UnrecoverableJournalGivesAClearError) {
    FileRef* db = open("J.pdb");
    // A stop after 5 writes that stays in force for the following calls.
    FILE_FaultInject(5);
    EXPECT_NE(DB_InsertRecords(db, 4, 8, 1, nullptr), 0);
    // The machine stays stopped: rolling back cannot write either.
    EXPECT_EQ(DB_InsertRecords(db, 0, 8, 1, nullptr), errDbJournal);
    EXPECT_EQ(DB_GetInfo(db, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr),
              errDbJournal);
    FILE_FaultInject(-1);
    FILE_Close(&db);
    db = open("J.pdb");
    // With writes allowed again, a fresh open rolls the change back.
    EXPECT_EQ(DB_RecordCount(db), 4);
    FILE_Close(&db);
    EXPECT_EQ(read_host_file(path_), old_);
}

} // namespace
