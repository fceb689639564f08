// Damaged database files (from a memory card or another installation):
// every operation gives a clear result, nothing is read or written outside
// the file, and a refused change leaves the file as it was.
#include "tests/dbase/dbase_fixture.h"

namespace {

using DbDamaged = DbTest;

// Always answers 1, so it is no real order; it only drives DB_Sort so that its result code can be
// checked.
int16_t any_order(const void*, int32_t, const void*, int32_t, uintptr_t) { return 1; }

std::string two_records() {
    RawDb raw;
    raw.records = {{"first", 1, 1}, {"second", 2, 2}};
    return build_db(raw);
}

// Overwrites one record's 4-byte big-endian data offset; list entries are 8 bytes each from byte
// 78, so record 1's offset sits at 86.
std::string with_offset(int record, uint32_t offset) {
    std::string s = two_records();
    put_be(s, 78 + 8 * size_t(record), offset, 4);
    return s;
}

// Overwrites the 2-byte record count at byte 76, just before the list that starts at 78.
std::string with_count(uint32_t count) {
    std::string s = two_records();
    put_be(s, 76, count, 2);
    return s;
}

TEST_F(DbDamaged, EveryOperationFailsCleanly) {
    std::string noNul = two_records();
    // The first 32 bytes become 'N' with no NUL, yet GetInfo must still hand back a terminated
    // name within kDbNameSize.
    for (int i = 0; i < 32; ++i) noNul[size_t(i)] = 'N';
    RawDb empties;
    // Two zero-length records and one of one byte: a sound file whose empty records have nothing
    // to read.
    empties.records = {{"", 0, 0}, {"", 0, 0}, {"x", 0, 0}};
    std::string resource = two_records();
    put_be(resource, 32, 0x0001, 2); // as a resource database its 10-byte list runs wild
    struct Case {
        const char* what;
        std::string bytes;
        FourCC kind;
        uint16_t count;
        Err change; // result of structural changes
        // Expected DB_RecordSize for each index; an empty vector skips the per-record checks.
        std::vector<int32_t> sizes;
    } cases[] = {
        {"truncated header", two_records().substr(0, 60), 0, 0, errDbNotDatabase, {}},
        {"count beyond the file", with_count(1000), kDbKindPalm, 0, errDbDamaged, {}},
        {"count one too many", with_count(3), kDbKindPalm, 3, errDbDamaged, {0, 0, 0}},
        {"offsets out of order", with_offset(1, 95), kDbKindPalm, 2, errDbDamaged, {0, 12}},
        {"offset inside the list", with_offset(0, 80), kDbKindPalm, 2, errDbDamaged, {0, 6}},
        {"offset past the end", with_offset(1, 5000), kDbKindPalm, 2, errDbDamaged, {0, 0}},
        {"offset at 4 GiB", with_offset(0, 0xFFFFFFFFu), kDbKindPalm, 2, errDbDamaged, {0, 6}},
        {"name without NUL", noNul, kDbKindPalm, 2, 0, {5, 6}},
        {"empty records", build_db(empties), kDbKindPalm, 3, 0, {0, 0, 1}},
        {"resource kind over a record list", resource, kDbKindPalm, 2, errDbDamaged, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string p = put_file("Damaged.pdb", c.bytes);
        FileRef* db = open("Damaged.pdb");
        FourCC kind = 0;
        char name[kDbNameSize];
        EXPECT_EQ(DB_GetInfo(db, &kind, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr),
                  0);
        EXPECT_EQ(kind, c.kind);
        // Even a name stored without NUL must come back terminated inside the buffer.
        EXPECT_LT(strnlen(name, kDbNameSize), size_t(kDbNameSize));
        EXPECT_EQ(DB_RecordCount(db), c.count);
        EXPECT_EQ(DB_CheckStructure(db), c.change);
        const bool damaged = c.change == errDbDamaged;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(DB_RecordSize(db, uint16_t(i)), c.sizes[i]) << i;
            char buf[16];
            Err read = DB_ReadRecord(db, uint16_t(i), 0, sizeof buf, buf);
            // A damaged file fails every read with errDbDamaged; in a sound file a 16-byte read
            // from an empty record gives errFileReadShort, while one from a record of 5 or 6 bytes
            // is expected to give 0.
            EXPECT_EQ(read, damaged ? errDbDamaged : c.sizes[i] > 0 ? 0 : errFileReadShort) << i;
            DbRecord* rec = nullptr;
            void* copy = DB_GetRecord(&rec, db, uint16_t(i), 0, 0);
            // A copy comes back only for a non-empty record of a sound file; DB_ReleaseRecord is
            // called either way, possibly with a null record.
            EXPECT_EQ(copy != nullptr, !damaged && c.sizes[i] > 0) << i;
            DB_ReleaseRecord(&rec);
        }
        if (damaged) {
            // Not even the records whose own entries look sound read as
            // data, and nothing is written into a list that cannot be
            // trusted.
            char buf[16];
            uint16_t flags = 0, category = 0;
            uint8_t uid[3] = {};
            EXPECT_EQ(DB_ReadRecord(db, 0, 0, sizeof buf, buf), errDbDamaged);
            EXPECT_EQ(DB_RecordGetAttr(db, 0, &flags, &category), errDbDamaged);
            EXPECT_EQ(DB_RecordGetUniqueId(db, 0, uid), errDbDamaged);
            EXPECT_EQ(DB_WriteRecord(db, 0, 0, 1, "x"), errDbDamaged);
            EXPECT_EQ(DB_RecordSetAttr(db, 0, &flags, &category), errDbDamaged);
            EXPECT_EQ(DB_RecordSetUniqueId(db, 0, uid), errDbDamaged);
        }
        // Every structural change must fail with the same code the structure check gave, and the
        // bytes on disk must be untouched afterwards.
        if (c.change != 0) {
            EXPECT_EQ(DB_InsertRecords(db, 0, 4, 1, nullptr), c.change);
            EXPECT_EQ(DB_RemoveRecords(db, 0, 1, nullptr), c.change);
            EXPECT_EQ(DB_ResizeRecord(db, 0, 100, nullptr), c.change);
            EXPECT_EQ(DB_MoveRecords(db, 0, 1, 1, nullptr), c.change);
            EXPECT_EQ(DB_Sort(db, any_order, 0), c.change);
            FILE_Close(&db);
            EXPECT_EQ(read_host_file(p), c.bytes) << "a refused change writes nothing";
        } else {
            // A sound file, even an odd one, takes an insert at index 1 and a sort.
            EXPECT_EQ(DB_InsertRecords(db, 1, 4, 1, nullptr), 0);
            EXPECT_EQ(DB_RecordCount(db), c.count + 1);
            EXPECT_EQ(DB_Sort(db, any_order, 0), 0);
            FILE_Close(&db);
        }
        // Neither a refused nor an accepted change may leave a journal behind.
        EXPECT_FALSE(journal_exists(p));
    }
}

// Damage anywhere in the list is found by the first read, whichever record
// it asks for.
TEST_F(DbDamaged, DamageAnywhereInTheListFailsEveryRead) {
    RawDb raw;
    raw.records = {{"one", 0, 0}, {"two", 0, 0}, {"three", 0, 0}};
    const std::string good = build_db(raw);
    // 78 + 3 * 8 = 102, the first byte after a three-entry list.
    const uint32_t listEnd = 78 + 3 * 8;
    for (int broken = 0; broken < 3; ++broken) {
        // The previous record's offset, or the list end for record 0, is the lowest value this
        // record's offset may hold.
        const uint32_t prev = broken == 0 ? listEnd : get_be(good, 78 + 8 * size_t(broken - 1), 4);
        // Three bad values: one byte inside the list (101), one byte before the previous record's
        // data (out of order), and one byte past the end of the file.
        for (uint32_t offset : {listEnd - 1, prev - 1, uint32_t(good.size()) + 1}) {
            SCOPED_TRACE("record " + std::to_string(broken) + " at " + std::to_string(offset));
            std::string bytes = good;
            put_be(bytes, 78 + 8 * size_t(broken), offset, 4);
            std::string p = put_file("Broken.pdb", bytes);
            FileRef* db = open("Broken.pdb");
            for (uint16_t i = 0; i < 3; ++i) {
                char buf[8];
                // Every record's read fails, including those whose own entries are intact.
                EXPECT_EQ(DB_ReadRecord(db, i, 0, sizeof buf, buf), errDbDamaged) << i;
            }
            EXPECT_EQ(DB_CheckStructure(db), errDbDamaged);
            FILE_Close(&db);
            // Neither the reads nor the structure check may write to the file.
            EXPECT_EQ(read_host_file(p), bytes);
        }
    }
}

} // namespace
