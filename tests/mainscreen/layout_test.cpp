// Form Main fitted to small and large windows at the smallest, standard
// and largest text sizes: nothing collides, nothing leaves the window, and
// the list keeps room for rows. With VESK_GALLERY_DIR set, every screen is
// saved as a picture to be looked at.
#include "tests/mainscreen/mainscreen_fixture.h"

#include "vesk/plat_src/gui/forms.h"
#include "vesk/plat_src/text/fonts.h"

namespace maintest {
namespace {

enum class Scene { Empty, Twenty, Filtered, Locked };

struct LayoutCase {
    int32_t width, height;
    int16_t textSize;
    Scene scene;
    const char* picture;
};

class MainLayout : public MainScreenTest, public ::testing::WithParamInterface<LayoutCase> {};

void prepare(Scene scene) {
    SafePrefs& prefs = SAFE_Prefs();
    switch (scene) {
    case Scene::Empty:
    case Scene::Twenty:
        break;
    case Scene::Filtered:
        prefs.categoryFilter = 2;
        break;
    case Scene::Locked: {
        prefs.passwordFlags = prefAskOnAccess;
        uint32_t words[4];
        ASSERT_EQ(SAFE_PasswordDigest("geheim", words), 0);
        prefs.globalPassword.length = 6;
        std::memcpy(prefs.globalPassword.digest, words, sizeof words);
        for (const std::string& file : SAFE_StoreFiles(kStoreType))
            SAFE_StoreCrypt(1, file.c_str(), SAFE_PreferredCipher(), "geheim", false);
        break;
    }
    }
}

TEST_P(MainLayout, FitsTheWindowWithoutCollisions) {
    const LayoutCase& c = GetParam();
    install_templates();
    delete_stores();
    if (c.scene != Scene::Empty) make_twenty();
    prepare(c.scene);
    HEADLESS().resize_client(c.width, c.height);
    while (GUI_PumpMessages()) {
    }
    SAFE_Prefs().textSize = c.textSize;
    ASSERT_EQ(FNT_SetOption(2, c.textSize), 0);

    Script script;
    int32_t collisions = -1;
    int32_t rowsPerPage = 0;
    std::vector<std::string> outside;
    script.add([&](Form* top) {
        Form* main = main_ready(top);
        if (main == nullptr) return false;
        collisions = GUI_FormCheckCollisions(main, false);
        rowsPerPage = chooser_of(main)->rowsPerPage;
        for (FormObject* o : guienv::objects_of(main)) {
            if (o->flags & (objNotUsable | objHiddenByLayout)) continue;
            if (o->rect.left < 0 || o->rect.top < 0 ||
                o->rect.left + o->rect.width > main->rect.width ||
                o->rect.top + o->rect.height > main->rect.height)
                outside.push_back(std::string(reinterpret_cast<const char*>(&o->tag), 4));
        }
        const std::string png = pwtest::gallery_path(c.picture);
        if (!png.empty()) HEADLESS().save_png(png.c_str());
        close_window();
        return true;
    });
    ASSERT_TRUE(run(script));
    EXPECT_EQ(collisions, 0);
    EXPECT_TRUE(outside.empty()) << outside.size() << " objects leave the window";
    EXPECT_GE(rowsPerPage, 4) << "the list keeps room for rows";
}

INSTANTIATE_TEST_SUITE_P(
    Screens, MainLayout,
    ::testing::Values(LayoutCase{640, 400, 125, Scene::Empty, "main_640_empty"},
                      LayoutCase{640, 400, 125, Scene::Twenty, "main_640_twenty"},
                      LayoutCase{640, 400, 125, Scene::Filtered, "main_640_filtered"},
                      LayoutCase{640, 400, 125, Scene::Locked, "main_640_locked"},
                      LayoutCase{640, 400, 75, Scene::Twenty, "main_640_text75"},
                      LayoutCase{640, 400, 200, Scene::Twenty, "main_640_text200"},
                      LayoutCase{1280, 800, 125, Scene::Twenty, "main_1280_twenty"},
                      LayoutCase{1280, 800, 125, Scene::Locked, "main_1280_locked"},
                      LayoutCase{1280, 800, 75, Scene::Twenty, "main_1280_text75"},
                      LayoutCase{1280, 800, 200, Scene::Filtered, "main_1280_text200"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) {
        return std::string(info.param.picture);
    });

// Pixels of the category trigger that are not the form's background: zero
// when the trigger is missing from the screen.
int32_t trigger_ink(Form* main) {
    const FormObject* trigger = GUI_ObjectFind(main, tag("TCat"));
    if (trigger == nullptr) return 0;
    const Rect r{static_cast<int16_t>(main->rect.left + trigger->rect.left),
                 static_cast<int16_t>(main->rect.top + trigger->rect.top), trigger->rect.width,
                 trigger->rect.height};
    const std::vector<uint32_t> area = guienv::window_area(r);
    // The corner pixel is background: the trigger's text and arrow sit inside.
    const uint32_t background = guienv::window_pixel(r.left, r.top);
    int32_t ink = 0;
    for (uint32_t pixel : area) ink += pixel != background;
    return ink;
}

// The window grown while the main screen is up: the screen is laid out
// anew and rescanned, and the category trigger must still be drawn. (The
// hidden category list lies over it; erasing that list on a rescan wiped
// the trigger when no whole-form redraw followed.)
TEST_F(MainScreenTest, CategoryTriggerStaysDrawnWhenTheWindowGrows) {
    install_templates();
    delete_stores();
    make_twenty();
    HEADLESS().resize_client(640, 400);
    while (GUI_PumpMessages()) {
    }
    Script script;
    int32_t before = 0, after = 0;
    int32_t idle = 0;
    std::string text;
    script.add([&](Form* top) {
        Form* main = main_ready(top);
        if (main == nullptr) return false;
        before = trigger_ink(main);
        HEADLESS().resize_client(1400, 900);
        return true;
    });
    script.add([&](Form* top) {
        Form* main = main_ready(top);
        if (main == nullptr || main->rect.width != 1400) return false;
        // A few idle turns, so the relayout, redraw and rescan are all done.
        if (++idle < 3) return false;
        after = trigger_ink(main);
        text = object_text(main, "TCat");
        const std::string png = pwtest::gallery_path("main_grown_1400");
        if (!png.empty()) HEADLESS().save_png(png.c_str());
        close_window();
        return true;
    });
    ASSERT_TRUE(run(script));
    EXPECT_EQ(text, "Alle (20)");
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0) << "the category trigger is missing after the window grew";
}

} // namespace
} // namespace maintest
