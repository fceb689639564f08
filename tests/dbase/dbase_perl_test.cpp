// Our files against an independent implementation of the format: Perl's
// Palm::PDB reads what we write, and we read what it writes.
#include "tests/dbase/dbase_fixture.h"
#include "tests/support/pdb_oracle.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>

namespace {

using DbPerl = DbTest;

// Builds a database only through our calls, closes it, and has the Perl reader dump it. The dump
// must match record for record, so every write, resize, insert, remove, attribute change and move
// below must reach the file in the format's own layout.
TEST_F(DbPerl, PerlReadsWhatWeWrite) {
    std::string p = path("Ours.pdb");
    FileRef* db = open("Ours.pdb");
    uint16_t attrs = dbAttrBackup | dbAttrReadOnly;
    uint16_t version = 2;
    ASSERT_EQ(DB_SetInfo(db, 0, "Made by us", &attrs, &version, nullptr, nullptr, nullptr, nullptr,
                         nullptr),
              0);
    // The four contents cover a short record, an empty one, one longer than 255 bytes that holds a
    // 0x01 and a 0xff byte, and a plain last record.
    const std::string data[] = {"hello", "", std::string(300, 'x') + "\x01\xff", "last record"};
    // Records are inserted with sizes 5, 0 and two of 7. The two 7-byte records are then resized
    // to the lengths of data[2] (302) and data[3] (11) before anything is written.
    ASSERT_EQ(DB_InsertRecords(db, 0, 5, 1, nullptr), 0);
    ASSERT_EQ(DB_InsertRecords(db, 1, 0, 1, nullptr), 0);
    ASSERT_EQ(DB_InsertRecords(db, 2, 7, 2, nullptr), 0);
    ASSERT_EQ(DB_ResizeRecord(db, 2, int32_t(data[2].size()), nullptr), 0);
    ASSERT_EQ(DB_ResizeRecord(db, 3, int32_t(data[3].size()), nullptr), 0);
    for (uint16_t i = 0; i < 4; ++i) {
        // The empty record is skipped, because writing into a record of size zero is refused with
        // errDbCannotHold.
        if (data[i].empty()) continue;
        ASSERT_EQ(DB_WriteRecord(db, i, 0, int32_t(data[i].size()), data[i].data()), 0);
    }
    // A record that comes and goes again leaves no trace.
    ASSERT_EQ(DB_InsertRecords(db, 1, 33, 1, nullptr), 0);
    // Removing at the same index straight away must leave exactly the four records, which the
    // count=4 line of the dump checks.
    ASSERT_EQ(DB_RemoveRecords(db, 1, 1, nullptr), 0);
    const uint16_t cats[] = {3, 0, 15, 1};
    const uint16_t flags[] = {0, dbRecDirty, dbRecSecret | dbRecDirty, dbRecSecret};
    // Attributes are set before the move, so they must travel with their records. Old index 3
    // (category 1, dbRecSecret) becomes record 0 after the move to the head, and the others shift
    // down by one.
    for (uint16_t i = 0; i < 4; ++i) ASSERT_EQ(DB_RecordSetAttr(db, i, &flags[i], &cats[i]), 0);
    ASSERT_EQ(DB_MoveRecords(db, 3, 0, 1, nullptr), 0);
    FILE_Close(&db);

    bool ok = false;
    // The oracle reports through ok whether the Perl run succeeded, and its output is printed when
    // it did not.
    std::string dump = pdb_oracle("dump", p, &ok);
    ASSERT_TRUE(ok) << dump;
    std::ostringstream want;
    // The dump prints each record's flag bits as hex apart from its category. The expected lines
    // therefore say that dbRecSecret shows as 10, dbRecDirty as 40 and both together as 50, and
    // that the empty record prints data= with nothing after it.
    want << "name=Made by us\n"
         << "type=Data creator=VxRb version=2 attributes=000a\n"
         << "appinfo=- sortinfo=-\n"
         << "count=4\n"
         << "record 0 attr=10 category=1 id=0 data=" << hex(data[3]) << "\n"
         << "record 1 attr=00 category=3 id=0 data=" << hex(data[0]) << "\n"
         << "record 2 attr=40 category=0 id=0 data=\n"
         << "record 3 attr=50 category=15 id=0 data=" << hex(data[2]) << "\n";
    EXPECT_EQ(dump, want.str());
}

// Runs the other direction: Perl writes a file with a known header and known records, and every
// field must read back through our calls.
TEST_F(DbPerl, WeReadWhatPerlWrites) {
    std::string p = path("Theirs.pdb");
    bool ok = false;
    std::string out = pdb_oracle("write", p, &ok);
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
    // Two of the expected contents hold NUL bytes inside and at the end, so they are built with
    // explicit lengths rather than from literals that would stop at the first NUL.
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
        // An empty record is not read, since a read of length zero returns errDbNothingToRead;
        // only its size of zero is checked.
        if (!got.empty()) {
            ASSERT_EQ(DB_ReadRecord(db, i, 0, int32_t(got.size()), got.data()), 0);
        }
        EXPECT_EQ(got, want[i].data);
        // Starting both outputs at 99 shows that the call really stores them, even when a category
        // or flags value is zero.
        uint16_t cat = 99, flags = 99;
        ASSERT_EQ(DB_RecordGetAttr(db, i, &flags, &cat), 0);
        EXPECT_EQ(cat, want[i].category);
        EXPECT_EQ(flags, want[i].flags);
    }
    // Changed by us, read again by Perl: unique ids travel with records.
    ASSERT_EQ(DB_RemoveRecords(db, 1, 1, nullptr), 0);
    ASSERT_EQ(DB_MoveRecords(db, 2, 0, 1, nullptr), 0);
    FILE_Close(&db);
    std::string dump = pdb_oracle("dump", p, &ok);
    ASSERT_TRUE(ok) << dump;
    EXPECT_NE(dump.find("count=3\n"), std::string::npos) << dump;
    // The ids are the ones Perl wrote. Finding them on the moved records shows that a unique id
    // stays with its record and not with an index.
    EXPECT_NE(dump.find("record 0 attr=40 category=15 id=11259375 data=" + hex(want[3].data)),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("record 1 attr=40 category=5 id=257 "), std::string::npos) << dump;
    EXPECT_NE(dump.find("record 2 attr=50 category=1 id=259 "), std::string::npos) << dump;
}

