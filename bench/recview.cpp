// Speed of the record view on the headless host (640 x 400):
//
// - opening a store of 5000 entries in a list layout, from the call of
//   SAFE_StoreOpen to the first frame presented with the entry list filled
//   and the first entry shown (the time to close the view again is not
//   counted);
// - one key press in a field of a 10-field page while the view runs: the
//   character reaches the window's handler, is queued, passes the view's
//   handler and is applied to the field, which is drawn and presented.
#include "bench/bench_window.h"
#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/dbase/store_open.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_settings.h"
#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/controls/input.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/text/fonts.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kListStore = "VaultrixData_1.PDB";
constexpr const char* kPageStore = "VaultrixData_2.PDB";
constexpr int kEntries = 5000;
constexpr uint32_t kTimer = 0x8E570001;

using Clock = std::chrono::steady_clock;

bool make_store(const char* file, const char* header, int entries) {
    DbRef* db = nullptr;
    if (FILE_Open(&db, volDocuments, kStoreDir, file, fileModeReadWrite) != 0) return false;
    const FourCC type = kStoreType, creator = kStoreCreator;
    StoreHeader head{};
    bool ok = DB_SetInfo(db, 0, "bench", nullptr, nullptr, nullptr, nullptr, nullptr, &type,
                         &creator) == 0 &&
              SAFE_HeaderWrite(db, &head, header) == 0 && DB_BeginAtomic(db) == 0;
    for (int i = 0; ok && i < entries; ++i) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "Eintrag %05d#Konto %d#DE89 3704 0044 %04d#Filiale %d#####"
                      "#####Notiz %d",
                      i, i, i, i % 97, i);
        ok = SAFE_EntryAppendHashText(db, line, nullptr) == 0;
    }
    ok = ok && DB_CommitAtomic(db) == 0;
    FILE_Close(&db);
    return ok;
}

bool set_up() {
    static const bool ok = [] {
        if (!bench_start_window("recview")) return false;
        std::memset(&SAFE_State(), 0, sizeof(SafeState));
        SAFE_PrefsDefaults(&SAFE_Prefs(), 640);
        SAFE_SettingsLoad();
        return make_store(kListStore,
                          "#NM#Konten#BT#Notizen#FM#LST3#L1#Konto#L2#IBAN#L3#Filiale#L4##L5##L6#"
                          "#L7##L8##L9##LA#",
                          kEntries) &&
               make_store(kPageStore,
                          "#NM#Bank#BT#Memo#FM#!SFA#L1#Bank:#L2#Adresse1:#L3#Adresse2:#L4#Tel:"
                          "#L5#Acct #1:#L6#Acct #2:#L7#Acct #3:#L8#Acct #4:#L9#ABA #:#LA#Notizen:",
                          1);
    }();
    return ok;
}

// The view of the list store is shown when its form runs with the list
// filled and the entry's first field shown.
Clock::time_point shownAt;
void stop_when_shown(uint32_t) {
    Form* top = GUI_FormFind(0);
    FormObject* list = top ? GUI_ObjectFind(top, FCC("List")) : nullptr;
    FormObject* field = top ? GUI_ObjectFind(top, FCC("Fld1")) : nullptr;
    if (top == nullptr || !top->running || list == nullptr || list->textCount < kEntries ||
        field == nullptr || GUI_ControlText(field)[0] == '\0') {
        HEADLESS().set_timer(kTimer, 0, &stop_when_shown);
        return;
    }
    shownAt = Clock::now();
    top->result = FCC("OKAY");
}

void BM_OpenListStoreOf5000Entries(benchmark::State& state) {
    if (!set_up()) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        HEADLESS().set_timer(kTimer, 0, &stop_when_shown);
        const Clock::time_point start = Clock::now();
        const int16_t opened = SAFE_StoreOpen(kListStore, false, -1);
        HEADLESS().kill_timer(kTimer);
        if (opened != 0) {
            state.SkipWithError("the store did not open");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(shownAt - start).count());
    }
}
BENCHMARK(BM_OpenListStoreOf5000Entries)->UseManualTime()->Unit(benchmark::kMillisecond);

// The key presses run from a timer while the view's loop waits.
benchmark::State* keyState = nullptr;
void type_keys(uint32_t) {
    Form* top = GUI_FormFind(0);
    FormObject* field = top ? GUI_ObjectFind(top, FCC("Fld5")) : nullptr;
    if (top == nullptr || !top->running || top->tag != FCC("!SFA") || field == nullptr) {
        HEADLESS().set_timer(kTimer, 0, &type_keys);
        return;
    }
    GUI_FormSetFocus(top, 1, field->tag);
    GUI_ControlSetValue(field, 5);
    const int32_t presentsBefore = HEADLESS().presents;
    bool typed = false;
    for (auto _ : *keyState) {
        HEADLESS().push_char(typed ? 8 : 'a');
        typed = !typed;
        GUI_PumpMessages();
        uint32_t event = 0;
        if (GUI_EventGet(&event, nullptr, 0, 0) == 0)
            GUI_FormDispatchEvent(top, &top->result, event, true, true);
    }
    keyState->counters["presents_per_key"] =
        double(HEADLESS().presents - presentsBefore) / double(keyState->iterations());
    top->result = FCC("OKAY");
}

void BM_KeyInAFieldOfATenFieldPage(benchmark::State& state) {
    if (!set_up()) {
        state.SkipWithError("set-up failed");
        return;
    }
    keyState = &state;
    HEADLESS().set_timer(kTimer, 0, &type_keys);
    if (SAFE_StoreOpen(kPageStore, false, -1) != 0) state.SkipWithError("the store did not open");
    HEADLESS().kill_timer(kTimer);
    keyState = nullptr;
}
BENCHMARK(BM_KeyInAFieldOfATenFieldPage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
