// The category popup as the main screen and the details dialog fill it,
// on the details dialog's trigger and list.
#include "source/safe/safe_category.h"
#include "tests/safe/password_fixture.h"

namespace pwtest {
namespace {

class CategoryPopup : public PasswordTest {
  protected:
    void SetUp() override {
        PasswordTest::SetUp();
        ASSERT_EQ(GUI_FormOpen(&form, FCC("Rena"), 0, FCC("FORM")), 0);
        for (int j = 0; j < kCategoryCount; ++j)
            std::snprintf(names[j], kCategoryNameSize, "Kategorie %c", 'A' + j - 1);
        std::strcpy(names[0], "Nicht abgelegt");
    }
    void TearDown() override {
        GUI_FormClose(&form);
        PasswordTest::TearDown();
    }

    std::vector<std::string> items() {
        std::vector<std::string> out;
        FormObject* list = GUI_ObjectFind(form, FCC("LCat"));
        for (int16_t i = 0; i < list->textCount; ++i) out.push_back(list->texts[i]);
        return out;
    }
    int32_t selected() { return GUI_ControlGetValue(GUI_ObjectFind(form, FCC("LCat"))); }
    std::string trigger() { return GUI_ControlText(GUI_ObjectFind(form, FCC("TCat"))); }

    Form* form = nullptr;
    char names[kCategoryCount][kCategoryNameSize] = {};
    int16_t counts[kCategoryCount] = {};
};

using Items = std::vector<std::string>;

// The main screen's popup: only categories with stores (and the filter's),
// sorted byte by byte (capitals before small letters), the unfiled
// category last whatever its name, and the map following the items.
TEST_F(CategoryPopup, MainScreenListsUsedCategoriesSortedWithUnfiledLast) {
    std::strcpy(names[7], "Zuhause");
    std::strcpy(names[3], "arbeit");
    std::strcpy(names[0], "Allgemein");
    counts[0] = 2;
    counts[3] = 1;
    counts[7] = 4;
    int16_t map[kCategoryCount];
    std::fill(std::begin(map), std::end(map), int16_t(99));
    ASSERT_EQ(SAFE_CategoryPopup(form, FCC("TCat"), FCC("LCat"), FCC("$All"), FCC("$Edi"), 5,
                                 kCategoryCount, 7, counts, names, map),
              0);
    EXPECT_EQ(items(), (Items{"Alle (7)", "Kategorie E", "Zuhause (4)", "arbeit (1)",
                              "Allgemein (2)", "Kategorien bearbeiten"}));
    const int16_t wantMap[] = {5, 7, 3, 0};
    for (int i = 0; i < kCategoryCount; ++i)
        EXPECT_EQ(map[i], i < 4 ? wantMap[i] : -1) << "position " << i;
    EXPECT_EQ(selected(), 1) << "the filter's category";
    EXPECT_EQ(trigger(), "Kategorie E");

    // All stores: the first item, with the total; a second fill replaces
    // the first one's items.
    counts[3] = 0;
    ASSERT_EQ(SAFE_CategoryPopup(form, FCC("TCat"), FCC("LCat"), FCC("$All"), FCC("$Edi"), -1,
                                 kCategoryCount, 6, counts, names, map),
              0);
    EXPECT_EQ(items(), (Items{"Alle (6)", "Zuhause (4)", "Allgemein (2)", "Kategorien bearbeiten"}));
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(trigger(), "Alle (6)");
    EXPECT_EQ(map[0], 7);
    EXPECT_EQ(map[1], 0);
    EXPECT_EQ(map[2], -1);
}

// Without a total the "all" item is the text before " (%hd)" alone.
TEST_F(CategoryPopup, AllItemWithoutTotal) {
    int16_t map[kCategoryCount];
    ASSERT_EQ(SAFE_CategoryPopup(form, FCC("TCat"), FCC("LCat"), FCC("$All"), 0, -1,
                                 kCategoryCount, -1, counts, names, map),
              0);
    EXPECT_EQ(items(), (Items{"Alle"}));
    EXPECT_EQ(trigger(), "Alle");
}

// The details dialog: every category in number order (item i is category
// i), counts after the names that have stores.
TEST_F(CategoryPopup, DetailsListsAllSixteenInNumberOrder) {
    counts[0] = 1;
    counts[15] = 12;
    ASSERT_EQ(SAFE_CategoryPopup(form, FCC("TCat"), FCC("LCat"), 0, 0, 3, kCategoryCount, -1,
                                 counts, names, nullptr),
              0);
    const Items got = items();
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got[0], "Nicht abgelegt (1)");
    EXPECT_EQ(got[1], "Kategorie A");
    EXPECT_EQ(got[14], "Kategorie N");
    EXPECT_EQ(got[15], "Kategorie O (12)");
    EXPECT_EQ(selected(), 3);
    EXPECT_EQ(trigger(), "Kategorie C");
}

// Without counts only named categories are listed, and category 0 even
// when its name is empty.
TEST_F(CategoryPopup, WithoutCountsOnlyNamedCategories) {
    names[0][0] = '\0';
    for (int j = 2; j < kCategoryCount; ++j) names[j][0] = '\0';
    std::strcpy(names[9], "Reisen");
    ASSERT_EQ(SAFE_CategoryPopup(form, FCC("TCat"), FCC("LCat"), 0, 0, 9, kCategoryCount, -1,
                                 nullptr, names, nullptr),
              0);
    EXPECT_EQ(items(), (Items{"", "Kategorie A", "Reisen"}));
    EXPECT_EQ(selected(), 2);
    EXPECT_EQ(trigger(), "Reisen");
}

} // namespace
} // namespace pwtest
