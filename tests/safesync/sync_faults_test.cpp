// A sync with the fault gate at each of its calls in turn (a failing call,
// a stopped machine, a killed process, a failing allocation): every store
// and every file on the card is found as it was or as a clean sync leaves
// it, and the next open finds no journal pending.
#include "tests/safesync/safesync_fixture.h"
#include "tests/support/fault_driver.h"

namespace synctest {
namespace {

const std::string kBank = "VaultrixData_1.PDB";
const char kTarget[] = "Disk E:/\n-204";

class SyncFaults : public SafeSyncTest, public ::testing::WithParamInterface<FaultParam> {};

TEST_P(SyncFaults, EveryStoreAndCardFileIsOldOrMerged) {
    diverge_bank();
    const int64_t when = clock_ + 5000;

    FaultCase fc;
    fc.name = "sync";
    fc.roots = {(fs::path(home.path()) / "home-B").string(), card_.string()};
    // The running program's instance lock is no stored data.
    fc.ignore = [](const std::string& key) { return fs::path(key).filename() == "Instance.lock"; };
    // An installation's export of a store that the fault left unmerged is
    // that store as it stands: the export always mirrors the local store.
    const std::string cardRoot = fc.roots[1];
    fc.derived = [cardRoot](const std::string& key, const FileSnapshot&) {
        if (key.rfind("1:", 0) != 0) return false;
        const fs::path rel = key.substr(2);
        if (rel.filename() != kBank || rel.parent_path().parent_path() != "CARDSYNC") return false;
        return entries_of((fs::path(cardRoot) / rel).string()) == entries_of(app_host_path(kBank));
    };
    // Copies and the sync-time file are written beside their destination
    // and renamed over it; what a stop leaves beside is replaced next time.
    fc.leftover = [](const std::string& key) {
        const std::string name = fs::path(key).filename().string();
        return name.find("-copying") != std::string::npos || name.find("-stamping") != std::string::npos ||
               name.find("~.PDB") != std::string::npos;
    };
    const FileSnapshot old = fault_snapshot(fc.roots, fc.ignore);
    fc.prepare = [&] { fault_restore(fc.roots, old, fc.ignore); };
    fc.operation = [&] {
        HEADLESS().set_local_time(when);
        const SyncChoice settings{kCardCode, syncModeSmart, 0};
        SAFE_SyncStores(kTarget, kCardCode, &settings, syncRunAtExit);
    };
    fc.mask = std::get<1>(GetParam());
    const FaultTally t = fault_every_call(fc, std::get<0>(GetParam()));
    EXPECT_GT(t.runs, 0);
    EXPECT_EQ(t.other, 0) << (t.notes.empty() ? "" : t.notes[0]);
}

// A sync makes thousands of allocations; the file calls are run in every
// mode, the allocations by the other operations' cases.
INSTANTIATE_TEST_SUITE_P(Modes, SyncFaults,
                         ::testing::Values(FaultParam{FaultMode::failOnce, faultFileCalls},
                                           FaultParam{FaultMode::failStopped, faultFileCalls},
                                           FaultParam{FaultMode::kill, faultFileCalls}),
                         fault_param_name);

} // namespace
} // namespace synctest
