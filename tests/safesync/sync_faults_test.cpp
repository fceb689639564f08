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
    share_bank({"Eins", "Zwei", "Drei"});
    become("A");
    append(kBank, "Vier von A");
    remove(kBank, "Zwei");
    sync({{kSummary, 0}});
    become("B");
    append(kBank, "Fuenf von B");
    const int64_t when = clock_ + 5000;

    FaultCase fc;
    fc.name = "sync";
    fc.roots = {(fs::path(home.path()) / "home-B").string(), card_.string()};
    // The running program's instance lock is no stored data.
    fc.ignore = [](const std::string& key) { return fs::path(key).filename() == "Instance.lock"; };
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

INSTANTIATE_TEST_SUITE_P(Modes, SyncFaults, fault_params(), fault_param_name);

} // namespace
} // namespace synctest
