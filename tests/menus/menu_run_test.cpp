// GUI_MenuRun on the program's menu bars: shortcut search without showing
// anything, the keys and the pen in the interactive menu, the menu state
// kept in the form, and the screen put back when the menu closes.
#include "menus_fixture.h"

#include <cstdlib>
#include <string>

namespace menutest {
namespace {

TEST_F(MenuTest, ShortcutFindsTheFirstItemWithoutShowingIt) {
    struct Case {
        const char* bar;
        int16_t letter;
        int32_t id;
    } cases[] = {
        {"Main", 'f', 81},  // Ctrl+F in the main screen: Find
        {"Main", 'F', 81},  // case does not matter
        {"Main", 'r', 82},
        {"Main", 'x', 0},   // no such shortcut
        {"View", 's', 215}, // View's select-all is on S
        {"View", 'a', 217}, // and A copies all fields
        // Ctrl+V pastes in the record editors; saving a template has no
        // shortcut there, and keeps V only in View, which cannot paste.
        {"Entr", 'v', 159},
        {"Entl", 'V', 173},
        {"View", 'v', 210},
        {"Entl", 'o', 178},
        {"Edit", 'z', 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bar) + " " + static_cast<char>(c.letter));
        const int32_t presents = HEADLESS().presents;
        const FourCC bar = guienv::tag4(c.bar);
        EXPECT_EQ(GUI_MenuRun(make_form(bar), c.letter, menuByShortcut), c.id);
        EXPECT_EQ(HEADLESS().presents, presents);
    }
}

TEST_F(MenuTest, FormWithoutMenuBarGivesNothing) {
    for (uint32_t bar : {uint32_t{0}, uint32_t{FCC("Nope")}, uint32_t{4242}}) {
        SCOPED_TRACE(bar);
        const int32_t presents = HEADLESS().presents;
        EXPECT_EQ(GUI_MenuRun(make_form(bar), 'f', menuByShortcut), 0);
        EXPECT_EQ(GUI_MenuRun(form, 0, 0), 0);
        EXPECT_EQ(HEADLESS().presents, presents);
    }
    EXPECT_EQ(GUI_MenuRun(nullptr, 0, 0), 0);
}

TEST_F(MenuTest, ItemIdsTurnIntoTheirCommandNames) {
    struct Case {
        int32_t id;
        FourCC name;
    } cases[] = {
        {81, FCC("Find")}, {90, FCC("UNDO")}, {156, FCC("UNDO")}, {170, FCC("UNDO")},
        {217, FCC("Copy")}, {162, FCC("Copy")}, {92, FCC("COPY")},  {88, FCC("Abou")},
        {80, 0},            {216, 0},           {0, 0},             {99999, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(GUI_MenuCommandName(c.id), c.name);
    }
}

TEST_F(MenuTest, KeysMoveBetweenItemsAndMenus) {
    struct Case {
        const char* what;
        FourCC bar;
        int16_t menu, item;
        std::vector<uint32_t> events;
        int32_t id;
    } cases[] = {
        {"down from none takes the first", FCC("Main"), 0, -1, {FCC("MVDN"), 13}, 78},
        {"down after the last wraps to the first", FCC("Main"), 0, 3, {FCC("MVDN"), 13}, 78},
        {"down steps over the separator", FCC("Main"), 0, 1, {FCC("MVDN"), 10}, 81},
        {"up steps over the separator", FCC("Main"), 0, 3, {FCC("MVUP"), 13}, 79},
        {"up before the first wraps to the last", FCC("Main"), 0, 0, {FCC("MVUP"), FCC("SLCT")}, 81},
        {"page and wheel move like the arrows", FCC("Main"), 0, 0, {FCC("SCDN"), FCC("WDN3"), 13}, 81},
        {"up-wheel and page up", FCC("Main"), 0, 3, {FCC("WUP1"), FCC("SCUP"), 13}, 78},
        {"tab opens the next menu with no item", FCC("Main"), 0, 1, {9, FCC("MVDN"), 13}, 82},
        {"tab after the last menu opens the first", FCC("Main"), 1, -1, {9, FCC("MVDN"), 13}, 78},
        {"right after the last opens the first", FCC("Entl"), 2, -1, {FCC("MVRT"), FCC("MVDN"), 13}, 165},
        {"left before the first opens the last", FCC("Entl"), 0, -1, {FCC("MVLF"), FCC("MVDN"), 13}, 178},
        {"enter without an item keeps the menu open", FCC("Main"), 0, -1, {13, FCC("MVDN"), 13}, 78},
        {"a shortcut letter chooses in any menu", FCC("Main"), 0, -1, {'d'}, 83},
        {"in View s chooses select-all", FCC("View"), 0, -1, {'s'}, 215},
        {"in View a chooses copy-all-fields", FCC("View"), 2, -1, {'A'}, 217},
        {"an unknown letter does nothing", FCC("View"), 0, -1, {'q', FCC("MVDN"), 13}, 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_form(c.bar);
        form->menuIndex = c.menu;
        form->menuItem = c.item;
        for (uint32_t e : c.events) post(e);
        EXPECT_EQ(GUI_MenuRun(form, 0, 0), c.id);
    }
}

TEST_F(MenuTest, DismissingRestoresTheScreen) {
    for (uint32_t key : {uint32_t{27}, uint32_t{8}, uint32_t{FCC("BACK")}, uint32_t{FCC("MENU")}}) {
        SCOPED_TRACE(key);
        const std::vector<uint8_t> before = screen_copy();
        make_form(FCC("Main"));
        bool shown = false;
        // Look at the screen while the menu is up, then dismiss it.
        script().push_back([] {});
        script().push_back([&] { shown = screen_copy() != before; });
        script().push_back([key] { post(key); });
        EXPECT_EQ(GUI_MenuRun(form, 0, 0), 0);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(screen_copy() == before);
    }
}

TEST_F(MenuTest, RemembersTheLastMenuAndItemBetweenRuns) {
    make_form(FCC("Main"));
    post(FCC("MVRT"));
    post(FCC("MVDN"));
    post(FCC("MVDN"));
    post(27);
    EXPECT_EQ(GUI_MenuRun(form, 0, 0), 0);
    EXPECT_EQ(form->menuIndex, 1);
    EXPECT_EQ(form->menuItem, 1);

    // The second run opens on "Optionen" with its second item current.
    post(13);
    EXPECT_EQ(GUI_MenuRun(form, 0, 0), 83);
    EXPECT_EQ(form->menuIndex, 1);
    EXPECT_EQ(form->menuItem, 1);
}

TEST_F(MenuTest, PenPicksAMenuAndAnItem) {
    const std::vector<MenuView> bar = read_bar(FCC("Main"));
    ASSERT_EQ(bar.size(), 2u);
    const Rect title = px(bar[1].title);
    const Rect row = row_px(bar[1], 1); // "Anzeigeeinstellungen..."
    const int32_t tx = title.left + title.width / 2, ty = title.top + title.height / 2;
    const int32_t rx = row.left + 10, ry = row.top + row.height / 2;
    make_form(FCC("Main"));
    script_pen(HostMsg::LeftDown, tx, ty);
    script().push_back([] {});
    script_pen(HostMsg::PointerMove, rx, ry);
    script().push_back([] {});
    script_pen(HostMsg::LeftUp, rx, ry);
    EXPECT_EQ(GUI_MenuRun(form, 0, 0), 83);
    EXPECT_EQ(form->menuIndex, 1);
    EXPECT_EQ(form->menuItem, 1);
}

TEST_F(MenuTest, PenReleasedOverASeparatorChoosesNothing) {
    const std::vector<MenuView> bar = read_bar(FCC("Main"));
    ASSERT_EQ(bar.size(), 2u);
    ASSERT_TRUE(bar[0].items[2].separator);
    const Rect sep = row_px(bar[0], 2);
    const int32_t sx = sep.left + 10, sy = sep.top + sep.height / 2;
    make_form(FCC("Main"));
    script_pen(HostMsg::LeftDown, sx, sy);
    script().push_back([] {});
    script_pen(HostMsg::LeftUp, sx, sy);
    script().push_back([] {});
    // Still open with no item: Enter does nothing, then down and Enter.
    script().push_back([] { post(13); });
    script().push_back([] {});
    script().push_back([] {
        post(FCC("MVDN"));
        post(13);
    });
    EXPECT_EQ(GUI_MenuRun(form, 0, 0), 78);
}

TEST_F(MenuTest, PenDownOutsideDismisses) {
    make_form(FCC("Main"));
    const std::vector<uint8_t> before = screen_copy();
    int32_t w = 0, h = 0;
    HOST().client_size(&w, &h);
    script_pen(HostMsg::LeftDown, w - 5, h - 5);
    script().push_back([] {});
    // Were the pen ignored, this would choose the first item.
    script().push_back([] {
        post(FCC("MVDN"));
        post(13);
    });
    EXPECT_EQ(GUI_MenuRun(form, 0, 0), 0);
    EXPECT_TRUE(screen_copy() == before);
}

TEST_F(MenuTest, HighlightFollowsTheCurrentItem) {
    const std::vector<MenuView> bar = read_bar(FCC("Main"));
    ASSERT_EQ(bar.size(), 2u);
    make_form(FCC("Main"));
    const uint32_t highlight = form->colours[1];
    const Rect first = row_px(bar[0], 0), second = row_px(bar[0], 1);
    const Rect title0 = px(bar[0].title), title1 = px(bar[0 + 1].title);
    int32_t firstLit = 0, secondLit = 0, firstAfter = 0, secondAfter = 0, t0 = 0, t1 = 0;
    post(FCC("MVDN"));
    script().push_back([] {});
    script().push_back([&] {
        firstLit = count_colour(first, highlight);
        secondLit = count_colour(second, highlight);
        t0 = count_colour(title0, highlight);
        t1 = count_colour(title1, highlight);
        post(FCC("MVDN"));
    });
    script().push_back([] {});
    script().push_back([&] {
        firstAfter = count_colour(first, highlight);
        secondAfter = count_colour(second, highlight);
        post(27);
    });
    EXPECT_EQ(GUI_MenuRun(form, 0, 0), 0);
    const int32_t area = first.width * first.height;
    EXPECT_GT(firstLit, area / 2);
    EXPECT_EQ(secondLit, 0);
    EXPECT_EQ(firstAfter, 0);
    EXPECT_GT(secondAfter, area / 2);
    // The open menu's title is highlighted, the other one is not.
    EXPECT_GT(t0, title0.width * title0.height / 2);
    EXPECT_EQ(t1, 0);
}

// Every pull-down of every bar, with its first item highlighted, as PNG
// files for a person to look at: into VESK_GALLERY_DIR when it is set.
TEST_F(MenuTest, GalleryOfEveryPulldown) {
    const char* dir = std::getenv("VESK_GALLERY_DIR");
    const std::string folder = dir && *dir ? dir : home.path();
    for (const char* name : {"Edit", "Main", "Entr", "Entl", "View"}) {
        const FourCC bar = guienv::tag4(name);
        const std::vector<MenuView> menus = read_bar(bar);
        ASSERT_FALSE(menus.empty());
        for (size_t m = 0; m < menus.size(); ++m) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(m));
            make_form(bar);
            form->menuIndex = static_cast<int16_t>(m);
            form->menuItem = 0;
            const std::string file = folder + "/menu_" + name + "_" + std::to_string(m) + ".png";
            bool saved = false;
            int32_t rowInk = 0;
            script().push_back([] {});
            script().push_back([&] {
                saved = HEADLESS().save_png(file.c_str());
                // Text in white on the highlighted first row.
                rowInk = count_colour(row_px(menus[m], 0), 0xFFFFFF);
                post(27);
            });
            EXPECT_EQ(GUI_MenuRun(form, 0, 0), 0);
            EXPECT_TRUE(saved);
            EXPECT_GT(rowInk, 20);
        }
    }
}

// At a larger text size the rows grow with the font and the pull-down
// grows to hold its texts: the pen still finds the rows, and the row texts
// stay inside the frame.
TEST_F(MenuTest, LargerTextGrowsThePulldown) {
    const char* dir = std::getenv("VESK_GALLERY_DIR");
    const std::string file = std::string(dir && *dir ? dir : home.path()) + "/menu_Entl_1_large_text.png";
    ASSERT_EQ(FNT_SetOption(2, 150), 0);
    const int16_t row = TXT_LineHeight(1);
    ASSERT_GT(row, 22);
    const std::vector<MenuView> bar = read_bar(FCC("Entl"));
    ASSERT_EQ(bar.size(), 3u);
    // The titles before it may have grown and pushed the pull-down to the
    // right; its middle stays inside it. The bar is as high as a row.
    const Rect pull = px(bar[1].pulldown);
    const int32_t x = pull.left + pull.width / 2;
    // The fourth row ("Einfügen", item 173) under the larger font.
    const int32_t y = row + 2 + 3 * row + row / 2;
    make_form(FCC("Entl"));
    form->menuIndex = 1;
    bool saved = false;
    auto& host = HEADLESS();
    script().push_back([] {});
    script().push_back([&] {
        saved = host.save_png(file.c_str());
        host.push_message({HostMsg::LeftDown, 0, 0, x, y});
    });
    script().push_back([] {});
    script_pen(HostMsg::LeftUp, x, y);
    EXPECT_EQ(GUI_MenuRun(form, 0, 0), 173);
    EXPECT_TRUE(saved);
}

} // namespace
} // namespace menutest
