// The sync engine seen from several installations that meet on a fake
// memory card: exports, history copies, skipping, archiving, importing,
// the trace, and shared places that hold damaged or hostile things.
#include "tests/cardsync/sync_fixture.h"

#include "vesk/plat_src/machine/registry.h"
#include "vesk/plat_src/machine/rapi.h"

#include "tests/support/flock_probe.h"

#include <functional>
#include <map>
#include <memory>

#include <unistd.h>

using namespace synctest;

namespace {

constexpr const char* kCard = "Disk E:/\n-204";

// The filter: forces every installation when its data is 1.
FourCC force_users(FourCC query, DbRef*, int32_t, DbRef*, int32_t, const char*, const char*,
                   uintptr_t data) {
    return query == kSyncQueryUser && data == 1 ? kSyncQueryUser : 0;
}

std::vector<std::string>& offered() {
    static std::vector<std::string> files;
    return files;
}
// Accepts every new database, and notes what it was offered.
int32_t accept_new(int16_t, const char*, const char* file, const char* other, uint32_t,
                   uintptr_t, FourCC*) {
    offered().push_back(std::string(other) + "/" + file);
    return 0;
}

// Where accept_into_a_folder puts a folder in the way of the import.
fs::path& in_the_way() {
    static fs::path folder;
    return folder;
}
// Accepts every new database, but first puts a folder where the local copy
// would go, so that the import cannot be written.
int32_t accept_into_a_folder(int16_t volume, const char* folder, const char* file,
                             const char* other, uint32_t reserved, uintptr_t data, FourCC* type) {
    fs::create_directories(in_the_way() / file);
    return accept_new(volume, folder, file, other, reserved, data, type);
}

struct SyncRun {
    Err open = 0;
    Err close = 0;
    std::map<std::string, Err> results;
    uint16_t added = 0, removed = 0, updated = 0, processed = 0, skipped = 0, imported = 0;
};

class Engine : public SyncTest {
  protected:
    void SetUp() override {
        SyncTest::SetUp();
        offered().clear();
    }

