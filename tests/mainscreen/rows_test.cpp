// The rows of the main screen: which files are listed, their status texts,
// icons, names and the mark of the last store, the category counts and
// filter, and the row selected after a scan.
#include "tests/mainscreen/mainscreen_fixture.h"

#include "vesk/plat_src/machine/machine.h"

#include <filesystem>

namespace maintest {
namespace {

// What describe gives for a row of file.
struct Described {
    std::string name;
    std::string status;
    FourCC icon = 0;
};

Described describe(const std::string& file, uint32_t entryFlags = 0) {
    char name[kFileListNameMax];
    STR_CopyN(name, file.c_str(), sizeof name);
    char status[kGfDescSize] = "?";
    uint32_t icon = 0;
    EXPECT_EQ(SAFE_MainDescribe(0, volDocuments, "!", name, 0, 0, entryFlags, 0, nullptr, nullptr,
                                nullptr, nullptr, false, &icon, status, kGfDescSize),
              0);
    return {name, status, icon};
}

void set_global_password(const char* password) {
    uint32_t words[4];
    ASSERT_EQ(SAFE_PasswordDigest(password, words), 0);
    SAFE_Prefs().globalPassword.length = static_cast<uint16_t>(std::strlen(password));
    std::memcpy(SAFE_Prefs().globalPassword.digest, words, sizeof words);
}

struct StatusCase {
    const char* what;
    StoreSpec store;
    bool globalSet;
    bool globalUnlocked;
    const char* status;
};

TEST_F(MainScreenTest, StatusTextIsTheFirstMatchOfTheTable) {
    const StatusCase cases[] = {
        {"global, locked",
         {"VaultrixData_1.PDB", "A", 0, 0, 3, FCC("!BF!")},
         true,
         false,
         "Globales Pw."},
        {"global, locked, no entries",
         {"VaultrixData_2.PDB", "B", 0, 0, 0, FCC("!BF!")},
         true,
         false,
         "Globales Pw."},
        {"global, unlocked and plain",
         {"VaultrixData_3.PDB", "C", 0, 0, 3},
         true,
         true,
         "Bearbeitbar, (3 Eintr.)"},
        {"global protection without a global password",
         {"VaultrixData_4.PDB", "D", 0, 0, 2},
         false,
         false,
         "Bearbeitbar, (2 Eintr.)"},
        {"own password",
         {"VaultrixData_5.PDB", "E", 0, 0, 4, FCC("!BF!"), 6},
         true,
         false,
         "Lokales Pw."},
        {"never protected",
         {"VaultrixData_6.PDB", "F", 0, storeNotProtected, 1},
         true,
         false,
         "Bearbeitbar, (1 Eintr.)"},
        {"empty", {"VaultrixData_7.PDB", "G", 0, 0, 0}, false, false, "(Leer)"},
        {"view-only",
         {"VaultrixData_8.PDB", "H", 0, storeViewOnly, 2},
         false,
         false,
         "Anzeigbar, (2 Eintr.)"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.what);
        make_store(c.store);
        std::memset(&SAFE_Prefs().globalPassword, 0, sizeof(PasswordRecord));
        if (c.globalSet) set_global_password("geheim");
        std::strcpy(SAFE_State().globalPassword, c.globalUnlocked ? "geheim" : "");
        const Described d = describe(c.store.file);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.name, c.store.name) << "the display name replaces the file name";
    }
    SAFE_State().globalPassword[0] = '\0';
}

TEST_F(MainScreenTest, NarrowWindowLeavesTheCountOut) {
    make_store({"VaultrixData_1.PDB", "Bank", 0, 0, 3});
    make_store({"VaultrixData_2.PDB", "Karten", 0, storeViewOnly, 3});
    HEADLESS().resize_client(160, 240);
    while (GUI_PumpMessages()) {
    }
    ASSERT_EQ(SYS_GetFeature(256), 160u);
    EXPECT_EQ(describe("VaultrixData_1.PDB").status, "Bearbeitbar");
    EXPECT_EQ(describe("VaultrixData_2.PDB").status, "Anzeigbar");
}

TEST_F(MainScreenTest, RowShowsTheStoreIconAndMarksTheLastStore) {
    StoreSpec withIcon{"VaultrixData_1.PDB", "Bank"};
    withIcon.icon = FCC("@i07");
    make_store(withIcon);
    make_store({"VaultrixData_2.PDB", "Karten"});
    std::strcpy(SAFE_Prefs().lastStore, "VaultrixData_2.PDB");

    const Described first = describe("VaultrixData_1.PDB");
    EXPECT_EQ(first.icon, FCC("@i07"));
    EXPECT_EQ(first.name, "Bank") << "no mark on other stores";
    const Described last = describe("VaultrixData_2.PDB");
    EXPECT_EQ(last.icon, FCC("@i00")) << "a header without an icon";
    EXPECT_EQ(last.name, "Karten \x95");
    // A masked row keeps its file name (the chooser draws it as marks).
    EXPECT_EQ(describe("VaultrixData_1.PDB", gfEntryMasked).name, "VaultrixData_1.PDB");
    // A file that is no store keeps its name, the file icon and no status.
    FileRef* junk = nullptr;
    ASSERT_EQ(FILE_Open(&junk, volDocuments, "!", "Kaputt.PDB", fileModeReadWrite), 0);
    FILE_Close(&junk);
    const Described broken = describe("Kaputt.PDB");
    EXPECT_EQ(broken.icon, FCC("@FIL"));
    EXPECT_EQ(broken.name, "Kaputt.PDB");
    EXPECT_EQ(broken.status, "");
}

// Directories, the sync time file (and anything named like it) and files
// that are no stores are never listed or counted; stores are listed by
// display name.
TEST_F(MainScreenTest, OnlyStoresAreListedAndCounted) {
    install_templates();
    delete_stores();
    make_store({"VaultrixData_1.PDB", "Zebra"});
    make_store({"VaultrixData_2.PDB", "Affe"});
    make_store({"Vaultrix_SyncTime", "Zeit"});
    make_store({"Vaultrix_SyncTime.PDB", "Zeit 2"});
    std::filesystem::create_directory(app_host_path("VaultrixData_Ordner.PDB"));
    std::strcpy(SAFE_Prefs().lastStore, "VaultrixData_2.PDB"); // the first row
    std::vector<std::string> files;
    std::string all, selected;
    Script script;
    on_main(script, [&](Form* main) {
        files = listed_files(main);
        all = object_text(main, "TCat");
        selected = selected_file(main);
        close_window();
    });
    ASSERT_TRUE(run(script));
    EXPECT_EQ(files, (std::vector<std::string>{"VaultrixData_2.PDB", "VaultrixData_1.PDB"}));
    EXPECT_EQ(all, "Alle (2)");
    EXPECT_EQ(selected, "VaultrixData_2.PDB");
}

// A scan that begins with the sync time file still starts the counts
// afresh: its first row resets them whatever file it is.
TEST_F(MainScreenTest, NewScanResetsTheCountsEvenWhenItBeginsWithTheSyncTimeFile) {
    make_store({"VaultrixData_1.PDB", "Bank", 3});
    SafeState& state = SAFE_State();
    // What a previous scan that saw one store in category 3 left.
    state.lastScanRow = 0;
    state.categoryCounts[3] = 1;
    state.categoryCounts[kCategoryCount] = 1;
    const void* extra = nullptr;
    int32_t size = 0;
    EXPECT_EQ(SAFE_MainFilter(0, volDocuments, "!", "Vaultrix_SyncTime", 0, 0, 0, 0, &extra, &size),
              0);
    EXPECT_EQ(
        SAFE_MainFilter(1, volDocuments, "!", "VaultrixData_1.PDB", 0, 0, 0, 0, &extra, &size), 1);
    EXPECT_EQ(state.categoryCounts[kCategoryCount], 1);
    EXPECT_EQ(state.categoryCounts[3], 1);
    ASSERT_EQ(size, 36);
    EXPECT_STREQ(static_cast<const MainRowExtra*>(extra)->name, "Bank");
}

// A store deleted between the listing and the filter (by a sync, say)
// cannot be opened: it is neither listed nor counted.
TEST_F(MainScreenTest, AStoreGoneSinceTheListingIsNotListed) {
    make_store({"VaultrixData_1.PDB", "Bank", 3});
    SafeState& state = SAFE_State();
    state.lastScanRow = -1;
    const void* extra = nullptr;
    int32_t size = 0;
    ASSERT_EQ(
        SAFE_MainFilter(0, volDocuments, "!", "VaultrixData_1.PDB", 0, 0, 0, 0, &extra, &size), 1);
    EXPECT_EQ(
        SAFE_MainFilter(1, volDocuments, "!", "VaultrixData_9.PDB", 0, 0, 0, 0, &extra, &size), 0);
    EXPECT_EQ(state.categoryCounts[kCategoryCount], 1);
    EXPECT_EQ(state.categoryCounts[0], 0);
}

TEST_F(MainScreenTest, ExtraDataHoldsTheNameCutTo31AndThePageFlag) {
    StoreSpec page{"VaultrixData_1.PDB", std::string(40, 'N')};
    page.layout = "!SFA";
    make_store(page);
    make_store({"VaultrixData_2.PDB", "Liste"});
    SAFE_State().lastScanRow = -1;
    const void* extra = nullptr;
    int32_t size = 0;
    ASSERT_EQ(
        SAFE_MainFilter(0, volDocuments, "!", "VaultrixData_1.PDB", 0, 0, 0, 0, &extra, &size), 1);
    MainRowExtra got{};
    std::memcpy(&got, extra, sizeof got);
    EXPECT_EQ(std::string(got.name), std::string(31, 'N'));
    EXPECT_EQ(got.pageFlag, 1);
    ASSERT_EQ(
        SAFE_MainFilter(1, volDocuments, "!", "VaultrixData_2.PDB", 0, 0, 0, 0, &extra, &size), 1);
    EXPECT_EQ(static_cast<const MainRowExtra*>(extra)->pageFlag, 0);
}

// The filter on a category without stores: the popup shows "Alle" with
// the total, the other used categories by name with the unfiled one last,
// the chosen category, the editor's item; the list is empty. Choosing
// items filters the list and "Alle" shows every store again.
TEST_F(MainScreenTest, CategoryFilterAndCounts) {
    install_templates();
    delete_stores();
    make_store({"VaultrixData_1.PDB", "Alpha", 0});
    make_store({"VaultrixData_2.PDB", "Beta", 2});
    make_store({"VaultrixData_3.PDB", "Gamma", 2});
    make_store({"VaultrixData_4.PDB", "Delta", 1});
    SAFE_Prefs().categoryFilter = 5;
    std::vector<std::string> items, afterB, afterAll;
    std::string trigger, triggerB;
    size_t emptyRows = 99;
    Script script;
    on_main(script, [&](Form* main) {
        items = popup_items(main);
        trigger = object_text(main, "TCat");
        emptyRows = listed_files(main).size();
        choose_category(2); // "Kategorie B (2)"
    });
    on_main(script, [&](Form* main) {
        afterB = listed_files(main);
        triggerB = object_text(main, "TCat");
        choose_category(0);
    });
    on_main(script, [&](Form* main) {
        afterAll = listed_files(main);
        close_window();
    });
    ASSERT_TRUE(run(script));
    EXPECT_EQ(items, (std::vector<std::string>{"Alle (4)", "Kategorie A (1)", "Kategorie B (2)",
                                               "Kategorie E", "Nicht abgelegt (1)",
                                               "Kategorien bearbeiten"}));
    EXPECT_EQ(trigger, "Kategorie E");
    EXPECT_EQ(emptyRows, 0u);
    EXPECT_EQ(afterB, (std::vector<std::string>{"VaultrixData_2.PDB", "VaultrixData_3.PDB"}));
    EXPECT_EQ(triggerB, "Kategorie B (2)");
    EXPECT_EQ(afterAll.size(), 4u);
    EXPECT_EQ(int{SAFE_Prefs().categoryFilter}, -1);
}

// The last store is selected and its page shown after every scan; a
// last store that no longer exists selects nothing.
TEST_F(MainScreenTest, LastStoreIsSelectedAndScrolledIntoView) {
    install_templates();
    delete_stores();
    make_twenty();
    std::strcpy(SAFE_Prefs().lastStore, "VaultrixData_113.PDB"); // "Steuern", row 13
    std::string selected, afterDelete;
    int32_t first = -1, rows = 0, selectedAfterDelete = 0;
    Script script;
    on_main(script, [&](Form* main) {
        selected = selected_file(main);
        first = chooser_of(main)->firstVisible;
        rows = chooser_of(main)->rowsPerPage;
        FILE_Delete(volDocuments, "!", "VaultrixData_113.PDB");
        menu_command("Cate"); // rescans afterwards
    });
    dismiss(script);
    on_main(script, [&](Form* main) {
        afterDelete = selected_file(main);
        selectedAfterDelete = chooser_of(main)->selection;
        close_window();
    });
    ASSERT_TRUE(run(script));
    EXPECT_EQ(selected, "VaultrixData_113.PDB");
    EXPECT_LE(first, 13);
    EXPECT_GT(first + rows, 13) << "row 13 is on the page shown";
    EXPECT_EQ(selectedAfterDelete, -1) << afterDelete;
}

} // namespace
} // namespace maintest
