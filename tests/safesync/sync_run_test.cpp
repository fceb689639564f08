// Two and three installations synchronising their stores through a card:
// new stores travel, changes on both sides converge, stores that cannot be
// merged are reported, and the automatic syncs take what they should.
#include "tests/safesync/safesync_fixture.h"

#include "vesk/plat_src/security/encrypt.h"

namespace synctest {
namespace {

const std::string kBank = kSharedStore;

using SyncRun = SafeSyncTest;
using pwtest::password_record;

TEST_F(SyncRun, StoreCreatedOnOneInstallationIsImportedOnTheOtherMarkedAsNew) {
    become("A");
    make(kBank, "Bank", {"Giro", "Depot"});
    EXPECT_EQ(sync({{"Syn0", 0}})[0].texts.find("Dateien exportiert: 1") != std::string::npos,
              true);
    become("B");
    ASSERT_FALSE(store_exists(kBank));
    const std::vector<Seen> seen = sync({{"SynM", 0}, {"Sync", 0}});
    ASSERT_EQ(seen.size(), 2u);
    // The question names the store, its file and the device it came from.
    EXPECT_NE(seen[0].texts.find("'Bank'"), std::string::npos) << seen[0].texts;
    EXPECT_NE(seen[0].texts.find(kBank), std::string::npos);
    EXPECT_NE(seen[1].texts.find("Dateien importiert: 1"), std::string::npos) << seen[1].texts;
    ASSERT_TRUE(store_exists(kBank));
    EXPECT_EQ(entries(kBank), entry_set({"Giro", "Depot"}));
    EXPECT_NE(head_of(kBank).flags & storeSyncImported, 0u);
    EXPECT_EQ(display_name(kBank), "Bank");
    // A's own store does not carry the mark.
    become("A");
    EXPECT_EQ(head_of(kBank).flags & storeSyncImported, 0u);
}

TEST_F(SyncRun, ChangesOnBothSidesConvergeAfterABA) {
    share_bank({"Auto", "Bahn", "Club", "Dach", "Eis"});
    become("A");
    append(kBank, "Anton");
    retitle(kBank, "Bahn", "Bahn neu");
    remove(kBank, "Club");
    become("B");
    append(kBank, "Berta");
    retitle(kBank, "Dach", "Dach neu");
    remove(kBank, "Eis");
    become("A");
    sync({{kSummary, 0}});
    become("B");
    sync({{kSummary, 0}});
    EXPECT_NE(head_of(kBank).flags & storeNeedsSort, 0u);
    become("A");
    sync({{kSummary, 0}});
    EXPECT_NE(head_of(kBank).flags & storeNeedsSort, 0u);
    const std::vector<std::string> onA = entries(kBank);
    become("B");
    const std::vector<std::string> expected =
        entry_set({"Auto", "Bahn neu", "Dach neu", "Anton", "Berta"});
    EXPECT_EQ(onA, expected);
    EXPECT_EQ(entries(kBank), expected);
}

TEST_F(SyncRun, ThreeInstallationsShareAStoreAndItsChanges) {
    share_bank({"Eins"});
    become("C");
    sync({{"SynM", 0}, {"Sync", 0}});
    ASSERT_EQ(entries(kBank), entry_set({"Eins"}));
    append(kBank, "von C");
    sync({{kSummary, 0}});
    for (const char* who : {"A", "B"}) {
        become(who);
        sync({{kSummary, 0}});
        EXPECT_EQ(entries(kBank), entry_set({"Eins", "von C"})) << who;
    }
}

TEST_F(SyncRun, StoreWithAnotherPasswordIsSkippedWithTheReasonInTheLog) {
    become("A");
    make(kBank, "Bank", {"Giro"});
    sync({{"Syn0", 0}});
    become("B");
    StoreHeader head{};
    head.password.length = 6;
    head.password.digest[0] = 0x5A;
    make_test_store(kBank.c_str(), head, "#NM#Bank#BT#Memo#FM#LBNK#L1#Eins:#L2#Zwei:", {"Karte"});
    const std::vector<Seen> seen = sync({{"Sync", 1}, {"SLog", 0}});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].texts.find("Sync-Fehler: 1"), std::string::npos) << seen[0].texts;
    EXPECT_NE(seen[1].texts.find(maintest::cp1252("Grund: Passwort falsch")), std::string::npos)
        << seen[1].texts;
    EXPECT_NE(seen[1].texts.find("Datei: Bank"), std::string::npos);
    EXPECT_EQ(entries(kBank), entry_set({"Karte"}));
}

