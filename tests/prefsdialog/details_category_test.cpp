// The category popup of a store's details dialog (form Rena): all sixteen
// categories in number order, counts after the names that have stores, the
// store's own category selected, and the chosen item stored as the
// store's category.
#include "source/dbase/store_keys.h"
#include "tests/prefsdialog/prefs_fixture.h"
#include "tests/stores/store_gui_fixture.h"

namespace prefstest {
namespace {

using pwtest::click;

class DetailsCategory : public storetest::StoreGuiTest {
  protected:
    void SetUp() override {
        StoreGuiTest::SetUp();
        SAFE_PrefsDefaults(&SAFE_Prefs(), alerttest::kWindowWidth);
        default_names(SAFE_Prefs());
    }

    // A plain store named "Bank" with one entry, filed under category.
    void make_store(const char* file, uint16_t category) {
        DbRef* db = nullptr;
        ASSERT_EQ(FILE_Open(&db, volDocuments, "!", file, fileModeReadWrite), 0);
        const FourCC type = kStoreType, creator = kStoreCreator;
        ASSERT_EQ(DB_SetInfo(db, 0, "s", nullptr, nullptr, nullptr, nullptr, nullptr, &type,
                             &creator),
                  0);
        StoreHeader head{};
        head.flags = storeNotProtected;
        ASSERT_EQ(SAFE_HeaderWrite(db, &head, "#NM#Bank#BT#Memo#FM#!SF3#L1#Konto#L2#"), 0);
        ASSERT_EQ(SAFE_EntryAppendHashText(db, "Eintrag#1#2", nullptr), 0);
        ASSERT_EQ(SAFE_StoreCategorySet(db, category, false), 0);
        FILE_Close(&db);
    }

    uint16_t category_of(const char* file) {
        DbRef* db = nullptr;
        EXPECT_EQ(FILE_Open(&db, volDocuments, "!", file, fileModeRead), 0);
        uint16_t category = 99;
        SAFE_StoreCategoryGet(db, &category, nullptr);
        FILE_Close(&db);
        return category;
    }
};

TEST_F(DetailsCategory, ListsAllSixteenInNumberOrderWithCounts) {
    make_store("VaultrixData_3.PDB", 9);
    std::strcpy(SAFE_Prefs().categoryNames[2], "Zahlungen");
    // What the main screen counted at its last scan.
    int16_t* counts = SAFE_State().categoryCounts;
    counts[0] = 1;
    counts[2] = 12;
    counts[9] = 3;
    counts[kCategoryCount] = 16;

    static std::vector<std::string> items;
    static std::string trigger;
    static int32_t selected;
    items.clear();
    Script script;
    script.on("Rena", [](Form* top) {
        items = items_of(top, "LCat");
        trigger = text_of(top, "TCat");
        selected = value_of(top, "LCat");
        set_value(top, "LCat", 14);
        click(top, "OKAY");
    });
    script.start();
    bool changed = false;
    EXPECT_EQ(SAFE_StoreDetails("VaultrixData_3.PDB", 0, nullptr, &changed), 0);
    EXPECT_TRUE(script.finished());

    const std::vector<std::string> expected = {
        "Nicht abgelegt (1)", "Kategorie A",     "Zahlungen (12)",  "Kategorie C",
        "Kategorie D",        "Kategorie E",     "Kategorie F",     "Kategorie G",
        "Kategorie H",        "Kategorie I (3)", "Kategorie J",     "Kategorie K",
        "Kategorie L",        "Kategorie M",     "Kategorie N",     "Kategorie O"};
    EXPECT_EQ(items, expected);
    EXPECT_EQ(selected, 9);
    EXPECT_EQ(trigger, "Kategorie I (3)");
    EXPECT_EQ(category_of("VaultrixData_3.PDB"), 14);
    EXPECT_TRUE(changed);
}

// A store filed under category 0 shows the unfiled name, which the main
// screen's popup puts last, at the top here: item i is category i.
TEST_F(DetailsCategory, UnfiledStoreKeepsItsCategory) {
    make_store("VaultrixData_4.PDB", 0);
    static std::string trigger;
    Script script;
    script.on("Rena", [](Form* top) {
        trigger = text_of(top, "TCat");
        click(top, "OKAY");
    });
    script.start();
    bool changed = true;
    EXPECT_EQ(SAFE_StoreDetails("VaultrixData_4.PDB", 0, nullptr, &changed), 0);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(trigger, "Nicht abgelegt");
    EXPECT_EQ(category_of("VaultrixData_4.PDB"), 0);
    EXPECT_FALSE(changed);
}

} // namespace
} // namespace prefstest
