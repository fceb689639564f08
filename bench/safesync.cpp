// One manual sync of 50 stores of 1000 entries each, in which both
// installations changed 10 % of the entries of every store (a third added,
// a third edited, a third deleted), measured on the installation that
// syncs second, so that it merges the other's changes and exports its own.
// Next to it, the plain cost of copying the same 50 store files to the
// card. No dialogs are shown: the program runs without its window.
#include "bench/bench_home.h"
#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/safe/safe_sync.h"
#include "vesk/vesk_src/utils/cardsync.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kStores = 50;
constexpr int kEntries = 1000;
constexpr int kChanged = kEntries / 10;
constexpr int16_t kCard = -135 - 'E';
const char kTarget[] = "Disk E:/\n-204";

std::string store_name(int i) { return "VaultrixData_" + std::to_string(100 + i) + ".PDB"; }

fs::path base() { return fs::path(bench_home().path); }
fs::path home_of(const std::string& who) { return base() / ("home-" + who); }

// Makes the installation with this name the running one.
void become(const std::string& who) {
    FILE_Shutdown();
    fs::create_directories(home_of(who));
    setenv("HOME", home_of(who).c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_of(who) / ".config").c_str(), 1);
    if (FILE_Init() != 0) std::abort();
}

void make_stores() {
    for (int s = 0; s < kStores; ++s) {
        DbRef* db = nullptr;
        if (FILE_Open(&db, volDocuments, "!", store_name(s).c_str(), fileModeReadWrite) != 0)
            std::abort();
        const FourCC type = kStoreType, creator = kStoreCreator;
        DB_SetInfo(db, 0, "bench", nullptr, nullptr, nullptr, nullptr, nullptr, &type, &creator);
        StoreHeader head{};
        if (SAFE_HeaderWrite(db, &head, "#NM#Bench#BT#Memo#FM#LBNK#L1#Konto:#L2#PIN:") != 0)
            std::abort();
        DB_BeginAtomic(db);
        for (int e = 0; e < kEntries; ++e) {
            const std::string line = "Eintrag " + std::to_string(e) + "#DE" +
                                     std::to_string(1000000 + e * 7) + "#" + std::to_string(e);
            SAFE_EntryAppendHashText(db, line.c_str(), nullptr);
        }
        if (DB_CommitAtomic(db) != 0) std::abort();
        FILE_Close(&db);
    }
}

// Changes 10 % of every store: entries from `first` on in steps of ten are
// edited, deleted or joined by a new one, by turns.
void change_stores(const std::string& who, int first) {
    for (int s = 0; s < kStores; ++s) {
        DbRef* db = nullptr;
        if (FILE_Open(&db, volDocuments, "!", store_name(s).c_str(), fileModeReadWrite) != 0)
            std::abort();
        DB_BeginAtomic(db);
        std::vector<uint16_t> doomed;
        for (int n = 0; n < kChanged; ++n) {
            const uint16_t index = uint16_t(1 + first + n * 10);
            const std::string title = who + " " + std::to_string(n);
            if (n % 3 == 0) {
                const char* strings[kEntryStrings] = {title.c_str(), "geaendert"};
                SAFE_EntryWrite(db, index, strings);
            } else if (n % 3 == 1) {
                doomed.push_back(index);
            } else {
                SAFE_EntryAppendHashText(db, (title + "#neu").c_str(), nullptr);
            }
        }
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) DB_RemoveRecords(db, *it, 1, nullptr);
        if (DB_CommitAtomic(db) != 0) std::abort();
        FILE_Close(&db);
    }
}

void sync_now(int64_t when) {
    HEADLESS().set_local_time(when);
    const SyncChoice settings{kCard, syncModeSmart, 0};
    SAFE_SyncStores(kTarget, kCard, &settings, syncRunManual);
}

// Every record of store s as one byte string.
std::string store_bytes(int s, uint16_t* records) {
    DbRef* db = nullptr;
    if (FILE_Open(&db, volDocuments, "!", store_name(s).c_str(), fileModeRead) != 0) std::abort();
    std::string all;
    *records = DB_RecordCount(db);
    for (uint16_t i = 0; i < *records; ++i) {
        std::string rec(size_t(DB_RecordSize(db, i)), '\0');
        if (!rec.empty()) DB_ReadRecord(db, i, 0, int32_t(rec.size()), rec.data());
        all += rec + '\n';
    }
    FILE_Close(&db);
    return all;
}

// The sync being measured must really merge: afterwards every store holds
// both sides' edits and additions, has lost both sides' deletions and so
// still has its header plus kEntries entries.
void check_merged() {
    for (int s = 0; s < kStores; ++s) {
        uint16_t records = 0;
        const std::string all = store_bytes(s, &records);
        auto has = [&](const char* title) { return all.find(std::string(title) + '\0') != std::string::npos; };
        const bool both = has("A 2") && has("B 2") && has("A 99") && has("B 99");
        if (!both || records != 1 + kEntries) {
            std::fprintf(stderr, "store %d not merged: %u records\n", s, unsigned(records));
            std::abort();
        }
    }
}

void copy_tree(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / fs::relative(e.path(), from);
        if (e.is_directory())
            fs::create_directories(target);
        else if (e.is_regular_file())
            fs::copy_file(e.path(), target);
    }
}

// Both installations share the stores with their histories set up; then
// each changes a tenth of every store and A syncs. The state before B's
// sync is kept in "saved".
void prepare() {
    static bool done = false;
    if (done) return;
    // The virtual clock makes the sync times, and so what each sync takes,
    // the same on every run.
    HOST_Install(&HEADLESS());
    const fs::path card = base() / "card";
    fs::create_directories(card / "CARDSYNC");
    setenv("VESK_DRIVES", ("E:=" + card.string()).c_str(), 1);
    become("A");
    make_stores();
    copy_tree(home_of("A"), home_of("B"));
    sync_now(1700000000);
    become("B");
    sync_now(1700001000);
    become("A");
    sync_now(1700002000);
    change_stores("A", 0);
    sync_now(1700003000);
    become("B");
    change_stores("B", 5);
    copy_tree(home_of("B"), base() / "saved" / "home");
    copy_tree(card, base() / "saved" / "card");
    done = true;
}

void restore() {
    FILE_Shutdown();
    copy_tree(base() / "saved" / "home", home_of("B"));
    copy_tree(base() / "saved" / "card", base() / "card");
    if (FILE_Init() != 0) std::abort();
}

void BM_ManualSync(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        state.PauseTiming();
        restore();
        state.ResumeTiming();
        sync_now(1700004000);
        state.PauseTiming();
        check_merged();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ManualSync)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same 50 store files copied to the card, as a plain file copy does it.
void BM_CopyStores(benchmark::State& state) {
    prepare();
    const fs::path to = base() / "card" / "copy";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(to);
        fs::create_directories(to);
        state.ResumeTiming();
        for (int s = 0; s < kStores; ++s) {
            char from[kFileHostPathMax];
            FILE_BuildHostPath(volDocuments, "!", store_name(s).c_str(), from, sizeof from);
            fs::copy_file(from, to / store_name(s));
        }
    }
}
BENCHMARK(BM_CopyStores)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
