// The search over every store: a text looked for in 100 stores of 500
// entries each (none protected), as the Find form runs it on the headless
// host — the listing, the store info, every entry read and compared, the
// progress box and the Info line drawn per store, and the result lists
// filled. Two entries per store hold the text, so 200 lines are listed.
#include "bench/bench_window.h"
#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/safe/safe_find.h"
#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/controls/input.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/text/fonts.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kStores = 100;
constexpr int kEntries = 500;
constexpr int kResults = 2 * kStores;

std::string store_name(int i) { return "VaultrixData_" + std::to_string(5000 + i) + ".PDB"; }

// An entry of about 120 bytes: a title and four fields, like a bank login.
std::string entry_text(int store, int n) {
    const bool hit = n == 17 || n == 333;
    return "Eintrag " + std::to_string(n) + "#Benutzer" + std::to_string(store) +
           "#Geheimes-Passwort-" + std::to_string(n * 7919 % 100000) +
           (hit ? "#Girokonto Filiale Mitte" : "#Filiale Mitte") +
           "#https://bank.example/login?id=" + std::to_string(n) + "######";
}

bool make_stores() {
    for (int s = 0; s < kStores; ++s) {
        DbRef* db = nullptr;
        if (FILE_Open(&db, volDocuments, "!", store_name(s).c_str(), fileModeReadWrite) != 0)
            return false;
        const FourCC type = kStoreType, creator = kStoreCreator;
        DB_SetInfo(db, 0, "bench", nullptr, nullptr, nullptr, nullptr, nullptr, &type, &creator);
        StoreHeader head{};
        head.flags = storeNotProtected;
        const std::string name = "#NM#Bank " + std::to_string(s) +
                                 "#BT#Memo#FM#LST4#L1#Benutzer#L2#Passwort#L3#Ort#L4#Adresse"
                                 "#L5##L6##L7##L8##L9##LA#";
        bool ok = SAFE_HeaderWrite(db, &head, name.c_str()) == 0 && DB_BeginAtomic(db) == 0;
        for (int e = 0; ok && e < kEntries; ++e)
            ok = SAFE_EntryAppendHashText(db, entry_text(s, e).c_str(), nullptr) == 0;
        ok = ok && DB_CommitAtomic(db) == 0;
        FILE_Close(&db);
        if (!ok) return false;
    }
    return true;
}

Form* form = nullptr;

bool set_up() {
    static const bool ok = [] {
        if (!bench_start_window("find")) return false;
        if (!make_stores()) return false;
        return GUI_FormOpen(&form, FCC("Find"), 0, FCC("FORM")) == 0;
    }();
    if (!ok) std::fprintf(stderr, "set-up failed\n");
    return ok;
}

void BM_SearchAllStores(benchmark::State& state) {
    if (!set_up()) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        const int32_t found = SAFE_FindRun(form, "KONTO", false);
        if (found != kResults) {
            state.SkipWithError("the search did not find every entry");
            return;
        }
    }
    state.counters["stores"] = kStores;
    state.counters["entries"] = double(kStores) * kEntries;
}
BENCHMARK(BM_SearchAllStores)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A text every entry holds: the lists fill up to the most they can hold.
void BM_SearchEveryEntryMatches(benchmark::State& state) {
    if (!set_up()) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        if (SAFE_FindRun(form, "eintrag", false) != kFindResultsMax) {
            state.SkipWithError("the lists were not filled");
            return;
        }
    }
}
BENCHMARK(BM_SearchEveryEntryMatches)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
