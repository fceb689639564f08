// The main screen's start: templates installed and dDef answered on the
// first start, and SAFE_Main running the screen between start-up and
// shut-down.
#include "tests/mainscreen/mainscreen_fixture.h"

#include "source/dbase/template.h"

namespace maintest {
namespace {

TEST_F(MainScreenTest, FirstStartInstallsTheTemplatesAndListsTheReadyMadeStores) {
    Script script;
    script.on("dDef", [](Form* top) { click(top, 1u); }); // "&Erstellen"
    std::vector<std::string> names;
    script.add([&](Form* top) {
        Form* main = main_ready(top);
        if (main == nullptr) return false;
        names = listed_names(main);
        const std::string png = pwtest::gallery_path("main_first_start");
        if (!png.empty()) HEADLESS().save_png(png.c_str());
        close_window();
        return true;
    });
    ASSERT_TRUE(run(script));
    EXPECT_TRUE(FILE_Exists(volDocuments, "!", kTemplateFile));
    ASSERT_GE(names.size(), 2u) << "the ready-made stores were made";
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LE(STR_CompareNoCase(names[i - 1].c_str(), names[i].c_str()), 0)
            << "sorted by display name: " << names[i - 1] << " / " << names[i];
}

} // namespace
} // namespace maintest

namespace maintest {
namespace {

// The whole program twice in one home folder: what the user chose in the
// first run (a remembered category filter, the store opened last) is what
// the second run starts with.
TEST(MainProgram, ChoicesSurviveARestart) {
    TempHome home;
    ASSERT_EQ(SAFE_Init(), 0);
    install_templates_quietly();
    make_store_in({"VaultrixData_1.PDB", "Bank", 2});
    make_store_in({"VaultrixData_2.PDB", "Karten", 2});
    make_store_in({"VaultrixData_3.PDB", "Notizen", 0});
    SAFE_Shutdown();

    Script first;
    on_main(first, [](Form*) {
        SAFE_Prefs().rememberCategory = 1; // as the preferences dialog sets it
        choose_category(1);                // "Kategorie B (2)"
    });
    first.add([](Form* top) {
        Form* main = main_ready(top);
        if (main == nullptr || listed_files(main).size() != 2) return false;
        click_row(main, 1); // "Karten"
        return true;
    });
    std::string opened;
    first.on("LST3", [&opened](Form* view) {
        opened = view_title(view);
        click(view, "OKAY");
    });
    on_main(first, [](Form*) { close_window(); });
    first.start();
    EXPECT_EQ(SAFE_Main(FCC("NORM"), 0, 0), 0u);
    EXPECT_TRUE(first.finished());
    EXPECT_EQ(opened, "Karten");

    std::vector<std::string> files;
    std::string trigger, selected;
    Script second;
    on_main(second, [&](Form* main) {
        files = listed_files(main);
        trigger = object_text(main, "TCat");
        selected = selected_file(main);
        close_window();
    });
    second.start();
    EXPECT_EQ(SAFE_Main(FCC("NORM"), 0, 0), 0u);
    EXPECT_TRUE(second.finished());
    EXPECT_EQ(files, (std::vector<std::string>{"VaultrixData_1.PDB", "VaultrixData_2.PDB"}));
    EXPECT_EQ(trigger, "Kategorie B (2)");
    EXPECT_EQ(selected, "VaultrixData_2.PDB");
}

} // namespace
} // namespace maintest
