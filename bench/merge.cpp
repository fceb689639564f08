// Merging two 5000-record stores with 10 % of the records changed on each
// side (500 of the other side's changes are added and their old versions
// removed), with a compare callback (binary searches) and without one
// (linear scans). Runs on the headless host, whose idle pump does not
// really sleep, so the figure is the merge's own work.
#include "bench/bench_home.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/dbase.h"
#include "vesk/vesk_src/utils/cardsync.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 5000;
// Every tenth record changes on a side, 5000 / 10 = 500 records per side.
constexpr int kChangedEvery = 10;

// Writes v big-endian into an existing string, most significant byte first: 0x1234 in two bytes
// gives 0x12 then 0x34; at + bytes must lie within s.
void put_be(std::string& s, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = char(v >> (8 * (bytes - 1 - i)));
}

// The image is a 78-byte header (name at 0, type at 60, creator at 64, record count in two bytes
// at 76), one 8-byte entry per record whose first four bytes hold the record's offset, two zero
// bytes, then the record bodies in order.
std::string build(const std::vector<std::string>& records) {
    std::string s(78, '\0');
    std::memcpy(s.data(), "bench", 5);
    put_be(s, 60, FCC("Data"), 4);
    put_be(s, 64, FCC("VxRb"), 4);
    put_be(s, 76, uint32_t(records.size()), 2);
    // The first body starts after the header, the entries and the two-byte gap: with 5001 records,
    // 78 + 40008 + 2 = 40088.
    size_t at = 78 + 8 * records.size() + 2;
    for (const std::string& r : records) {
        std::string e(8, '\0');
        put_be(e, 0, uint32_t(at), 4);
        s += e;
        at += r.size();
    }
    s += std::string(2, '\0');
    for (const std::string& r : records) s += r;
    return s;
}

// Records sorted by their key; a changed record keeps its key.
std::vector<std::string> store(int changeOffset, const char* tag) {
    // The leading "header" record makes 5001 records in all; by_key still sorts it first, since
    // "h" is below "k".
    std::vector<std::string> records{"header"};
    for (int i = 0; i < kRecords; ++i) {
        char text[96];
        // A changeOffset of −1 builds the unchanged base; L1 changes records 3, 13, 23 … and R1
        // changes 7, 17, 27 …, so the two sides never change the same record.
        bool changed = changeOffset >= 0 && i % kChangedEvery == changeOffset;
        // "key%05d" gives an eight-character key such as key00042, the part that by_key compares.
        std::snprintf(text, sizeof text, "key%05d|user%d|secret %s|%s", i, i * 7,
                      changed ? tag : "unchanged", "notes about this entry");
        records.push_back(text);
    }
    return records;
}

// Compares at most the first eight bytes; on equal prefixes the shorter record, with its length
// capped at eight, sorts first.
int32_t by_key(const void* a, int32_t an, const void* b, int32_t bn, uint16_t) {
    int c = std::memcmp(a, b, size_t(std::min(std::min(an, bn), 8)));
    return c != 0 ? c : std::min(an, 8) - std::min(bn, 8);
}

struct Files {
    fs::path folder;
    std::string l1, base, r1;
};

Files& files() {
    static Files f = [] {
        Files out;
        bench_home();
        FileRef* probe = nullptr;
        // A file written at "!" on volume 0 reveals the host folder where the stores must be
        // placed.
        if (FILE_Open(&probe, 0, "!", "probe", fileModeWrite) != 0) std::abort();
        out.folder = fs::path(FILE_HostPath(probe)).parent_path();
        FILE_Close(&probe);
        out.l1 = build(store(3, "changed here"));
        out.base = build(store(-1, ""));
        out.r1 = build(store(7, "changed there"));
        auto spill = [&](const char* name, const std::string& bytes) {
            std::ofstream(out.folder / name, std::ios::binary | std::ios::trunc) << bytes;
        };
        // L2 and R2 are copies of the base, and R1 stays unchanged on disk; L1 is written afresh
        // for each iteration.
        spill("L2.PDB", out.base);
        spill("R2.PDB", out.base);
        spill("R1.PDB", out.r1);
        return out;
    }();
    return f;
}

void merge(benchmark::State& state, SyncCompareFn compare) {
    Files& f = files();
    uint16_t added = 0, removed = 0, updated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The merge writes into L1, which is opened read-write, so it is restored with timing
        // paused to give every iteration the same input.
        std::ofstream(f.folder / "L1.PDB", std::ios::binary | std::ios::trunc) << f.l1;
        DbRef *l1 = nullptr, *l2 = nullptr, *r1 = nullptr, *r2 = nullptr;
        if (FILE_Open(&l1, 0, "!", "L1.PDB", fileModeReadWrite) != 0 ||
            FILE_Open(&l2, 0, "!", "L2.PDB", fileModeRead) != 0 ||
            FILE_Open(&r1, 0, "!", "R1.PDB", fileModeRead) != 0 ||
            FILE_Open(&r2, 0, "!", "R2.PDB", fileModeRead) != 0) {
            state.SkipWithError("cannot open the stores");
            break;
        }
        SyncContext ctx{};
        ctx.compare = compare;
        ctx.outAdded = &added;
        ctx.outRemoved = &removed;
        ctx.outUpdated = &updated;
        // Only the merge call is timed; opening and closing the stores fall in paused time.
        state.ResumeTiming();
        if (SYNC_MergeDatabases(&ctx, l1, l2, r1, r2, 1) != 0) state.SkipWithError("merge failed");
        state.PauseTiming();
        for (DbRef** r : {&l1, &l2, &r1, &r2}) FILE_Close(r);
        state.ResumeTiming();
    }
    // The counters report the figures from the last merge run.
    state.counters["added"] = added;
    state.counters["removed"] = removed;
}

void BM_MergeWithCompare(benchmark::State& state) { merge(state, by_key); }
void BM_MergeWithoutCompare(benchmark::State& state) { merge(state, nullptr); }

BENCHMARK(BM_MergeWithCompare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeWithoutCompare)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    // Set before any benchmark runs, so every file opened in files() and merge sees it.
    setenv("VESK_HOST", "headless", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
