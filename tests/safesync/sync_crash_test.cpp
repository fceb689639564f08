// A sync stopped at any write (as if the machine stopped there) leaves
// every store as it was or as merged, never half-merged, and the next sync
// completes the merge.
#include "tests/safesync/safesync_fixture.h"

namespace synctest {
namespace {

const std::string kBank = "VaultrixData_1.PDB";
const char kTarget[] = "Disk E:/\n-204";

// The entries of every store of the running installation, opened first
// through the database layer so that a journal left by a stopped write is
// rolled back as the program itself would.
std::map<std::string, std::vector<std::string>> store_entries() {
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& file : SAFE_StoreFiles(kStoreType)) {
        DbRef* db = nullptr;
        if (FILE_Open(&db, volDocuments, "!", file.c_str(), fileModeRead) == 0) {
            DB_RecordCount(db);
            FILE_Close(&db);
        }
        out[file] = entries_of(app_host_path(file));
    }
    return out;
}

// Copies the folders and plain files below from to to (sockets and other
// special files of a running program are left out).
void copy_tree(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / fs::relative(e.path(), from);
        if (e.is_directory())
            fs::create_directories(target);
        else if (e.is_regular_file())
            fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
    }
}

class SyncCrash : public SafeSyncTest {
  protected:
    // Copies (or puts back) B's home folder and the card.
    void snapshot(const fs::path& to) {
        fs::remove_all(to);
        copy_tree(home_of("B"), to / "home");
        copy_tree(card_, to / "card");
    }
    void restore(const fs::path& from) {
        remove_files(home_of("B"));
        fs::remove_all(card_);
        copy_tree(from / "home", home_of("B"));
        copy_tree(from / "card", card_);
    }
    // Removes the plain files below a folder the running program uses.
    static void remove_files(const fs::path& root) {
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) files.push_back(e.path());
        for (const fs::path& f : files) fs::remove(f);
    }
    fs::path home_of(const std::string& who) const {
        return fs::path(home.path()) / ("home-" + who);
    }
    // A sync that shows no summary: the run kind of the sync at exit, in
    // smart mode, so that it merges without asking anything.
    void quiet_sync(int64_t when) {
        HEADLESS().set_local_time(when);
        const SyncChoice settings{kCardCode, syncModeSmart, 0};
        SAFE_SyncStores(kTarget, kCardCode, &settings, syncRunAtExit);
    }
};

TEST_F(SyncCrash, EveryStoppedWriteLeavesEachStoreOldOrMerged) {
    diverge_bank();
    const fs::path saved = fs::path(home.path()) / "saved";
    snapshot(saved);
    const auto before = store_entries();
    const int64_t when = clock_ + 5000;
    quiet_sync(when);
    const auto merged = store_entries();
    ASSERT_NE(merged, before) << "the sync must have something to merge";
    ASSERT_EQ(merged.at(kBank), entry_set({"Eins", "Drei", "Vier von A", "Fuenf von B"}));
    const auto full = card_files();

    bool completed = false;
    for (int k = 0; k < 3000 && !completed; ++k) {
        restore(saved);
        FILE_FaultInject(k);
        quiet_sync(when);
        FILE_FaultInject(-1);
        const auto now = store_entries();
        for (const auto& [file, entries] : now) {
            const bool old = before.count(file) && before.at(file) == entries;
            const bool done = merged.count(file) && merged.at(file) == entries;
            ASSERT_TRUE(old || done) << file << " half-merged after " << k << " writes";
        }
        completed = card_files() == full && now == merged;
        // The next sync, with nothing in its way, finishes the work.
        quiet_sync(when + 1000);
        ASSERT_EQ(store_entries(), merged) << "after a stop at " << k << " writes";
    }
    EXPECT_TRUE(completed) << "the sync never ran to its end";
}

} // namespace
} // namespace synctest
