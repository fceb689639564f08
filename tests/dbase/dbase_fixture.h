// Shared set-up of the database tests: a fresh home with the file module
// started, files by name in the program's folder, and the independent
// builder and parser of raw database bytes.
#pragma once

#include "tests/support/db_bytes.h"
#include "tests/support/test_env.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/dbase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using dbbytes::build_db;
using dbbytes::get_be;
using dbbytes::parse_records;
using dbbytes::put_be;
using dbbytes::RawDb;
using dbbytes::RawRecord;

// n records of size, size + 1, ... bytes of one letter each, with mixed
// attributes and unique ids.
inline RawDb sample(int n, size_t size) {
    RawDb raw;
    for (int i = 0; i < n; ++i)
        raw.records.push_back({std::string(size + size_t(i), char('a' + i % 26)),
                               uint8_t(i % 16 | (i % 3 ? 0x10 : 0)), uint32_t(0x10000 + i)});
    return raw;
}

// One atomic operation as a caller makes it: the first `records` records
// rewritten, two inserted, one resized; rolled back when a step fails.
inline Err atomic_writes(FileRef* db, uint16_t records) {
    Err err = DB_BeginAtomic(db);
    if (err != 0) return err;
    for (uint16_t i = 0; i < records && err == 0; ++i) err = DB_WriteRecord(db, i, 0, 4, "ENC!");
    if (err == 0) err = DB_InsertRecords(db, 5, 64, 2, nullptr);
    if (err == 0) err = DB_ResizeRecord(db, 3, 10, nullptr);
    if (err != 0) {
        DB_RollbackAtomic(db);
        return err;
    }
    return DB_CommitAtomic(db);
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

    // Whether the journal would roll the database back if the machine
    // stopped now: a retired journal kept for the next change has its
    // magic wiped.
    bool journal_pending(const std::string& hostPath) {
        return journal_exists(hostPath) &&
               read_host_file(hostPath + "-journal").compare(0, 8, "VeskJrn2") == 0;
    }

  private:
    std::unique_ptr<TempHome> home_;
    int32_t liveAtStart_ = 0;
};
