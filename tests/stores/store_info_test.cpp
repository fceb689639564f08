// What the main screen reads of a store, and retyping stores of the old
// type at start-up.
#include "tests/stores/store_fixture.h"

namespace {

using StoreInfo = StoreTest;

// Only type and creator are passed to DB_SetInfo; every other field is given as null.
void set_type(const char* file, FourCC type, FourCC creator) {
    DbRef* db = nullptr;
    ASSERT_EQ(FILE_Open(&db, volDocuments, "!", file, fileModeReadWrite), 0);
    ASSERT_EQ(DB_SetInfo(db, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &type, &creator), 0);
    FILE_Close(&db);
}

// Gives 0 when the file cannot be opened, so a missing file never matches a real type.
FourCC type_of(const char* file) {
    DbRef* db = nullptr;
    FourCC type = 0;
    if (FILE_Open(&db, volDocuments, "!", file, fileModeRead) != 0) return 0;
    DB_GetInfo(db, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &type, nullptr);
    FILE_Close(&db);
    return type;
}

TEST_F(StoreInfo, ReadsNameIconStateAndCountAndRefusesOtherFiles) {
    StoreHeader head{};
    head.flags = storeViewOnly;
    make_store("A.PDB", head, kSampleText, sample_entries());
    char name[49];
    // Started at 1 so the checks below prove SAFE_StoreInfo actually wrote 0 and the default icon.
    FourCC icon = 1, cipher = 1;
    uint8_t viewOnly = 0, global = 0;
    int32_t entries = 0;
    ASSERT_EQ(SAFE_StoreInfo(volDocuments, "!", "A.PDB", name, &icon, &cipher, &viewOnly, &global, &entries), 0);
    EXPECT_STREQ(name, "Meine Bank");
    EXPECT_EQ(icon, FCC("@i00")) << "an icon of 0 reads as the default";
    EXPECT_EQ(cipher, 0u);
    EXPECT_EQ(viewOnly, 1);
    // The store has no local password, so it reports as global.
    EXPECT_EQ(global, 1);
    EXPECT_EQ(entries, 4);

    head.password = local_password("x");
    make_store("B.PDB", head, "#BT#Memo#FM#LST1", {});
    // A store under a local password gives 1. The name is empty because this header text has no
    // #NM# part.
    EXPECT_EQ(SAFE_StoreInfo(volDocuments, "!", "B.PDB", name, nullptr, nullptr, nullptr, &global, &entries), 1);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(global, 0) << "a local password";
    EXPECT_EQ(entries, 0);

    // A store of type "CsL2" is still recognised and gives 1. Another type, another creator or a
    // missing file each give 0xFFFF.
    set_type("B.PDB", FCC("CsL2"), kStoreCreator);
    EXPECT_EQ(SAFE_StoreInfo(volDocuments, "!", "B.PDB", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    set_type("B.PDB", FCC("TEXT"), kStoreCreator);
    EXPECT_EQ(SAFE_StoreInfo(volDocuments, "!", "B.PDB", name, nullptr, nullptr, nullptr, nullptr, nullptr), 0xFFFF);
    set_type("B.PDB", kStoreType, FCC("Othr"));
    EXPECT_EQ(SAFE_StoreInfo(volDocuments, "!", "B.PDB", name, nullptr, nullptr, nullptr, nullptr, nullptr), 0xFFFF);
    EXPECT_EQ(SAFE_StoreInfo(volDocuments, "!", "Missing.PDB", name, nullptr, nullptr, nullptr, nullptr, nullptr), 0xFFFF);
}

TEST_F(StoreInfo, OldStoresAreRetypedAndNothingElse) {
    StoreHeader head{};
    for (const char* f : {"Old1.PDB", "Old2.PDB", "New.PDB", "Foreign.PDB"}) make_store(f, head, kSampleText, {});
    set_type("Old1.PDB", FCC("DATA"), kStoreCreator);
    set_type("Old2.PDB", FCC("DATA"), kStoreCreator);
    set_type("Foreign.PDB", FCC("DATA"), FCC("Othr"));
    // Only "DATA" files with the store creator are retyped. Foreign.PDB keeps "DATA" because its
    // creator differs, and New.PDB already has the store type.
    EXPECT_EQ(SAFE_ConvertOldStores(), 0);
    EXPECT_EQ(type_of("Old1.PDB"), kStoreType);
    EXPECT_EQ(type_of("Old2.PDB"), kStoreType);
    EXPECT_EQ(type_of("New.PDB"), kStoreType);
    EXPECT_EQ(type_of("Foreign.PDB"), FCC("DATA"));
}

} // namespace
