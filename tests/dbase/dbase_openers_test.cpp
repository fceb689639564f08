// Several openers of one database file in this process: a change made
// through one of them is what every other one reads and writes next, even
// when that one had already read the old record list.
#include "tests/dbase/dbase_fixture.h"

#include <cctype>
#include <functional>

namespace {

using DbOpeners = DbTest;

const std::vector<std::string> kStart = {"one", "second", "third"};

std::string start_bytes() {
    RawDb raw;
    for (const std::string& d : kStart) raw.records.push_back({d, 0, 0});
    return build_db(raw);
}

int16_t descending(const void* a, int32_t aSize, const void* b, int32_t bSize, uintptr_t) {
    std::string x(static_cast<const char*>(a), size_t(aSize));
    std::string y(static_cast<const char*>(b), size_t(bSize));
    return int16_t(x < y ? 1 : (x > y ? -1 : 0));
}

// Every record as db reads it now; "<err N>" for a record that does not read.
std::vector<std::string> read_all(FileRef* db) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < DB_RecordCount(db); ++i) {
        std::string got(size_t(DB_RecordSize(db, i)), '\0');
        Err err = got.empty() ? 0 : DB_ReadRecord(db, i, 0, int32_t(got.size()), got.data());
        out.push_back(err == 0 ? got : "<err " + std::to_string(err) + ">");
    }
    return out;
}

std::vector<std::string> datas(const std::string& bytes) {
    std::vector<std::string> out;
    for (const RawRecord& r : parse_records(bytes)) out.push_back(r.data);
    return out;
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(uint8_t(c)));
    return s;
}

struct Case {
    const char* what;
    std::function<Err(FileRef*)> change; // made through opener B
    std::vector<std::string> after;      // the records anyone reads afterwards
    uint16_t writeAt;                    // the record opener A then rewrites
};

const Case kCases[] = {
    {"insert",
     [](FileRef* b) {
         Err err = DB_InsertRecords(b, 1, 3, 1, nullptr);
         return err != 0 ? err : DB_WriteRecord(b, 1, 0, 3, "new");
     },
     {"one", "new", "second", "third"},
     2},
    {"remove", [](FileRef* b) { return DB_RemoveRecords(b, 0, 1, nullptr); },
     {"second", "third"},
     1},
    {"grow", [](FileRef* b) { return DB_ResizeRecord(b, 0, 8, nullptr); },
     {std::string("one\0\0\0\0\0", 8), "second", "third"},
     2},
    {"shrink", [](FileRef* b) { return DB_ResizeRecord(b, 1, 3, nullptr); },
     {"one", "sec", "third"},
     2},
    {"move", [](FileRef* b) { return DB_MoveRecords(b, 2, 0, 1, nullptr); },
     {"third", "one", "second"},
     1},
    {"sort", [](FileRef* b) { return DB_Sort(b, descending, 0); }, {"third", "second", "one"}, 2},
};

// Opener A reads the whole list (so that its caches hold it), B changes the
// file, and A must read the new records and write into the right one.
void run_case(const Case& c, FileRef* a, FileRef* b, const std::function<std::string()>& bytes) {
    ASSERT_EQ(read_all(a), kStart);
    ASSERT_EQ(c.change(b), 0);
    EXPECT_EQ(read_all(a), c.after);
    std::string now = upper(c.after[c.writeAt]);
    ASSERT_EQ(DB_WriteRecord(a, c.writeAt, 0, int32_t(now.size()), now.data()), 0);
    std::vector<std::string> want = c.after;
    want[c.writeAt] = now;
    EXPECT_EQ(read_all(b), want);
    EXPECT_EQ(datas(bytes()), want);
}

TEST_F(DbOpeners, ChangesThroughOneOpenerReachTheOthers) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string p = put_file("Shared.pdb", start_bytes());
        FileRef* a = open("Shared.pdb");
        FileRef* b = open("Shared.pdb");
        run_case(c, a, b, [&] { return read_host_file(p); });
        FILE_Close(&b);
        FILE_Close(&a);
    }
}

