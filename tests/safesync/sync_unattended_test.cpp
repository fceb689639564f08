// The sync without a window: no question is asked, new stores come in only
// when asked for, a changed header is never taken, the mode decides whose
// changes are taken, every log line reaches the caller, and a store another
// of our programs keeps is skipped and counted.
#include "tests/safesync/safesync_fixture.h"

#include "tests/support/flock_probe.h"

namespace synctest {
namespace {

// Tests the windowless sync, SAFE_SyncUnattended, by playing two installations, A and B, that meet
// through one card folder. A makes a store and syncs it out, then B syncs with a given target,
// mode and import flag, and the test checks B's stores, the return value and the collected log.
// sync_quietly starts a fresh program run and clears log_ before each call, so log_ holds only the
// lines of the latest sync. fresh_card empties the card between loop cases, and each case uses new
// installation names.
const std::string kBank = kSharedStore;

class Unattended : public SafeSyncTest {
  protected:
    // A windowless sync run as a program run of its own; the log lines
    // land in log_.
    int16_t sync_quietly(const char* target, int16_t mode, bool importNew,
                         const char* folder = nullptr) {
        fresh_run();
        log_.clear();
        // collect gets &log_ as its user pointer and appends each line. The result is 0 on
        // success, -1 when the target cannot be used, and 1 in the cases below where a store was
        // skipped or could not be merged.
        return SAFE_SyncUnattended(target, folder, mode, importNew, &collect, &log_);
    }

