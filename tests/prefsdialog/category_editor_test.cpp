// The category editor (form ECat) as the program runs it: started by
// SAFE_Init, names renamed and emptied through the dialog, and what the
// next start makes of them.
#include "tests/prefsdialog/prefs_fixture.h"

#include "source/safe/safe_category.h"

namespace prefstest {
namespace {

using pwtest::click;
using pwtest::type_text;

// Each tag is the text field of one name slot, and its index is the category number. So CatC is
// slot 11 and CatG is slot 15, which lines up with the categoryNames indices checked below.
const char* const kFields[kCategoryCount] = {"Cat1", "Cat2", "Cat3", "Cat4", "Cat5", "Cat6",
                                            "Cat7", "Cat8", "Cat9", "CatA", "CatB", "CatC",
                                            "CatD", "CatE", "CatF", "CatG"};

// The texts of the form's labels, in resource order.
std::vector<std::string> label_texts(Form* form) {
    // Only label objects that carry at least one text are collected, and they keep the order in
    // which objects_of yields them.
    std::vector<std::string> out;
    for (FormObject* o : guienv::objects_of(form))
        if (o->kind == FCC("LABL") && o->textCount > 0) out.push_back(o->texts[0]);
    return out;
}

TEST(CategoryEditor, RenamesAndAnEmptiedNameGetsItsDefaultAtTheNextStart) {
    TempHome home;
    ASSERT_EQ(SAFE_Init(), 0);
    // These are static so that the captureless callbacks can write them. They are cleared first
    // because a static keeps its contents from any earlier run.
    static std::vector<std::string> shown, labels;
    shown.clear();
    labels.clear();
    Script script;
    script.on("ECat", [](Form* top) {
        EXPECT_STREQ(GUI_FormGetTitle(top), "Kategorien bearbeiten");
        for (const char* f : kFields) shown.push_back(text_of(top, f));
        labels = label_texts(top);
        // Spot-checks the first, a middle and the last Act tag.
        for (const char* t : {"Act1", "Act9", "ActG"}) EXPECT_NE(object(top, t), nullptr) << t;
        set_text(top, "CatC", "Reisen");
        set_text(top, "Cat5", "");
        set_text(top, "Cat1", "");
        set_text(top, "CatG", "");
        // Clicking CatG gives it the focus, so the next step's typed text lands in slot 15.
        click(top, "CatG");
    });
    // Typed text stops at the twenty characters a name slot holds.
    script.on("ECat", [](Form*) { type_text("Versicherungen und Vertraege"); });
    script.on("ECat", [](Form* top) { click(top, "OKAY"); });
    script.start();
    SAFE_CategoryEditor();
    EXPECT_TRUE(script.finished());

    ASSERT_EQ(shown.size(), 16u);
    // A first start fills slot i (i ≥ 1) with 'A' + i - 1. So slot 8 gives 'H' and slot 15 gives
    // 'O'.
    EXPECT_EQ(shown[0], "Nicht abgelegt");
    EXPECT_EQ(shown[1], "Kategorie A");
    EXPECT_EQ(shown[8], "Kategorie H");
    EXPECT_EQ(shown[15], "Kategorie O");
    // Expected labels: the heading, "*" for slot 0, then the numbers 1 to 15 for the other slots.
    std::vector<std::string> numbers = {"Aktive Kategorien:", "*"};
    for (int i = 1; i < kCategoryCount; ++i) numbers.push_back(std::to_string(i));
    EXPECT_EQ(labels, numbers);

    const SafePrefs& prefs = SAFE_Prefs();
    EXPECT_STREQ(prefs.categoryNames[11], "Reisen");
    // An emptied name is stored empty in memory. The default only comes back when SAFE_Init runs
    // again.
    EXPECT_STREQ(prefs.categoryNames[4], "") << "empty until the next start";
    EXPECT_STREQ(prefs.categoryNames[0], "");
    EXPECT_STREQ(prefs.categoryNames[15], "Versicherungen und V");
    // Slot 3 was never touched and keeps its first-start name.
    EXPECT_STREQ(prefs.categoryNames[3], "Kategorie C");
    SAFE_Shutdown();

    // After shutdown and a new start, the renamed and truncated names persist. The emptied slots 4
    // and 0 are refilled with their defaults.
    ASSERT_EQ(SAFE_Init(), 0);
    EXPECT_STREQ(SAFE_Prefs().categoryNames[11], "Reisen");
    EXPECT_STREQ(SAFE_Prefs().categoryNames[4], "Kategorie D");
    EXPECT_STREQ(SAFE_Prefs().categoryNames[0], "Nicht abgelegt");
    EXPECT_STREQ(SAFE_Prefs().categoryNames[15], "Versicherungen und V");
    SAFE_Shutdown();
}

TEST(CategoryEditor, AbbruchKeepsTheNames) {
    TempHome home;
    ASSERT_EQ(SAFE_Init(), 0);
    // A full copy taken before the dialog runs, so the byte comparison at the end catches a change
    // to any field, not only to the edited names.
    const SafePrefs before = SAFE_Prefs();
    Script script;
    script.on("ECat", [](Form* top) {
        set_text(top, "Cat2", "Bank");
        set_text(top, "CatA", "");
        click(top, "CANC");
    });
    script.start();
    SAFE_CategoryEditor();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(std::memcmp(&SAFE_Prefs(), &before, sizeof before), 0);
    SAFE_Shutdown();
}

} // namespace
} // namespace prefstest
