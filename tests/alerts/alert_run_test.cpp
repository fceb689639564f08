// Showing alerts: which button index each key gives, formatted messages,
// the layout cache, and alerts that cannot be opened.
#include "tests/alerts/alerts_fixture.h"
#include "vesk/plat_src/gui/alerts.h"

namespace alerttest {
namespace {

using AlertRun = AlertsTest;

enum class Key { enter, escape, character };

struct KeyCase {
    const char* alert;
    Key key;
    char character;
    int32_t expected;
};

void script(const KeyCase& c) {
    switch (c.key) {
    case Key::enter:
        press_enter();
        break;
    case Key::escape:
        press_escape();
        break;
    case Key::character:
        type_char(c.character);
        break;
    }
}

TEST_F(AlertRun, KeysPressTheButtonsTheAlertNames) {
    const KeyCase cases[] = {
        {"Rand", Key::character, '7', 3},                              // "&7" is the fourth button
        {"Rand", Key::character, '5', 1}, {"Rand", Key::escape, 0, 0}, // Escp 0: "&Abbruch"
        {"Rand", Key::enter, 0, 0},                                    // Dflt 0
        {"tDel", Key::enter, 0, 1},                                    // Dflt 1: "&Abbruch"
        {"tDel", Key::escape, 0, 1},                                   // Escp 1
        {"tDel", Key::character, 'l', 0},                              // "&Löschen"
        {"dDef", Key::escape, 0, 1},                                   // Dflt 0 but Escp 1
        {"dDef", Key::enter, 0, 0},
        // Escape in the sync questions keeps everything as it is; Enter
        // still takes the first button.
        {"SynE", Key::escape, 0, 1}, // "&Nicht ändern"
        {"SynE", Key::enter, 0, 0},
        {"SynI", Key::escape, 0, 1}, // "&Ignorieren"
        {"SynI", Key::enter, 0, 0},
        {"SynM", Key::escape, 0, 3}, // "&Überspringen"
        {"SynM", Key::enter, 0, 0},
        {"SynH", Key::escape, 0, 3},
        // Accelerators on letters with umlauts answer to both cases
        // (Windows-1252: ü 0xFC, Ü 0xDC, ä 0xE4, Ä 0xC4).
        {"SynM", Key::character, '\xFC', 3},
        {"SynH", Key::character, '\xDC', 3},
        {"SynE", Key::character, '\xE4', 0},
        {"SynE", Key::character, '\xC4', 0},
        {"dDef", Key::character, '\xFC', 1},
        {"SynE", Key::character, 'n', 1},
        {"SynE", Key::character, 'D', 2},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.alert) + " key " + std::to_string(static_cast<int>(c.key)) +
                     " '" + std::string(1, c.character) + "'");
        HEADLESS().kill_timer(kProbeTimer);
        script(c);
        // A character no button answers leaves the alert open: Escape ends
        // it after a while, so that such a case fails instead of hanging.
        if (c.key == Key::character)
            HEADLESS().set_timer(kProbeTimer, 2000, [](uint32_t) {
                if (GUI_FormFind(0) != nullptr) press_escape();
            });
        EXPECT_EQ(GUI_Alert(name_id(c.alert)), c.expected);
        EXPECT_EQ(GUI_FormFind(0), nullptr) << "the alert stays open";
    }
}

TEST_F(AlertRun, NumericIdsOpenTheSameAlerts) {
    type_char('9');
    EXPECT_EQ(GUI_Alert(107), 5); // Rand: "&9"
}

TEST_F(AlertRun, MissingAlertGivesMinusOneAndShowsNothing) {
    press_enter(); // would end any alert that opened
    EXPECT_EQ(GUI_Alert(4999), -1);
    EXPECT_EQ(GUI_AlertCustom(FCC("zzzz"), 0, "x"), -1);
    EXPECT_EQ(GUI_FormFind(0), nullptr);
    EXPECT_TRUE(HEADLESS().sounds.empty()) << "an alert that cannot open plays no sound";
}