    // The local data stores of the current installation.
    std::vector<std::string> stores() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(app_folder())) {
            if (!e.is_regular_file()) continue;
            Db db = parse(slurp(e.path()));
            if (db.type == FCC("Data") && db.creator == FCC("VxRb"))
                out.push_back(e.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // One synchronisation of the current installation, as the safe runs
    // it: every store, one header record, then the folder step.
    SyncRun run_sync(const char* id, const char* target = kCard, bool force = false,
             FourCC dataType = FCC("Data")) {
        SyncRun r;
        SyncContext* ctx = nullptr;
        r.open = SYNC_Open(&ctx, 0, "!/CARDSYNC/", id, "Vaultrix_SyncTime", target);
        if (r.open != 0) return r;
        for (const std::string& name : stores()) {
            std::string display = name.substr(0, name.size() - 4);
            uint16_t added = 0, removed = 0, updated = 0;
            r.results[name] = SYNC_SyncFile(
                ctx, 0, "!", name.c_str(), &added, &removed, &updated, &r.processed, &r.skipped,
                {{syncTagDisplayName, display.c_str()}, {syncTagHeaderCount, 1},
                 {syncTagFilter, force_users}, {syncTagFilterData, force ? 1 : 0}});
            r.added += added;
            r.removed += removed;
            r.updated += updated;
        }
        r.close = SYNC_Close(&ctx, 0, "!", dataType, FCC("VxRb"), new_file_, 0, &r.imported);
        if (!close_may_fail_) {
            EXPECT_EQ(r.close, 0);
        }
        EXPECT_EQ(ctx, nullptr);
        return r;
    }

    void later(uint32_t seconds) { HEADLESS().advance(seconds * 1000); }

    // The device of the ActiveSync link and the ActiveSync folder in it.
    std::pair<fs::path, fs::path> activesync_device() {
        const fs::path device = base_ / "device";
        fs::create_directories(device);
        std::string path = device.string();
        EXPECT_EQ(SYS_RegWriteFullValue((std::string(kRapiPresenceKey) + "\\DeviceFolder").c_str(),
                                        path.c_str(), int32_t(path.size() + 1), regTypeString),
                  0);
        char deviceFolder[256];
        SYS_RapiDeviceFolder(deviceFolder, sizeof deviceFolder);
        std::string rel = deviceFolder;
        for (char& c : rel)
            if (c == '\\') c = '/';
        return {device, device / rel.substr(1) / "ActiveSync"};
    }

    SyncNewFileFn new_file_ = accept_new;
    bool close_may_fail_ = false;

    // The start time of an installation's last synchronisation, as its own
    // folder on the card tells it.
    uint32_t last_sync_of(const std::string& who) {
        return sync_time(who + "/Vaultrix_SyncTime.PDB").first;
    }
    // What B's history of A must hold after B merged A: A's last start
    // time and the start time of that merge.
    std::pair<uint32_t, uint32_t> merged_a() { return {last_sync_of("A"), last_sync_of("B")}; }

    // After A's first synchronisation: B imports A's stores, then merges
    // them, so that B holds a history of A; the synchronisation goes back to
    // A ten seconds later. Returns the sync times B recorded for A.
    std::pair<uint32_t, uint32_t> b_has_merged_a() {
        become("B");
        later(10);
        run_sync("B"); // imports
        later(10);
        run_sync("B"); // merges
        const auto history = merged_a();
        EXPECT_EQ(sync_time("B/A/Vaultrix_SyncTime.PDB"), history);
        become("A");
        later(10);
        return history;
    }

    // A's Bank holds "a" and B has merged it; then A adds "n" under the
    // given header record and syncs, and it is B's turn ten seconds later.
    // Returns the sync times B recorded for A at its merge.
    std::pair<uint32_t, uint32_t> a_adds_n_for_b(const char* header) {
        put_local("Bank.PDB", data_db({"H", "a"}));
        run_sync("A");
        const auto history = b_has_merged_a();
        put_local("Bank.PDB", data_db({header, "a", "n"}));
        run_sync("A");
        become("B");
        later(10);
        return history;
    }
};

TEST_F(Engine, FirstSynchronisationWritesOnlyItsOwnFolder) {
    put_local("My Bank.PDB", data_db({"H", "a", "b"}));
    put_local("Notes.PDB", data_db({"H", "n"}));
    SyncRun r = run_sync("A");
    ASSERT_EQ(r.open, 0);
    EXPECT_EQ(r.results, (std::map<std::string, Err>{{"My Bank.PDB", 0xFFFF}, {"Notes.PDB", 0xFFFF}}));
    EXPECT_EQ(tree(card_), (std::vector<std::string>{"CARDSYNC/A/My_Bank.PDB",
                                                      "CARDSYNC/A/Notes.PDB",
                                                      "CARDSYNC/A/Vaultrix_SyncTime.PDB"}));
    Db exported = on_card("A/My_Bank.PDB");
    EXPECT_EQ(texts(exported), (std::vector<std::string>{"H", "a", "b"}));
    EXPECT_EQ(exported.type, kSyncTypeExport);
    EXPECT_EQ(exported.name, "My_Bank");
    EXPECT_NE(exported.attributes & 0x0008, 0);
    EXPECT_EQ(sync_time("A/Vaultrix_SyncTime.PDB"), std::make_pair(start_1904(), 0u));
    EXPECT_EQ(on_card("A/Vaultrix_SyncTime.PDB").type, kSyncTypeTime);
}

TEST_F(Engine, TheTraceOfAFirstMeetingIsExact) {
    put_local("Bank.PDB", data_db({"H", "a", "b"}));
    ASSERT_EQ(run_sync("A").open, 0);
    become("B");
    later(100);
    put_local("Bank.PDB", data_db({"H", "a"}));
    trace_lines().clear();
    SyncRun r = run_sync("B");
    EXPECT_EQ(r.results["Bank.PDB"], 0);
    const std::vector<std::string> expected{
        "----------------------------------------\n",
        " Syncing User [ B ] to device 2\n",
        "----------------------------------------\n",
        "   Searching for other user folders (in '/E:/CARDSYNC/')\n",
        "      Saving Folder [ A ]\n",
        "   ----------------------------------------------------\n",
        "   Open local1 (OK) 'Bank' ('Bank.PDB' in 0:'!')\n",
        "   Open local2 (NO) 'Bank' ('Bank.PDB' in 2:'/E:/CARDSYNC/B/')\n",
        "      Process User [A] (E179A180,E179A1E4-0,0)\n",
        "         Open remote1 (OK) - ('Bank.PDB' in 2:'/E:/CARDSYNC/A/')\n",
        "         Open remote2 (NO) - ('Bank.PDB' in 2:'/E:/CARDSYNC/B/A/')\n",
        "         Synching file...\n",
        "            Backed up 'Bank.PDB' (in 2:'/E:/CARDSYNC/A/')\n",
        "            (Rem2) to 'Bank.PDB' (in 2:'/E:/CARDSYNC/B/A/')\n",
        "            Backed up 'Bank.PDB' (in 0:'!')\n",
        "            (Loc2) to 'Bank.PDB' (in 2:'/E:/CARDSYNC/B/')\n",
        "            Backed up 'Bank.PDB' (in 0:'!')\n",
        "            (Loc3) to 'Bank.PDB' (in 2:'/E:/CARDSYNC/A/B/')\n",
        "   Archiving deleted files in /E:/CARDSYNC/B/:\n",
        "   Scanning for orphaned files: [A]\n",
        "   Scanning for new Data files: [A]\n",
        "   SYNC COMPLETE\n",
    };
    EXPECT_EQ(trace_lines(), expected);
    // Without history nothing is taken from the other side by default.
    EXPECT_EQ(texts(local("Bank.PDB")), (std::vector<std::string>{"H", "a"}));
    EXPECT_EQ(sync_time("B/A/Vaultrix_SyncTime.PDB"), std::make_pair(start_1904(), start_1904() + 100));
}

TEST_F(Engine, AnUnchangedInstallationIsSkippedUnlessForced) {
    put_local("Bank.PDB", data_db({"H", "a"}));
    run_sync("A");
    become("B");
    later(10);
    put_local("Bank.PDB", data_db({"H", "a"}));
    SyncRun first = run_sync("B");
    EXPECT_EQ(first.processed, 1);
    later(10);
    SyncRun second = run_sync("B");
    EXPECT_EQ(second.processed, 0);
    EXPECT_EQ(second.skipped, 1);
    EXPECT_EQ(second.results["Bank.PDB"], 0xFFFF);
    // A as last merged, and the time of that merge, are in the line.
    EXPECT_TRUE(traced("      Skipped User [A] (E179A180,"));
    EXPECT_TRUE(traced("-E179A180,E179A18A)\n"));
    later(10);
    SyncRun forced = run_sync("B", kCard, true);
    EXPECT_EQ(forced.processed, 1);
    EXPECT_EQ(forced.results["Bank.PDB"], 0);
}

TEST_F(Engine, AFolderWithoutSyncTimeIsAlwaysSkipped) {
    put_local("Bank.PDB", data_db({"H"}));
    fs::create_directories(card_ / "CARDSYNC" / "Ghost");
    SyncRun r = run_sync("A", kCard, true);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_TRUE(
        traced("      Skipped User [Ghost] (No Vaultrix_SyncTime.PDB in /E:/CARDSYNC/Ghost/)\n"));
}

TEST_F(Engine, ChangesMeetAcrossTwoInstallations) {
    put_local("Bank.PDB", data_db({"H", "r1", "r2", "r3"}));
    run_sync("A");
    become("B");
    later(10);
    put_local("Diary.PDB", data_db({"H", "d"}));
    SyncRun imported = run_sync("B");
    EXPECT_EQ(imported.imported, 1);
    EXPECT_EQ(offered(), (std::vector<std::string>{"A/Bank.PDB"}));
    // All four copies of the imported store are equal.
    const std::vector<std::string> bank{"H", "r1", "r2", "r3"};
    EXPECT_EQ(texts(local("Bank.PDB")), bank);
    EXPECT_EQ(local("Bank.PDB").type, FCC("Data"));
    EXPECT_EQ(texts(on_card("B/Bank.PDB")), bank);
    EXPECT_EQ(on_card("B/Bank.PDB").type, kSyncTypeExport);
    EXPECT_EQ(texts(on_card("B/A/Bank.PDB")), bank);
    EXPECT_EQ(on_card("B/A/Bank.PDB").type, kSyncTypeHistory);
    EXPECT_EQ(texts(on_card("A/B/Bank.PDB")), bank);

    // A changes r2 and drops r3; B changes r2 as well.
    become("A");
    later(10);
    put_local("Bank.PDB", data_db({"H", "r1", "r2:A"}));
    SyncRun a = run_sync("A");
    EXPECT_EQ(a.imported, 1); // B's diary
    become("B");
    later(10);
    put_local("Bank.PDB", data_db({"H", "r1", "r2:B", "r3"}));
    SyncRun b = run_sync("B");
    EXPECT_EQ(b.results["Bank.PDB"], 0);
    EXPECT_EQ(texts(local("Bank.PDB")), (std::vector<std::string>{"H", "r2:A", "r1", "r2:B"}));
    EXPECT_EQ(b.added, 1);
    EXPECT_EQ(b.removed, 1);
}

// A merge that fails changes nothing here and keeps the history, so the
// changes come with the next synchronisation, unforced. It fails when its
// journal cannot be made (as on a full disk), and when A's export cannot be
// read because another process is in the middle of writing it: that is a
// failure too, not "nothing to merge", or A's history would move on past
// changes that were never merged.
TEST_F(Engine, AFailedMergeKeepsTheHistoryAndIsMergedNextTime) {
    struct Obstacle {
        const char* name;
        std::function<std::function<void()>()> put; // returns how to take it away
        Err error;
        const char* trace;
    };
    const Obstacle obstacles[] = {
        {"local journal cannot be made",
         [this] {
             const fs::path journal = app_folder() / "Bank.PDB-journal";
             fs::create_directories(journal);
             return std::function<void()>([journal] { fs::remove(journal); });
         },
         errFileCannotOpen, "         Local database left unchanged (error FFFFF681)\n"},
        {"A's export is being written",
         [this] {
             auto writer = std::make_shared<flockprobe::Holder>(
                 (card_ / "CARDSYNC" / "A" / "Bank.PDB").string(),
                 flockprobe::Holder::Kind::write);
             EXPECT_TRUE(writer->holding());
             return std::function<void()>([writer] { writer->let_go(); });
         },
         errFileInUse, "         Open remote1 (NO) - ('Bank.PDB' in 2:'/E:/CARDSYNC/A/')\n"},
    };
    for (const Obstacle& obstacle : obstacles) {
        SCOPED_TRACE(obstacle.name);
        fs::remove_all(card_ / "CARDSYNC");
        for (const char* who : {"A", "B"}) {
            become(who);
            fs::remove_all(app_folder());
        }
        become("A");
        const auto history = a_adds_n_for_b("H");
        const std::function<void()> take_away = obstacle.put();
        SyncRun failed = run_sync("B");
        EXPECT_EQ(failed.processed, 1);
        EXPECT_EQ(failed.results["Bank.PDB"], obstacle.error);
        EXPECT_TRUE(traced(obstacle.trace));
        EXPECT_EQ(texts(local("Bank.PDB")), (std::vector<std::string>{"H", "a"}));
        EXPECT_EQ(texts(on_card("B/A/Bank.PDB")), (std::vector<std::string>{"H", "a"}));
        EXPECT_EQ(sync_time("B/A/Vaultrix_SyncTime.PDB"), history);

        take_away();
        later(10);
        SyncRun next = run_sync("B"); // not forced
        EXPECT_EQ(next.processed, 1);
        EXPECT_EQ(next.results["Bank.PDB"], 0);
        EXPECT_EQ(next.added, 1);
        EXPECT_EQ(texts(local("Bank.PDB")), (std::vector<std::string>{"H", "n", "a"}));
        EXPECT_EQ(texts(on_card("B/A/Bank.PDB")), (std::vector<std::string>{"H", "a", "n"}));
        EXPECT_EQ(sync_time("B/A/Vaultrix_SyncTime.PDB"), merged_a());
    }
}

// One database of O fails, another merges: O's sync time must not say that
// everything of it was merged, in whichever order the two come.
TEST_F(Engine, OneFailedDatabaseKeepsTheSyncTimeForAllOfThem) {
    for (const char* failing : {"Alpha.PDB", "Beta.PDB"}) {
        SCOPED_TRACE(failing);
        fs::remove_all(card_ / "CARDSYNC");
        for (const char* who : {"A", "B"}) {
            become(who);
            fs::remove_all(app_folder());
        }
        become("A");
        put_local("Alpha.PDB", data_db({"H", "a"}));
        put_local("Beta.PDB", data_db({"H", "b"}));
        run_sync("A");
        const auto history = b_has_merged_a();
        put_local("Alpha.PDB", data_db({"H", "a", "a2"}));
        put_local("Beta.PDB", data_db({"H", "b", "b2"}));
        run_sync("A");
        become("B");
        later(10);
        fs::create_directories(app_folder() / (std::string(failing) + "-journal"));
        run_sync("B");
        EXPECT_EQ(sync_time("B/A/Vaultrix_SyncTime.PDB"), history);
        fs::remove(app_folder() / (std::string(failing) + "-journal"));
        later(10);
        SyncRun next = run_sync("B");
        EXPECT_EQ(next.processed, 2);
        EXPECT_EQ(texts(local("Alpha.PDB")), (std::vector<std::string>{"H", "a2", "a"}));
        EXPECT_EQ(texts(local("Beta.PDB")), (std::vector<std::string>{"H", "b2", "b"}));
        later(10);
    }
}

// While the headers differ nothing is merged, and the history stays where
// it was: once they agree again, what the other side added meanwhile
// arrives.
TEST_F(Engine, AHeaderMismatchKeepsTheHistory) {
    const auto history = a_adds_n_for_b("H2");
    SyncRun skipped = run_sync("B");
    EXPECT_TRUE(traced("         Skipping file sync (header mismatch)\n"));
    EXPECT_EQ(skipped.results["Bank.PDB"], 0);
    EXPECT_EQ(texts(local("Bank.PDB")), (std::vector<std::string>{"H", "a"}));
    EXPECT_EQ(texts(on_card("B/A/Bank.PDB")), (std::vector<std::string>{"H", "a"}));
    EXPECT_EQ(sync_time("B/A/Vaultrix_SyncTime.PDB"), history);

    become("A");
    later(10);
    put_local("Bank.PDB", data_db({"H", "a", "n"}));
    run_sync("A");
    become("B");
    later(10);
    SyncRun agreed = run_sync("B");
    EXPECT_EQ(agreed.added, 1);
    EXPECT_EQ(texts(local("Bank.PDB")), (std::vector<std::string>{"H", "n", "a"}));
}

// The close step archives a store deleted here; the other side's export of
// it is not offered back in the same synchronisation.
TEST_F(Engine, AStoreArchivedNowIsNotImportedAgain) {
    put_local("Bank.PDB", data_db({"H", "a"}));
    put_local("Notes.PDB", data_db({"H", "n"}));
    run_sync("A");
    become("B");
    later(10);
    run_sync("B");
    ASSERT_TRUE(has_local("Notes.PDB"));
    fs::remove(app_folder() / "Notes.PDB");
    offered().clear();
    later(10);
    SyncRun r = run_sync("B");
    EXPECT_TRUE(card_has("B/ARCHIVE/Notes.PDB"));
    EXPECT_FALSE(card_has("B/Notes.PDB"));
    EXPECT_TRUE(offered().empty());
    EXPECT_EQ(r.imported, 0);
    EXPECT_FALSE(has_local("Notes.PDB"));
}

TEST_F(Engine, ALocallyDeletedStoreIsArchived) {
    put_local("Bank.PDB", data_db({"H", "a"}));
    put_local("Notes.PDB", data_db({"H", "n"}));
    run_sync("A");
    fs::remove(app_folder() / "Notes.PDB");
    later(10);
    run_sync("A");
    EXPECT_FALSE(card_has("A/Notes.PDB"));
    Db archived = on_card("A/ARCHIVE/Notes.PDB");
    EXPECT_EQ(texts(archived), (std::vector<std::string>{"H", "n"}));
    EXPECT_EQ(archived.type, FCC("Data"));
    EXPECT_TRUE(traced("      Archive Local Orphan Notes.PDB to /E:/CARDSYNC/A/ARCHIVE/\n"));
    EXPECT_TRUE(card_has("A/Bank.PDB"));
}

TEST_F(Engine, DataTypeZeroNeitherArchivesNorImportsButDropsStaleHistory) {
    put_local("Bank.PDB", data_db({"H"}));
    put_local("Gone.PDB", data_db({"H"}));
    run_sync("A");
    become("B");
    later(10);
    put_local("Diary.PDB", data_db({"H"}));
    run_sync("B"); // imports Bank and Gone, with history copies in B/A/
    ASSERT_TRUE(card_has("B/A/Gone.PDB"));
    // A stops exporting Gone and starts exporting New; B deletes its diary.
    fs::remove(card_ / "CARDSYNC" / "A" / "Gone.PDB");
    Db fresh = data_db({"H"});
    fresh.type = kSyncTypeExport;
    spill(card_ / "CARDSYNC" / "A" / "New.PDB", build(fresh));
    fs::remove(app_folder() / "Diary.PDB");
    offered().clear();
    later(10);
    SyncRun r = run_sync("B", kCard, false, 0);
    EXPECT_EQ(r.imported, 0);
    EXPECT_TRUE(offered().empty());
    EXPECT_TRUE(card_has("B/Diary.PDB"));    // not archived
    EXPECT_FALSE(card_has("B/A/Gone.PDB"));  // A no longer exports it
    EXPECT_TRUE(card_has("B/A/Bank.PDB"));
    EXPECT_TRUE(traced("      Delete Gone.PDB from /E:/CARDSYNC/B/A/\n"));
}

TEST_F(Engine, MissingOrUnknownTargetsAreReported) {
    SyncContext* ctx = nullptr;
    // Drive Q: is not in the drive table.
    EXPECT_EQ(SYNC_Open(&ctx, 0, "!/CARDSYNC/", "A", "T", "Disk Q:/\n-216"), errSyncNoTarget);
    EXPECT_EQ(SYNC_Open(&ctx, 0, "!/CARDSYNC/", "A", "T", "Nothing\n-50"), errSyncNoTarget);
    EXPECT_EQ(SYNC_Open(&ctx, 0, "!/CARDSYNC/", "A", "T", "ActiveSync\n-300"), errSyncNoTarget);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_TRUE(tree(card_).empty());
    // An unknown tag fails at once.
    ASSERT_EQ(SYNC_Open(&ctx, 0, "!/CARDSYNC/", "A", "T", kCard), 0);
    uint16_t added = 9;
    EXPECT_EQ(SYNC_SyncFile(ctx, 0, "!", "Bank.PDB", &added, nullptr, nullptr, nullptr, nullptr,
                            {{99, 1}}),
              0xFFFF);
    EXPECT_EQ(added, 9);
    EXPECT_TRUE(traced("SYNC_SyncFile: Bad parameters"));
    SYNC_Close(&ctx, 0, "!", 0, FCC("VxRb"), nullptr, 0, nullptr);
}

TEST_F(Engine, ThePlainTargetIsTheFolderGiven) {
    put_local("Bank.PDB", data_db({"H"}));
    SyncRun r = run_sync("A", "Windows Desktop\n1");
    ASSERT_EQ(r.open, 0);
    // The volume and folder given: here the program's own folder.
    EXPECT_TRUE(fs::exists(app_folder() / "CARDSYNC" / "A" / "Bank.PDB"));
    EXPECT_TRUE(tree(card_).empty());
}

TEST_F(Engine, TheIdentifierIsMadeOnceAndKept) {
    char id[kSyncIdMax];
    ASSERT_EQ(SYNC_GetDeviceId(id, 0, "!", "Vaultrix_SyncID"), 0);
    char host[64] = {};
    gethostname(host, sizeof host - 1);
    std::string expected = std::string(host).substr(0, 33);
    for (char& c : expected)
        if (std::strchr("\"*/:<>?\\`{|}", c)) c = '_';
    expected = (expected + "_" + std::to_string(start_1904() % 100000)).substr(0, 33);
    EXPECT_EQ(std::string(id), expected);
    Db file = local("Vaultrix_SyncID.PDB");
    EXPECT_EQ(file.type, kSyncTypeIdentity);
    ASSERT_EQ(file.records.size(), 1u);
    EXPECT_EQ(file.records[0].data.size(), 41u);
    EXPECT_EQ(file.records[0].data.substr(0, 8), "DBLK????");
    later(5000);
    char again[kSyncIdMax];
    SYNC_GetDeviceId(again, 0, "!", "Vaultrix_SyncID");
    EXPECT_STREQ(again, id);

    // An identifier kept under another name is found and written back.
    fs::rename(app_folder() / "Vaultrix_SyncID.PDB", app_folder() / "Renamed.PDB");
    SYNC_GetDeviceId(again, 0, "!", "Vaultrix_SyncID");
    EXPECT_STREQ(again, id);
    EXPECT_EQ(texts(local("Vaultrix_SyncID.PDB")), texts(file));
}

// The longest identifier (33 characters, as a long computer name gives)
// fills the record after its magic with no NUL. It is read whole and
// written back as it was; writing it once ran one byte past the record.
TEST_F(Engine, TheLongestIdentifierFillsItsRecordExactly) {
    const std::string longest = "werkstatt-rechner-im-buero-1_4711";
    ASSERT_EQ(longest.size(), size_t(kSyncIdMax - 1));
    Db file = data_db({"DBLK????" + longest});
    file.type = kSyncTypeIdentity;
    put_local("Vaultrix_SyncID.PDB", file);
    char id[kSyncIdMax];
    ASSERT_EQ(SYNC_GetDeviceId(id, 0, "!", "Vaultrix_SyncID"), 0);
    EXPECT_EQ(std::string(id), longest);
    EXPECT_EQ(texts(local("Vaultrix_SyncID.PDB")), texts(file));

    // A record of another length is rewritten to the standard one.
    put_local("Vaultrix_SyncID.PDB", data_db({"DBLK????" + longest + "-and-more"}));
    ASSERT_EQ(SYNC_GetDeviceId(id, 0, "!", "Vaultrix_SyncID"), 0);
    EXPECT_EQ(std::string(id), longest);
    EXPECT_EQ(texts(local("Vaultrix_SyncID.PDB")), texts(file));
}

TEST_F(Engine, AHostileSharedPlaceChangesNothingHereAndNothingOutside) {
    put_local("Bank.PDB", data_db({"H", "a"}));
    const fs::path root = card_ / "CARDSYNC";
    Db time = data_db({std::string("\0\0\0\5\0\0\0\0", 8)});
    time.type = kSyncTypeTime;
    // A folder whose name would be a path elsewhere, and one named like a
    // special folder.
    for (const char* evil : {"..\\..\\escape", "!", "~"}) {
        spill(root / evil / "Vaultrix_SyncTime.PDB", build(time));
        spill(root / evil / "Bank.PDB", build(data_db({"H", "evil"})));
    }
    // A damaged export: its record list points past the end of the file.
    std::string damaged = build(data_db({"H", "x", "y"}));
    put_be(damaged, 78 + 8, 0x7FFFFFF0, 4);
    spill(root / "Damaged" / "Vaultrix_SyncTime.PDB", build(time));
    spill(root / "Damaged" / "Bank.PDB", damaged);
    // Garbage in place of a sync-time file and an export.
    spill(root / "Garbage" / "Vaultrix_SyncTime.PDB", std::string(200, '\xff'));
    spill(root / "Garbage" / "Bank.PDB", std::string(3000, '\x7f'));

    auto outside = [&] {
        std::vector<std::string> all = tree(base_);
        std::vector<std::string> kept;
        for (const std::string& p : all)
            if (p.rfind("card/CARDSYNC/A/", 0) != 0 && p.rfind("card/CARDSYNC/Damaged/A/", 0) != 0 &&
                p.rfind("card/CARDSYNC/Garbage/A/", 0) != 0)
                kept.push_back(p);
        return kept;
    };
    std::vector<std::string> before = outside();
    SyncRun r = run_sync("A", kCard, true);
    EXPECT_EQ(r.open, 0);
    EXPECT_EQ(texts(local("Bank.PDB")), (std::vector<std::string>{"H", "a"}));
    EXPECT_FALSE(traced("Saving Folder [ ! ]"));
    EXPECT_FALSE(traced("escape"));
    EXPECT_TRUE(traced("Saving Folder [ Damaged ]"));
    EXPECT_EQ(outside(), before);

    // A merge into a damaged local store refuses to touch it.
    std::string localDamaged = build(data_db({"H", "a"}));
    put_be(localDamaged, 76, 0x00FF, 2);
    spill(app_folder() / "Bank.PDB", localDamaged);
    later(10);
    run_sync("A", kCard, true);
    EXPECT_EQ(slurp(app_folder() / "Bank.PDB"), localDamaged);
}

TEST_F(Engine, ActiveSyncMirrorsTheDevicesFolder) {
    const fs::path mirror = activesync_device().second;
    Db theirs = data_db({"H", "t"});
    theirs.type = kSyncTypeExport;
    spill(mirror / "P" / "Pocket.PDB", build(theirs));
    spill(mirror / "P" / "Vaultrix_SyncTime.PDB", build([] {
              Db t = data_db({std::string("\0\0\0\7\0\0\0\0", 8)});
              t.type = kSyncTypeTime;
              return t;
          }()));
    put_local("Bank.PDB", data_db({"H", "a"}));
    SyncRun r = run_sync("A", "ActiveSync\n-300");
    ASSERT_EQ(r.open, 0);
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(texts(local("Pocket.PDB")), texts(theirs));
    // The device now holds this installation's exports and history copies.
    EXPECT_EQ(texts(parse(slurp(mirror / "A" / "Bank.PDB"))), (std::vector<std::string>{"H", "a"}));
    EXPECT_TRUE(fs::exists(mirror / "A" / "P" / "Pocket.PDB"));
    EXPECT_TRUE(fs::exists(mirror / "P" / "Pocket.PDB"));
}

// The close step goes on after a failure, and reports the first one as its
// result and every one in the trace.
TEST_F(Engine, AnArchiveThatCannotBeWrittenIsReportedAndTheExportKept) {
    put_local("Bank.PDB", data_db({"H", "a"}));
    put_local("Notes.PDB", data_db({"H", "n"}));
    run_sync("A");
    fs::remove(app_folder() / "Notes.PDB");
    // A file where the archive folder would be.
    spill(card_ / "CARDSYNC" / "A" / "ARCHIVE", "in the way");
    close_may_fail_ = true;
    later(10);
    SyncRun r = run_sync("A");
    EXPECT_EQ(r.close, errFileCannotOpen);
    EXPECT_TRUE(traced("      Archive Local Orphan Notes.PDB failed (error FFFFF681)\n"));
    // The export is the last copy of the store: it stays where it was.
    EXPECT_EQ(texts(on_card("A/Notes.PDB")), (std::vector<std::string>{"H", "n"}));
    EXPECT_TRUE(traced("   SYNC COMPLETE\n"));
}

TEST_F(Engine, AnImportThatCannotBeWrittenIsReportedAndNotCounted) {
    put_local("Bank.PDB", data_db({"H", "a"}));
    run_sync("A");
    become("B");
    later(10);
    in_the_way() = app_folder();
    new_file_ = accept_into_a_folder;
    close_may_fail_ = true;
    SyncRun r = run_sync("B");
    EXPECT_EQ(offered(), (std::vector<std::string>{"A/Bank.PDB"}));
    // The copy is made beside the folder in the way and cannot be renamed
    // over it.
    EXPECT_EQ(r.close, errFileHostRefused);
    EXPECT_EQ(r.imported, 0);
    EXPECT_TRUE(traced("   Import Bank.PDB failed (error FFFFF600)\n"));
    // Nothing of it was taken as this installation's own.
    EXPECT_FALSE(card_has("B/Bank.PDB"));
    EXPECT_FALSE(card_has("B/A/Bank.PDB"));
}

TEST_F(Engine, AFailedActiveSyncUploadIsReported) {
    const fs::path device = activesync_device().first;
    SyncContext* ctx = nullptr;
    ASSERT_EQ(SYNC_Open(&ctx, 0, "!/CARDSYNC/", "A", "Vaultrix_SyncTime", "ActiveSync\n-300"), 0);
    fs::remove_all(device); // the device went away during the synchronisation
    EXPECT_EQ(SYNC_Close(&ctx, 0, "!", FCC("Data"), FCC("VxRb"), nullptr, 0, nullptr), 0xFFFF);
    EXPECT_EQ(ctx, nullptr);
    EXPECT_TRUE(traced("   ActiveSync upload failed (error FFFFFFFF)\n"));
}

} // namespace
