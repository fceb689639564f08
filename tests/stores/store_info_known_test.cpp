// What the main screen reads of a store is remembered by the file's stamp:
// an unchanged store is not read again, and any change to it is seen, even
// one that keeps the file's size.
#include "tests/stores/store_fixture.h"

#include <chrono>
#include <thread>

namespace {

using StoreInfoKnown = StoreTest;

std::string name_of(const char* file, int32_t* entries = nullptr) {
    char name[49] = "?";
    if (SAFE_StoreInfo(volDocuments, "!", file, name, nullptr, nullptr, nullptr, nullptr,
                       entries) == 0xFFFF)
        return "<none>";
    return name;
}

TEST_F(StoreInfoKnown, ASettledStoreChangedInPlaceReadsAnew) {
    StoreHeader head{};
    make_store("K.PDB", head, "#NM#Alpha#BT#Memo#FM#LST1", {"Eintrag##########"});
    // Only a stamp two seconds old is trusted; wait until this one is.
    std::this_thread::sleep_for(std::chrono::milliseconds(kFileStampSettleMs + 100));
    int32_t entries = 0;
    EXPECT_EQ(name_of("K.PDB", &entries), "Alpha");
    EXPECT_EQ(entries, 1);
    const std::string before = records("K.PDB")[0];

    // The same number of bytes with another name: only the stamp's times
    // tell the versions apart.
    DbRef* db = nullptr;
    ASSERT_EQ(FILE_Open(&db, volDocuments, "!", "K.PDB", fileModeReadWrite), 0);
    ASSERT_EQ(SAFE_HeaderWrite(db, &head, "#NM#Bravo#BT#Memo#FM#LST1"), 0);
    FILE_Close(&db);
    ASSERT_EQ(records("K.PDB")[0].size(), before.size());
    EXPECT_EQ(name_of("K.PDB"), "Bravo");

    ASSERT_EQ(FILE_Open(&db, volDocuments, "!", "K.PDB", fileModeReadWrite), 0);
    ASSERT_EQ(SAFE_EntryAppendHashText(db, "Zweiter##########", nullptr), 0);
    FILE_Close(&db);
    EXPECT_EQ(name_of("K.PDB", &entries), "Bravo");
    EXPECT_EQ(entries, 2);
}

TEST_F(StoreInfoKnown, AStoreReplacedByAnotherFileIsReadFromTheNewFile) {
    StoreHeader head{};
    make_store("R.PDB", head, "#NM#Erster#BT#Memo#FM#LST1", {});
    make_store("S.PDB", head, "#NM#Zweiter#BT#Memo#FM#LST1", {});
    std::this_thread::sleep_for(std::chrono::milliseconds(kFileStampSettleMs + 100));
    EXPECT_EQ(name_of("R.PDB"), "Erster");
    EXPECT_EQ(name_of("S.PDB"), "Zweiter");
    ASSERT_EQ(FILE_Delete(volDocuments, "!", "R.PDB"), 0);
    ASSERT_EQ(FILE_Rename(volDocuments, "!", "S.PDB", "R.PDB"), 0);
    EXPECT_EQ(name_of("R.PDB"), "Zweiter");
    EXPECT_EQ(name_of("S.PDB"), "<none>");
}


TEST_F(StoreInfoKnown, ListFactsAreReadAndAChangedCategoryIsSeen) {
    StoreHeader head{};
    make_store("L.PDB", head,
               "#NM#Ein sehr langer Name von mehr als einunddreissig Zeichen#BT#Seite#FM#!PG1", {});
    make_store("M.PDB", head, "#NM#Liste#BT#Memo#FM#LST2", {});
    DbRef* db = nullptr;
    ASSERT_EQ(FILE_Open(&db, volDocuments, "!", "M.PDB", fileModeReadWrite), 0);
    ASSERT_EQ(SAFE_StoreCategorySet(db, 3, true), 0);
    FILE_Close(&db);
    std::this_thread::sleep_for(std::chrono::milliseconds(kFileStampSettleMs + 100));

    StoreListFacts page{}, list{};
    ASSERT_TRUE(SAFE_StoreListing(volDocuments, "!", "L.PDB", &page));
    EXPECT_TRUE(page.hasRecords);
    EXPECT_STREQ(page.name, "Ein sehr langer Name von mehr a") << "31 characters";
    EXPECT_EQ(page.pageFlag, 1);
    EXPECT_EQ(page.category, 0);
    ASSERT_TRUE(SAFE_StoreListing(volDocuments, "!", "M.PDB", &list));
    EXPECT_STREQ(list.name, "Liste");
    EXPECT_EQ(list.pageFlag, 0);
    EXPECT_EQ(list.category, 3);
    EXPECT_TRUE(list.isPrivate);

    // Record 0's attributes change in place: the file keeps its size.
    ASSERT_EQ(FILE_Open(&db, volDocuments, "!", "M.PDB", fileModeReadWrite), 0);
    ASSERT_EQ(SAFE_StoreCategorySet(db, 5, false), 0);
    FILE_Close(&db);
    ASSERT_TRUE(SAFE_StoreListing(volDocuments, "!", "M.PDB", &list));
    EXPECT_EQ(list.category, 5);
    EXPECT_FALSE(list.isPrivate);

    write_host_file(app_path("Leer.PDB"), "");
    StoreListFacts empty{};
    empty.category = 9;
    EXPECT_TRUE(SAFE_StoreListing(volDocuments, "!", "Leer.PDB", &empty));
    EXPECT_FALSE(empty.hasRecords);
    EXPECT_EQ(empty.category, 0);
    EXPECT_FALSE(SAFE_StoreListing(volDocuments, "!", "Fehlt.PDB", &empty));
}

} // namespace