TEST_F(AlertRun, ExitFlagEndsTheAlertWithStopUnchanged) {
    // Ctrl+Backspace sets the exit flag: every running form ends with STOP,
    // which the alert hands on as it is rather than as a button index.
    HEADLESS().push_key_down(guienv::vkControl);
    HEADLESS().push_key_down(guienv::vkBack);
    HEADLESS().push_key_up(guienv::vkBack);
    HEADLESS().push_key_up(guienv::vkControl);
    EXPECT_EQ(GUI_Alert(FCC("pAst")), static_cast<int32_t>(FCC("STOP")));
}

// What a probe saw of the open alert.
struct Seen {
    std::string message;
    uint32_t flags = 0;
    uint32_t resourceId = 0;
    uint32_t checksum = 0;
    FourCC type = 0;
    bool open = false;
};
Seen seen;

void look_and_escape(uint32_t) {
    Form* top = GUI_FormFind(0);
    seen = Seen{};
    if (top != nullptr) {
        seen.open = true;
        seen.flags = top->flags;
        seen.resourceId = top->resourceId;
        seen.checksum = top->checksum;
        seen.type = top->resourceType;
        if (FormObject* mess = first_of_kind(top, FCC("MESS")); mess && mess->textCount > 0)
            seen.message = mess->texts[0];
    }
    press_escape();
}

TEST_F(AlertRun, ArgumentsAreFormattedIntoTheMessage) {
    const std::string name = cp1252("Büro-PC");
    probe_soon(look_and_escape);
    EXPECT_EQ(GUI_AlertCustom(FCC("tDel"), 0, name.c_str()), 1);
    ASSERT_TRUE(seen.open);
    EXPECT_EQ(seen.message, cp1252("Gewählte Vorlage löschen 'Büro-PC'?"));
    EXPECT_NE(seen.flags & formMessageMode, 0u);

    probe_soon(look_and_escape);
    EXPECT_EQ(GUI_AlertCustom(FCC("Sync"), 0, 11, 22, 33, 44, 55, 66), 0);
    ASSERT_TRUE(seen.open);
    EXPECT_EQ(seen.message.rfind("Synchronisation abgeschlossen", 0), 0u) << seen.message;
    size_t at = 0;
    for (const char* n : {"11", "22", "33", "44", "55", "66"}) {
        const size_t found = seen.message.find(n, at);
        ASSERT_NE(found, std::string::npos) << n << " in " << seen.message;
        at = found + 2;
    }
    EXPECT_EQ(seen.message.find('%'), std::string::npos) << seen.message;
}

TEST_F(AlertRun, PlainAlertsShowTheirTextUnformatted) {
    probe_soon(look_and_escape);
    EXPECT_EQ(GUI_Alert(FCC("tDel")), 1);
    ASSERT_TRUE(seen.open);
    EXPECT_EQ(seen.message, cp1252("Gewählte Vorlage löschen '%s'?"));
    EXPECT_EQ(seen.flags & formMessageMode, 0u);
}

TEST_F(AlertRun, FormattedAlertsStayOutOfTheLayoutCache) {
    auto cached = [&]() {
        Form* form = nullptr;
        EXPECT_EQ(GUI_FormAlloc(&form), 0);
        form->resourceId = seen.resourceId;
        form->checksum = seen.checksum;
        form->resourceType = seen.type;
        int16_t spacing = 0, height = 0, width = 0;
        const bool hit =
            GUI_FormCacheLookup(form, kWindowWidth, kWindowHeight, &spacing, &height, &width);
        GUI_FormFree(&form);
        return hit;
    };
    probe_soon(look_and_escape);
    GUI_AlertCustom(FCC("iExi"), 0, "a.txt");
    ASSERT_TRUE(seen.open);
    EXPECT_FALSE(cached());

    probe_soon(look_and_escape);
    GUI_Alert(FCC("iExi"));
    ASSERT_TRUE(seen.open);
    EXPECT_TRUE(cached()) << "a plain alert is fitted once and remembered";
}

} // namespace
} // namespace alerttest
