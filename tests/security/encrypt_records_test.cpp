// Enciphering the records of a database file in place: pieces and their
// keys, secret and deleted records, the progress callback and its stop, the
// record range, refusals, and all-or-nothing behaviour when writes fail. The
// expected record bytes come from ENC_Crypt applied piece by piece, which
// is checked against OpenSSL in the framework tests.
#include "tests/dbase/dbase_fixture.h"
#include "tests/security/cipher_oracle.h"

#include "vesk/plat_src/security/encrypt.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kKey[4] = {0x3C0FFEE1, 0x7FFFFC00, 0xA5A5A5A5, 0x01234567};
constexpr FourCC kIds[] = {kEncNone, kEncXor, kEncMdc, kEncBlowfish, kEncAes};
constexpr const char* kFile = "Store.pdb";

const void* tables_for(FourCC id) {
    return id == kEncAes ? static_cast<const void*>(aesd_table().data())
                         : static_cast<const void*>(blow_table().data());
}

std::string text_of(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// A record's bytes after ENC_Crypt over each 2048-byte piece at its offset.
std::string piecewise(bool encipher, const std::string& plain, FourCC id, const void* tables,
                      uint16_t flags) {
    std::string out = plain;
    for (size_t off = 0; off < out.size(); off += kEncPieceSize) {
        const size_t len = std::min<size_t>(kEncPieceSize, out.size() - off);
        EXPECT_EQ(ENC_Crypt(encipher, out.data() + off, int32_t(len), nullptr, 0, id, kKey,
                            uint32_t(off), flags, tables),
                  0);
    }
    return out;
}

RawDb sample_db(const std::vector<size_t>& sizes, const std::vector<uint8_t>& attrs = {}) {
    RawDb db;
    for (size_t i = 0; i < sizes.size(); ++i) {
        RawRecord r;
        r.data = text_of(random_bytes(sizes[i], uint32_t(100 + i)));
        r.attr = i < attrs.size() ? attrs[i] : uint8_t(i % 16);
        r.uid = uint32_t(0x10000 + i);
        db.records.push_back(r);
    }
    return db;
}

class EncryptRecords : public DbTest {
  protected:
    Err run(bool encipher, FourCC id, FourCC secretId, uint16_t flags, uint16_t first = 0,
            uint16_t count = 0, CryptProgress progress = nullptr, uintptr_t user = 0) {
        return ENC_CryptRecords(encipher, volDocuments, "!", kFile, first, count, id, secretId,
                                kKey, flags, tables_for(id), tables_for(secretId), progress, user);
    }
};

TEST_F(EncryptRecords, EveryCipherRoundTripsAWholeDatabase) {
    const RawDb db =
        sample_db({0, 1, 5, 8, 15, 16, 100, 2047, 2048, 2049, 3000, 5000},
                  {0x00, 0x10, 0x80, 0x40, 0x03, 0x9F, 0x00, 0x10, 0x00, 0x00, 0x80, 0x00});
    const std::string original = build_db(db);
    for (FourCC id : kIds) {
        for (uint16_t flags : {uint16_t(0), encFlagVariant}) {
            SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << id << " flags " << flags);
            const std::string path = put_file(kFile, original);
            ASSERT_EQ(run(true, id, id, flags), 0);
            const std::string enciphered = read_host_file(path);
            ASSERT_EQ(enciphered.size(), original.size());
            EXPECT_EQ(enciphered.substr(0, 78 + 8 * db.records.size() + 2),
                      original.substr(0, 78 + 8 * db.records.size() + 2));
            const auto records = parse_records(enciphered);
            ASSERT_EQ(records.size(), db.records.size());
            for (size_t i = 0; i < records.size(); ++i) {
                EXPECT_EQ(records[i].data,
                          piecewise(true, db.records[i].data, id, tables_for(id), flags))
                    << "record " << i;
            }
            EXPECT_FALSE(journal_exists(path));
            ASSERT_EQ(run(false, id, id, flags), 0);
            EXPECT_EQ(read_host_file(path) == original, true);
        }
    }
}

