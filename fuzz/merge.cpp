// The record merge over pairs of damaged databases: the input is split into
// two files that play the local database and the other installation's
// export (and, crossed over, the two history copies). The first byte picks
// the header count, the compare and match callbacks and the filter's
// answer. Nothing may crash or read or write outside the files.
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/dbase.h"
#include "vesk/vesk_src/utils/cardsync.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

int32_t compare_prefix(const void* a, int32_t an, const void* b, int32_t bn, uint16_t) {
    int32_t n = an < bn ? an : bn;
    if (n > 4) n = 4;
    int c = std::memcmp(a, b, size_t(n));
    return c != 0 ? c : an - bn;
}

uint32_t match_first_byte(DbRef* a, DbRef* b, uint16_t ia, uint16_t ib, const char*, const char*,
                          uint32_t, uintptr_t) {
    uint8_t x = 0, y = 1;
    DB_ReadRecord(a, ia, 0, 1, &x);
    DB_ReadRecord(b, ib, 0, 1, &y);
    return x == y;
}

FourCC answer(FourCC, DbRef*, int32_t, DbRef*, int32_t, const char*, const char*, uintptr_t data) {
    return FourCC(data);
}

bool started() {
    static bool ok = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "vesk-fuzz-XXXXXX").string();
        const char* home = mkdtemp(templ.data());
        if (home == nullptr) return false;
        setenv("HOME", home, 1);
        setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
        setenv("VESK_HOST", "headless", 1);
        return MEM_Init() == 0 && FILE_Init() == 0;
    }();
    return ok;
}

void put(const char* name, const uint8_t* data, size_t size) {
    FileRef* f = nullptr;
    FILE_Delete(0, "!", name);
    if (FILE_Open(&f, 0, "!", name, fileModeWrite) != 0) return;
    if (size > 0) FILE_Write(f, data, int32_t(size));
    FILE_Close(&f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 64 * 1024 || !started()) return 0;
    const uint8_t mode = data[0];
    const size_t split = 3 + (size_t(data[1]) << 8 | data[2]) % (size - 2);
    put("L1.PDB", data + 3, split - 3);
    put("R1.PDB", data + split, size - split);
    put("L2.PDB", data + split, size - split);
    put("R2.PDB", data + 3, split - 3);

    static const FourCC answers[] = {0, kSyncAll, kSyncNone, kSyncAdd2};
    SyncContext ctx{};
    uint16_t added = 0, removed = 0, updated = 0;
    ctx.outAdded = &added;
    ctx.outRemoved = &removed;
    ctx.outUpdated = &updated;
    if (mode & 0x04) ctx.compare = compare_prefix;
    if (mode & 0x08) ctx.match = match_first_byte;
    ctx.filter = answer;
    ctx.filterData = answers[(mode >> 4) & 3];
    DbRef *l1 = nullptr, *l2 = nullptr, *r1 = nullptr, *r2 = nullptr;
    // A file that does not open plays an absent database.
    if (FILE_Open(&l2, 0, "!", "L2.PDB", fileModeRead) != 0) l2 = nullptr;
    if (FILE_Open(&r1, 0, "!", "R1.PDB", fileModeRead) != 0) r1 = nullptr;
    if (FILE_Open(&r2, 0, "!", "R2.PDB", fileModeRead) != 0) r2 = nullptr;
    if (FILE_Open(&l1, 0, "!", "L1.PDB", fileModeReadWrite) == 0)
        SYNC_MergeDatabases(&ctx, l1, (mode & 0x40) ? nullptr : l2, r1, (mode & 0x80) ? nullptr : r2,
                            uint16_t(mode & 0x03));
    for (DbRef** r : {&l1, &l2, &r1, &r2}) FILE_Close(r);
    return 0;
}
