// Records of a database: reading, holding and writing them, and the
// structural changes seen through their contents.
#include "tests/dbase/dbase_fixture.h"

#include <algorithm>
#include <cstring>

namespace {

// Each test builds its database with build_db, writes it to the host and opens it. contents()
// rereads the host file on every call, so it shows what has reached the file at that moment.
class DbRecords : public DbTest {
  protected:
    // A database of the given records, open for reading and writing.
    FileRef* make(const std::vector<RawRecord>& recs, const char* name = "Recs.pdb") {
        RawDb raw;
        raw.records = recs;
        path_ = put_file(name, build_db(raw));
        return open(name);
    }
    std::vector<RawRecord> contents() { return parse_records(read_host_file(path_)); }
    std::string path_;
};

// Record i holds size copies of the letter 'A'+i, category i modulo 16 and unique id 100+i, so the
// letter, category and id each tell where a record started. For example, numbered(3) gives
// AAA/0/100, BBB/1/101 and CCC/2/102.
std::vector<RawRecord> numbered(int n, size_t size = 3) {
    std::vector<RawRecord> v;
    for (int i = 0; i < n; ++i)
        v.push_back({std::string(size, char('A' + i)), uint8_t(i & 0x0F), uint32_t(100 + i)});
    return v;
}

TEST_F(DbRecords, GetRecordRules) {
    FileRef* db = make({{"hello", 0, 0}, {"", 0, 0}, {"world", 0, 0}});
    DbRecord* a = nullptr;
    DbRecord* b = nullptr;
    DbRecord* c = nullptr;
    // Offset 1 with length 0 holds the rest of the record, which is 4 of the 5 bytes of "hello".
    auto* p = static_cast<const char*>(DB_GetRecord(&a, db, 0, 1, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 4), "ello");
    EXPECT_EQ(a->length, 4);
    EXPECT_EQ(DB_GetRecord(&b, db, 0, 0, 0), nullptr) << "the held record cannot be held twice";
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(DB_GetRecord(&b, db, 1, 0, 0), nullptr) << "an empty record cannot be held";
    EXPECT_NE(DB_GetRecord(&c, db, 2, 0, 100), nullptr) << "a long length is cut";
    EXPECT_EQ(c->length, 5);
    // A held record cannot be written by index either: DB_WriteRecord gets errDbCannotHold until
    // the record is released.
    EXPECT_EQ(DB_WriteRecord(db, 0, 0, 1, "J"), errDbCannotHold);
    DB_ReleaseRecord(&a);
    EXPECT_EQ(a, nullptr);
    EXPECT_NE(DB_GetRecord(&a, db, 0, 0, 0), nullptr) << "released: can be held again";
    DB_ReleaseRecord(&a);
    // c is released twice. The first release nulls it, as a shows, so the second release is handed
    // a null pointer.
    DB_ReleaseRecord(&c);
    DB_ReleaseRecord(&c);
    FILE_Close(&db);
}

TEST_F(DbRecords, WritesThroughAHeldRecordReachFileAndCopy) {
    FileRef* db = make({{"0123456789", 0, 0}, {"next", 0, 0}});
    DbRecord* r = nullptr;
    // Holding offset 2 with length 6 of "0123456789" gives a copy of "234567". Offsets given to
    // DB_RecordWrite and DB_RecordFill count from the start of that held part.
    auto* copy = static_cast<char*>(DB_GetRecord(&r, db, 0, 2, 6));
    ASSERT_NE(copy, nullptr);
    FILE_Seek(db, 3, fileSeekStart);
    // Writing "xy" at 1 gives "2xy567", and filling from 4 then gives "2xy5##". The file position,
    // set to 3 just before, must still be 3 afterwards.
    EXPECT_EQ(DB_RecordWrite(r, 1, "xy", 2), 0);
    EXPECT_EQ(DB_RecordFill(r, 4, '#', 0), 0); // to the end of the held part
    EXPECT_EQ(FILE_Tell(db), 3);
    EXPECT_EQ(std::string(copy, 6), "2xy5##");
    EXPECT_EQ(DB_RecordWrite(r, 5, "zz", 2), 1) << "past the held part";
    // A negative offset is refused with errFileWriteFailed.
    EXPECT_EQ(DB_RecordFill(r, -1, 'q', 1), errFileWriteFailed);
    DB_ReleaseRecord(&r);
    // After release, the file shows the held bytes at offsets 2 to 7 with the bytes around them
    // untouched, and the next record is unchanged.
    EXPECT_EQ(contents()[0].data, "012xy5##89");
    EXPECT_EQ(contents()[1].data, "next");
    FILE_Close(&db);
}

TEST_F(DbRecords, WriteRecordStaysInsideTheRecord) {
    FileRef* db = make({{"abcdef", 0, 0}, {"", 0, 0}});
    // Writing 3 bytes at offset 4 would end at 7, past the 6-byte record, so that write fails. The
    // empty record and index 5 fail in the same way, so only the first write shows in the file.
    EXPECT_EQ(DB_WriteRecord(db, 0, 2, 3, "XYZ"), 0);
    EXPECT_EQ(DB_WriteRecord(db, 0, 4, 3, "XYZ"), errDbCannotHold);
    EXPECT_EQ(DB_WriteRecord(db, 1, 0, 1, "X"), errDbCannotHold);
    EXPECT_EQ(DB_WriteRecord(db, 5, 0, 1, "X"), errDbCannotHold);
    EXPECT_EQ(contents()[0].data, "abXYZf");
    FILE_Close(&db);
}

TEST_F(DbRecords, ReadRecordResults) {
    FileRef* db = make({{"abcdef", 0, 0}, {"gh", 0, 0}});
    char buf[8] = {};
    // A length of zero has its own error. Offset 6 is the end of "abcdef" and index 2 is past the
    // last record, and both of those read short.
    EXPECT_EQ(DB_ReadRecord(db, 0, 0, 0, buf), errDbNothingToRead);
    EXPECT_EQ(DB_ReadRecord(db, 0, 6, 1, buf), errFileReadShort);
    EXPECT_EQ(DB_ReadRecord(db, 2, 0, 1, buf), errFileReadShort);
    std::memset(buf, '.', sizeof buf);
    // Offset 4 with length 8 reads only the two bytes "ef" left in the record, succeeds, and
    // leaves the rest of buf as the dots put there.
    EXPECT_EQ(DB_ReadRecord(db, 0, 4, 8, buf), 0);
    EXPECT_EQ(std::string(buf, 4), "ef..") << "never past the record's end";
    FILE_Close(&db);
}

TEST_F(DbRecords, ResizeGrowsWithZerosAndShrinks) {
    std::vector<RawRecord> recs = numbered(3);
    FileRef* db = make(recs);
    // Growing BBB from 3 to 7 bytes pads it with four zero bytes. Shrinking and emptying keep the
    // leading bytes, and comparing the whole list checks that the other records, categories and
    // ids stay as they were.
    ASSERT_EQ(DB_ResizeRecord(db, 1, 7, nullptr), 0);
    recs[1].data += std::string(4, '\0');
    EXPECT_EQ(contents(), recs);
    ASSERT_EQ(DB_ResizeRecord(db, 0, 1, nullptr), 0);
    recs[0].data.resize(1);
    EXPECT_EQ(contents(), recs);
    ASSERT_EQ(DB_ResizeRecord(db, 2, 0, nullptr), 0);
    recs[2].data.clear();
    EXPECT_EQ(contents(), recs);
    // Index 3 is past the three records.
    EXPECT_EQ(DB_ResizeRecord(db, 3, 1, nullptr), errDbRun);
    FILE_Close(&db);
}

TEST_F(DbRecords, RemoveRuns) {
    struct Case {
        int index, count;
        Err err;
    } cases[] = {{0, 1, 0}, {2, 3, 0}, {4, 1, 0}, {0, 5, 0}, {3, 3, errDbRun}, {5, 0, 0}};
    for (const Case& c : cases) {
        std::vector<RawRecord> recs = numbered(5);
        FileRef* db = make(recs);
        ASSERT_EQ(DB_RemoveRecords(db, uint16_t(c.index), uint16_t(c.count), nullptr), c.err);
        if (c.err == 0) recs.erase(recs.begin() + c.index, recs.begin() + c.index + c.count);
        EXPECT_EQ(contents(), recs) << c.index << "," << c.count;
        EXPECT_EQ(DB_RecordCount(db), recs.size());
        FILE_Close(&db);
    }
}

TEST_F(DbRecords, MoveRunsLandAtTheDestination) {
    struct Case {
        int from, to, count;
        Err err;
        const char* order; // the records by letter afterwards
    } cases[] = {
        {0, 3, 2, 0, "CDEABF"}, {4, 1, 2, 0, "AEFBCD"}, {1, 2, 3, 0, "AEBCDF"},
        {0, 5, 3, 0, "BCDEFA"}, // shortened to end at the last record
        {2, 2, 2, 0, "ABCDEF"}, {5, 0, 1, 0, "FABCDE"},
        {4, 0, 3, errDbRun, "ABCDEF"}, // the run itself passes the end
    };
    // A move takes the run out first and inserts it at to, counted among what remains. For 0->3
    // x2, ABCDEF loses AB to give CDEF, and AB go in before F to give CDEABF. For 0->5 x3, the run
    // is cut so that it ends at the last record: A alone moves after F.
    for (const Case& c : cases) {
        std::vector<RawRecord> recs = numbered(6, 1);
        FileRef* db = make(recs);
        EXPECT_EQ(DB_MoveRecords(db, uint16_t(c.from), uint16_t(c.to), uint16_t(c.count), nullptr),
                  c.err)
            << c.from << "->" << c.to;
        std::vector<RawRecord> now = contents();
        std::string order;
        for (const RawRecord& r : now) {
            order += r.data;
            // Checking the uid and category against the letter catches a move that carries data
            // but leaves attributes and ids at the old indices.
            EXPECT_EQ(r.uid, uint32_t(100 + (r.data[0] - 'A'))) << "uid travels";
            EXPECT_EQ(r.attr, uint8_t(r.data[0] - 'A')) << "category travels";
        }
        EXPECT_EQ(order, c.order) << c.from << "->" << c.to << " x" << c.count;
        FILE_Close(&db);
    }
}

// A held record follows its record. Inserting two records at the head moves it from 2 to 4, moving
// it to the head makes it 0, and removing it detaches it so that writes return 1.
TEST_F(DbRecords, HeldRecordsFollowStructuralChanges) {
    FileRef* db = make(numbered(4));
    DbRecord* r = nullptr;
    ASSERT_NE(DB_GetRecord(&r, db, 2, 0, 0), nullptr);
    ASSERT_EQ(DB_InsertRecords(db, 0, 5, 2, nullptr), 0);
    EXPECT_EQ(r->index, 4);
    EXPECT_EQ(DB_RecordWrite(r, 0, "z", 1), 0);
    // "zCC" shows that the write went to the shifted record, not to whatever now sits at index 2.
    EXPECT_EQ(contents()[4].data, "zCC");
    DbRecord* again = nullptr;
    EXPECT_EQ(DB_GetRecord(&again, db, 4, 0, 0), nullptr) << "still the held one";
    ASSERT_EQ(DB_MoveRecords(db, 4, 0, 1, nullptr), 0);
    EXPECT_EQ(r->index, 0);
    ASSERT_EQ(DB_RemoveRecords(db, 0, 1, nullptr), 0);
    EXPECT_EQ(r->db, nullptr) << "its record is gone";
    EXPECT_EQ(DB_RecordWrite(r, 0, "y", 1), 1);
    DB_ReleaseRecord(&r);
    FILE_Close(&db);
}

// Closing detaches the held record rather than freeing it: r can still be read, refuses writes
// with 1, and is released afterwards.
TEST_F(DbRecords, ClosingDetachesHeldRecords) {
    FileRef* db = make(numbered(2));
    DbRecord* r = nullptr;
    ASSERT_NE(DB_GetRecord(&r, db, 1, 0, 0), nullptr);
    FILE_Close(&db);
    EXPECT_EQ(r->db, nullptr);
    EXPECT_EQ(DB_RecordWrite(r, 0, "y", 1), 1);
    DB_ReleaseRecord(&r);
}

// ---- Sorting ----------------------------------------------------------------

int16_t by_first_byte(const void* a, int32_t aSize, const void* b, int32_t bSize, uintptr_t) {
    // An empty record counts as key 0, below every other first byte. The difference of two bytes
    // lies in -255..255 and so fits int16_t.
    uint8_t x = aSize > 0 ? *static_cast<const uint8_t*>(a) : 0;
    uint8_t y = bSize > 0 ? *static_cast<const uint8_t*>(b) : 0;
    return int16_t(x - y);
}

// The sort as the passes define it, done literally on a list of records:
// holding, collecting the 20 smallest, exchanging and moving.
std::vector<RawRecord> passes_reference(std::vector<RawRecord> v) {
    auto cmp = [](const RawRecord& a, const RawRecord& b) {
        return by_first_byte(a.data.data(), int32_t(a.data.size()), b.data.data(),
                             int32_t(b.data.size()), 0);
    };
    // d marks where the unsorted tail begins, and each pass places up to 20 records at d, d+1 and
    // so on, so d advances by the number placed. An empty record found at d stays there, and d
    // moves past it.
    int n = int(v.size());
    for (int d = 0; d < n - 1;) {
        if (v[d].data.empty()) {
            ++d;
            continue;
        }
        std::vector<int> list{d};
        for (int i = d + 1; i < n; ++i) {
            if (v[i].data.empty()) continue;
            // The new record goes after every listed record that is not greater, so equal keys
            // keep their index order and the sort is stable. A record that would land at place 20
            // or later is dropped, and the list never holds more than 20.
            size_t place = list.size();
            while (place > 0 && cmp(v[list[place - 1]], v[i]) > 0) --place;
            if (place >= 20) continue;
            list.insert(list.begin() + place, i);
            if (list.size() > 20) list.pop_back();
        }
        int f = int(list.size());
        // Listed records are put in order at d+g. One already in place is left alone, and a run of
        // j records at consecutive indices moves together.
        for (int g = 0; g < f;) {
            int h = list[g];
            if (h == d + g) {
                ++g;
                continue;
            }
            int j = 1;
            while (g + j < f && list[g + j] == h + j) ++j;
            // A single record of the same size as the one at its target is exchanged with it. The
            // displaced record now sits at h, so a later list entry naming d+g is redirected
            // there.
            if (j == 1 && v[d + g].data.size() == v[h].data.size()) {
                std::swap(v[d + g], v[h]);
                for (int k = g + 1; k < f; ++k)
                    if (list[k] == d + g) list[k] = h;
            } else {
                // Otherwise the run is rotated in, which shifts the records from d+g up to h
                // forward by j. Listed indices in that range grow by j so they still point at
                // their records; for example, with d+g=0, h=3 and j=1, ABCD becomes DABC and an
                // entry of 1 becomes 2.
                std::rotate(v.begin() + d + g, v.begin() + h, v.begin() + h + j);
                for (int k = g + j; k < f; ++k)
                    if (list[k] >= d + g && list[k] < h) list[k] += j;
            }
            g += j;
        }
        d += f;
    }
    return v;
}

TEST_F(DbRecords, SortMatchesThePassesOnMixedRecords) {
    // Many equal keys, records of equal and unequal sizes, empty records
    // that cannot be held: more than one pass of 20.
    uint32_t seed = 12345;
    // A fixed seed for this linear congruential step makes every run draw the same records.
    auto rnd = [&]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 6; ++round) {
        std::vector<RawRecord> recs;
        // Rounds hold from 10 up to 95 records, so most of them need more than one pass of 20.
        int n = 10 + round * 17;
        for (int i = 0; i < n; ++i) {
            // About one record in seven is empty. The rest are 1 to 3 bytes long, with first bytes
            // from a to e.
            size_t size = rnd() % 7 == 0 ? 0 : 1 + rnd() % 3;
            std::string data(size, '\0');
            for (char& ch : data) ch = char('a' + rnd() % 5);
            if (size > 1) data[1] = char('0' + i % 10); // tells equal keys apart
            recs.push_back({data, uint8_t(i % 16), uint32_t(i)});
        }
        FileRef* db = make(recs);
        ASSERT_EQ(DB_Sort(db, by_first_byte, 0), 0);
        // Comparing the whole record list checks the order, categories and ids against the literal
        // passes, including where the empty records end up.
        EXPECT_EQ(contents(), passes_reference(recs)) << "round " << round;
        FILE_Close(&db);
    }
}