TEST_F(SyncRun, ChangedHeaderIsOfferedAndTakenOnImport) {
    share_bank({"Giro"});
    become("A");
    DbRef* db = nullptr;
    ASSERT_EQ(FILE_Open(&db, volDocuments, "!", kBank.c_str(), fileModeReadWrite), 0);
    StoreHeader head{};
    ASSERT_EQ(SAFE_HeaderRead(db, &head, nullptr, 0), 0);
    ASSERT_EQ(SAFE_HeaderWrite(db, &head, "#NM#Hausbank#BT#Memo#FM#LBNK#L1#Eins:#L2#Zwei:"), 0);
    FILE_Close(&db);
    sync({{kSummary, 0}});
    for (int answer : {3, 0}) { // "&Überspringen", then "&Import"
        become("B");
        SAFE_Prefs().syncDialogChoice.force = 1;
        const std::vector<Seen> seen = sync({{"SynH", answer}, {"Sync", 0}});
        ASSERT_FALSE(seen.empty());
        EXPECT_NE(seen[0].texts.find("'Bank'"), std::string::npos) << seen[0].texts;
        EXPECT_EQ(display_name(kBank), answer == 0 ? "Hausbank" : "Bank");
    }
}

// Renames the shared store (its header text) on the running installation.
void rename_store(const std::string& name) {
    DbRef* db = nullptr;
    ASSERT_EQ(FILE_Open(&db, volDocuments, "!", kSharedStore.c_str(), fileModeReadWrite), 0);
    StoreHeader head{};
    ASSERT_EQ(SAFE_HeaderRead(db, &head, nullptr, 0), 0);
    const std::string text = "#NM#" + name + "#BT#Memo#FM#LBNK#L1#Eins:#L2#Zwei:";
    ASSERT_EQ(SAFE_HeaderWrite(db, &head, text.c_str()), 0);
    FILE_Close(&db);
}