// What the reader prints for the database raw describes, worked out from
// its parts.
std::string expected_dump(const RawDb& raw) {
    // An absent block prints "-", while a present but empty block prints nothing after the equals
    // sign, so the dump tells the two cases apart.
    auto block = [](const std::optional<std::string>& b) { return b ? hex(*b) : std::string("-"); };
    std::ostringstream out;
    char attrs[8];
    std::snprintf(attrs, sizeof attrs, "%04x", raw.attributes);
    out << "name=" << raw.name << "\n"
        << "type=Data creator=VxRb version=" << raw.version << " attributes=" << attrs << "\n"
        << "appinfo=" << block(raw.appInfo) << " sortinfo=" << block(raw.sortInfo) << "\n"
        << "count=" << raw.records.size() << "\n";
    for (size_t i = 0; i < raw.records.size(); ++i) {
        const RawRecord& r = raw.records[i];
        char attr[4];
        // Each record's attribute byte is split for the dump. The high four bits print as two hex
        // digits with the low bits cleared, and the low four print as the decimal category; for
        // example, 0x5F gives attr=50 category=15.
        std::snprintf(attr, sizeof attr, "%02x", r.attr & 0xF0);
        out << "record " << i << " attr=" << attr << " category=" << (r.attr & 0x0F)
            << " id=" << r.uid << " data=" << hex(r.data) << "\n";
    }
    return out.str();
}

// Orders records from the greatest byte string down, by returning 1 when a sorts below b. For
// example, "c", "bbb", "aa" is the result for the records "aa", "bbb", "c".
int16_t descending(const void* a, int32_t aSize, const void* b, int32_t bSize, uintptr_t) {
    std::string x(static_cast<const char*>(a), size_t(aSize));
    std::string y(static_cast<const char*>(b), size_t(bSize));
    return int16_t(x < y ? 1 : (x > y ? -1 : 0));
}

