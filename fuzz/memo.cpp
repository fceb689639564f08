// Fuzzes the memo import: each input is written as the handheld's memo
// database, every memo is read as the memo list reads it, and the first
// memo that can be read is imported into a fresh store of list layout (the
// input's first byte says which fields the layout shows). The import must
// add as many entries as it reports, each a well-formed entry whose values
// keep to the field limit, and leave the store sound. An append to the
// memo database must leave a database that still opens.
#include "fuzz/fuzz_home.h"
#include "source/dbase/record_store.h"
#include "source/safe/safe_export_rows.h"
#include "vesk/vesk_src/utils/memopad.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using fuzz::check;

namespace {

constexpr const char* kStore = "VaultrixData_1.PDB";
constexpr uint16_t kMemosRead = 32;
// Where a memo's rows begin: after its title and header line.
constexpr int32_t kMemoHeadLines = 2;

// A memo's text as the import reads it; empty when no memo can be read.
std::string first_memo() {
    DbRef* db = nullptr;
    if (DB_MemoOpen(&db) != errNone) {
        check(db == nullptr);
        return "";
    }
    std::string chosen;
    bool found = false;
    for (uint16_t i = 0; i < DB_MemoCount(db) && i < kMemosRead; ++i) {
        char* text = nullptr;
        int32_t length = -1;
        uint16_t flags = 0;
        if (DB_MemoRead(db, i, &text, &length, &flags) != errNone) {
            check(text == nullptr);
            continue;
        }
        check(text != nullptr && length >= 0 && std::strlen(text) == size_t(length));
        if (!found) chosen.assign(text, size_t(length));
        found = true;
        explicit_bzero(text, size_t(length));
        MEM_Free(&text, 0, "fuzz", __LINE__);
    }
    FILE_Close(&db);
    return chosen;
}

DbRef* fresh_store() {
    FILE_Delete(volDocuments, "!", kStore);
    DbRef* db = nullptr;
    if (FILE_Open(&db, volDocuments, "!", kStore, fileModeReadWrite) != errNone) std::abort();
    const FourCC type = kStoreType, creator = kStoreCreator;
    StoreHeader head{};
    head.flags = storeNotProtected;
    if (DB_SetInfo(db, 0, "Fuzz", nullptr, nullptr, nullptr, nullptr, nullptr, &type, &creator) != errNone ||
        SAFE_HeaderWrite(db, &head, "#NM#Fuzz#BT#Memo#FM#LSTA#L1#a#L2#b#L3#c#L4#d#L5#e#L6#f#L7#g#L8#h#L9#i#LA#j") != errNone)
        std::abort();
    return db;
}

void import(const std::string& memo, ExportShown shown) {
    DbRef* db = fresh_store();
    const std::string_view text(memo);
    ImportOutcome outcome{-1, false};
    const Err err = SAFE_ImportLines(db, text, SAFE_CsvSkipLines(text, 0, kMemoHeadLines), shown, &outcome);
    const uint16_t count = DB_RecordCount(db);
    check(DB_CheckStructure(db) == errNone);
    if (err == errNone) check(outcome.added >= 0 && count == 1 + outcome.added);
    else check(count == 1);
    std::vector<char> value(kImportValueMax + 2);
    for (uint16_t i = 1; i < count; ++i) {
        std::vector<int32_t> sizes(kEntryStrings, int32_t(value.size()));
        for (int32_t n = 0; n < kEntryStrings; ++n) {
            char* one[kEntryStrings] = {};
            one[n] = value.data();
            check(SAFE_EntryRead(db, i, one, sizes.data()) == errNone);
            // A title is stored whole; a field is cut to the limit and
            // stored only when the layout shows it.
            if (n > 0) check(std::strlen(value.data()) <= kImportValueMax);
            if (n > 0 && (shown & (1u << n)) == 0) check(value[0] == '\0');
        }
    }
    FILE_Close(&db);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (fuzz::home(), fuzz::app_path("MemosDB-PMem"));
    if (size < 1 || size > 0x20000) return 0;
    // Fields of the layout, the title always.
    const ExportShown shown = ExportShown(1 | (data[0] & 1 ? kExportShowsAll : 0x0006));
    fuzz::write_file(path, data + 1, size - 1);
    std::remove((path + "-journal").c_str());
    import(first_memo(), shown);
    if (DB_MemoAppend("Fuzz", 0, 0, "neu\n") == errNone) {
        DbRef* db = nullptr;
        check(DB_MemoOpen(&db) == errNone);
        FILE_Close(&db);
    }
    return 0;
}
