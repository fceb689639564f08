// Appending text to the handheld memo pad: which database, which memo, the
// size limit, the new memo's place and contents, the change mark, and
// what a failure leaves behind.
#include "tests/memopad/memopad_fixture.h"
#include "tests/support/pdb_oracle.h"

#include <sstream>

namespace {

const char* const kPMem = "MemosDB-PMem";
const char* const kMemo = "MemoDB";

using MemoAppend = MemoTest;

TEST_F(MemoAppend, WithoutMemoDatabaseFailsAndCreatesNothing) {
    EXPECT_EQ(DB_MemoAppend("Bank", 0, 0, "\"a\",\"b\"\n"), 0xF400);
    EXPECT_EQ(DB_MemoAppend(nullptr, 0, memoAppendNew, "text"), 0xF400);
    EXPECT_FALSE(exists(kPMem));
    EXPECT_FALSE(exists(kMemo));
    DbRef* db = reinterpret_cast<DbRef*>(1);
    EXPECT_EQ(DB_MemoOpen(&db), 0xF400);
    EXPECT_EQ(db, nullptr);
}

TEST_F(MemoAppend, PrefersMemosDbPMemAndFallsBackToMemoDb) {
    struct Case {
        bool pmem, memo;
        const char* written;
    } cases[] = {{true, true, kPMem}, {false, true, kMemo}, {true, false, kPMem}};
    for (const Case& c : cases) {
        std::filesystem::remove(path(kPMem));
        std::filesystem::remove(path(kMemo));
        const RawDb old = memo_db({memo("Notes\nkeep")});
        if (c.pmem) put(kPMem, old);
        if (c.memo) put(kMemo, old);
        ASSERT_EQ(DB_MemoAppend("Bank", 0, 0, "row\n"), 0) << c.written;
        for (const char* name : {kPMem, kMemo}) {
            if (!exists(name)) continue;
            const size_t want = std::string(name) == c.written ? 2 : 1;
            EXPECT_EQ(records(name).size(), want) << name << " when writing " << c.written;
        }
    }
}

TEST_F(MemoAppend, AppendsToTheLastMemoWithTheTitle) {
    put(kPMem, memo_db({memo("Bank\nfirst\n", 0, 0x11),
                        memo("Other\nx", 0, 0x12),
                        {std::string("Bank\nsecond\n\0", 13), 0x03, 0x13},
                        memo("Misc", 0, 0x14)}));
    ASSERT_EQ(DB_MemoAppend("Bank", 0, 0, "\"t\",\"u\"\n"), 0);
    // The text replaces the old NUL; the record keeps its category (3) and
    // unique id and gains the change mark; nothing else moves.
    const std::vector<RawRecord> want = {memo("Bank\nfirst\n", 0, 0x11), memo("Other\nx", 0, 0x12),
                                         memo("Bank\nsecond\n\"t\",\"u\"\n", 0x43, 0x13),
                                         memo("Misc", 0, 0x14)};
    EXPECT_EQ(records(kPMem), want);
}

TEST_F(MemoAppend, SizeLimitDecidesBetweenAppendingAndANewMemo) {
    // size is the stored record with its NUL; the text is appended only
    // while size + length stays below 4000.
    struct Case {
        int32_t size, length;
        bool appended;
    } cases[] = {
        {3991, 30, false}, // the 3990-character memo takes no further row
        {3990, 9, true},   // 3999
        {3990, 10, false}, // 4000
        {100, 3899, true}, {100, 3900, false},
    };
    for (const Case& c : cases) {
        const std::string old = "Bank\n" + std::string(size_t(c.size) - 6, 'x');
        const std::string text(size_t(c.length), 'r');
        put(kPMem, memo_db({memo(old), memo("Later", kDeleted)}));
        ASSERT_EQ(DB_MemoAppend("Bank", 0, 0, text.c_str()), 0);
        std::vector<RawRecord> want;
        if (c.appended)
            want = {memo(old + text, kDirty), memo("Later", kDeleted)};
        else
            want = {memo(old), memo("Bank\n" + text, kDirty), memo("Later", kDeleted)};
        EXPECT_EQ(records(kPMem), want) << c.size << " + " << c.length;
    }
}

TEST_F(MemoAppend, DeletedAndPrivateMemosAreNeverWrittenTo) {
    // A private and a deleted memo with the title lie after the live one:
    // the search passes over them to the live one.
    put(kPMem, memo_db({memo("Bank\nlive"), memo("Bank\nsecret", kPrivate),
                        memo("Bank\ngone", kDeleted)}));
    ASSERT_EQ(DB_MemoAppend("Bank", 0, 0, "+"), 0);
    EXPECT_EQ(records(kPMem),
              (std::vector<RawRecord>{memo("Bank\nlive+", kDirty), memo("Bank\nsecret", kPrivate),
                                      memo("Bank\ngone", kDeleted)}));

    // With only those two, a new memo starts, placed before the deleted one.
    put(kPMem, memo_db({memo("Bank\nsecret", kPrivate), memo("Bank\ngone", kDeleted)}));
    ASSERT_EQ(DB_MemoAppend("Bank", 0, 0, "+"), 0);
    EXPECT_EQ(records(kPMem),
              (std::vector<RawRecord>{memo("Bank\nsecret", kPrivate), memo("Bank\n+", kDirty),
                                      memo("Bank\ngone", kDeleted)}));
}

TEST_F(MemoAppend, NewMemoGoesBeforeTheTrailingDeletedRecordsOnly) {
    // The deleted record in the middle is neither overwritten nor used.
    const std::vector<RawRecord> old = {
        memo("A"), memo("B", kDeleted, 7), memo("C"), memo("D", kDeleted, 8), {"", kDeleted, 9}};
    put(kPMem, memo_db(old));
    ASSERT_EQ(DB_MemoAppend("Bank", 0, 0, "row"), 0);
    std::vector<RawRecord> want = old;
    want.insert(want.begin() + 3, memo("Bank\nrow", kDirty));
    EXPECT_EQ(records(kPMem), want);

    // All records deleted: the new memo becomes the first.
    put(kPMem, memo_db({memo("B", kDeleted)}));
    ASSERT_EQ(DB_MemoAppend(nullptr, 0, 0, "row"), 0);
    EXPECT_EQ(records(kPMem), (std::vector<RawRecord>{memo("row", kDirty), memo("B", kDeleted)}));
}

TEST_F(MemoAppend, TitleMustBeTheWholeFirstLine) {
    // "Bank hours" and "Ban" are other memos, and "Bank" alone (shorter than
    // the title, a line feed and a NUL) is passed over; the first memo, a
    // title with an empty second line, is ours.
    put(kPMem,
        memo_db({memo("Bank\n"), memo("Bank hours\nopen 9-5"), memo("Ban\nk"), memo("Bank")}));
    ASSERT_EQ(DB_MemoAppend("Bank", 0, 0, "row"), 0);
    EXPECT_EQ(records(kPMem),
              (std::vector<RawRecord>{memo("Bank\nrow", kDirty), memo("Bank hours\nopen 9-5"),
                                      memo("Ban\nk"), memo("Bank")}));
}

TEST_F(MemoAppend, NewMemoFlagAlwaysStartsOne) {
    put(kMemo, memo_db({memo("Bank\nrow1")}));
    ASSERT_EQ(DB_MemoAppend("Bank", 0, memoAppendNew, "row2"), 0);
    EXPECT_EQ(records(kMemo),
              (std::vector<RawRecord>{memo("Bank\nrow1"), memo("Bank\nrow2", kDirty)}));
}

TEST_F(MemoAppend, WithoutTitleTheMemoIsJustTheText) {
    // A memo that is exactly the text would match an empty title, so an
    // empty title counts as none.
    put(kMemo, memo_db({memo("plain")}));
    ASSERT_EQ(DB_MemoAppend(nullptr, 0, 0, "one"), 0);
    ASSERT_EQ(DB_MemoAppend("", 0, 0, "two"), 0);
    EXPECT_EQ(records(kMemo),
              (std::vector<RawRecord>{memo("plain"), memo("one", kDirty), memo("two", kDirty)}));
}

TEST_F(MemoAppend, ExpandsTheFormatIntoABufferOfTheGivenSize) {
    put(kMemo, memo_db({}));
    ASSERT_EQ(DB_MemoAppend("T", 64, 0, "\"%s\",\"%hd\",\"%ld\"\n", "Giro", 70000, -12), 0);
    // The buffer of 5 bytes holds four characters; size 0 takes the text as
    // it is, percent signs included.
    ASSERT_EQ(DB_MemoAppend(nullptr, 5, 0, "abcdefgh"), 0);
    ASSERT_EQ(DB_MemoAppend(nullptr, 0, 0, "100%s"), 0);
    // %hd takes the low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(records(kMemo),
              (std::vector<RawRecord>{memo("T\n\"Giro\",\"4464\",\"-12\"\n", kDirty),
                                      memo("abcd", kDirty), memo("100%s", kDirty)}));
}

