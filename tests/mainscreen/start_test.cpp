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
