// Locking and unlocking stores: SAFE_StoreCrypt enciphering and then
// deciphering 20 stores of about 1 MB each (500 entries of 2 KB), with
// Blowfish and with AES, next to the plain cost of the same work: the
// cipher over the same records in memory, keyed as the store keys them,
// plus an atomic rewrite of the same records through the database layer.
// The peak resident size of the process is reported as "peak_MB".
#include "bench/bench_home.h"
#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/dbase/store_keys.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/security/encrypt.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kStores = 20;
constexpr int kEntries = 500;
constexpr int32_t kEntrySize = 2048;
constexpr const char* kPassword = "Bench-Passwort";

std::string store_name(int i) { return "VaultrixData_" + std::to_string(9000 + i) + ".PDB"; }

// An entry of exactly kEntrySize bytes: a title, one long field and nine
// empty ones.
std::vector<uint8_t> entry_bytes(int n) {
    std::string text = "Eintrag " + std::to_string(n) + "#";
    const size_t field = size_t(kEntrySize) - text.size() - 10;
    for (size_t i = 0; i < field; ++i) text += char('a' + (n + int(i)) % 26);
    text += "#########";
    std::vector<uint8_t> bytes(size_t(SAFE_EntryFromHashText(text.c_str(), nullptr, 0)));
    SAFE_EntryFromHashText(text.c_str(), bytes.data(), int32_t(bytes.size()));
    return bytes;
}

void make_stores() {
    for (int s = 0; s < kStores; ++s) {
        DbRef* db = nullptr;
        if (FILE_Open(&db, volDocuments, "!", store_name(s).c_str(), fileModeReadWrite) != 0) std::abort();
        const FourCC type = kStoreType, creator = kStoreCreator;
        DB_SetInfo(db, 0, "bench", nullptr, nullptr, nullptr, nullptr, nullptr, &type, &creator);
        StoreHeader head{};
        if (SAFE_HeaderWrite(db, &head, "#NM#Bench#BT#Memo#FM#LST2#L1#A#L2#B#L3##L4##L5##L6##L7##L8##L9##LA#") != 0)
            std::abort();
        DB_BeginAtomic(db);
        DB_InsertRecords(db, 1, kEntrySize, kEntries, nullptr);
        for (int e = 0; e < kEntries; ++e) {
            const std::vector<uint8_t> bytes = entry_bytes(e);
            DB_WriteRecord(db, uint16_t(1 + e), 0, int32_t(bytes.size()), bytes.data());
        }
        if (DB_CommitAtomic(db) != 0) std::abort();
        FILE_Close(&db);
    }
}

void prepare() {
    static bool done = false;
    if (done) return;
    bench_home();
    make_stores();
    done = true;
}

double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_LockUnlockStores(benchmark::State& state, FourCC id) {
    prepare();
    for (auto _ : state) {
        for (int s = 0; s < kStores; ++s)
            if (SAFE_StoreCrypt(1, store_name(s).c_str(), id, kPassword, false) != 0) std::abort();
        for (int s = 0; s < kStores; ++s)
            if (SAFE_StoreCrypt(0, store_name(s).c_str(), 0, kPassword, false) != 0) std::abort();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * kStores * kEntries * kEntrySize);
    state.counters["peak_MB"] = peak_mb();
}

// The same work without the store: each direction runs the cipher over the
// records in memory (pieces keyed by their offset, as a store's are) and
// rewrites the same records in one atomic operation.
void BM_PlainBaseline(benchmark::State& state, FourCC id) {
    prepare();
    ResEntry* handle = nullptr;
    const void* tables = RES_Get(&handle, id == kEncAes ? FCC("AESD") : FCC("BLOW"), 1);
    uint32_t key[4];
    ENC_Digest(key, kPassword, 0, kStoreKeyRounds, kStoreKeyTag);
    std::vector<uint8_t> record(kEntrySize), work(kEncPieceSize);
    for (auto _ : state) {
        for (int direction = 1; direction >= 0; --direction) {
            for (int s = 0; s < kStores; ++s) {
                DbRef* db = nullptr;
                if (FILE_Open(&db, volDocuments, "!", store_name(s).c_str(), fileModeReadWrite) != 0)
                    std::abort();
                DB_BeginAtomic(db);
                for (uint16_t i = 1; i < DB_RecordCount(db); ++i) {
                    const int32_t size = DB_RecordSize(db, i);
                    record.resize(size_t(size));
                    DB_ReadRecord(db, i, 0, size, record.data());
                    for (int32_t off = 0; off < size; off += kEncPieceSize) {
                        const int32_t n = std::min(kEncPieceSize, size - off);
                        if (ENC_Crypt(direction == 1, record.data() + off, n, work.data(),
                                      kEncPieceSize, id, key, uint32_t(off), encFlagVariant,
                                      tables) != 0)
                            std::abort();
                    }
                    // Enciphered in the first pass and deciphered in the
                    // second, so the stores end as they began.
                    DB_WriteRecord(db, i, 0, size, record.data());
                }
                if (DB_CommitAtomic(db) != 0) std::abort();
                FILE_Close(&db);
            }
        }
    }
    RES_Release(&handle);
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * kStores * kEntries * kEntrySize);
    state.counters["peak_MB"] = peak_mb();
}

BENCHMARK_CAPTURE(BM_LockUnlockStores, Blowfish, kEncBlowfish)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainBaseline, Blowfish, kEncBlowfish)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LockUnlockStores, AES, kEncAes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainBaseline, AES, kEncAes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