TEST_F(MemoAppend, NoMemoryForTheFormatChangesNothing) {
    put(kMemo, memo_db({memo("Bank\nrow")}));
    const std::string old = bytes(kMemo);
    EXPECT_EQ(DB_MemoAppend("Bank", kMemMaxBlock + 1, 0, "%s", "x"), 0xF400);
    EXPECT_EQ(bytes(kMemo), old);
}

TEST_F(MemoAppend, RecordWithoutTerminatorKeepsItsLastCharacter) {
    put(kMemo, memo_db({{"Bank\nxy", 0, 0}}));
    ASSERT_EQ(DB_MemoAppend("Bank", 0, 0, "z"), 0);
    EXPECT_EQ(records(kMemo), (std::vector<RawRecord>{memo("Bank\nxyz", kDirty)}));
}

TEST_F(MemoAppend, FileThatIsNoSoundDatabaseIsLeftAlone) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text file", "just some text, not a database at all, but long enough to be read as one "
                      "if nobody looked closely"},
        {"count beyond the file",
         [] {
             std::string s = build_db(memo_db({memo("Bank\nrow")}));
             s[77] = 9;
             return s;
         }()},
    };
    for (const Case& c : cases) {
        write_host_file(path(kPMem), c.bytes);
        EXPECT_NE(DB_MemoAppend("Bank", 0, 0, "row"), 0) << c.what;
        EXPECT_EQ(bytes(kPMem), c.bytes) << c.what;
        DbRef* db = nullptr;
        EXPECT_NE(DB_MemoOpen(&db), 0) << c.what;
        EXPECT_EQ(db, nullptr) << c.what;
    }
}

