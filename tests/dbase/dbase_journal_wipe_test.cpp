// What a journal keeps once its change is done: when another opener keeps
// the journal file for its own next change, the bytes saved by a change
// that is over (the store before it was enciphered, say) are wiped, and the
// other opener's next change is still guarded by the file.
#include "tests/dbase/dbase_fixture.h"

namespace {

class DbJournalWipe : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        RawDb raw;
        for (const char* r : {"Konto 4711", "PIN 9382", "Tresor 5510"})
            raw.records.push_back({r, 0, 0});
        old_ = build_db(raw);
        path_ = put_file("W.pdb", old_);
    }
    std::string old_;
    std::string path_;
};

TEST_F(DbJournalWipe, AClosingOpenerWipesWhatItsChangeSavedWhileAnotherKeepsTheFile) {
    FileRef* keeper = open("W.pdb");
    FileRef* changer = open("W.pdb");
    // The keeper's own change leaves it holding the journal file.
    ASSERT_EQ(DB_InsertRecords(keeper, 3, 3, 1, nullptr), 0);
    ASSERT_TRUE(journal_exists(path_));
    // A whole change by the other opener, as enciphering a store is: the
    // journal then holds every record as it was before.
    ASSERT_EQ(DB_BeginAtomic(changer), 0);
    for (uint16_t i = 0; i < 3; ++i) ASSERT_EQ(DB_WriteRecord(changer, i, 0, 3, "***"), 0);
    ASSERT_EQ(DB_CommitAtomic(changer), 0);
    ASSERT_NE(read_host_file(path_ + "-journal").find("PIN 9382"), std::string::npos)
        << "the journal held the records before the change";
    FILE_Close(&changer);

    ASSERT_TRUE(journal_exists(path_)) << "the keeper still keeps the file";
    const std::string left = read_host_file(path_ + "-journal");
    for (const char* before : {"Konto", "PIN 9382", "Tresor 5510"})
        EXPECT_EQ(left.find(before), std::string::npos) << before;

    // The keeper's next change is still undone by its journal.
    const std::string now = read_host_file(path_);
    ASSERT_EQ(DB_BeginAtomic(keeper), 0);
    ASSERT_EQ(DB_WriteRecord(keeper, 1, 0, 3, "xyz"), 0);
    ASSERT_EQ(DB_RollbackAtomic(keeper), 0);
    EXPECT_EQ(read_host_file(path_), now);
    FILE_Close(&keeper);
    EXPECT_FALSE(journal_exists(path_));
}

// An opener that closes while another is in the middle of a change leaves
// the journal alone: a crash now still needs it.
TEST_F(DbJournalWipe, AChangeInProgressKeepsItsJournalWhenAnotherOpenerCloses) {
    FileRef* leaver = open("W.pdb");
    FileRef* changer = open("W.pdb");
    ASSERT_EQ(DB_InsertRecords(leaver, 3, 3, 1, nullptr), 0);
    const std::string before = read_host_file(path_);
    ASSERT_EQ(DB_BeginAtomic(changer), 0);
    ASSERT_EQ(DB_WriteRecord(changer, 1, 0, 3, "***"), 0);
    FILE_Close(&leaver);
    EXPECT_TRUE(journal_pending(path_)) << "the change in progress is still guarded";
    EXPECT_NE(read_host_file(path_ + "-journal").find("PIN 9382"), std::string::npos);
    ASSERT_EQ(DB_RollbackAtomic(changer), 0);
    EXPECT_EQ(read_host_file(path_), before);
    FILE_Close(&changer);
}

} // namespace
