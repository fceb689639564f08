// Every structural change of the database layer, with the fault gate at
// each of its calls in turn (a failing call, a stopped machine, a killed
// process, a failing allocation): the file is always found as it was before
// the change or as it is after it, and opening it again brings no error,
// no message and no journal left behind.
#include "tests/dbase/dbase_fixture.h"
#include "tests/support/fault_driver.h"

#include <functional>

namespace {

using DbOp = std::function<Err(FileRef*)>;

struct DbOpCase {
    const char* name;
    std::string (*start)();
    DbOp op;
};

// 20 records of about 2 KB: the shifts are longer than one copy chunk.
std::string twenty() { return build_db(sample(20, 2000)); }
std::string empty_file() { return ""; }
std::string one_big() { return build_db(sample(1, 40000)); }

int16_t descending(const void* a, int32_t, const void* b, int32_t, uintptr_t) {
    return int16_t(*static_cast<const uint8_t*>(b) - *static_cast<const uint8_t*>(a));
}

Err atomic_batch(FileRef* db) { return atomic_writes(db, 20); }

const DbOpCase kOps[] = {
    {"insert at the head", twenty, [](FileRef* db) { return DB_InsertRecords(db, 0, 100, 3, nullptr); }},
    {"insert in the middle", twenty, [](FileRef* db) { return DB_InsertRecords(db, 10, 100, 1, nullptr); }},
    {"insert into an empty file", empty_file, [](FileRef* db) { return DB_InsertRecords(db, 0, 5, 2, nullptr); }},
    {"remove two", twenty, [](FileRef* db) { return DB_RemoveRecords(db, 9, 2, nullptr); }},
    {"remove the only record", one_big, [](FileRef* db) { return DB_RemoveRecords(db, 0, 1, nullptr); }},
    {"grow a record", twenty, [](FileRef* db) { return DB_ResizeRecord(db, 0, 40000, nullptr); }},
    {"shrink the last record", twenty, [](FileRef* db) { return DB_ResizeRecord(db, 19, 3, nullptr); }},
    {"move a run", twenty, [](FileRef* db) { return DB_MoveRecords(db, 2, 15, 4, nullptr); }},
    {"sort", twenty, [](FileRef* db) { return DB_Sort(db, descending, 0); }},
    {"set info", twenty, [](FileRef* db) {
         return DB_SetInfo(db, 0, "Umbenannt", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
     }},
    {"atomic batch", twenty, atomic_batch},
};

class DbFaults : public DbTest,
                 public ::testing::WithParamInterface<FaultParam> {};

TEST_P(DbFaults, EveryCallLeavesTheOldOrTheNewFile) {
    const auto [mode, mask] = GetParam();
    const std::string name = "Faults.pdb";
    const std::string file = put_file(name, "");
    const std::string folder = std::filesystem::path(file).parent_path().string();
    for (const DbOpCase& c : kOps) {
        const std::string start = c.start();
        FaultCase fc;
        fc.name = std::string("db: ") + c.name;
        fc.roots = {folder};
        fc.mask = mask;
        fc.prepare = [&] {
            std::filesystem::remove(file + "-journal");
            write_host_file(file, start);
        };
        fc.operation = [&] {
            FileRef* db = nullptr;
            if (FILE_Open(&db, volDocuments, "!", name.c_str(), fileModeReadWrite) != 0) return;
            c.op(db);
            FILE_Close(&db);
        };
        fc.reopen = [&]() -> std::string {
            FileRef* db = open(name, fileModeRead);
            const bool empty = FILE_Size(db) == 0;
            const Err err = DB_CheckStructure(db);
            FILE_Close(&db);
            // An empty file is what an insert into one started from.
            if (err == 0 || (empty && err == errDbNotDatabase)) return std::string();
            return "structure error " + std::to_string(err);
        };
        const FaultTally t = fault_every_call(fc, mode);
        EXPECT_GT(t.runs, 0) << c.name;
        EXPECT_EQ(t.other, 0) << c.name << ": " << (t.notes.empty() ? "" : t.notes[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DbFaults, fault_params(), fault_param_name);

} // namespace
