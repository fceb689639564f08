// A copy changed as a database before it is renamed into place: the change
// must give the same file as the same change made to a finished copy, it
// must keep no journal (the copy is nobody's until renamed), and a failed
// change must leave the old destination as it was.
#include "tests/dbase/dbase_fixture.h"

#include <filesystem>
#include <functional>

namespace {

using Change = std::function<Err(FileRef*)>;

RawDb records(int n) {
    RawDb raw;
    raw.name = "Source";
    for (int i = 0; i < n; ++i)
        raw.records.push_back({std::string(12 + size_t(i % 5), char('a' + i)), uint8_t(i % 16),
                               uint32_t(0x300 + i)});
    return raw;
}

Err stamp_and_add(FileRef* db) {
    const uint16_t attrs = dbAttrBackup;
    if (Err err = DB_SetInfo(db, 0, "Stamped", &attrs, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr))
        return err;
    if (Err err = DB_InsertRecords(db, 2, 5, 1, nullptr)) return err;
    return DB_WriteRecord(db, 2, 0, 5, "added");
}

struct Finish {
    Change change;
    std::string destination; // host path of the file the copy will replace
    std::string oldBytes;    // what it holds until then
    bool journalSeen = false;
    bool replacedEarly = false;
};

Err run_finish(FileRef* copy, void* user) {
    auto* f = static_cast<Finish*>(user);
    Err err = f->change(copy);
    f->journalSeen = std::filesystem::exists(std::string(FILE_HostPath(copy)) + "-journal");
    f->replacedEarly = read_host_file(f->destination) != f->oldBytes;
    return err;
}

class DbCopyFinish : public DbTest {};

TEST_F(DbCopyFinish, TheCopyArrivesChangedWithoutAJournal) {
    const std::string source = build_db(records(6));
    put_file("Src.pdb", source);
    const std::string old = build_db(records(2));
    const std::string dst = put_file("Dst.pdb", old);

    // The same change made the ordinary, journaled way to a finished copy.
    put_file("Ref.pdb", source);
    FileRef* ref = open("Ref.pdb");
    ASSERT_EQ(stamp_and_add(ref), 0);
    FILE_Close(&ref);
    const std::string expected = read_host_file(path("Ref.pdb"));

    Finish f{stamp_and_add, dst, old};
    ASSERT_EQ(FILE_CopyFileThen(0, "!", "Src.pdb", 0, "!", "Dst.pdb", nullptr, run_finish, &f), 0);
    EXPECT_FALSE(f.journalSeen) << "a copy under its work name needs no journal";
    EXPECT_FALSE(f.replacedEarly) << "the destination changes only when the copy is complete";
    EXPECT_EQ(read_host_file(dst), expected);
    EXPECT_EQ(dbbytes::parse_db(read_host_file(dst)).name, "Stamped");
    EXPECT_FALSE(std::filesystem::exists(dst + "-copying"));
    EXPECT_FALSE(journal_exists(dst));
}

TEST_F(DbCopyFinish, AFailedChangeLeavesTheOldDestination) {
    put_file("Src.pdb", build_db(records(6)));
    const std::string old = build_db(records(2));
    const std::string dst = put_file("Dst.pdb", old);
    Finish f{[](FileRef* db) {
                 EXPECT_EQ(stamp_and_add(db), 0);
                 return errFail;
             },
             dst, old};
    EXPECT_EQ(FILE_CopyFileThen(0, "!", "Src.pdb", 0, "!", "Dst.pdb", nullptr, run_finish, &f),
              errFail);
    EXPECT_EQ(read_host_file(dst), old);
    EXPECT_FALSE(std::filesystem::exists(dst + "-copying"));
}

} // namespace
