// Input reaching the forms: the event queue's limit and order, keys
// translated by the key map, and pen downs on no control, inside and
// outside a popup.
#include "formman_fixture.h"

namespace fmtest {
namespace {

const char kForms[] = R"(
form 28963 -
Modl
Rect 150 100 60 40
Tagg TmPp
LABL
  Text "pop"
end
end

form 28964 -
Modl
Rect 150 100 60 40
Tagg TmPe
Escp CANC
BUTN
  Tagg CANC
  Text "X"
end
end

form 28965 -
Rect 0 0 Auto Auto
Tagg TmMn
Mntg Edit
TITL "Menu"
FELD
  Tagg name
  Rect 10 30 200 14
  Text "secret"
end
end
)";

class Input : public FormmanTest {
  protected:
    void SetUp() override { start(kForms); }
};

TEST_F(Input, TheTwentyFirstWaitingEventIsDropped) {
    for (uint32_t i = 1; i <= kEventQueueSize; ++i) ASSERT_EQ(GUI_EventPost(i + 31, i, 0, 0), 0);
    EXPECT_EQ(GUI_EventPost('x', 0, 0, 0), errKeyQueueFull);
    uint32_t type = 0, params[2] = {};
    for (uint32_t i = 1; i <= kEventQueueSize; ++i) {
        ASSERT_EQ(GUI_EventGet(&type, params, 0, 0), 0);
        EXPECT_EQ(type, i + 31);
        EXPECT_EQ(params[0], i);
    }
    EXPECT_EQ(GUI_EventGet(&type, nullptr, 0, 0), errKeyQueueEmpty);
}

TEST_F(Input, KeysArriveTranslatedByTheKeyMap) {
    struct Case {
        uint16_t key;
        FourCC event;
    };
    for (const Case& c : {Case{33, FCC("SCUP")}, Case{35, FCC("LNCH")}, Case{37, FCC("MVLF")},
                          Case{36, FCC("SLCT")}, Case{46, 127}, Case{27, 27},
                          Case{18, FCC("MENU")}, Case{93, FCC("MENU")}}) {
        SCOPED_TRACE(c.key);
        HEADLESS().push_key(c.key);
        GUI_PumpMessages();
        uint32_t type = 0;
        ASSERT_EQ(GUI_EventGet(&type, nullptr, 0, FCC("none")), 0);
        EXPECT_EQ(type, c.event);
        EXPECT_EQ(KEY_EventCount(), 0);
    }
    // A held Alt does not open the menu again with every repeat.
    HEADLESS().push_message({HostMsg::KeyDown, 18, 1 | hostKeyRepeat, 0, 0});
    GUI_PumpMessages();
    EXPECT_EQ(KEY_EventCount(), 0);
    // The pseudo tag gives back the last posted event untranslated.
    HEADLESS().push_key(33);
    GUI_PumpMessages();
    uint32_t type = 0, params[2] = {};
    ASSERT_EQ(GUI_EventGet(&type, params, 0, FCC("$RAW")), 0);
    EXPECT_EQ(type, 33u);
    EXPECT_EQ(KEY_EventCount(), 1);
}

// The mouse wheel arrives as WUPn / WDNn events of at most nine lines each.
TEST_F(Input, WheelTurnsBecomeLineEvents) {
    struct Case {
        int32_t lines;
        std::vector<uint32_t> events;
    };
    for (const Case& c : {Case{3, {FCC("WDN3")}}, Case{-1, {FCC("WUP1")}},
                          Case{12, {FCC("WDN9"), FCC("WDN3")}}, Case{-9, {FCC("WUP9")}}}) {
        SCOPED_TRACE(c.lines);
        HEADLESS().push_wheel(c.lines);
        GUI_PumpMessages();
        std::vector<uint32_t> got;
        uint32_t type = 0;
        while (GUI_EventGet(&type, nullptr, 0, FCC("none")) == 0)
            got.push_back(type);
        EXPECT_EQ(got, c.events);
    }
}

TEST_F(Input, PenDownOnNoControlAndOutsideAPopup) {
    struct Case {
        uint32_t form;
        bool runFlag;
        int32_t x, y;
        FourCC result;
    };
    // The popups sit at (300, 200) with a size of 120 x 80 in the window.
    for (const Case& c : {Case{28963, true, 5, 5, FCC("OUTS")},
                          Case{28964, true, 5, 5, FCC("CANC")},
                          Case{28963, false, 5, 5, kQuit},
                          Case{28963, true, 330, 250, kQuit}}) {
        SCOPED_TRACE(std::to_string(c.form) + (c.runFlag ? " flag" : "") + " at " +
                     std::to_string(c.x));
        rec = Recorder{};
        Rect bounds{};
        rec.react = [&](const Msg& m, Form* form, FourCC* result) -> int16_t {
            if (m.message == formMsgEnterLoop) {
                bounds = form->rect;
                HEADLESS().push_pointer_down(c.x, c.y);
                HEADLESS().push_pointer_up(c.x, c.y);
                HEADLESS().push_char('q');
            }
            // The pen and the 'q' arrive in one pump: a result the pen
            // set stands.
            if (m.message == formMsgEvent && m.a == 'q') {
                if (*result == 0) *result = kQuit;
                return 1;
            }
            return 0;
        };
        const FourCC result =
            c.runFlag ? load(c.form, {Tag(formTagRunFlags, runOutsideEnds)}) : load(c.form);
        EXPECT_EQ(result, c.result);
        // The handler heard the pen down first, in form coordinates.
        const auto downs = rec.of(formMsgPenDown);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].a, c.x - bounds.left);
        EXPECT_EQ(downs[0].b, c.y - bounds.top);
        KEY_EventFlush();
    }
}

TEST_F(Input, CtrlLetterRunsTheMenuCommandWithThatShortcut) {
    struct Case {
        bool handled;
        const char* clipboard;
    };
    // The form's menu bar is the program's Edit menu, where C is "COPY".
    for (const Case& c : {Case{false, "secret"}, Case{true, ""}}) {
        SCOPED_TRACE(c.handled);
        HEADLESS().clipboard.clear();
        rec = Recorder{};
        rec.react = [&](const Msg& m, Form* form, FourCC* result) -> int16_t {
            if (m.message == formMsgEnterLoop) {
                GUI_FormSetFocus(form, 0, FCC("name"));
                GUI_FormSetFocus(form, 1, FCC("name"));
                GUI_ControlCommand(object(form, "name"), ctlSelectAll);
                HEADLESS().push_key_down(vkControl);
                HEADLESS().push_char(3);
                HEADLESS().push_key_up(vkControl);
                HEADLESS().push_char('q');
            }
            if (m.message == formMsgMenu) return c.handled ? 1 : 0;
            if (m.message == formMsgEvent && m.a == 'q') {
                *result = kQuit;
                return 1;
            }
            return 0;
        };
        EXPECT_EQ(load(28965), kQuit);
        const auto commands = rec.of(formMsgMenu);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(static_cast<FourCC>(commands[0].a), FCC("COPY"));
        EXPECT_EQ(HEADLESS().clipboard, c.clipboard);
        // The shortcut is not also typed into the field.
        for (const Msg& m : rec.of(formMsgEvent)) EXPECT_NE(m.a, 3);
    }
}

} // namespace
} // namespace fmtest
