// Speed of the database layer on a database of 5000 records (1 MB):
// structural changes at the head, middle and end (with their journal and
// flushes) next to the bare cost of shifting the same bytes and flushing,
// sorting, and reading every record.
#include "bench/bench_home.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/dbase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 5000;
constexpr int kRecordSize = 200;
constexpr const char* kName = "Bench.pdb";

FileRef* open_db() {
    bench_home();
    FileRef* db = nullptr;
    if (FILE_Open(&db, volDocuments, "!", kName, fileModeReadWrite) != 0) std::abort();
    return db;
}

std::string record_bytes(int key) {
    std::string r(kRecordSize, '\0');
    std::snprintf(r.data(), r.size(), "%08d entry", key);
    return r;
}

// Writes a database of kRecords records whose keys follow order.
void build(const std::vector<int>& order) {
    FileRef* db = open_db();
    FILE_Truncate(db, 0);
    std::vector<uint8_t> bytes(80 + 8 * order.size() + 2);
    std::memcpy(bytes.data(), "Bench", 5);
    std::memcpy(bytes.data() + 60, "DataVxRb", 8);
    bytes[76] = uint8_t(order.size() >> 8);
    bytes[77] = uint8_t(order.size());
    uint32_t at = uint32_t(bytes.size());
    for (size_t i = 0; i < order.size(); ++i) {
        uint8_t* e = bytes.data() + 78 + 8 * i;
        e[0] = uint8_t(at >> 24);
        e[1] = uint8_t(at >> 16);
        e[2] = uint8_t(at >> 8);
        e[3] = uint8_t(at);
        at += kRecordSize;
    }
    for (int key : order) {
        std::string r = record_bytes(key);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    FILE_Seek(db, 0, fileSeekStart);
    FILE_Write(db, bytes.data(), int32_t(bytes.size()));
    FILE_Flush(db);
    FILE_Close(&db);
}

std::vector<int> sorted_keys() {
    std::vector<int> v(kRecords);
    for (int i = 0; i < kRecords; ++i) v[size_t(i)] = i;
    return v;
}

std::vector<int> shuffled_keys() {
    std::vector<int> v = sorted_keys();
    std::mt19937 rng(42);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

// Head, middle or end; the end of an insert is after the last record.
uint16_t position(int64_t where, bool insert = false) {
    return where == 0 ? 0 : where == 1 ? kRecords / 2 : (insert ? kRecords : kRecords - 1);
}

int16_t by_key(const void* a, int32_t, const void* b, int32_t, uintptr_t) {
    int c = std::memcmp(a, b, 8);
    return int16_t(c > 0 ? 1 : c < 0 ? -1 : 0);
}

// Shifts the last len bytes of a file by one record and flushes flushes
// times. Each flush after the first makes a small write durable first, as
// every flush a change needs does: a flush with nothing to write costs next
// to nothing.
void shift_and_flush(FileRef* db, int32_t size, int32_t len, int64_t flushes) {
    uint8_t header[8];
    FILE_Seek(db, 52, fileSeekStart);
    FILE_Read(db, header, 8);
    FILE_CopyRange(db, db, size - len, size - len + kRecordSize + 8, len, nullptr, 32767, nullptr);
    for (int64_t f = 0; f < flushes; ++f) {
        if (f > 0) {
            FILE_Seek(db, 52, fileSeekStart);
            FILE_Write(db, header, 8);
        }
        FILE_Flush(db);
    }
}

// The bare work of a change: shifting range(0) KiB of the file by one
// record and range(1) flushes, without list updates or journal.
void BM_ShiftBaseline(benchmark::State& state) {
    build(sorted_keys());
    FileRef* db = open_db();
    int32_t size = FILE_Size(db);
    int32_t len = int32_t(state.range(0)) * 1024;
    if (len > size - 100) len = size - 100;
    for (auto _ : state) {
        shift_and_flush(db, size, len, state.range(1));
        state.PauseTiming();
        FILE_Truncate(db, size);
        state.ResumeTiming();
    }
    FILE_Close(&db);
}

enum ChangeKind { kInsert, kRemove, kResize };

Err change(FileRef* db, int64_t kind, uint16_t at, bool undo) {
    switch (kind) {
    case kInsert:
        return undo ? DB_RemoveRecords(db, at, 1, nullptr)
                    : DB_InsertRecords(db, at, kRecordSize, 1, nullptr);
    case kRemove:
        return undo ? DB_InsertRecords(db, at, kRecordSize, 1, nullptr)
                    : DB_RemoveRecords(db, at, 1, nullptr);
    default:
        return DB_ResizeRecord(db, at, undo ? kRecordSize : kRecordSize + 100, nullptr);
    }
}

// A structural change (range(0): insert, remove, resize) of one record at
// the head, middle or end (range(1)), with its journal and flushes; the time
// is the change's. The bare shift of the bytes it moves, with as many
// flushes, is timed in turn in the same loop, so that both meet the disk in
// the same state: the counters give its mean and the ratio of the two.
void BM_Change(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::duration<double, std::milli>;
    build(sorted_keys());
    FileRef* db = open_db();
    const int64_t kind = state.range(0);
    const int64_t where = state.range(1);
    const uint16_t at = position(where, kind == kInsert);
    const int32_t size = FILE_Size(db);
    // A changed record count moves every record; a resize moves those after it.
    const int32_t moved = kind != kResize ? size - 80 : where == 0 ? size - 80 - kRecordSize - 8
                                                     : where == 1 ? size / 2 : 0;
    double changeTime = 0;
    double shiftTime = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (change(db, kind, at, false) != 0) state.SkipWithError("change");
        Ms spent = Clock::now() - t0;
        state.SetIterationTime(spent.count() / 1000);
        changeTime += spent.count();
        change(db, kind, at, true);
        auto t1 = Clock::now();
        shift_and_flush(db, size, moved, 3);
        shiftTime += Ms(Clock::now() - t1).count();
        // Shift back, so that the next change finds its database.
        FILE_CopyRange(db, db, size - moved + kRecordSize + 8, size - moved, moved, nullptr, 32767,
                       nullptr);
        FILE_Truncate(db, size);
    }
    const double n = double(state.iterations());
    state.counters["shift_ms"] = n > 0 ? shiftTime / n : 0;
    state.counters["ratio"] = shiftTime > 0 ? changeTime / shiftTime : 0;
    FILE_Close(&db);
}

void BM_Sort(benchmark::State& state) {
    const bool shuffled = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        build(shuffled ? shuffled_keys() : sorted_keys());
        FileRef* db = open_db();
        state.ResumeTiming();
        if (DB_Sort(db, by_key, 0) != 0) state.SkipWithError("sort");
        state.PauseTiming();
        FILE_Close(&db);
        state.ResumeTiming();
    }
}

void BM_ReadAll(benchmark::State& state) {
    build(sorted_keys());
    FileRef* db = open_db();
    std::vector<char> buf(kRecordSize);
    for (auto _ : state) {
        uint16_t n = DB_RecordCount(db);
        for (uint16_t i = 0; i < n; ++i) {
            int32_t size = DB_RecordSize(db, i);
            DB_ReadRecord(db, i, 0, size, buf.data());
        }
        benchmark::DoNotOptimize(buf.data());
    }
    FILE_Close(&db);
}

BENCHMARK(BM_Change)
    ->ArgsProduct({{kInsert, kRemove, kResize}, {0, 1, 2}})
    ->ArgNames({"kind", "where"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShiftBaseline)
    ->Args({1000, 1})
    ->Args({500, 1})
    ->Args({0, 1})
    ->Args({1000, 3})
    ->Args({500, 3})
    ->Args({0, 3})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAll)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
