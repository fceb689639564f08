// Data store files made with the record layer, for the tests of the safe's
// store and password operations.
#pragma once

#include "source/dbase/record_store.h"
#include "vesk/plat_src/file/fileio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The host path of a file in the application folder.
inline std::string app_host_path(const std::string& name) {
    char out[kFileHostPathMax];
    EXPECT_EQ(FILE_BuildHostPath(volDocuments, "!", name.c_str(), out, sizeof out), 0);
    return out;
}

// A store of type Data in the application folder with the head, header
// text and hash-text entries.
inline void make_test_store(const char* file, const StoreHeader& head, const char* text,
                            const std::vector<std::string>& entries) {
    DbRef* db = nullptr;
    ASSERT_EQ(FILE_Open(&db, volDocuments, "!", file, fileModeReadWrite), 0);
    FourCC type = kStoreType, creator = kStoreCreator;
    ASSERT_EQ(DB_SetInfo(db, 0, "store", nullptr, nullptr, nullptr, nullptr, nullptr, &type,
                         &creator),
              0);
    ASSERT_EQ(SAFE_HeaderWrite(db, &head, text), 0);
    for (const std::string& e : entries)
        ASSERT_EQ(SAFE_EntryAppendHashText(db, e.c_str(), nullptr), 0);
    FILE_Close(&db);
}

// Every record of a database in the application folder, as bytes; none
// when it cannot be opened.
inline std::vector<std::string> app_records(const char* file) {
    std::vector<std::string> out;
    DbRef* db = nullptr;
    if (FILE_Open(&db, volDocuments, "!", file, fileModeRead) != 0) return out;
    for (uint16_t i = 0; i < DB_RecordCount(db); ++i) {
        std::string bytes(size_t(DB_RecordSize(db, i)), '\0');
        if (!bytes.empty()) DB_ReadRecord(db, i, 0, int32_t(bytes.size()), bytes.data());
        out.push_back(bytes);
    }
    FILE_Close(&db);
    return out;
}
