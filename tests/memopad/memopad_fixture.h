// Shared set-up of the memo pad tests: a fresh home with the memory and file
// modules started, memo databases written as raw bytes into the program's
// folder and read back the same way, independently of the database layer.
#pragma once

#include "tests/support/db_bytes.h"
#include "tests/support/test_env.h"
#include "vesk/common/memory.h"
#include "vesk/vesk_src/utils/memopad.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using dbbytes::build_db;
using dbbytes::parse_db;
using dbbytes::RawDb;
using dbbytes::RawRecord;

// File attribute bytes of memo records.
constexpr uint8_t kDeleted = 0x80;
constexpr uint8_t kDirty = 0x40;
constexpr uint8_t kPrivate = 0x10;

// A memo record as the handheld stores it: the text and its NUL.
inline RawRecord memo(const std::string& text, uint8_t attr = 0, uint32_t uid = 0) {
    return {text + std::string(1, '\0'), attr, uid};
}

// A memo database with the handheld memo application's type and creator.
inline RawDb memo_db(std::vector<RawRecord> records) {
    RawDb raw;
    raw.name = "MemoDB";
    raw.type = FCC("DATA");
    raw.creator = FCC("memo");
    raw.records = std::move(records);
    return raw;
}

class MemoTest : public ::testing::Test {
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
        EXPECT_EQ(MEM_LiveBlocks(), liveAtStart_) << "blocks left behind";
        FILE_Shutdown();
        MEM_Shutdown();
        home_.reset();
    }

    // The host path of a file in the program's folder; nothing is created.
    static std::string path(const std::string& name) {
        char out[kFileHostPathMax];
        EXPECT_EQ(FILE_BuildHostPath(volDocuments, kMemoDir, name.c_str(), out, sizeof out), 0);
        return out;
    }
    static void put(const std::string& name, const RawDb& raw) {
        write_host_file(path(name), build_db(raw));
    }
    static std::string bytes(const std::string& name) { return read_host_file(path(name)); }
    static std::vector<RawRecord> records(const std::string& name) {
        return parse_db(bytes(name)).records;
    }
    static bool exists(const std::string& name) { return std::filesystem::exists(path(name)); }

  private:
    std::unique_ptr<TempHome> home_;
    int32_t liveAtStart_ = 0;
};
