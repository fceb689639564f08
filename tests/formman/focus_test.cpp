// Keyboard focus movement: Tab in fields, the left link falling back to the
// right one, and the automatic reading-order and up/down searches.
#include "formman_fixture.h"

namespace fmtest {
namespace {

// Three test forms. In 28960, memo is multi-line and line is single-line, with next below both. In
// 28961, aaaa and cccc have no TabL, only a TabR. In 28962, the buttons are declared out of order,
// so automatic searches must go by position: gg01 (10,10), gg02 (60,10), gg03 (12,60), gg04
// (60,60), gg05 (100,110).
const char kForms[] = R"(
form 28960 -
Rect 0 0 Auto Auto
Tagg TmMl
FELD
  Tagg memo
  Rect 10 10 200 60
  Mlin
  Text "ab"
  TabD AUTO
  TabR AUTO
end
FELD
  Tagg line
  Rect 10 100 200 14
  Text "ab"
  TabD AUTO
  TabR AUTO
end
FELD
  Tagg next
  Rect 10 130 200 14
  TabU AUTO
end
end

form 28961 -
Rect 0 0 Auto Auto
Tagg TmLk
BUTN
  Tagg aaaa
  Text "A"
  Rect 100 10 40 14
  TabR bbbb
end
BUTN
  Tagg bbbb
  Text "B"
  Rect 150 10 40 14
  TabL aaaa
  TabR cccc
end
BUTN
  Tagg cccc
  Text "C"
  Rect 10 10 40 14
  TabR aaaa
end
end

form 28962 -
Rect 0 0 Auto Auto
Tagg TmGr
BUTN
  Tagg gg04
  Text "4"
  Rect 60 60 30 14
  TabU AUTO
  TabD AUTO
end
BUTN
  Tagg gg01
  Text "1"
  Rect 10 10 30 14
  TabU AUTO
  TabD AUTO
end
BUTN
  Tagg gg03
  Text "3"
  Rect 12 60 30 14
  TabU AUTO
  TabD AUTO
end
BUTN
  Tagg gg02
  Text "2"
  Rect 60 10 30 14
  TabU AUTO
  TabD AUTO
end
BUTN
  Tagg gg05
  Text "5"
  Rect 100 110 30 14
  TabU AUTO
  TabD AUTO
end
end
)";

class Focus : public FormmanTest {
  protected:
    // Every Focus test runs against the three forms above.
    void SetUp() override { start(kForms); }

    // Runs the form with the keyboard focus first on `first`; `script`
    // queues the input, then 'q' ends the form. Returns the focus moves.
    std::vector<FourCC> run(uint32_t id, const char* first, std::function<void()> script) {
        // A fresh recorder, so rec.of sees only this run's messages.
        rec = Recorder{};
        rec.react = [&](const Msg& m, Form* form, FourCC* result) -> int16_t {
            if (m.message == formMsgEnterLoop) {
                GUI_FormSetFocus(form, 0, tag4(first));
                // 'q' is queued after the script's input, so it is handled last and ends the loop.
                script();
                HEADLESS().push_char('q');
            }
            if (m.message == formMsgEvent && m.a == 'q') {
                finalFocus = form->focus;
                *result = kQuit;
                return 1;
            }
            return 0;
        };
        EXPECT_EQ(load(id), kQuit);
        std::vector<FourCC> moves;
        // Each focus move message carries the new focus tag in c.
        for (const Msg& m : rec.of(formMsgFocusMove)) moves.push_back(static_cast<FourCC>(m.c));
        return moves;
    }

    uint32_t finalFocus = 0;
};

TEST_F(Focus, TabStaysInAMultiLineFieldAndLeavesASingleLineOne) {
    struct Case {
        const char* field;
        const char* text;
        const char* focus;
    };
    for (const Case& c : {Case{"memo", "ab\t", "memo"}, Case{"line", "ab", "next"}}) {
        SCOPED_TRACE(c.field);
        std::string text;
        rec = Recorder{};
        rec.react = [&](const Msg& m, Form* form, FourCC* result) -> int16_t {
            if (m.message == formMsgEnterLoop) {
                GUI_FormSetFocus(form, 0, tag4(c.field));
                GUI_FormSetFocus(form, 1, tag4(c.field));
                // Putting the caret at 2,2 after "ab" makes a Tab in memo append to the text:
                // "ab\t". In line the text stays "ab" and the focus moves to next.
                GUI_ControlCommand(object(form, c.field), ctlSetSelection, 2, 2);
                HEADLESS().push_char(9);
                HEADLESS().push_char('q');
            }
            if (m.message == formMsgEvent && m.a == 'q') {
                FormObject* f = object(form, c.field);
                text = f->textCount > 0 && f->texts[0] ? f->texts[0] : "";
                finalFocus = form->focus;
                *result = kQuit;
                return 1;
            }
            return 0;
        };
        EXPECT_EQ(load(28960), kQuit);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(finalFocus, tag4(c.focus));
    }
}

TEST_F(Focus, LeftFollowsTheLeftLinkElseTheRightOne) {
    struct Case {
        const char* from;
        const char* to;
    };
    // aaaa and cccc lack a left link, so Left takes their right link; bbbb follows its own TabL to
    // aaaa.
    for (const Case& c : {Case{"aaaa", "bbbb"}, Case{"bbbb", "aaaa"}, Case{"cccc", "aaaa"}}) {
        SCOPED_TRACE(c.from);
        const auto moves = run(28961, c.from, [] { HEADLESS().push_key(vkLeft); });
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0], tag4(c.to));
        const auto m = rec.of(formMsgFocusMove)[0];
        // a holds the move code and b the tag the focus left.
        EXPECT_EQ(static_cast<FourCC>(m.a), FCC("MVLF"));
        EXPECT_EQ(static_cast<FourCC>(m.b), tag4(c.from));
        EXPECT_EQ(finalFocus, tag4(c.to));
    }
}