TEST_F(DbRecords, SortOfShuffledRecordsIsStable) {
    std::vector<RawRecord> recs;
    // The key (i*37)%11 spreads 11 first bytes across 300 records, and the number suffix makes
    // every record distinct, so any reordering of equal keys shows.
    for (int i = 0; i < 300; ++i)
        recs.push_back({std::string(1, char('a' + (i * 37) % 11)) + std::to_string(i), 0,
                        uint32_t(i)});
    FileRef* db = make(recs);
    ASSERT_EQ(DB_Sort(db, by_first_byte, 0), 0);
    std::vector<RawRecord> want = recs;
    // The expected order is a stable sort by first byte, which matches the passes because no
    // record here is empty.
    std::stable_sort(want.begin(), want.end(),
                     [](const RawRecord& a, const RawRecord& b) { return a.data[0] < b.data[0]; });
    EXPECT_EQ(contents(), want);
    FILE_Close(&db);
}

TEST_F(DbRecords, SortedDatabaseIsNotWritten) {
    // An empty record in the middle would be moved towards the end; at the
    // end it stays.
    FileRef* db = make({{"a", 1, 1}, {"b", 2, 3}, {"b", 3, 4}, {"c", 4, 5}, {"", 0, 2}});
    // The snapshot lets the test show that not one byte changed while writes were made to fail.
    std::string before = read_host_file(path_);
    FILE_FaultInject(0); // any write would now fail
    EXPECT_EQ(DB_Sort(db, by_first_byte, 0), 0);
    FILE_FaultInject(-1);
    EXPECT_EQ(read_host_file(path_), before);
    EXPECT_FALSE(journal_exists(path_));
    FILE_Close(&db);
}

