// The library's preference files with the fault gate at each of their calls
// in turn (a failing call, a stopped machine, a killed process, a failing
// allocation): the saved block, the window placement and the key map file
// are always found whole, old or new, and still load.
#include "tests/controls/app_files.h"
#include "tests/support/fault_driver.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/controls/prefs.h"
#include "vesk/plat_src/file/fileio.h"

#include <cstring>

namespace {

// The same version is used for every save and load, so a load never fails because of the version.
constexpr uint16_t kVersion = 3;

// Element 0 of the parameter is passed to fault_every_call, and element 1 becomes the fault mask.
class PrefFaults : public AppFolderTest, public ::testing::WithParamInterface<FaultParam> {
  protected:
    // The host path of the application's folder, which is the only root that is snapshotted and
    // restored.
    std::string folder() {
        char out[kFileHostPathMax];
        EXPECT_EQ(FILE_BuildHostPath(volDocuments, "!", nullptr, out, sizeof out), 0);
        return out;
    }
    // Builds the old files once and snapshots them. Before each run, prepare restores that
    // snapshot, so every faulted run starts from the same old state. The test needs at least one
    // run and no outcome counted as other, and it prints the first note on failure.
    void expect_old_or_new(FaultCase fc, const std::function<void()>& oldState) {
        fc.roots = {folder()};
        oldState();
        const FileSnapshot old = fault_snapshot(fc.roots);
        const auto roots = fc.roots;
        fc.prepare = [roots, old] { fault_restore(roots, old); };
        fc.mask = std::get<1>(GetParam());
        const FaultTally t = fault_every_call(fc, std::get<0>(GetParam()));
        EXPECT_GT(t.runs, 0) << fc.name;
        EXPECT_EQ(t.other, 0) << fc.name << ": " << (t.notes.empty() ? "" : t.notes[0]);
    }
};

TEST_P(PrefFaults, SavedPreferencesBlock) {
    // The arrays are static so the capture-free lambdas can reach them. The two fill bytes make
    // any mix of old and new data show up in the compare.
    static uint8_t oldBlock[536], newBlock[536];
    std::memset(oldBlock, 0x11, sizeof oldBlock);
    std::memset(newBlock, 0x22, sizeof newBlock);
    FaultCase fc;
    fc.name = "prefs: saved block";
    fc.operation = [] { PREF_Save(newBlock, sizeof newBlock, kVersion); };
    fc.reopen = [] {
        uint8_t block[536] = {};
        const Err err = PREF_Load(block, sizeof block, kVersion);
        // A load error counts as a failure, as does a block that is neither wholly old nor wholly
        // new.
        if (err != 0) return "load error " + std::to_string(err);
        const bool whole = std::memcmp(block, oldBlock, sizeof block) == 0 ||
                           std::memcmp(block, newBlock, sizeof block) == 0;
        return whole ? std::string() : std::string("a mixed block loaded");
    };
    expect_old_or_new(fc, [] { ASSERT_EQ(PREF_Save(oldBlock, sizeof oldBlock, kVersion), 0); });
}

TEST_P(PrefFaults, WindowPlacement) {
    FaultCase fc;
    fc.name = "prefs: window placement";
    fc.operation = [] { PREF_WindowSave(Rect{120, 80, 700, 500}); };
    fc.reopen = [] {
        Rect r{};
        // Any placement that loads passes, old or new.
        return PREF_WindowLoad(&r) ? std::string() : std::string("no placement loads");
    };
    expect_old_or_new(fc, [] { ASSERT_EQ(PREF_WindowSave(Rect{10, 20, 640, 400}), 0); });
}

TEST_P(PrefFaults, KeyMapFile) {
    // KEY_SetMap fails with errKeyNotStarted unless the module is running.
    ASSERT_EQ(KEY_Start(), 0);
    FaultCase fc;
    fc.name = "prefs: key map";
    // Only whether some map loads afterwards is checked, not its contents.
    fc.operation = [] { KEY_SetMap("Main:F5=SYNC;"); };
    fc.reopen = [] {
        char* map = KEY_LoadMap(0);
        const bool loaded = map != nullptr;
        MEM_Free(&map, 0, nullptr, 0);
        return loaded ? std::string() : std::string("no key map loads");
    };
    expect_old_or_new(fc, [] { ASSERT_EQ(KEY_SetMap("Main:F2=FIND;"), 0); });
    KEY_Stop();
}

INSTANTIATE_TEST_SUITE_P(Modes, PrefFaults, fault_params(), fault_param_name);

} // namespace
