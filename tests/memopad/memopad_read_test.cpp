// Reading memos back for the import: texts, their attributes, and records
// from elsewhere that are not quite what the handheld writes.
#include "tests/memopad/memopad_fixture.h"

#include <cstring>

namespace {

using MemoRead = MemoTest;

// Each field starts at a value no successful read yields, so an output the call leaves unset fails
// the comparison.
struct Read {
    Err err = 0xFFFF;
    std::string text;
    int32_t length = -1;
    uint16_t flags = 0xFFFF;
};

// Copies the returned text into the result and frees the buffer with MEM_Free, so the fixture's
// live-block check at teardown still balances; text stays empty when no buffer comes back.
Read read_memo(DbRef* db, uint16_t index) {
    Read r;
    char* text = nullptr;
    r.err = DB_MemoRead(db, index, &text, &r.length, &r.flags);
    if (text != nullptr) {
        r.text = text;
        MEM_Free(&text, 0, nullptr, 0);
    }
    return r;
}

TEST_F(MemoRead, ReadsEveryMemoWithItsFlags) {
    // The first record's attribute 0x42 is expected to read as dbRecDirty alone, so attribute bits
    // other than deleted, dirty and private are dropped.
    put("MemoDB", memo_db({memo("Bank\n\"a\",\"b\"\n", 0x42),
                           memo("Secret\nx", kPrivate),
                           memo("Gone", kDeleted | kPrivate),
                           {"", 0, 0},
                           {"no end", 0, 0},
                           {std::string("cut\0hidden\0", 11), 0, 0}}));
    // Snapshot compared after closing to show that opening and reading never rewrite the file.
    const std::string old = bytes("MemoDB");
    DbRef* db = nullptr;
    ASSERT_EQ(DB_MemoOpen(&db), 0);
    ASSERT_EQ(DB_MemoCount(db), 6);
    struct Want {
        std::string text;
        uint16_t flags;
    } want[] = {
        {"Bank\n\"a\",\"b\"\n", dbRecDirty},
        {"Secret\nx", dbRecSecret},
        {"Gone", dbRecDeleted | dbRecSecret},
        {"", 0},       // an empty record is an empty memo
        {"no end", 0}, // a record without NUL still reads as a terminated text
        {"cut", 0},    // the text ends at its first NUL
    };
    for (uint16_t i = 0; i < 6; ++i) {
        const Read r = read_memo(db, i);
        EXPECT_EQ(r.err, 0) << i;
        EXPECT_EQ(r.text, want[i].text) << i;
        EXPECT_EQ(r.length, int32_t(want[i].text.size())) << i;
        EXPECT_EQ(r.flags, want[i].flags) << i;
    }
    // Flags alone, without the text.
    uint16_t flags = 0;
    // The text and length outputs may be null when only the flags are wanted.
    EXPECT_EQ(DB_MemoRead(db, 2, nullptr, nullptr, &flags), 0);
    EXPECT_EQ(flags, dbRecDeleted | dbRecSecret);
    // Index 6 equals the count, the first index past the end: errDbRun and no buffer.
    const Read beyond = read_memo(db, 6);
    EXPECT_EQ(beyond.err, errDbRun);
    EXPECT_TRUE(beyond.text.empty());
    FILE_Close(&db);
    EXPECT_EQ(bytes("MemoDB"), old) << "reading changed the file";
}

TEST_F(MemoRead, OpensMemosDbPMemBeforeMemoDb) {
    // Both databases exist; the count of 2 shows MemosDB-PMem was the one opened.
    put("MemoDB", memo_db({memo("from MemoDB")}));
    put("MemosDB-PMem", memo_db({memo("from PMem"), memo("second")}));
    DbRef* db = nullptr;
    ASSERT_EQ(DB_MemoOpen(&db), 0);
    EXPECT_EQ(DB_MemoCount(db), 2);
    EXPECT_EQ(read_memo(db, 0).text, "from PMem");
    FILE_Close(&db);
}

TEST_F(MemoRead, WhatTheAppendWroteReadsBack) {
    put("MemoDB", memo_db({}));
    // Two appends under the same title make one memo: the title line once, then each body in
    // order, marked dirty.
    ASSERT_EQ(DB_MemoAppend("Bank", 0, 0, "\"Bank\",\"Label\"\n"), 0);
    ASSERT_EQ(DB_MemoAppend("Bank", 0, 0, "\"Giro\",\"1234\"\n"), 0);
    DbRef* db = nullptr;
    ASSERT_EQ(DB_MemoOpen(&db), 0);
    ASSERT_EQ(DB_MemoCount(db), 1);
    const Read r = read_memo(db, 0);
    EXPECT_EQ(r.text, "Bank\n\"Bank\",\"Label\"\n\"Giro\",\"1234\"\n");
    EXPECT_EQ(r.flags, dbRecDirty);
    FILE_Close(&db);
}

} // namespace
