// The target list (simulator, drives that look like cards, HotSync users,
// ActiveSync, the desktop) and the HotSync user table with its install
// request, including a HotSync synchronisation with role suffixes.
#include "tests/cardsync/sync_fixture.h"

#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/forms.h"
#include "vesk/plat_src/gui/forms_internal.h"
#include "vesk/plat_src/machine/hotsync.h"
#include "vesk/plat_src/machine/registry.h"

using namespace synctest;

namespace {

constexpr const char* kPathValue = "Software\\U.S. Robotics\\Pilot Desktop\\Core\\Path";

class Targets : public SyncTest {
  protected:
    // The entries of the list and the selected index.
    std::pair<std::vector<std::string>, int16_t> list(int16_t volume) {
        NameList* nl = nullptr;
        // -9 is no index the list can hand back, so if SYNC_BuildTargetList leaves the selection
        // unwritten, every selection check that uses this helper fails.
        int16_t selected = -9;
        EXPECT_EQ(SYNC_BuildTargetList(&nl, volume, &selected, nullptr), 0);
        std::vector<std::string> out;
        // Names are copied into std::string before NL_Free at 217, so the returned vector never
        // depends on memory the list may own.
        for (int16_t i = 0; i < NL_Count(nl); ++i) {
            const char* name = nullptr;
            NL_Get(nl, i, &name, nullptr);
            out.push_back(name);
        }
        NL_Free(&nl);
        return {out, selected};
    }

    // Drives from letter to folder, with the file module restarted on them.
    void drives(const std::vector<std::pair<char, std::string>>& table) {
        std::string table_text;
        // Builds one "letter:=folder;" pair per drive, creating each folder first; {{'E', "e"}}
        // gives "E:=<base>/e;". The new table replaces the fixture's single mapping of E: onto the
        // card folder.
        for (const auto& [letter, folder] : table) {
            fs::create_directories(base_ / folder);
            table_text += std::string(1, letter) + ":=" + (base_ / folder).string() + ";";
        }
        setenv("VESK_DRIVES", table_text.c_str(), 1);
        // Restarts the file module on the same installation and home, so the new VESK_DRIVES table
        // is read again.
        become(current_);
    }

    // A Palm Desktop folder with these user folders; users.dat written
    // when given.
    fs::path palm(const std::vector<std::string>& users, const std::string& usersDat = "") {
        // Only the backup subfolder is made for each user; the Install folder is left missing so
        // tests can see that building the target list creates it.
        fs::path folder = base_ / "Palm";
        for (const std::string& u : users) fs::create_directories(folder / u / "backup");
        if (!usersDat.empty()) spill(folder / "users.dat", usersDat);
        std::string p = folder.string();
        // The length counts the terminating NUL, so a folder path of 20 characters is written as
        // 21 bytes.
        EXPECT_EQ(SYS_RegWriteValue(kPathValue, p.c_str(), int32_t(p.size() + 1), 1), 0);
        return folder;
    }