TEST_F(Focus, TabFollowsReadingOrderAndWraps) {
    // Rows at top 10 and 60 are read left to right, then gg05; the fifth Tab wraps back to gg01.
    const auto moves = run(28962, "gg01", [] {
        for (int i = 0; i < 5; ++i) HEADLESS().push_char(9);
    });
    const std::vector<FourCC> expected{FCC("gg02"), FCC("gg03"), FCC("gg04"), FCC("gg05"),
                                       FCC("gg01")};
    EXPECT_EQ(moves, expected);
}

TEST_F(Focus, ShiftTabGoesBackwardsAndWraps) {
    const auto moves = run(28962, "gg01", [] {
        HEADLESS().push_key_down(vkShift);
        HEADLESS().push_key(vkTab);
        HEADLESS().push_char(9); // the character the host sends along is not a second Tab
        HEADLESS().push_key(vkTab);
        HEADLESS().push_key_up(vkShift);
    });
    // From gg01, Shift-Tab wraps to the last in reading order, gg05, then goes to gg04; the
    // character 9 between the two Tab keys adds no move.
    const std::vector<FourCC> expected{FCC("gg05"), FCC("gg04")};
    EXPECT_EQ(moves, expected);
    for (const Msg& m : rec.of(formMsgFocusMove)) EXPECT_EQ(static_cast<FourCC>(m.a), FCC("TPRV"));
}

TEST_F(Focus, UpAndDownTakeTheNearestRowAndTheClosestLeft) {
    struct Case {
        const char* from;
        uint16_t key;
        const char* to; // null: nothing found, the handler hears message 15
    };
    // gg02 down finds row 60, where gg04's left of 60 is closest. gg03 down reaches only gg05.
    // gg05 up picks gg04 (60) over gg03 (12). gg03 up picks gg01 (10). Nothing lies above gg01.
    for (const Case& c : {Case{"gg02", vkDown, "gg04"}, Case{"gg03", vkDown, "gg05"},
                          Case{"gg05", vkUp, "gg04"}, Case{"gg03", vkUp, "gg01"},
                          Case{"gg01", vkUp, nullptr}}) {
        SCOPED_TRACE(std::string(c.from) + (c.key == vkUp ? " up" : " down"));
        const auto moves = run(28962, c.from, [&] { HEADLESS().push_key(c.key); });
        if (c.to) {
            ASSERT_EQ(moves.size(), 1u);
            EXPECT_EQ(moves[0], tag4(c.to));
            EXPECT_TRUE(rec.of(formMsgFocusNone).empty());
        } else {
            EXPECT_TRUE(moves.empty());
            ASSERT_EQ(rec.of(formMsgFocusNone).size(), 1u);
            EXPECT_EQ(static_cast<FourCC>(rec.of(formMsgFocusNone)[0].b), tag4(c.from));
            EXPECT_EQ(finalFocus, tag4(c.from));
        }
    }
}

TEST_F(Focus, HandlerVetoKeepsTheFocus) {
    rec = Recorder{};
    rec.react = [&](const Msg& m, Form* form, FourCC* result) -> int16_t {
        if (m.message == formMsgEnterLoop) {
            GUI_FormSetFocus(form, 0, FCC("gg01"));
            HEADLESS().push_char(9);
            HEADLESS().push_char('q');
        }
        // Returning 1 for the focus move vetoes it: the one move is announced, but the focus stays
        // on gg01.
        if (m.message == formMsgFocusMove) return 1;
        if (m.message == formMsgEvent && m.a == 'q') {
            finalFocus = form->focus;
            *result = kQuit;
            return 1;
        }
        return 0;
    };
    EXPECT_EQ(load(28962), kQuit);
    EXPECT_EQ(rec.of(formMsgFocusMove).size(), 1u);
    EXPECT_EQ(finalFocus, FCC("gg01"));
}

} // namespace
} // namespace fmtest