    // Matches substrings, so a line that quotes a store name or a path among other words still
    // counts.
    bool logged(const std::string& text) const {
        for (const std::string& line : log_)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Starts the case with an empty card and new installations.
    void fresh_card() {
        fs::remove_all(card_);
        fs::create_directories(card_ / "CARDSYNC");
    }

    // Static so it can be passed as a plain function pointer; user must point to a
    // std::vector<std::string>.
    static void collect(const char* line, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(line);
    }

    std::vector<std::string> log_;
};

TEST_F(Unattended, NewStoresComeInOnlyWhenAskedForAndAMissingTargetDoesNothing) {
    struct Case {
        int16_t mode;
        bool importNew;
        const char* target; // as the tool names it
        int16_t result;
        bool imported;
    };
    // "E:", "e:/" and "Disk E:/" are expected to succeed. "Nirgendwo", "F:" and syncModeExit are
    // expected to give -1 and import nothing.
    const Case cases[] = {
        {syncModeSmart, true, "E:", 0, true},
        {syncModeSmart, false, "E:", 0, false},
        {syncModeAll, true, "e:/", 0, true},
        {syncModeNone, true, "Disk E:/", 0, true},
        {syncModeNone, false, "Disk E:/", 0, false},
        {syncModeSmart, true, "Nirgendwo", -1, false},
        {syncModeAll, true, "F:", -1, false},
        {syncModeExit, true, "E:", -1, false}, // not a mode the tool may ask for
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + std::string(" mode ") + std::to_string(c.mode) +
                     (c.importNew ? " import" : ""));
        fresh_card();
        // Both names use the same n, for example A0 and B0, and only then is n raised to 1.
        const std::string a = "A" + std::to_string(n), b = "B" + std::to_string(n++);
        become(a);
        make(kBank, "Bank", {"Giro", "Depot"});
        // A syncs with import off, so its store reaches the card before B runs with the case's
        // settings.
        ASSERT_EQ(sync_quietly("E:", syncModeSmart, false), 0);
        become(b);
        EXPECT_EQ(sync_quietly(c.target, c.mode, c.importNew), c.result);
        EXPECT_EQ(store_exists(kBank), c.imported);
        if (c.imported) {
            EXPECT_EQ(entries(kBank), entry_set({"Giro", "Depot"}));
            EXPECT_NE(head_of(kBank).flags & storeSyncImported, 0u);
        }
        if (c.result == 0) {
            // The log comes line by line, in the texts of the window's log.
            EXPECT_TRUE(logged("Synchronisiere Datenspeicher...")) << log_.size();
            EXPECT_TRUE(logged("Sync abgeschlossen.")) << log_.size();
            if (c.imported) {
                EXPECT_TRUE(logged(kBank));
            }
            // Each line handed to the callback carries no newline.
            for (const std::string& line : log_) EXPECT_EQ(line.find('\n'), std::string::npos);
        } else {
            EXPECT_FALSE(log_.empty()) << "the reason is given";
            EXPECT_FALSE(logged("Sync abgeschlossen."));
        }
    }
}

// B first takes A's store. A then adds an entry, renames the header to Hausbank and syncs out.
// Smart and All bring A's entry to B, None keeps B's entries, and in every mode the display name
// stays Bank.
TEST_F(Unattended, TheModeDecidesWhoseChangesAreTakenAndAHeaderNeverIs) {
    struct Case {
        int16_t mode;
        std::vector<std::string> onB;
    };
    const Case cases[] = {
        {syncModeSmart, {"Giro", "von A"}},
        {syncModeAll, {"Giro", "von A"}},
        {syncModeNone, {"Giro"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        fresh_card();
        const std::string a = "A" + std::to_string(n), b = "B" + std::to_string(n++);
        become(a);
        make(kBank, "Bank", {"Giro"});
        ASSERT_EQ(sync_quietly("E:", syncModeSmart, false), 0);
        become(b);
        ASSERT_EQ(sync_quietly("E:", syncModeSmart, true), 0);
        become(a);
        append(kBank, "von A");
        DbRef* db = nullptr;
        // The header is rewritten directly through the file, so only the store's name differs from
        // what B holds.
        ASSERT_EQ(FILE_Open(&db, volDocuments, "!", kBank.c_str(), fileModeReadWrite), 0);
        StoreHeader head{};
        ASSERT_EQ(SAFE_HeaderRead(db, &head, nullptr, 0), 0);
        ASSERT_EQ(SAFE_HeaderWrite(db, &head, "#NM#Hausbank#BT#Memo#FM#LBNK#L1#Eins:#L2#Zwei:"),
                  0);
        FILE_Close(&db);
        ASSERT_EQ(sync_quietly("E:", syncModeSmart, false), 0);
        become(b);
        EXPECT_EQ(sync_quietly("E:", c.mode, false), 0);
        EXPECT_EQ(entries(kBank), entry_set(c.onB));
        EXPECT_EQ(display_name(kBank), "Bank");
    }
}

TEST_F(Unattended, AStoreThatCannotBeMergedIsCounted) {
    become("A");
    make(kBank, "Bank", {"Giro"});
    ASSERT_EQ(sync_quietly("E:", syncModeSmart, false), 0);
    become("B");
    StoreHeader head{};
    // B's own store carries a password length and digest byte, so A's copy on the card cannot be
    // merged. The sync returns 1 and B keeps its entry Karte.
    head.password.length = 6;
    head.password.digest[0] = 0x5A;
    make_test_store(kBank.c_str(), head, "#NM#Bank#BT#Memo#FM#LBNK#L1#Eins:#L2#Zwei:", {"Karte"});
    EXPECT_EQ(sync_quietly("E:", syncModeAll, true), 1);
    EXPECT_TRUE(logged("Grund: Passwort falsch"));
    EXPECT_EQ(entries(kBank), entry_set({"Karte"}));
}

TEST_F(Unattended, AStoreAnotherProgramKeepsIsSkippedAndTakenNextTime) {
    become("A");
    make(kBank, "Bank", {"Giro"});
    ASSERT_EQ(sync_quietly("E:", syncModeSmart, false), 0);
    become("B");
    ASSERT_EQ(sync_quietly("E:", syncModeSmart, true), 0);
    become("A");
    append(kBank, "von A");
    ASSERT_EQ(sync_quietly("E:", syncModeSmart, false), 0);

    become("B");
    const std::string path = app_host_path(kBank);
    const std::string before = read_host_file(path);
    {
        // The holder keeps a lock on B's store file as another program would. The sync returns 1
        // and leaves the file byte for byte unchanged; once the holder's scope ends, the next sync
        // takes A's entry.
        flockprobe::Holder window(path);
        ASSERT_TRUE(window.holding());
        EXPECT_EQ(sync_quietly("E:", syncModeSmart, false), 1);
        EXPECT_TRUE(logged("von einem anderen Programm benutzt"));
        EXPECT_EQ(read_host_file(path), before) << "nothing of the store was changed";
    }
    EXPECT_EQ(sync_quietly("E:", syncModeSmart, false), 0);
    EXPECT_EQ(entries(kBank), entry_set({"Giro", "von A"}));
}

TEST_F(Unattended, AFolderGivenForTheRunIsUsedAsATarget) {
    const fs::path shared = fs::path(home.path()) / "share";
    fs::create_directories(shared);
    become("A");
    make(kBank, "Bank", {"Giro"});
    // With no target but a folder, CARDSYNC is made in that folder and the card's CARDSYNC stays
    // empty.
    ASSERT_EQ(sync_quietly(nullptr, syncModeSmart, false, shared.c_str()), 0);
    become("B");
    ASSERT_EQ(sync_quietly(nullptr, syncModeSmart, true, shared.c_str()), 0);
    EXPECT_EQ(entries(kBank), entry_set({"Giro"}));
    EXPECT_TRUE(fs::is_empty(card_ / "CARDSYNC")) << "the card was not used";
    EXPECT_TRUE(fs::is_directory(shared / "CARDSYNC"));

    const std::string missing = (fs::path(home.path()) / "none").string();
    // A folder that does not exist gives -1, and its path appears in the log.
    EXPECT_EQ(sync_quietly(nullptr, syncModeSmart, true, missing.c_str()), -1);
    EXPECT_TRUE(logged(missing));
}

} // namespace
} // namespace synctest
