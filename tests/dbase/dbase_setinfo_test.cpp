// Setting header fields to what the header already holds writes nothing
// (no journal, no flush); any field that differs is still written.
#include "tests/dbase/dbase_fixture.h"

namespace {

class DbSetInfo : public DbTest {
  protected:
    FileRef* make() {
        RawDb raw;
        raw.name = "Test";
        raw.version = 3;
        raw.records = {{"abc", 0, 1}};
        path_ = put_file("Info.pdb", build_db(raw));
        return open("Info.pdb");
    }
    std::string path_;
};

TEST_F(DbSetInfo, TheSameValuesWriteNothing) {
    FileRef* db = make();
    uint16_t attributes = 0;
    ASSERT_EQ(DB_GetInfo(db, nullptr, nullptr, &attributes, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr),
              0);
    const std::string before = read_host_file(path_);
    const uint16_t version = 3;
    const FourCC type = FCC("Data"), creator = FCC("VxRb");
    FILE_FaultInject(0); // any write would now fail
    EXPECT_EQ(DB_SetInfo(db, 0, "Test", &attributes, &version, nullptr, nullptr, nullptr, &type,
                         &creator),
              0);
    FILE_FaultInject(-1);
    EXPECT_EQ(read_host_file(path_), before);
    EXPECT_FALSE(journal_exists(path_));
    FILE_Close(&db);
}

TEST_F(DbSetInfo, EachDifferingFieldIsWritten) {
    // Expected bytes at the field's place, worked out by hand from the
    // header layout (name 0..31, version 34, dates 36/40/44, type 60,
    // creator 64).
    struct Case {
        const char* what;
        const char* name;
        uint16_t version;
        uint32_t backupDate;
        FourCC type;
        size_t at;
        std::string expect;
    };
    const Case cases[] = {
        {"longer name", "Tests", 3, 0, FCC("Data"), 0, std::string("Tests\0", 6)},
        // A name that is a prefix of the stored one still needs its NUL.
        {"shorter name", "Tes", 3, 0, FCC("Data"), 0, std::string("Tes\0", 4)},
        {"version", "Test", 4, 0, FCC("Data"), 34, std::string("\0\4", 2)},
        {"backup date", "Test", 3, 0x01020304, FCC("Data"), 44, "\1\2\3\4"},
        {"type", "Test", 3, 0, FCC("Datb"), 60, "Datb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileRef* db = make();
        const uint32_t date = c.backupDate;
        EXPECT_EQ(DB_SetInfo(db, 0, c.name, nullptr, &c.version, nullptr, nullptr,
                             c.backupDate ? &date : nullptr, &c.type, nullptr),
                  0);
        FILE_Close(&db);
        EXPECT_EQ(read_host_file(path_).substr(c.at, c.expect.size()), c.expect);
    }
}

TEST_F(DbSetInfo, AReadOnlyOpenStillRefusesEvenUnchangedValues) {
    FileRef* writer = make();
    FILE_Close(&writer);
    FileRef* db = open("Info.pdb", fileModeRead);
    const FourCC type = FCC("Data");
    EXPECT_NE(DB_SetInfo(db, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &type,
                         nullptr),
              0);
    FILE_Close(&db);
}

} // namespace
