// Our files against an independent implementation of the format: Perl's
// Palm::PDB reads what we write, and we read what it writes.
#include "tests/dbase/dbase_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

std::string oracle_script() {
    const char* dir = std::getenv("VESK_SOURCE_DIR");
    std::string base = dir != nullptr && dir[0] != '\0' ? dir : VESK_TEST_SOURCE_DIR;
    return base + "/tests/dbase/pdb_oracle.pl";
}

// Runs the oracle; its standard output, or "" with ok false on failure.
std::string run_oracle(const std::string& mode, const std::string& file, bool* ok) {
    std::string cmd = "perl '" + oracle_script() + "' " + mode + " '" + file + "' 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    if (pipe == nullptr) {
        *ok = false;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    *ok = pclose(pipe) == 0;
    return out;
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

using DbPerl = DbTest;

TEST_F(DbPerl, PerlReadsWhatWeWrite) {
    std::string p = path("Ours.pdb");
    FileRef* db = open("Ours.pdb");
    uint16_t attrs = dbAttrBackup | dbAttrReadOnly;
    uint16_t version = 2;
    ASSERT_EQ(DB_SetInfo(db, 0, "Made by us", &attrs, &version, nullptr, nullptr, nullptr, nullptr,
                         nullptr),
              0);
    const std::string data[] = {"hello", "", std::string(300, 'x') + "\x01\xff", "last record"};
    ASSERT_EQ(DB_InsertRecords(db, 0, 5, 1, nullptr), 0);
    ASSERT_EQ(DB_InsertRecords(db, 1, 0, 1, nullptr), 0);
    ASSERT_EQ(DB_InsertRecords(db, 2, 7, 2, nullptr), 0);
    ASSERT_EQ(DB_ResizeRecord(db, 2, int32_t(data[2].size()), nullptr), 0);
    ASSERT_EQ(DB_ResizeRecord(db, 3, int32_t(data[3].size()), nullptr), 0);
    for (uint16_t i = 0; i < 4; ++i) {
        if (data[i].empty()) continue;
        ASSERT_EQ(DB_WriteRecord(db, i, 0, int32_t(data[i].size()), data[i].data()), 0);
    }
    // A record that comes and goes again leaves no trace.
    ASSERT_EQ(DB_InsertRecords(db, 1, 33, 1, nullptr), 0);
    ASSERT_EQ(DB_RemoveRecords(db, 1, 1, nullptr), 0);
    const uint16_t cats[] = {3, 0, 15, 1};
    const uint16_t flags[] = {0, dbRecDirty, dbRecSecret | dbRecDirty, dbRecSecret};
    for (uint16_t i = 0; i < 4; ++i) ASSERT_EQ(DB_RecordSetAttr(db, i, &flags[i], &cats[i]), 0);
    ASSERT_EQ(DB_MoveRecords(db, 3, 0, 1, nullptr), 0);
    FILE_Close(&db);

    bool ok = false;
    std::string dump = run_oracle("dump", p, &ok);
    ASSERT_TRUE(ok) << dump;
    std::ostringstream want;
    want << "name=Made by us\n"
         << "type=Data creator=VxRb version=2 attributes=000a\n"
         << "count=4\n"
         << "record 0 attr=10 category=1 id=0 data=" << hex(data[3]) << "\n"
         << "record 1 attr=00 category=3 id=0 data=" << hex(data[0]) << "\n"
         << "record 2 attr=40 category=0 id=0 data=\n"
         << "record 3 attr=50 category=15 id=0 data=" << hex(data[2]) << "\n";
    EXPECT_EQ(dump, want.str());
}

TEST_F(DbPerl, WeReadWhatPerlWrites) {
    std::string p = path("Theirs.pdb");
    bool ok = false;
    std::string out = run_oracle("write", p, &ok);
    ASSERT_TRUE(ok) << out;
    FileRef* db = open("Theirs.pdb");
    FourCC kind = 0, type = 0, creator = 0;
    char name[kDbNameSize];
    uint16_t attrs = 0, version = 0;
    ASSERT_EQ(DB_GetInfo(db, &kind, name, &attrs, &version, nullptr, nullptr, nullptr, &type,
                         &creator),
              0);
    EXPECT_EQ(kind, kDbKindPalm);
    EXPECT_STREQ(name, "Written by Perl");
    EXPECT_EQ(attrs, dbAttrBackup | dbAttrReadOnly);
    EXPECT_EQ(version, 3);
    EXPECT_EQ(type, FCC("Data"));
    EXPECT_EQ(creator, FCC("VxRb"));
    ASSERT_EQ(DB_RecordCount(db), 4);
    struct Want {
        std::string data;
        uint16_t category, flags;
    } want[] = {{std::string("#NM#Bank#BT#Memo#FM#!SF3\0", 25), 5, dbRecDirty},
                {"", 0, dbRecDirty}, // the writer marks new records dirty
                {std::string("Title\0one\0\0\0\0\0\0\0\0\0\0", 19), 1, dbRecSecret | dbRecDirty},
                {std::string(300, 'x'), 15, dbRecDirty}};
    for (uint16_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(DB_RecordSize(db, i), int32_t(want[i].data.size()));
        std::string got(want[i].data.size(), '\0');
        if (!got.empty()) {
            ASSERT_EQ(DB_ReadRecord(db, i, 0, int32_t(got.size()), got.data()), 0);
        }
        EXPECT_EQ(got, want[i].data);
        uint16_t cat = 99, flags = 99;
        ASSERT_EQ(DB_RecordGetAttr(db, i, &flags, &cat), 0);
        EXPECT_EQ(cat, want[i].category);
        EXPECT_EQ(flags, want[i].flags);
    }
    // Changed by us, read again by Perl: unique ids travel with records.
    ASSERT_EQ(DB_RemoveRecords(db, 1, 1, nullptr), 0);
    ASSERT_EQ(DB_MoveRecords(db, 2, 0, 1, nullptr), 0);
    FILE_Close(&db);
    std::string dump = run_oracle("dump", p, &ok);
    ASSERT_TRUE(ok) << dump;
    EXPECT_NE(dump.find("count=3\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("record 0 attr=40 category=15 id=11259375 data=" + hex(want[3].data)),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("record 1 attr=40 category=5 id=257 "), std::string::npos) << dump;
    EXPECT_NE(dump.find("record 2 attr=50 category=1 id=259 "), std::string::npos) << dump;
}

} // namespace
