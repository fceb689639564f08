// The sync forms fitted to a small and a large window at standard and
// large text, and the automatic-sync settings kept only when confirmed.
// With VESK_GALLERY_DIR set, every form is saved as a picture.
#include "tests/safesync/safesync_fixture.h"

#include "vesk/plat_src/text/fonts.h"
#include "vesk/vesk_src/utils/cardsync.h"

namespace synctest {
namespace {

struct FormCase {
    int32_t width, height;
    int16_t textSize;
    const char* form;
    const char* picture;
};

class SyncForms : public SafeSyncTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(SyncForms, FitTheWindowWithoutCollisions) {
    const FormCase& c = GetParam();
    become("A");
    HEADLESS().resize_client(c.width, c.height);
    // Pumps messages until GUI_PumpMessages returns false, so the new client size is handled
    // before the form is opened and laid out.
    while (GUI_PumpMessages()) {
    }
    SAFE_Prefs().textSize = c.textSize;
    // The text size goes both into the preferences and into font option 2, and the form is opened
    // only after both are set, so its layout uses that size.
    ASSERT_EQ(FNT_SetOption(2, c.textSize), 0);
    Form* form = nullptr;
    ASSERT_EQ(GUI_FormOpen(&form, guienv::tag4(c.form), 0, FCC("FORM")), 0);
    // Only forms that contain the target list lvol get it filled; kCardCode is passed as the
    // stored target, which the check on tvol further down expects to find preselected.
    if (GUI_ObjectFind(form, tag("lvol")) != nullptr)
        SYNC_FillTargetList(form, tag("lvol"), tag("tvol"), kCardCode);
    EXPECT_EQ(GUI_FormCheckCollisions(form, false), 0);
    std::vector<std::string> outside;
    for (FormObject* o : guienv::objects_of(form)) {
        // Objects that are not usable or are hidden by the layout are skipped; every other one
        // must lie inside the form's own width and height, counted from the form's origin.
        // Offenders are named by their four-byte tag.
        if (o->flags & (objNotUsable | objHiddenByLayout)) continue;
        if (o->rect.left < 0 || o->rect.top < 0 ||
            o->rect.left + o->rect.width > form->rect.width ||
            o->rect.top + o->rect.height > form->rect.height)
            outside.push_back(std::string(reinterpret_cast<const char*>(&o->tag), 4));
    }
    EXPECT_TRUE(outside.empty()) << outside.size() << " objects leave the form";
    // The form itself must also end inside the client area, e.g. within 640 by 400 for the small
    // cases.
    EXPECT_LE(form->rect.left + form->rect.width, c.width);
    EXPECT_LE(form->rect.top + form->rect.height, c.height);
    if (FormObject* trigger = GUI_ObjectFind(form, tag("tvol"))) {
        EXPECT_EQ(std::string(GUI_ControlText(trigger)).rfind("Disk E:/", 0), 0u)
            << "the stored target is preselected";
    }
    // An empty path means no gallery directory is set, and no picture is saved.
    const std::string png = pwtest::gallery_path(c.picture);
    if (!png.empty()) HEADLESS().save_png(png.c_str());
    GUI_FormClose(&form);
}

// Each of the three forms is shown in the small window, with Sync and SLog also at text size 200
// in both window sizes; the picture name doubles as the instance name, so picture names must stay
// unique.
INSTANTIATE_TEST_SUITE_P(
    Screens, SyncForms,
    ::testing::Values(FormCase{640, 400, 125, "Sync", "sync_640"},
                      FormCase{640, 400, 200, "Sync", "sync_640_text200"},
                      FormCase{1280, 800, 200, "Sync", "sync_1280_text200"},
                      FormCase{640, 400, 125, "ASyn", "asyn_640"},
                      FormCase{1280, 800, 125, "ASyn", "asyn_1280"},
                      FormCase{640, 400, 125, "SLog", "slog_640"},
                      FormCase{640, 400, 200, "SLog", "slog_640_text200"},
                      FormCase{1280, 800, 200, "SLog", "slog_1280_text200"}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.picture); });

class AutoSyncSettings : public SafeSyncTest {};

TEST_F(AutoSyncSettings, AreKeptOnlyWhenConfirmed) {
    // Cancel runs before OK, and each pass first resets the three automatic-sync settings, so the
    // OK pass cannot pass on what the cancel pass left.
    for (const char* button : {"CANC", "OKAY"}) {
        SCOPED_TRACE(button);
        become("A");
        SAFE_Prefs().autoSyncChoice = {kCardCode, syncModeSmart, 0};
        SAFE_Prefs().syncAtStart = 0;
        SAFE_Prefs().syncAtExit = 0;
        Script script;
        // The script opens ASyn from the main menu, clicks ESyn and Forc on it, closes it with the
        // given button and then closes the main window.
        on_main(script, [](Form*) { menu_command("ASyn"); });
        script.on("ASyn", [](Form* top) { click(top, "ESyn"); });
        script.on("ASyn", [](Form* top) { click(top, "Forc"); });
        script.on("ASyn", [button](Form* top) { click(top, button); });
        on_main(script, [](Form*) { close_window(); });
        ASSERT_TRUE(run(script));
        // Only OK keeps the ESyn and Forc clicks as syncAtExit 1 and force 1. After either button,
        // syncAtStart stays 0 and the target stays kCardCode.
        const bool kept = std::string(button) == "OKAY";
        EXPECT_EQ(SAFE_Prefs().syncAtExit, kept ? 1 : 0);
        EXPECT_EQ(SAFE_Prefs().autoSyncChoice.force, kept ? 1 : 0);
        EXPECT_EQ(SAFE_Prefs().syncAtStart, 0);
        const int16_t target = SAFE_Prefs().autoSyncChoice.target;
        EXPECT_EQ(target, kCardCode);
    }
}

// The stored automatic target is used only while it is there: without the
// card the syncs at start and exit do nothing and say nothing.
TEST_F(AutoSyncSettings, AutomaticSyncWithoutItsTargetDoesNothing) {
    become("A");
    make("VaultrixData_1.PDB", "Bank", {"Giro"});
    SAFE_Prefs().syncAtStart = 1;
    SAFE_Prefs().syncAtExit = 1;
    // With the card folder gone the stored target is missing; the check below proves that neither
    // the sync at start nor the one at exit made the folder again.
    std::filesystem::remove_all(card_);
    ASSERT_TRUE(open_and_close());
    EXPECT_FALSE(std::filesystem::exists(card_));
}

} // namespace
} // namespace synctest
