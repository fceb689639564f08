// The settings forms and the help and about texts as the user sees them:
// at the program's 640 x 400 window and at a large one, at the text sizes
// the display settings offer, every object inside its form and none over
// another; the texts in German with the version the program carries.
// Pictures go to VESK_GALLERY_DIR when it names a folder.
#include "tests/prefsdialog/prefs_fixture.h"

#include "source/safe/safe_category.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/vesk_src/gui/getfile.h"

namespace prefstest {
namespace {

using PrefsForms = PrefsDialogTest;
using pwtest::click;

struct Look {
    int32_t width, height;
    int16_t textSize;
};

std::string repo_text() {
    std::string all;
    for (const std::string& l : alerttest::repo_lines()) all += l;
    return all;
}

void settle(int32_t width, int32_t height, int16_t textSize) {
    HEADLESS().resize_client(width, height);
    FNT_SetOption(2, textSize);
    while (GUI_PumpMessages()) {
    }
}

std::string picture_name(const char* what, const Look& l) {
    return std::string("prefs_") + what + "_" + std::to_string(l.width) + "x" +
           std::to_string(l.height) + "_" + std::to_string(l.textSize);
}

// At 640 x 400 the sizes up to 140 % must fit; 200 % needs a larger window.
const Look kLooks[] = {{640, 400, 75},   {640, 400, 100},  {640, 400, 125},  {640, 400, 140},
                       {1280, 800, 100}, {1280, 800, 140}, {1280, 800, 200}, {1600, 1000, 200}};

void clear_window() {
    HostPixels px = HEADLESS().window_pixels();
    for (int32_t y = 0; y < px.height; ++y)
        std::memset(px.pixels + y * px.rowBytes, 0xFF, size_t(px.width) * 3);
}

// Everything inside the form, nothing over anything else, the form inside
// the window.
void expect_fits(Form* form, const Look& l) {
    alerttest::repo_lines().clear();
    EXPECT_EQ(GUI_FormCheckCollisions(form, false), 0) << repo_text();
    EXPECT_GE(form->rect.left, 0);
    EXPECT_GE(form->rect.top, 0);
    EXPECT_LE(form->rect.left + form->rect.width, l.width);
    EXPECT_LE(form->rect.top + form->rect.height, l.height);
    for (FormObject* o : guienv::objects_of(form)) {
        if (o->flags & (objNotUsable | objHiddenByLayout)) continue;
        EXPECT_GE(o->rect.left, 0) << o->tag;
        EXPECT_GE(o->rect.top, 0) << o->tag;
        EXPECT_LE(o->rect.left + o->rect.width, form->rect.width) << o->tag;
        EXPECT_LE(o->rect.top + o->rect.height, form->rect.height) << o->tag;
    }
}

// Each dialog as the user opens it, with the values of a first start.
TEST_F(PrefsForms, EveryFormFitsWithoutOverlapsAtEveryTextSize) {
    for (const Look& l : kLooks) {
        for (const char* name : {"Pref", "DPrf", "ECat"}) {
            SCOPED_TRACE(picture_name(name, l));
            settle(l.width, l.height, l.textSize);
            clear_window();
            static const Look* look;
            static std::string png;
            look = &l;
            png = pwtest::gallery_path(picture_name(name, l));
            Script script;
            script.on(name, [](Form* top) {
                expect_fits(top, *look);
                if (!png.empty()) {
                    EXPECT_TRUE(HEADLESS().save_png(png.c_str())) << png;
                }
                click(top, "CANC");
            });
            script.start();
            if (std::string(name) == "ECat")
                SAFE_CategoryEditor();
            else
                SAFE_PrefsDialog(guienv::tag4(name));
            EXPECT_TRUE(script.finished());
        }
    }
}

// A text resource as the program carries it ("" when missing).
std::string resource_text(FourCC type, uint32_t id) {
    ResEntry* handle = nullptr;
    const char* text = static_cast<const char*>(RES_Get(&handle, type, id));
    std::string out = text != nullptr ? text : "";
    RES_Release(&handle);
    return out;
}

TEST_F(PrefsForms, AboutNamesProductVersionAndMaker) {
    const std::string version = resource_text(FCC("tver"), 1);
    ASSERT_FALSE(version.empty());
    const std::string about = resource_text(FCC("tSTR"), FCC("Abou"));
    EXPECT_NE(about.find("Vaultrix Desktop"), std::string::npos);
    EXPECT_NE(about.find("Version " + version + "\n"), std::string::npos) << about;
    EXPECT_NE(about.find("Brightfen Software"), std::string::npos);
}

TEST_F(PrefsForms, HelpCoversTheMainTopics) {
    const std::string help = resource_text(FCC("tSTR"), FCC("Help"));
    for (const char* topic : {"Hauptbildschirm", "Datenspeicher", "Passwörter", "Suchen",
                              "Export und Import", "Synchronisieren"})
        EXPECT_NE(help.find("\n" + alerttest::cp1252(topic) + "\n"), std::string::npos) << topic;
}

// The viewer takes the first line as its title and shows the whole text.
TEST_F(PrefsForms, ViewerShowsHelpAndAboutWithTheirTitles) {
    const struct {
        const char* tag;
        const char* title;
    } texts[] = {{"Help", "Hilfe zu Vaultrix Desktop"}, {"Abou", "Über Vaultrix Desktop"}};
    const Look looks[] = {{640, 400, 125}, {1280, 800, 140}};
    for (const Look& l : looks)
        for (const auto& t : texts) {
            SCOPED_TRACE(picture_name(t.tag, l));
            settle(l.width, l.height, l.textSize);
            clear_window();
            static std::string title, shown, png;
            title.clear();
            shown.clear();
            png = pwtest::gallery_path(picture_name(t.tag, l));
            Script script;
            script.add([](Form* top) {
                if (top == nullptr || GUI_ObjectFind(top, FCC("TEXT")) == nullptr) return false;
                title = GUI_FormGetTitle(top);
                shown = text_of(top, "TEXT");
                if (!png.empty()) HEADLESS().save_png(png.c_str());
                pwtest::press_enter();
                return true;
            });
            script.start();
            EXPECT_EQ(GUI_ShowTextResource(guienv::tag4(t.tag)), 0);
            EXPECT_TRUE(script.finished());
            EXPECT_EQ(title, alerttest::cp1252(t.title));
            EXPECT_EQ(shown, resource_text(FCC("tSTR"), guienv::tag4(t.tag)));
        }
}

} // namespace
} // namespace prefstest