// The RAM disk holds one file, however many openers it has.
TEST_F(DbOpeners, ChangesReachTheOtherOpenersOnTheRamDisk) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        FileRef* a = nullptr;
        ASSERT_EQ(FILE_Open(&a, volRamDisk, "", "Shared.pdb", fileModeWrite), 0);
        const std::string start = start_bytes();
        ASSERT_EQ(FILE_Write(a, start.data(), int32_t(start.size())), int32_t(start.size()));
        FILE_Close(&a);
        ASSERT_EQ(FILE_Open(&a, volRamDisk, "", "Shared.pdb", fileModeReadWrite), 0);
        FileRef* b = nullptr;
        ASSERT_EQ(FILE_Open(&b, volRamDisk, "", "Shared.pdb", fileModeReadWrite), 0);
        run_case(c, a, b, [&] {
            std::string all(size_t(FILE_Size(b)), '\0');
            FILE_Seek(b, 0, fileSeekStart);
            FILE_Read(b, all.data(), int32_t(all.size()));
            return all;
        });
        FILE_Close(&b);
        FILE_Close(&a);
    }
    // The RAM disk keeps its memory until the module stops.
    FILE_Shutdown();
    ASSERT_EQ(FILE_Init(), 0);
}

TEST_F(DbOpeners, AttributesSetThroughOneOpenerReadThroughTheOther) {
    put_file("Shared.pdb", start_bytes());
    FileRef* a = open("Shared.pdb");
    FileRef* b = open("Shared.pdb");
    uint16_t flags = 0, category = 0;
    ASSERT_EQ(DB_RecordGetAttr(a, 1, &flags, &category), 0);
    EXPECT_EQ(category, 0);
    const uint16_t secret = dbRecSecret, nine = 9;
    ASSERT_EQ(DB_RecordSetAttr(b, 1, &secret, &nine), 0);
    const uint8_t uid[3] = {1, 2, 3};
    ASSERT_EQ(DB_RecordSetUniqueId(b, 2, uid), 0);
    ASSERT_EQ(DB_RecordGetAttr(a, 1, &flags, &category), 0);
    EXPECT_EQ(flags, dbRecSecret);
    EXPECT_EQ(category, 9);
    uint8_t got[3] = {};
    ASSERT_EQ(DB_RecordGetUniqueId(a, 2, got), 0);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 3), std::vector<uint8_t>(uid, uid + 3));
    FILE_Close(&b);
    FILE_Close(&a);
}

TEST_F(DbOpeners, RecordsHeldByOneOpenerFollowChangesThroughAnother) {
    std::string p = put_file("Shared.pdb", start_bytes());
    FileRef* a = open("Shared.pdb");
    FileRef* b = open("Shared.pdb");
    DbRecord* third = nullptr;
    DbRecord* one = nullptr;
    ASSERT_NE(DB_GetRecord(&third, a, 2, 0, 0), nullptr);
    ASSERT_NE(DB_GetRecord(&one, a, 0, 0, 0), nullptr);
    ASSERT_EQ(DB_InsertRecords(b, 0, 1, 1, nullptr), 0);
    EXPECT_EQ(DB_RecordWrite(third, 0, "THIRD", 5), 0);
    ASSERT_EQ(DB_RemoveRecords(b, 1, 1, nullptr), 0); // "one"
    EXPECT_EQ(DB_RecordWrite(one, 0, "ONE", 3), 1) << "its record is gone";
    DB_ReleaseRecord(&one);
    DB_ReleaseRecord(&third);
    FILE_Close(&b);
    FILE_Close(&a);
    EXPECT_EQ(datas(read_host_file(p)),
              (std::vector<std::string>{std::string(1, '\0'), "second", "THIRD"}));
}

} // namespace