    // users.dat entries as HotSync lays them out: number, counted name,
    // counted folder name.
    static std::string users_dat(const std::vector<std::tuple<uint32_t, std::string, std::string>>& users) {
        std::string s("PALMU\x01\x02\x03", 8);
        for (const auto& [number, name, folder] : users) {
            // The user number goes out low byte first: 7 becomes 07 00 00 00, and 0x01020304
            // becomes 04 03 02 01.
            for (int i = 0; i < 4; ++i) s += char(number >> (8 * i));
            // Each name is counted by one leading length byte; "Ann Smith" goes out as the byte 9
            // followed by its nine characters.
            s += char(name.size()) + name;
            s += char(folder.size()) + folder;
            // The explicit length of 3 is needed because the literal starts with NULs; the plain
            // const char* constructor would stop at the first NUL and append nothing.
            s += std::string("\0\0\x10", 3);
        }
        return s;
    }
};

// The fixture's card folder has no marker yet, so no drive is listed. Only -300 matches an entry,
// at index 0; every other volume, including unmatched ones such as 0 and -204, falls back to the
// desktop entry at index 1.
TEST_F(Targets, WithNothingAttachedOnlyActiveSyncAndTheDesktop) {
    for (int16_t volume : {0, -204, 1, -300}) {
        auto [entries, selected] = list(volume);
        EXPECT_EQ(entries, (std::vector<std::string>{"ActiveSync\n-300", "Windows Desktop\n1"}));
        EXPECT_EQ(selected, volume == -300 ? 0 : 1) << volume;
    }
}

TEST_F(Targets, DrivesThatLookLikeCardsAndNeverFloppies) {
    // Drive F gets no marker; A and B get markers yet must still be left out, being floppy
    // letters.
    drives({{'A', "a"}, {'B', "b"}, {'E', "e"}, {'F', "f"}, {'G', "g"}, {'H', "h"}, {'I', "i"}});
    for (const char* marker : {"a/CARDSYNC", "b/DCIM", "e/DCIM", "h/CARD", "i/CARDSYNC"})
        fs::create_directories(base_ / marker);
    spill(base_ / "g" / "VOLUME.NAM", "label");
    auto [entries, selected] = list(-206);
    EXPECT_EQ(entries, (std::vector<std::string>{"Disk E:/\n-204", "Disk G:/\n-206",
                                                 "Disk H:/\n-207", "Disk I:/\n-208",
                                                 "ActiveSync\n-300", "Windows Desktop\n1"}));
    EXPECT_EQ(selected, 1);
    // F was probed and dropped for lacking a marker, while A was never probed at all.
    EXPECT_TRUE(traced("Try drive 'F:/'"));
    EXPECT_FALSE(traced("Try drive 'A:/'"));
    EXPECT_TRUE(traced("add drive 'Disk E:/\n-204'"));
}

TEST_F(Targets, TheSimulatorComesFirstWhenItsFolderExists) {
    fs::create_directories(card_ / "Sim" / "CARDSYNC");
    // The folder is given in the program's own path form; through the E: mapping it names
    // card_/Sim/CARDSYNC, which was just created. The entry carries that path as its third line.
    SYNC_SetSimulatorFolder("/E:/Sim/CARDSYNC/");
    auto [entries, selected] = list(-500);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "Simulator (PalmOS)\n-500\n/E:/Sim/CARDSYNC/");
    EXPECT_EQ(selected, 0);
    // Once the folder no longer exists, the simulator entry is dropped and only the two fixed
    // entries remain.
    SYNC_SetSimulatorFolder("/E:/Missing/");
    EXPECT_EQ(list(0).first.size(), 2u);
}

TEST_F(Targets, HotSyncUsersComeLastFoundFirstWithTheirNames) {
    // users.dat knows only AnnS, so she is listed under "Ann Smith" while BobJ keeps his folder
    // name.
    fs::path folder = palm({"AnnS", "BobJ"}, users_dat({{7, "Ann Smith", "AnnS"}}));
    auto [entries, selected] = list(-101);
    const std::string bob = (folder / "BobJ").string();
    const std::string ann = (folder / "AnnS").string();
    ASSERT_EQ(entries.size(), 4u);
    // Each user entry holds five lines: the label, its number, the backup folder, the install
    // folder and the name. -101 selects BobJ at index 0.
    EXPECT_EQ(entries[0], "HotSync [BobJ]\n-101\n" + bob + "/backup\n" + bob + "/Install\nBobJ");
    EXPECT_EQ(entries[1], "HotSync [Ann Smith]\n-100\n" + ann + "/backup\n" + ann +
                              "/Install\nAnn Smith");
    EXPECT_EQ(selected, 0);
    // The missing install folders were made.
    EXPECT_TRUE(fs::is_directory(folder / "BobJ" / "Install"));
}

// A form in memory with a list, its popup trigger and, when given, a $Dsk
// control with that first item.
struct TargetForm {
    Form* form = nullptr;
    FormObject* list = nullptr;
    FormObject* trigger = nullptr;
    // Builds a form whose list is tagged lvol and whose popup trigger is tagged tvol. The optional
    // $Dsk control's first item replaces the word "Disk" in drive names, as the test at 355 shows.
    explicit TargetForm(const char* diskWord = nullptr) {
        EXPECT_EQ(GUI_FormAlloc(&form), 0);
        list = add(FCC("LIST"), FCC("lvol"));
        trigger = add(FCC("PTRG"), FCC("tvol"));
        if (diskWord) {
            EXPECT_EQ(GUI_ControlSetText(add(FCC("STRG"), FCC("$Dsk")), 0, diskWord), 0);
        }
    }
    ~TargetForm() { GUI_FormFree(&form); }
    // SYNC_FillTargetList finds the controls by kind and tag alone, so these two fields are all
    // each object needs.
    FormObject* add(FourCC kind, FourCC tag) {
        FormObject* obj = nullptr;
        EXPECT_EQ(gui_object_new(form, &obj), 0);
        obj->kind = kind;
        obj->tag = tag;
        return obj;
    }
    std::vector<std::string> items() const {
        std::vector<std::string> out;
        for (int16_t i = 0; i < list->textCount; ++i) out.push_back(list->texts[i]);
        return out;
    }
    std::string label() const { return trigger->textCount > 0 ? trigger->texts[0] : "<none>"; }
};