// The bytes we write, as an independent reader of the format sees them.
TEST_F(MemoAppend, PalmPdbReadsTheMemos) {
    put(kPMem, memo_db({memo("Bank\nrow1\n", 0x02, 0x0A0B0C), memo("Old", kDeleted, 5)}));
    ASSERT_EQ(DB_MemoAppend("Bank", 0, 0, "row2\n"), 0);
    ASSERT_EQ(DB_MemoAppend("Cards", 0, 0, "c1\n"), 0);
    bool ok = false;
    const std::string dump = pdb_oracle("dump", path(kPMem), &ok, true);
    ASSERT_TRUE(ok) << dump;
    std::ostringstream want;
    want << "name=MemoDB\n"
         << "type=DATA creator=memo version=0 attributes=0008\n"
         << "appinfo=- sortinfo=-\n"
         << "count=3\n"
         << "record 0 attr=40 category=2 id=658188 data="
         << hex(std::string("Bank\nrow1\nrow2\n\0", 16)) << "\n"
         << "record 1 attr=40 category=0 id=0 data=" << hex(std::string("Cards\nc1\n\0", 10))
         << "\n"
         << "record 2 attr=80 category=0 id=5 data=" << hex(std::string("Old\0", 4)) << "\n";
    EXPECT_EQ(dump, want.str());
}

// Writes stop for good after k write calls, for every k: the database read
// afterwards is the old one or the one with the whole text added.
TEST_F(MemoAppend, CrashLeavesTheOldOrTheNewMemos) {
    struct Case {
        const char* what;
        const char* title;
        uint32_t flags;
    } cases[] = {{"append", "Bank", 0}, {"new memo", "Cards", 0}};
    const RawDb old = memo_db({memo("Bank\nrow1\n"), memo("Other"), memo("X", kDeleted)});
    for (const Case& c : cases) {
        put(kPMem, old);
        ASSERT_EQ(DB_MemoAppend(c.title, 0, c.flags, "row2\n"), 0);
        const std::string updated = bytes(kPMem);
        ASSERT_NE(updated, build_db(old));
        bool finished = false;
        for (int32_t k = 0; k < 200 && !finished; ++k) {
            put(kPMem, old);
            std::filesystem::remove(path(kPMem) + "-journal");
            FILE_FaultInject(k);
            finished = DB_MemoAppend(c.title, 0, c.flags, "row2\n") == 0;
            FILE_FaultInject(-1);
            DbRef* db = nullptr;
            ASSERT_EQ(DB_MemoOpen(&db), 0) << c.what << " k=" << k;
            FILE_Close(&db);
            const std::string now = bytes(kPMem);
            if (finished)
                EXPECT_EQ(now, updated) << c.what << " k=" << k;
            else
                EXPECT_EQ(now, build_db(old)) << c.what << " k=" << k;
        }
        EXPECT_TRUE(finished) << c.what;
    }
}

} // namespace