TEST_F(DbRecords, SortExchangesEqualSizedRecordsKeepingTheirCategories) {
    FileRef* db = make({{"zz", 3, 30}, {"aa", 9, 90}});
    ASSERT_EQ(DB_Sort(db, by_first_byte, 0), 0);
    // Both records are 2 bytes long, so they are exchanged. Category 9 and id 90 travel with "aa"
    // to index 0, and the category is read back from the file and through DB_RecordGetAttr.
    EXPECT_EQ(contents(), (std::vector<RawRecord>{{"aa", 9, 90}, {"zz", 3, 30}}));
    uint16_t cat = 0;
    DB_RecordGetAttr(db, 0, nullptr, &cat);
    EXPECT_EQ(cat, 9);
    FILE_Close(&db);
}

TEST_F(DbRecords, SortFromKeepsEarlierRecords) {
    FileRef* db = make({{"zHEAD", 0, 0}, {"c", 0, 1}, {"a", 0, 2}, {"b", 0, 3}});
    // Sorting from index 1 orders only c, a and b, and zHEAD keeps index 0 even though its key is
    // the greatest.
    ASSERT_EQ(DB_SortFrom(db, 1, by_first_byte, 0), 0);
    std::string order;
    for (const RawRecord& r : contents()) order += r.data[0];
    EXPECT_EQ(order, "zabc");
    FILE_Close(&db);
}

} // namespace