// Secret records take the secret cipher and tables, all others the
// ordinary ones; a deleted record is converted like any other and keeps
// its flag, and no attribute bit changes.
TEST_F(EncryptRecords, SecretRecordsUseTheirCipherAndDeletedOnesKeepTheirFlag) {
    const std::vector<uint8_t> attrs = {0x00, 0x10, 0x80, 0x90, 0xC5, 0x50, 0xA0, 0x3F};
    const RawDb db = sample_db(std::vector<size_t>(attrs.size(), 300), attrs);
    const std::string path = put_file(kFile, build_db(db));
    ASSERT_EQ(run(true, kEncXor, kEncAes, encFlagVariant), 0);
    const auto records = parse_records(read_host_file(path));
    ASSERT_EQ(records.size(), attrs.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const bool secret = (attrs[i] & 0x10) != 0;
        const FourCC id = secret ? kEncAes : kEncXor;
        EXPECT_EQ(records[i].data,
                  piecewise(true, db.records[i].data, id, tables_for(id), encFlagVariant))
            << "record " << i;
        EXPECT_EQ(records[i].attr, attrs[i]) << "record " << i;
        EXPECT_EQ(records[i].uid, db.records[i].uid);
    }
}

struct Call {
    int16_t phase;
    uint16_t done;
    uint16_t total;
    int32_t offset;
    int32_t length;
    std::string piece;
    bool operator==(const Call&) const = default;
};

struct Recorder {
    std::vector<Call> calls;
    size_t stopAt = SIZE_MAX; // index of the call that stops
    uint16_t stopValue = 0;
};

uint16_t record_call(int16_t phase, uint16_t done, uint16_t total, const uint8_t* piece,
                     int32_t offset, int32_t length, uintptr_t user) {
    auto* r = reinterpret_cast<Recorder*>(user);
    r->calls.push_back({phase, done, total, offset, length,
                        std::string(reinterpret_cast<const char*>(piece), size_t(length))});
    return r->calls.size() - 1 == r->stopAt ? r->stopValue : 0;
}

// Records go in 2048-byte pieces; the callback sees each piece before and
// after enciphering, and the second piece of a 3000-byte record is keyed
// with word 1 raised by 2048.
TEST_F(EncryptRecords, RecordsGoInPiecesKeyedByTheirOffset) {
    const RawDb db = sample_db({100, 3000, 0, 4096});
    const std::string path = put_file(kFile, build_db(db));
    Recorder rec;
    ASSERT_EQ(run(true, kEncAes, kEncAes, encFlagVariant, 0, 4, record_call,
                  reinterpret_cast<uintptr_t>(&rec)),
              0);

    const uint32_t raised[4] = {kKey[0], kKey[1] + 2048, kKey[2], kKey[3]};
    const std::string& big = db.records[1].data;
    std::string second = big.substr(2048);
    ASSERT_EQ(ENC_Crypt(true, second.data(), int32_t(second.size()), nullptr, 0, kEncAes, raised, 0,
                        encFlagVariant, aesd_table().data()),
              0);
    const auto records = parse_records(read_host_file(path));
    EXPECT_EQ(records[1].data.substr(2048), second);

    std::vector<Call> want;
    const struct {
        uint16_t record;
        int32_t offset;
        int32_t length;
    } pieces[] = {{0, 0, 100}, {1, 0, 2048}, {1, 2048, 952}, {3, 0, 2048}, {3, 2048, 2048}};
    for (const auto& p : pieces) {
        const std::string plain =
            db.records[p.record].data.substr(size_t(p.offset), size_t(p.length));
        const std::string done = records[p.record].data.substr(size_t(p.offset), size_t(p.length));
        // The done count is that of whole records before this one; the
        // empty record 2 counts as done.
        want.push_back({0, p.record, 4, p.offset, p.length, plain});
        want.push_back({1, p.record, 4, p.offset, p.length, done});
    }
    EXPECT_EQ(rec.calls == want, true);
}