// Two other installations renamed the store differently: the answer to
// the header question holds for the rest of the file.
TEST_F(SyncRun, AnswerToTheHeaderQuestionHoldsForTheRestOfTheFile) {
    struct Case {
        int button;
        size_t asked;
        bool renamed;
    };
    const Case cases[] = {{0, 2, true}, {1, 1, true}, {2, 1, false}, {3, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        std::filesystem::remove_all(card_);
        std::filesystem::create_directories(card_ / "CARDSYNC");
        const std::string n = std::to_string(c.button);
        become("A" + n);
        make(kBank, "Bank", {"Giro"});
        sync({{"Syn0", 0}});
        for (const std::string& who : {"B" + n, "C" + n}) {
            become(who);
            sync({{"SynM", 0}, {"Sync", 0}});
        }
        become("A" + n);
        rename_store("Hausbank");
        sync({{kSummary, 0}});
        become("C" + n);
        rename_store("Sparkasse");
        sync({{"SynH", 3}, {kSummary, 0}}); // C keeps its own name
        become("B" + n);
        std::vector<Answer> answers(c.asked, Answer{"SynH", c.button});
        answers.push_back({kSummary, 0});
        bool ok = false;
        sync(answers, &ok);
        EXPECT_TRUE(ok);
        const std::string name = display_name(kBank);
        if (c.renamed)
            EXPECT_TRUE(name == "Hausbank" || name == "Sparkasse") << name;
        else
            EXPECT_EQ(name, "Bank");
    }
}

// "&Alle" and "&keine" hold for every further new store of the run.
TEST_F(SyncRun, AnswerToTheNewStoreQuestionHoldsForTheRestOfTheRun) {
    struct Case {
        int button;
        size_t asked;
        size_t imported;
    };
    const Case cases[] = {{0, 3, 3}, {1, 1, 3}, {2, 1, 0}, {3, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        std::filesystem::remove_all(card_);
        std::filesystem::create_directories(card_ / "CARDSYNC");
        const std::string a = "A" + std::to_string(c.button);
        const std::string b = "B" + std::to_string(c.button);
        become(a);
        for (int i = 1; i <= 3; ++i) make("VaultrixData_" + std::to_string(i) + ".PDB", "S", {"x"});
        sync({{"Syn0", 0}});
        become(b);
        std::vector<Answer> answers(c.asked, Answer{"SynM", c.button});
        // B has no stores of its own to merge: without an import no other
        // device's data was taken.
        answers.push_back({c.imported > 0 ? "Sync" : "Syn0", 0});
        bool ok = false;
        sync(answers, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(SAFE_StoreFiles(kStoreType).size(), c.imported);
    }
}

TEST_F(SyncRun, SyncAtExitInSmartModeTakesNothingFromOtherDevices) {
    share_bank({"Giro"});
    become("A");
    append(kBank, "neu auf A");
    make("VaultrixData_2.PDB", "Nur A", {"x"});
    sync({{kSummary, 0}});
    become("B");
    SAFE_Prefs().syncAtExit = 1;
    append(kBank, "neu auf B");
    ASSERT_TRUE(open_and_close());
    EXPECT_EQ(entries(kBank), entry_set({"Giro", "neu auf B"}));
    EXPECT_FALSE(store_exists("VaultrixData_2.PDB"));
    // What B has was still left on the card for the others.
    EXPECT_TRUE(card_has_copy_with(kBank, entry_set({"Giro", "neu auf B"})));
}

TEST_F(SyncRun, SyncAtStartTakesTheChangesAndReportsThem) {
    share_bank({"Giro"});
    become("A");
    append(kBank, "neu auf A");
    sync({{kSummary, 0}});
    become("B");
    SAFE_Prefs().syncAtStart = 1;
    std::vector<Seen> seen;
    ASSERT_TRUE(open_and_close({{"Sync", 0}}, &seen));
    EXPECT_EQ(entries(kBank), entry_set({"Giro", "neu auf A"}));
    // Nothing new: the sync at start stays silent.
    ASSERT_TRUE(open_and_close());
}

TEST_F(SyncRun, ManualSyncWithNothingToDoStillReports) {
    become("A");
    make(kBank, "Bank", {"Giro"});
    EXPECT_EQ(sync({{"Syn0", 0}}).size(), 1u); // no other device on the card
    become("B");
    sync({{"SynM", 0}, {"Sync", 0}});
    // The first sync after the import takes A's set for the first time.
    sync({{kSummary, 0}});
    EXPECT_EQ(sync({{"Syn1", 0}}).size(), 1u); // A has not changed since
}

TEST_F(SyncRun, MissingTargetShowsSyMTAndChangesNothing) {
    become("A");
    make(kBank, "Bank", {"Giro"});
    // The card is offered (it has a volume name) but no sync folder can be
    // made on it: a file stands where the folder would be.
    std::filesystem::remove_all(card_ / "CARDSYNC");
    write_host_file((card_ / "VOLUME.NAM").string(), "card");
    write_host_file((card_ / "CARDSYNC").string(), "not a folder");
    const std::map<std::string, std::string> before = card_files();
    const std::string store = read_host_file(app_host_path(kBank));
    sync({{"SyMT", 0}});
    EXPECT_EQ(card_files(), before);
    EXPECT_EQ(read_host_file(app_host_path(kBank)), store);
}

// A with a global password syncs a protected store; the run enciphers it
// for the card (and deciphers it again here).
void sync_under_global_password(SafeSyncTest* t, const char* password, FourCC summary) {
    Script script;
    script.on("PGlo", [password](Form*) {
        maintest::type_text(password);
        maintest::press_enter();
    });
    on_main(script, [](Form*) { menu_command("Sync"); });
    script.add([](Form* top) {
        if (top == nullptr || top->tag != tag("Sync") || !GUI_ObjectFind(top, tag("lvol")))
            return false;
        click(top, "OKAY");
        return true;
    });
    script.add([summary](Form* top) {
        if (top == nullptr || top->tag != summary) return false;
        click(top, 1u);
        return true;
    });
    on_main(script, [](Form*) { close_window(); });
    ASSERT_TRUE(t->run_script(script));
}

TEST_F(SyncRun, ProtectedStoresGoToTheCardEnciphered) {
    become("A");
    SAFE_Prefs().globalPassword = password_record("geheim");
    SAFE_Prefs().passwordFlags = 0; // asked for at start
    make(kBank, "Bank", {"Kontonummer 4711"});
    fresh_run();
    sync_under_global_password(this, "geheim", tag("Syn0"));
    bool found = false;
    for (const auto& [path, bytes] : card_files()) {
        if (path.find(kBank) == std::string::npos) continue;
        found = true;
        EXPECT_EQ(bytes.find("Kontonummer 4711"), std::string::npos) << path;
    }
    EXPECT_TRUE(found);
}

// An installation without a global password that imports a protected store
// is offered that store's password as its global one when it first
// deciphers it.
TEST_F(SyncRun, ImportedProtectedStoreOffersItsPassword) {
    become("A");
    SAFE_Prefs().globalPassword = password_record("geheim");
    SAFE_Prefs().passwordFlags = 0;
    make(kBank, "Bank", {"Kontonummer 4711"});
    fresh_run();
    sync_under_global_password(this, "geheim", tag("Syn0"));
    become("B");
    ASSERT_EQ(SAFE_Prefs().globalPassword.length, 0);
    sync({{"SynM", 0}, {"Sync", 0}});
    ASSERT_NE(head_of(kBank).cipherId, 0u) << "the store arrives enciphered";
    ASSERT_NE(head_of(kBank).flags & storeSyncImported, 0u);
    // Deciphered as opening it does, while the main screen runs.
    fresh_run();
    uint16_t result = 0xAAAA;
    Script script;
    on_main(script, [&result](Form*) {
        maintest::later([&result] { result = SAFE_StoreCrypt(0, kBank.c_str(), 0, "geheim", false); });
    });
    script.on("SynI", [](Form* top) { click(top, 1u); });
    on_main(script, [](Form*) { close_window(); });
    EXPECT_TRUE(run_script(script)) << "the password was not offered";
    EXPECT_EQ(result, 0);
    const PasswordRecord want = password_record("geheim");
    EXPECT_EQ(std::memcmp(&SAFE_Prefs().globalPassword, &want, sizeof want), 0);
    // Closing the screen locked the store again under the adopted password.
    ASSERT_EQ(SAFE_StoreCrypt(0, kBank.c_str(), 0, "geheim", false), 0);
    EXPECT_EQ(entries(kBank), entry_set({"Kontonummer 4711"}));
}

} // namespace
} // namespace synctest

namespace synctest {
namespace {

// A new store enciphered with another cipher than this installation
// prefers: the user may switch ciphers, keep them, or pass the store over.
TEST_F(SafeSyncTest, NewStoreWithAnotherCipherOffersToSwitch) {
    struct Case {
        int button;
        bool imported;
        bool switched;
    };
    const Case cases[] = {{0, true, true}, {1, true, false}, {2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        std::filesystem::remove_all(card_);
        std::filesystem::create_directories(card_ / "CARDSYNC");
        become("A" + std::to_string(c.button));
        // The cipher A's store carries is the one B does not prefer.
        FourCC preferred = SAFE_PreferredCipher();
        const FourCC other = preferred == kEncBlowfish ? kEncXor : kEncBlowfish;
        StoreHeader head{};
        head.cipherId = SAFE_CipherIdStored(other);
        make_test_store("VaultrixData_1.PDB", head, "#NM#Tresor#BT#Memo#FM#LBNK", {"x"});
        sync({{"Syn0", 0}});
        become("B" + std::to_string(c.button));
        const uint16_t before = SAFE_Prefs().cipherIndex;
        std::vector<Answer> answers = {{"SynE", c.button}};
        if (c.imported) answers.push_back({"SynM", 0});
        answers.push_back({kSummary, 0});
        const std::vector<Seen> seen = sync(answers);
        ASSERT_FALSE(seen.empty());
        EXPECT_NE(seen[0].texts.find("'Tresor'"), std::string::npos) << seen[0].texts;
        EXPECT_EQ(store_exists("VaultrixData_1.PDB"), c.imported);
        preferred = SAFE_PreferredCipher();
        EXPECT_EQ(SAFE_Prefs().cipherIndex != before, c.switched);
        EXPECT_EQ(preferred == other, c.switched);
    }
}

} // namespace
} // namespace synctest