TEST_F(Targets, FillingAListSelectsTheTargetAndLabelsTheTrigger) {
    drives({{'E', "e"}, {'F', "f"}});
    fs::create_directories(base_ / "e" / "CARD");
    fs::create_directories(base_ / "f" / "DCIM");
    const std::vector<std::string> all{"Disk E:/\n-204", "Disk F:/\n-205", "ActiveSync\n-300",
                                       "Windows Desktop\n1"};
    struct Case {
        int16_t volume;
        int16_t selected;
    } cases[] = {{-205, 1}, {-300, 2}, {1, 3}, {0, 3}, {-210, 3}, {-204, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        TargetForm f;
        EXPECT_EQ(SYNC_FillTargetList(f.form, FCC("lvol"), FCC("tvol"), c.volume), 0);
        EXPECT_EQ(f.items(), all);
        EXPECT_EQ(GUI_ControlGetValue(f.list), c.selected);
        EXPECT_EQ(f.label(), all[size_t(c.selected)]) << "the whole entry, data lines too";
    }
}

TEST_F(Targets, RefillingReplacesTheItemsAndADiskWordControlNamesDrives) {
    drives({{'E', "e"}});
    fs::create_directories(base_ / "e" / "CARDSYNC");
    TargetForm f("Karte");
    // The five stale items must all be gone after the refill, so the list ends up with exactly
    // three items.
    for (const char* old : {"old 1", "old 2", "old 3", "old 4", "old 5"})
        ASSERT_EQ(GUI_ControlSetText(f.list, f.list->textCount, old), 0);
    EXPECT_EQ(SYNC_FillTargetList(f.form, FCC("lvol"), FCC("tvol"), -204), 0);
    EXPECT_EQ(f.items(), (std::vector<std::string>{"Karte E:/\n-204", "ActiveSync\n-300",
                                                   "Windows Desktop\n1"}));
    EXPECT_EQ(f.label(), "Karte E:/\n-204");
}

TEST_F(Targets, MissingControlsAreLeftOut) {
    TargetForm f;
    // With no list under the tag "none", the trigger is still labelled with the entry for -300.
    EXPECT_EQ(SYNC_FillTargetList(f.form, FCC("none"), FCC("tvol"), -300), 0);
    EXPECT_EQ(f.label(), "ActiveSync\n-300");
    // This time the list is filled, but with no trigger under "gone" the label keeps the text of
    // the earlier call.
    EXPECT_EQ(SYNC_FillTargetList(f.form, FCC("lvol"), FCC("gone"), 1), 0);
    EXPECT_EQ(f.items().size(), 2u);
    EXPECT_EQ(f.label(), "ActiveSync\n-300") << "no trigger of that tag, nothing relabelled";
    // A null form is accepted and returns 0.
    EXPECT_EQ(SYNC_FillTargetList(nullptr, FCC("lvol"), FCC("tvol"), 1), 0);
}

TEST_F(Targets, TheUserTable) {
    HotSyncUserTable* table = nullptr;
    // Before palm() has written the registry value, opening fails with 0xFFFF and the table
    // pointer stays null.
    EXPECT_EQ(SYS_HotSyncUsersOpen(&table), 0xFFFF);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(SYS_HotSyncUserField(nullptr, 0, 1), 0u);

    std::vector<std::string> users;
    // Zero-padding gives U00 to U50. The checks below expect user i to be named Ui, so U03 must
    // sit at index 3.
    for (int i = 0; i < 51; ++i) users.push_back("U" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    palm(users);
    ASSERT_EQ(SYS_HotSyncUsersOpen(&table), 0);
    // Of the 51 folders only 50 are counted; the field-count query ignores the user index.
    EXPECT_EQ(SYS_HotSyncUserField(table, 0, hotSyncFieldCount), 50u);
    auto text = [&](int16_t user, int16_t field) {
        return std::string(reinterpret_cast<const char*>(SYS_HotSyncUserField(table, user, field)));
    };
    EXPECT_EQ(text(49, hotSyncFieldName), "U49"); // without users.dat: the folder name
    EXPECT_EQ(text(50, hotSyncFieldName), "???"); // the 51st is ignored
    EXPECT_EQ(text(-1, hotSyncFieldBackup), "???");
    EXPECT_EQ(text(3, hotSyncFieldBackup), (base_ / "Palm" / "U03" / "backup").string());
    EXPECT_EQ(text(3, hotSyncFieldInstall), (base_ / "Palm" / "U03" / "Install").string());
    SYS_HotSyncUsersClose(&table);
    EXPECT_EQ(table, nullptr);
}

TEST_F(Targets, TheInstallConduitNamesTheInstallFolder) {
    const char* conduit = "Software\\U.S. Robotics\\Pilot Desktop\\HotSync Manager\\InstallConduit2\\";
    // The lengths count the NUL: "inscn20.dll" has 11 characters and is written as 12, "Inbox" has
    // 5 and is written as 6.
    ASSERT_EQ(SYS_RegWriteValue((std::string(conduit) + "Module").c_str(), "inscn20.dll", 12, 1), 0);
    ASSERT_EQ(SYS_RegWriteValue((std::string(conduit) + "Directory").c_str(), "Inbox", 6, 1), 0);
    fs::path folder = palm({});
    // The Inbox value from the install conduit replaces the default Install folder name. A user
    // folder holding only Inbox is still counted as a user.
    fs::create_directories(folder / "Ann" / "Inbox");
    HotSyncUserTable* table = nullptr;
    ASSERT_EQ(SYS_HotSyncUsersOpen(&table), 0);
    EXPECT_STREQ(table->installName, "Inbox");
    ASSERT_EQ(table->count, 1);
    EXPECT_EQ(std::string(table->install[0]), (folder / "Ann" / "Inbox").string());
    SYS_HotSyncUsersClose(&table);
}

TEST_F(Targets, DamagedOrHugeUsersDatOnlyLosesTheNames) {
    const std::string cases[] = {
        std::string(3, '\x04'),                      // shorter than its header
        std::string("\x04" "Ann", 4),                  // the folder name at the very start
        std::string(kHotSyncUsersDatMax + 10, '\x03'), // too big to be read
        std::string(300, 'Q') + "\x03" "Ann",          // a name run longer than a slot
    };
    for (const std::string& dat : cases) {
        SCOPED_TRACE(dat.size());
        // Every case rewrites users.dat and the registry value over the same Ann folder, so each
        // open sees only that case's bytes.
        palm({"Ann"}, dat);
        HotSyncUserTable* table = nullptr;
        ASSERT_EQ(SYS_HotSyncUsersOpen(&table), 0);
        ASSERT_EQ(table->count, 1);
        std::string name = table->names[0];
        // The name must fit its slot together with its NUL. It is either the folder name or a run
        // of Q cut to kHotSyncNameSlot - 1 characters.
        EXPECT_LT(name.size(), size_t(kHotSyncNameSlot));
        EXPECT_TRUE(name == "Ann" || name == std::string(kHotSyncNameSlot - 1, 'Q')) << name;
        // The flag call still returns nonzero, which is the same kind of failure SYNC_Close
        // reports at 495 for a user with no users.dat entry.
        EXPECT_NE(SYS_HotSyncFlagInstall(table, 0), 0);
        SYS_HotSyncUsersClose(&table);
    }
}

TEST_F(Targets, AHotSyncSynchronisationUsesRoleSuffixesAndAsksForAnInstall) {
    // User number 0x01020304 is 16909060 in decimal, which names the registry value read at 471.
    fs::path folder = palm({"AnnS"}, users_dat({{0x01020304, "Ann Smith", "AnnS"}}));
    const fs::path backup = folder / "AnnS" / "backup";
    Db theirs = data_db({"H", "a", "b"});
    theirs.type = kSyncTypeExport;
    // The space in "My Bank" becomes an underscore in the backup name, and _L2 is the role suffix
    // already on the target.
    spill(backup / "My_Bank_L2.PDB", build(theirs));
    // As sync_time in the fixture reads it, this record holds two big-endian 32-bit values, here 9
    // and 0.
    Db time = data_db({std::string("\0\0\0\x09\0\0\0\0", 8)});
    time.type = kSyncTypeTime;
    spill(backup / "Vaultrix_SyncTime_L2.PDB", build(time));
    put_local("My Bank.PDB", data_db({"H", "a"}));

    auto [entries, selected] = list(-100);
    ASSERT_EQ(selected, 0);
    SyncContext* ctx = nullptr;
    // The whole target entry, folder lines included, is passed as the last argument, so the
    // target's folders come from its own lines.
    ASSERT_EQ(SYNC_Open(&ctx, 0, "!/CARDSYNC/", "DESK", "Vaultrix_SyncTime", entries[0].c_str()), 0);
    uint16_t processed = 0;
    EXPECT_EQ(SYNC_SyncFile(ctx, 0, "!", "My Bank.PDB", nullptr, nullptr, nullptr, &processed,
                            nullptr, {{syncTagHeaderCount, 1}}),
              0);
    EXPECT_EQ(processed, 1);
    EXPECT_EQ(SYNC_Close(&ctx, 0, "!", FCC("Data"), FCC("VxRb"), nullptr, 0, nullptr), 0);

    EXPECT_TRUE(traced("      Process User [Ann Smith]"));
    EXPECT_TRUE(traced("         Open remote1 (OK) - ('My_Bank_L2.PDB'"));
    std::vector<std::string> written{"My_Bank_L3.PDB", "My_Bank_R1.PDB", "My_Bank_R2.PDB",
                                     "Vaultrix_SyncTime_L3.PDB", "Vaultrix_SyncTime_R1.PDB"};
    // The backup folder holds the newly written files plus the two placed there beforehand, sorted
    // to match tree().
    std::vector<std::string> inBackup = written;
    inBackup.push_back("My_Bank_L2.PDB");
    inBackup.push_back("Vaultrix_SyncTime_L2.PDB");
    std::sort(inBackup.begin(), inBackup.end());
    EXPECT_EQ(tree(backup), inBackup);
    // Everything written is also waiting in the install folder.
    EXPECT_EQ(tree(folder / "AnnS" / "Install"), written);
    EXPECT_EQ(parse(slurp(backup / "My_Bank_R1.PDB")).type, kSyncTypeExport);
    EXPECT_EQ(parse(slurp(backup / "My_Bank_L3.PDB")).type, kSyncTypeHistory);
    uint32_t flag = 0;
    EXPECT_EQ(SYS_RegReadValue(
                  "Software\\U.S. Robotics\\Pilot Desktop\\HotSync Manager\\Install16909060", &flag,
                  4),
              0);
    EXPECT_EQ(flag, 1u);
    EXPECT_TRUE(traced("            Flag user 0 for HotSync\n"));
    // A deleted store's export is deleted, not archived, on a HotSync target.
    fs::remove(app_folder() / "My Bank.PDB");
    ASSERT_EQ(SYNC_Open(&ctx, 0, "!/CARDSYNC/", "DESK", "Vaultrix_SyncTime", entries[0].c_str()), 0);
    SYNC_Close(&ctx, 0, "!", FCC("Data"), FCC("VxRb"), nullptr, 0, nullptr);
    EXPECT_FALSE(fs::exists(backup / "My_Bank_R1.PDB"));
    EXPECT_TRUE(traced("      Delete Local Orphan My_Bank_R1.PDB\n"));
}

TEST_F(Targets, AHotSyncInstallRequestThatFailsIsReported) {
    // Without users.dat HotSync cannot be told which user to install for.
    fs::path folder = palm({"AnnS"});
    put_local("My Bank.PDB", data_db({"H", "a"}));
    auto [entries, selected] = list(-100);
    // With no users.dat the folder name AnnS stands in both the label and the last line.
    ASSERT_EQ(entries[selected], "HotSync [AnnS]\n-100\n" + (folder / "AnnS" / "backup").string() +
                                     "\n" + (folder / "AnnS" / "Install").string() + "\nAnnS");
    SyncContext* ctx = nullptr;
    ASSERT_EQ(SYNC_Open(&ctx, 0, "!/CARDSYNC/", "DESK", "Vaultrix_SyncTime", entries[0].c_str()), 0);
    SYNC_SyncFile(ctx, 0, "!", "My Bank.PDB", nullptr, nullptr, nullptr, nullptr, nullptr);
    // SYNC_Close passes the failed flag on as 0xFFFF, and the trace records the failure instead of
    // the success line.
    EXPECT_EQ(SYNC_Close(&ctx, 0, "!", FCC("Data"), FCC("VxRb"), nullptr, 0, nullptr), 0xFFFF);
    EXPECT_TRUE(traced("            Flag user 0 for HotSync failed (error FFFFFFFF)\n"));
    EXPECT_FALSE(traced("            Flag user 0 for HotSync\n"));
    // The files are still waiting in the install folder.
    EXPECT_TRUE(fs::exists(folder / "AnnS" / "Install" / "My_Bank_R1.PDB"));
}

} // namespace