// A non-zero result from the callback ends the call with that value; the
// piece in hand is not written and, the conversion being all-or-nothing,
// neither is anything before it.
TEST_F(EncryptRecords, CallbackStopLeavesTheDatabaseUnchanged) {
    const RawDb db = sample_db({100, 3000, 40, 5000});
    const std::string original = build_db(db);
    const struct {
        size_t call;
        uint16_t value;
    } cases[] = {{0, 0x1234}, {1, 7}, {4, 0xFFFF}, {5, 0x8001}, {12, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stop at call " << c.call);
        const std::string path = put_file(kFile, original);
        Recorder rec;
        rec.stopAt = c.call;
        rec.stopValue = c.value;
        EXPECT_EQ(run(true, kEncBlowfish, kEncBlowfish, 0, 0, 0, record_call,
                      reinterpret_cast<uintptr_t>(&rec)),
                  c.value);
        EXPECT_EQ(rec.calls.size(), c.call + 1);
        EXPECT_EQ(read_host_file(path) == original, true);
        EXPECT_FALSE(journal_exists(path));
    }
}

TEST_F(EncryptRecords, OnlyTheRecordsInTheRangeChange) {
    const RawDb db = sample_db({50, 50, 50, 50, 50, 50});
    const struct {
        uint16_t first;
        uint16_t count;
        size_t from, to; // records expected to change
    } cases[] = {{2, 2, 2, 4}, {4, 0, 4, 6}, {3, 10, 3, 6},
                 {0, 1, 0, 1}, {6, 0, 0, 0}, {9, 1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.first << " count " << c.count);
        const std::string path = put_file(kFile, build_db(db));
        ASSERT_EQ(run(true, kEncMdc, kEncMdc, 0, c.first, c.count), 0);
        const auto records = parse_records(read_host_file(path));
        for (size_t i = 0; i < records.size(); ++i) {
            const bool inside = i >= c.from && i < c.to;
            EXPECT_EQ(records[i].data,
                      inside ? piecewise(true, db.records[i].data, kEncMdc, nullptr, 0)
                             : db.records[i].data)
                << "record " << i;
        }
    }
}

// A missing file is not created, and a file that is not a database is not
// touched.
TEST_F(EncryptRecords, RefusesMissingFilesAndNonDatabases) {
    EXPECT_EQ(run(true, kEncMdc, kEncMdc, 0), errEncFailed);
    EXPECT_FALSE(FILE_Exists(volDocuments, "!", kFile));

    const std::string notes = std::string(200, 'n');
    const std::string path = put_file("notes.txt", notes);
    EXPECT_EQ(ENC_CryptRecords(true, volDocuments, "!", "notes.txt", 0, 0, kEncMdc, kEncMdc, kKey,
                               0, nullptr, nullptr, nullptr, 0),
              errEncFailed);
    EXPECT_EQ(read_host_file(path), notes);
}

// Writes that start failing at any point leave either the old database or
// the completely converted one, once the database is next opened.
TEST_F(EncryptRecords, FailingWritesLeaveTheOldOrTheNewDatabase) {
    const RawDb db = sample_db({100, 3000, 0, 700, 2048});
    const std::string original = build_db(db);
    RawDb converted = db;
    for (RawRecord& r : converted.records)
        r.data = piecewise(true, r.data, kEncAes, aesd_table().data(), encFlagVariant);
    const std::string done = build_db(converted);
    int failed = 0, succeeded = 0;
    for (int32_t writes = 0; writes <= 40; ++writes) {
        SCOPED_TRACE(testing::Message() << "writes before failure " << writes);
        const std::string path = put_file(kFile, original);
        FILE_FaultInject(writes);
        const Err err = run(true, kEncAes, kEncAes, encFlagVariant);
        FILE_FaultInject(-1);
        FileRef* f = open(kFile);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(DB_RecordCount(f), db.records.size());
        FILE_Close(&f);
        const std::string now = read_host_file(path);
        if (err == 0) {
            ++succeeded;
            EXPECT_EQ(now == done, true);
        } else {
            ++failed;
            EXPECT_EQ(err, errEncFailed);
            EXPECT_EQ(now == original, true);
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(succeeded, 0);
}

// Without memory the buffer cannot be had and nothing is opened.
TEST(EncryptRecordsNoMemory, ReportsTheMissingBuffer) {
    EXPECT_EQ(ENC_CryptRecords(true, volDocuments, "!", kFile, 0, 0, kEncMdc, kEncMdc, kKey, 0,
                               nullptr, nullptr, nullptr, 0),
              errEncNoBuffer);
}

} // namespace
