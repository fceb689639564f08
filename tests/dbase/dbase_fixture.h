// Shared set-up of the database tests: a fresh home with the file module
// started, files by name in the program's folder, and an independent
// builder and parser of raw database bytes.
#pragma once

#include "tests/support/test_env.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/dbase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// One record as the file holds it.
struct RawRecord {
    std::string data;
    uint8_t attr = 0;
    uint32_t uid = 0;
    bool operator==(const RawRecord&) const = default;
};

// A database as the file holds it.
struct RawDb {
    std::string name = "Test";
    uint16_t attributes = 0x0008;
    uint16_t version = 0;
    uint32_t type = FCC("Data");
    uint32_t creator = FCC("VxRb");
    std::vector<RawRecord> records;
};

inline void put_be(std::string& s, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = char(v >> (8 * (bytes - 1 - i)));
}
inline uint32_t get_be(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | uint8_t(s[at + size_t(i)]);
    return v;
}

// The bytes of a record database laid out the usual way.
inline std::string build_db(const RawDb& db) {
    std::string s(78, '\0');
    s.replace(0, db.name.size() < 31 ? db.name.size() : 31, db.name.substr(0, 31));
    put_be(s, 32, db.attributes, 2);
    put_be(s, 34, db.version, 2);
    put_be(s, 48, 1, 4);
    put_be(s, 60, db.type, 4);
    put_be(s, 64, db.creator, 4);
    put_be(s, 76, uint32_t(db.records.size()), 2);
    size_t dataAt = 78 + 8 * db.records.size() + 2;
    for (const RawRecord& r : db.records) {
        std::string e(8, '\0');
        put_be(e, 0, uint32_t(dataAt), 4);
        e[4] = char(r.attr);
        put_be(e, 5, r.uid, 3);
        s += e;
        dataAt += r.data.size();
    }
    s += std::string(2, '\0');
    for (const RawRecord& r : db.records) s += r.data;
    return s;
}

// Parses a record database's records the plain way (no checks: for files
// the tests know to be sound).
inline std::vector<RawRecord> parse_records(const std::string& s) {
    std::vector<RawRecord> out;
    uint32_t n = get_be(s, 76, 2);
    for (uint32_t i = 0; i < n; ++i) {
        size_t e = 78 + 8 * i;
        uint32_t off = get_be(s, e, 4);
        uint32_t end = i + 1 < n ? get_be(s, e + 8, 4) : uint32_t(s.size());
        out.push_back({s.substr(off, end - off), uint8_t(s[e + 4]), get_be(s, e + 5, 3)});
    }
    return out;
}

class DbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::make_unique<TempHome>();
        ASSERT_EQ(MEM_Init(), 0);
        ASSERT_EQ(FILE_Init(), 0);
        FILE_FaultInject(-1);
        liveAtStart_ = MEM_LiveBlocks();
    }
    void TearDown() override {
        FILE_FaultInject(-1);
        // Every test closes what it opened and releases what it held: the
        // layer's own records must all be gone by then.
        EXPECT_EQ(MEM_LiveBlocks(), liveAtStart_) << "blocks left behind";
        FILE_Shutdown();
        MEM_Shutdown();
        home_.reset();
    }

    FileRef* open(const std::string& name, int16_t mode = fileModeReadWrite) {
        FileRef* f = nullptr;
        EXPECT_EQ(FILE_Open(&f, volDocuments, "!", name.c_str(), mode), 0) << name;
        return f;
    }

    // The host path of a file in the program's folder (created when missing).
    std::string path(const std::string& name) {
        FileRef* f = open(name);
        std::string p = f != nullptr ? FILE_HostPath(f) : "";
        FILE_Close(&f);
        return p;
    }

    std::string put_file(const std::string& name, const std::string& bytes) {
        std::string p = path(name);
        write_host_file(p, bytes);
        return p;
    }

    bool journal_exists(const std::string& hostPath) {
        return std::filesystem::exists(hostPath + "-journal");
    }

  private:
    std::unique_ptr<TempHome> home_;
    int32_t liveAtStart_ = 0;
};