// App info and sort info blocks lie between the record list and the first
// record. Whatever changes the records, they stay there with their bytes:
// the file must be exactly what the usual layout gives for the new records,
// and the independent reader must find the same blocks and records.
TEST_F(DbPerl, InfoBlocksStayBeforeTheRecordsThroughEveryChange) {
    using Block = std::optional<std::string>;
    const struct {
        const char* what;
        Block app, sort;
    } blocks[] = {
        {"both blocks", "APPI", "SO"},
        {"empty app info", "", std::nullopt},
        {"empty app info and sort info", "", ""},
        {"sort info only", std::nullopt, "SORT"},
        {"app info and empty sort info", "AP", ""},
    };
    const std::vector<std::string> three = {"aa", "bbb", "c"};
    // New or grown bytes must read as zeros, and z2 and z3 hold those expected contents.
    const std::string z2(2, '\0'), z3(3, '\0');
    const struct {
        const char* what;
        std::vector<std::string> before;
        std::function<Err(FileRef*)> change;
        std::vector<std::string> after;
    } steps[] = {
        {"insert two at the head", three,
         [](FileRef* db) { return DB_InsertRecords(db, 0, 2, 2, nullptr); },
         {z2, z2, "aa", "bbb", "c"}},
        {"insert in the middle", three,
         [](FileRef* db) { return DB_InsertRecords(db, 1, 3, 1, nullptr); },
         {"aa", z3, "bbb", "c"}},
        {"append", three,
         [](FileRef* db) { return DB_InsertRecords(db, 3, 1, 1, nullptr); },
         {"aa", "bbb", "c", std::string(1, '\0')}},
        {"insert into an empty database", {},
         [](FileRef* db) { return DB_InsertRecords(db, 0, 2, 1, nullptr); },
         {z2}},
        {"remove the head", three,
         [](FileRef* db) { return DB_RemoveRecords(db, 0, 2, nullptr); }, {"c"}},
        {"remove the tail", three,
         [](FileRef* db) { return DB_RemoveRecords(db, 2, 1, nullptr); },
         {"aa", "bbb"}},
        {"remove all", three,
         [](FileRef* db) { return DB_RemoveRecords(db, 0, 3, nullptr); }, {}},
        {"grow the first", three,
         [](FileRef* db) { return DB_ResizeRecord(db, 0, 5, nullptr); },
         {"aa" + z3, "bbb", "c"}},
        {"empty the first", three,
         [](FileRef* db) { return DB_ResizeRecord(db, 0, 0, nullptr); },
         {"", "bbb", "c"}},
        {"grow an empty first", {"", "bbb", "c"},
         [](FileRef* db) { return DB_ResizeRecord(db, 0, 2, nullptr); }, {z2, "bbb", "c"}},
        {"shrink the middle", three,
         [](FileRef* db) { return DB_ResizeRecord(db, 1, 1, nullptr); },
         {"aa", "b", "c"}},
        {"move the last to the head", three,
         [](FileRef* db) { return DB_MoveRecords(db, 2, 0, 1, nullptr); },
         {"c", "aa", "bbb"}},
        {"sort", three,
         [](FileRef* db) { return DB_Sort(db, descending, 0); }, {"c", "bbb", "aa"}},
    };
    // Every block setup runs with every change, 5 times 13 cases, and each case starts from a file
    // freshly built by build_db.
    for (const auto& b : blocks) {
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(b.what) + ", " + step.what);
            RawDb before, after;
            before.appInfo = after.appInfo = b.app;
            before.sortInfo = after.sortInfo = b.sort;
            for (const std::string& d : step.before) before.records.push_back({d, 0, 0});
            for (const std::string& d : step.after) after.records.push_back({d, 0, 0});
            std::string p = put_file("Info.pdb", build_db(before));
            FileRef* db = open("Info.pdb");
            ASSERT_EQ(step.change(db), 0);
            FILE_Close(&db);
            // The file must equal, byte for byte, what build_db lays out for the expected records
            // with the same blocks. Comparing in hex makes a mismatch readable in the failure
            // message.
            EXPECT_EQ(hex(read_host_file(p)), hex(build_db(after)));
            bool ok = false;
            std::string dump = pdb_oracle("dump", p, &ok);
            EXPECT_TRUE(ok) << "the reader refused the file";
            EXPECT_EQ(dump, expected_dump(after));
        }
    }
}

} // namespace
