// Export and import of a store of 5000 entries, the work the commands do
// once the user has chosen the file: every entry as a line of the export
// file (written beside its target and renamed into place), and that file
// read back into an empty store of the same layout, the entries added in
// one atomic change and sorted. Shuffled titles make the sort do real
// work. The goal is 200 ms for each.
#include "bench/bench_home.h"
#include "source/dbase/record_store.h"
#include "source/safe/safe_export_file.h"
#include "source/safe/safe_export_rows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 5000;
constexpr const char* kSource = "VaultrixData_8001.PDB";
constexpr const char* kTarget = "VaultrixData_8002.PDB";
constexpr const char* kEmpty = "VaultrixData_8003.PDB";
constexpr const char* kCsv = "Saved_Data.csv";
constexpr const char* kHeaderText =
    "#NM#Web Logins#BT#Notizen#FM#PASS#L1#URL#L2#Login#L3#Passwort#L4#Beschreibung"
    "#L5##L6##L7##L8##L9##LA#";
// What a four-field layout with a memo shows: title, fields 1 to 4, memo.
constexpr ExportShown kShown = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x400;

DbRef* open_store(const char* file) {
    DbRef* db = nullptr;
    if (FILE_Open(&db, volDocuments, "!", file, fileModeReadWrite) != 0) std::abort();
    return db;
}

void make_store(const char* file, int entries) {
    if (FILE_Exists(volDocuments, "!", file)) FILE_Delete(volDocuments, "!", file);
    DbRef* db = open_store(file);
    const FourCC type = kStoreType, creator = kStoreCreator;
    DB_SetInfo(db, 0, "bench", nullptr, nullptr, nullptr, nullptr, nullptr, &type, &creator);
    StoreHeader head{};
    if (SAFE_HeaderWrite(db, &head, kHeaderText) != 0) std::abort();
    std::vector<int> order(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    DB_BeginAtomic(db);
    for (int n : order) {
        const std::string text = "Konto " + std::to_string(n) + "#https://login" + std::to_string(n) +
                                 ".example/#benutzer" + std::to_string(n) + "#Pw-" +
                                 std::to_string(n * 7919) + "#Privat######Notiz zu " +
                                 std::to_string(n);
        if (SAFE_EntryAppendHashText(db, text.c_str(), nullptr) != 0) std::abort();
    }
    if (DB_CommitAtomic(db) != 0) std::abort();
    FILE_Close(&db);
}

// Writes the export file of the source store; false on a failure.
bool export_store() {
    DbRef* db = open_store(kSource);
    ExportFileWriter writer;
    bool ok = writer.open(volDocuments, "!", kCsv) == 0 &&
              writer.write("\"Web Logins\",\"URL\",\"Login\",\"Passwort\",\"Beschreibung\","
                           "\"\",\"\",\"\",\"\",\"\",\"\"\n");
    ok = ok && SAFE_ExportEntryLines(db, 0, DB_RecordCount(db) - 1, kShown,
                                     [&writer](std::string_view line) { return writer.write(line); }) == 0;
    ok = ok && writer.commit() == 0;
    FILE_Close(&db);
    return ok;
}

void BM_ExportStore(benchmark::State& state) {
    bench_home();
    make_store(kSource, kEntries);
    for (auto _ : state)
        if (!export_store()) state.SkipWithError("export");
    state.counters["entries"] = kEntries;
}

void BM_ImportStore(benchmark::State& state) {
    bench_home();
    make_store(kSource, kEntries);
    make_store(kEmpty, 0);
    if (!export_store()) state.SkipWithError("export");
    int32_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FILE_CopyFile(volDocuments, "!", kEmpty, volDocuments, "!", kTarget, nullptr);
        state.ResumeTiming();
        std::string text;
        if (SAFE_ImportFileRead(volDocuments, "!", kCsv, &text) != ImportRead::done)
            state.SkipWithError("read");
        DbRef* db = open_store(kTarget);
        const std::string_view csv = SAFE_CsvText(text.data(), text.size());
        ImportOutcome outcome{};
        if (SAFE_ImportLines(db, csv, SAFE_CsvFirstRow(csv), kShown, &outcome) != 0)
            state.SkipWithError("import");
        added = outcome.added;
        FILE_Close(&db);
        SAFE_ExportWipe(&text);
    }
    state.counters["entries"] = added;
}

BENCHMARK(BM_ExportStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportStore)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
