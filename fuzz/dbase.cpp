// Fuzzes the database layer with damaged database files: each input is
// written as a database file (its first byte picks the file name's
// extension), opened, described, and every record is read, held, and read
// as a store header or entry; then the records are sorted and one is
// inserted and removed again. A journal beside the file (an input's tail,
// when the input asks for one) exercises the rollback on open. A second
// opener of the file reads it before and after the changes: it must see
// what the first one sees. A database found damaged must never give record
// data.
#include "source/dbase/record_store.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/dbase.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    // TMPDIR may point at a memory file system: flushes there cost nothing,
    // which the fuzzer's speed needs.
    std::string templ = (std::filesystem::temp_directory_path() / "vesk-fuzz-XXXXXX").string();
    const std::string home = mkdtemp(templ.data());
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_DESKTOP_DIR");
    static HeadlessHost host;
    HOST_Install(&host);
    MEM_Init();
    FILE_Init();
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

int16_t by_bytes(const void* a, int32_t aSize, const void* b, int32_t bSize, uintptr_t) {
    int32_t n = aSize < bSize ? aSize : bSize;
    int c = n > 0 ? std::memcmp(a, b, size_t(n)) : 0;
    return int16_t(c != 0 ? (c > 0 ? 1 : -1) : (aSize > bSize) - (aSize < bSize));
}

void read_everything(DbRef* db) {
    const bool damaged = DB_CheckStructure(db) == errDbDamaged;
    FourCC kind = 0;
    char name[kDbNameSize];
    DB_GetInfo(db, &kind, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    uint16_t count = DB_RecordCount(db);
    for (uint16_t i = 0; i < count && i < 64; ++i) {
        int32_t size = DB_RecordSize(db, i);
        uint16_t flags = 0, cat = 0;
        DB_RecordGetAttr(db, i, &flags, &cat);
        uint8_t buf[512];
        if (DB_ReadRecord(db, i, 0, sizeof buf, buf) == errNone && damaged) std::abort();
        DB_ReadRecord(db, i, size / 2, sizeof buf, buf);
        DbRecord* rec = nullptr;
        if (damaged && DB_GetRecord(&rec, db, i, 0, 0) != nullptr) std::abort();
        if (auto* copy = static_cast<uint8_t*>(DB_GetRecord(&rec, db, i, 0, 0))) {
            if (i == 0) {
                StoreHeader head;
                SAFE_HeadUnpack(copy, rec->length, &head);
                char text[256];
                SAFE_HeaderTextFrom(copy, rec->length, text, sizeof text);
                char value[64];
                char layout[kLayoutTagSize];
                SAFE_HeaderName(text, value, sizeof value);
                SAFE_HeaderCaption(text, value, sizeof value);
                SAFE_HeaderLayout(text, layout);
                for (int n = 1; n <= kLabelCount; ++n) SAFE_HeaderLabel(text, n, value, sizeof value);
            } else {
                char field[64];
                for (int n = 0; n < kEntryStrings; ++n)
                    SAFE_EntryField(copy, rec->length, n, field, sizeof field);
            }
            DB_RecordWrite(rec, 0, copy, rec->length);
            DB_ReleaseRecord(&rec);
        }
    }
}

// Both openers must see the same records.
void compare_openers(DbRef* a, DbRef* b) {
    uint16_t count = DB_RecordCount(a);
    if (DB_RecordCount(b) != count || DB_CheckStructure(a) != DB_CheckStructure(b)) std::abort();
    for (uint16_t i = 0; i < count && i < 64; ++i)
        if (DB_RecordSize(a, i) != DB_RecordSize(b, i)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start_once();
    if (size == 0) return 0;
    static const char* names[] = {"Fuzz.pdb", "Fuzz.PRC", "Fuzz", "Fuzz.txt"};
    const char* name = names[data[0] & 3];
    bool withJournal = (data[0] & 4) != 0 && size > 8;
    ++data;
    --size;
    FileRef* db = nullptr;
    if (FILE_Open(&db, volDocuments, "!", name, fileModeReadWrite) != 0) return 0;
    const std::string path = FILE_HostPath(db);
    FILE_Close(&db);
    size_t split = withJournal ? size / 2 : size;
    write_file(path, data, split);
    if (withJournal)
        write_file(path + "-journal", data + split, size - split);
    else
        std::remove((path + "-journal").c_str());
    if (FILE_Open(&db, volDocuments, "!", name, fileModeReadWrite) != 0) return 0;
    read_everything(db);
    FileRef* other = nullptr;
    if (FILE_Open(&other, volDocuments, "!", name, fileModeRead) == 0) read_everything(other);
    DB_Sort(db, by_bytes, 0);
    uint16_t count = DB_RecordCount(db);
    if (DB_InsertRecords(db, count / 2, 7, 1, nullptr) == 0) DB_RemoveRecords(db, count / 2, 1, nullptr);
    DB_MoveRecords(db, 0, count > 0 ? uint16_t(count - 1) : 0, 1, nullptr);
    DB_ResizeRecord(db, 0, 3, nullptr);
    read_everything(db);
    if (other != nullptr) {
        compare_openers(db, other);
        FILE_Close(&other);
    }
    FILE_Close(&db);
    return 0;
}
