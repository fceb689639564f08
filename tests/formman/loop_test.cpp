// The form loop: results and their veto, Escape and buttons, going to
// another form, the exit flag through nested forms, the time-out
// countdown, alarms, resizing, and what loading does with bad requests.
#include "formman_fixture.h"

#include "vesk/common/timeutil.h"
#include "vesk/plat_src/controls/notify.h"
#include "vesk/plat_src/machine/sysnotify.h"

namespace fmtest {
namespace {

// Form sources compiled by start() for the tests below. 28929 is modal, with Enter ending on OKAY
// and Escape on CANC. 28930 and 28931 differ only in that 28931 is modal. 28944 and 28945 both
// time out after 1000, but only 28944 names a Tmtg result. 28946 is a plain page and 28947 a modal
// form opened on top of it.
const char kForms[] = R"(
form 28929 -
Modl
Rect Auto Auto Auto Auto
Tagg TmOk
Dflt OKAY
Escp CANC
TITL "Buttons"
BUTN
  Tagg OKAY
  Text "OK"
end
BUTN
  Tagg CANC
  Text "Cancel"
end
end

form 28930 -
Rect 0 0 Auto Auto
Tagg TmNm
Dflt BUTX
BUTN
  Tagg BUTX
  Text "Press"
end
end

form 28931 -
Modl
Rect Auto Auto Auto Auto
Tagg TmMd
TITL "Modal"
Dflt BUTX
BUTN
  Tagg BUTX
  Text "Press"
end
end

form 28932 -
Rect 0 0 Auto Auto
Tagg TmGa
LABL
  Text "Going elsewhere"
end
end

form 28944 -
Modl
Rect Auto Auto Auto Auto
Tagg TmTo
TITL "Time-out"
Tmvl 1000
Tmtg TOUT
Dflt OKAY
BUTN
  Tagg OKAY
  Text "OK"
end
end

form 28945 -
Modl
Rect Auto Auto Auto Auto
Tagg TmTf
TITL "Time-out"
Tmvl 1000
Dflt OKAY
BUTN
  Tagg OKAY
  Text "OK"
end
end

form 28946 -
Rect 0 0 Auto Auto
Tagg TmPl
LABL
  Text "Plain"
end
end

form 28947 -
Modl
Rect Auto Auto Auto Auto
Tagg TmP2
TITL "Nested"
LABL
  Text "Nested"
end
end
)";

class Loop : public FormmanTest {
  protected:
    // Every test starts the full module set with these forms before its body runs, and the
    // fixture's TearDown stops it again.
    void SetUp() override { start(kForms); }

    // 'q' typed into any form ends it with QUIT.
    static int16_t quit_on_q(const Msg& m, FourCC* result) {
        // Returning 1 answers only the 'q' character. Every other message gets 0, so a form that
        // never sees 'q' runs on until its result is set elsewhere or the recorder's deadline ends
        // it with FAIL.
        if (m.message == formMsgEvent && m.a == 'q') {
            *result = kQuit;
            return 1;
        }
        return 0;
    }

    // Finds the index in rec.msgs of the nth message of the given kind, counting from 0. Returns
    // msgs.size() when there are fewer matches. For example, with Tick, Event, Event recorded, nth
    // 1 for Event gives 2.
    size_t index_of(int16_t message, size_t nth = 0) const {
        for (size_t i = 0; i < rec.msgs.size(); ++i)
            if (rec.msgs[i].message == message && nth-- == 0) return i;
        return rec.msgs.size();
    }
};

// Two Enters are queued. The first sets OKAY from the default control, and returning 1 on the
// first Closing vetoes it, so the form keeps running and the second Enter ends it for good.
TEST_F(Loop, VetoOnClosingKeepsTheFormRunning) {
    int vetoes = 0;
    rec.react = [&](const Msg& m, Form*, FourCC*) -> int16_t {
        if (m.message == formMsgEnterLoop) {
            HEADLESS().push_char(13);
            HEADLESS().push_char(13);
        }
        // Only the first Closing is vetoed; vetoing every one would keep the form open until the
        // deadline forced FAIL.
        if (m.message == formMsgClosing && vetoes == 0) {
            ++vetoes;
            return 1;
        }
        return 0;
    };
    EXPECT_EQ(load(28929), FCC("OKAY"));
    EXPECT_EQ(rec.of(formMsgClosing).size(), 2u);
    // The second Enter reached the form after the first result was vetoed.
    ASSERT_EQ(rec.of(formMsgEvent).size(), 2u);
    EXPECT_LT(index_of(formMsgClosing, 0), index_of(formMsgEvent, 1));
}

TEST_F(Loop, EscapeEndsAModalFormWithItsEscapeControl) {
    rec.react = [](const Msg& m, Form*, FourCC*) -> int16_t {
        // The host sends the key and its character, as a keyboard does.
        if (m.message == formMsgEnterLoop) {
            HEADLESS().push_key(vkEscape);
            HEADLESS().push_char(27);
        }
        return 0;
    };
    EXPECT_EQ(load(28929), FCC("CANC"));
    // Pumping after the form has ended turns any leftover host input into events, which the count
    // below would then show.
    GUI_PumpMessages();
    // One key press is one Escape: nothing is left for the form below.
    EXPECT_EQ(KEY_EventCount(), 0);
}

// Both forms end on Enter through BUTX. The modal 28931 ends with the button's tag before 'q' is
// read. The plain 28930 keeps running, so 'q' reaches it and ends it with QUIT.
TEST_F(Loop, ButtonWithoutActionEndsOnlyAModalForm) {
    struct Case {
        uint32_t form;
        FourCC result;
        bool quitSeen;
    };
    for (const Case& c : {Case{28931, FCC("BUTX"), false}, Case{28930, kQuit, true}}) {
        SCOPED_TRACE(c.form);
        rec = Recorder{};
        rec.react = [](const Msg& m, Form*, FourCC* result) -> int16_t {
            if (m.message == formMsgEnterLoop) {
                HEADLESS().push_char(13);
                HEADLESS().push_char('q');
            }
            return quit_on_q(m, result);
        };
        EXPECT_EQ(load(c.form), c.result);
        const auto used = rec.of(formMsgControl);
        ASSERT_EQ(used.size(), 1u);
        EXPECT_EQ(static_cast<FourCC>(used[0].a), FCC("BUTX"));
        EXPECT_EQ(used[0].d, -1);
        EXPECT_EQ(used[0].e, -1);
        bool quitSeen = false;
        for (const Msg& m : rec.of(formMsgEvent)) quitSeen |= m.a == 'q';
        EXPECT_EQ(quitSeen, c.quitSeen);
        // In the modal case the 'q' is still queued when the form ends; flushing it keeps it from
        // reaching the next case's form.
        KEY_EventFlush();
    }
}

// TmGa asks for 28929 while entering its loop. TmGa itself closes with STOP, 28929 then runs until
// Enter gives OKAY, and that second result is what load returns.
TEST_F(Loop, GotoFromAHandlerReturnsTheNextFormsResult) {
    FourCC firstResult = 0;
    rec.react = [&](const Msg& m, Form*, FourCC* result) -> int16_t {
        if (m.message == formMsgEnterLoop && m.form == FCC("TmGa")) {
            EXPECT_EQ(GUI_FormGoto(28929), 0);
        }
        if (m.message == formMsgEnterLoop && m.form == FCC("TmOk")) HEADLESS().push_char(13);
        if (m.message == formMsgClosing && m.form == FCC("TmGa")) firstResult = *result;
        return 0;
    };
    EXPECT_EQ(load(28932), FCC("OKAY"));
    EXPECT_EQ(firstResult, FCC("STOP"));
    // No form is left open once the chain has finished.
    EXPECT_EQ(GUI_FormFind(0), nullptr);
}

TEST_F(Loop, ExitFlagEndsEveryNestedFormWithStop) {
    FourCC nested = 0;
    rec.react = [&](const Msg& m, Form*, FourCC*) -> int16_t {
        if (m.message == formMsgEnterLoop && m.form == FCC("TmPl"))
            nested = GUI_FormLoad(28947, {{formTagHandler, &record_handler}, {formTagContext, &rec}});
        if (m.message == formMsgEnterLoop && m.form == FCC("TmP2")) {
            // Ctrl+Backspace asks the program to end.
            HEADLESS().push_key_down(vkControl);
            HEADLESS().push_key(vkBack);
            HEADLESS().push_key_up(vkControl);
        }
        return 0;
    };
    // The app state goes from 1 before the key to 5 after it, and both the outer and the nested
    // form close, which gives two Closing messages.
    EXPECT_EQ(GUI_AppState(), 1);
    EXPECT_EQ(load(28946), FCC("STOP"));
    EXPECT_EQ(nested, FCC("STOP"));
    EXPECT_EQ(GUI_AppState(), 5);
    EXPECT_EQ(rec.of(formMsgClosing).size(), 2u);
}

TEST_F(Loop, TimeOutEndsTheFormWhenItsTimeHasRunOut) {
    struct Case {
        uint32_t form;
        FourCC result;
    };
    // With Tmtg the time-out result is TOUT. Without it, 28945 is expected to end with OKAY, the
    // tag of its Dflt button.
    for (const Case& c : {Case{28944, FCC("TOUT")}, Case{28945, FCC("OKAY")}}) {
        SCOPED_TRACE(c.form);
        rec = Recorder{};
        uint32_t started = 0, ended = 0, length = 0;
        uint32_t barLeft = 0, barRight = 0, background = 0;
        rec.react = [&](const Msg& m, Form* form, FourCC*) -> int16_t {
            if (m.message == formMsgEnterLoop) {
                started = HOST().ticks();
                // The countdown length is read from the loaded form rather than assumed from the
                // source's Tmvl.
                length = static_cast<uint32_t>(form->timeoutLength);
                background = form->colours[2];
            }
            // record_handler stores each message before calling react, so a count of 1 here means
            // this is the first tick.
            if (m.message == formMsgTick && rec.of(formMsgTick).size() == 1) {
                // After the first tick the bar is mostly full: filled from
                // the left, cleared at its right end.
                const int s = 2;
                // The bar is located from the form's bottom right corner with scale s = 2. x lies
                // 29 * 2 = 58 pixels left of the right edge, and y lies 30 - 11 = 19 pixels above
                // the bottom edge.
                const int x = form->rect.left + form->rect.width - 29 * s;
                const int y = form->rect.top + form->rect.height - 15 * s + 11 * s / 2;
                const HostPixels px = HEADLESS().window_pixels();
                auto at = [&](int xx) {
                    // Three bytes per pixel, combined with p[2] as the high byte, so the value can
                    // be compared with colours[2].
                    const uint8_t* p = px.pixels + y * px.rowBytes + xx * 3;
                    return static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
                };
                barLeft = at(x + 2);
                // The two samples are 2 pixels inside the bar's left end and x + 47, near its
                // right end.
                barRight = at(x + 25 * s - 3);
            }
            if (m.message == formMsgClosing) ended = HOST().ticks();
            return 0;
        };
        EXPECT_EQ(load(c.form), c.result);
        ASSERT_GT(length, 0u);
        // The time from entering the loop to closing must be at least the countdown length, and
        // less than one second over it.
        EXPECT_GE(ended - started, length);
        EXPECT_LT(ended - started, length + 1000);
        EXPECT_EQ(barLeft, 0x0080FFu);
        EXPECT_EQ(barRight, background);
    }
}

// Set by on_alarm to the broadcast's parameter; -1 means no TIME broadcast has arrived yet.
int32_t alarm_parameter = -1;
int32_t on_alarm(FourCC, uint32_t parameter, void*, uintptr_t) {
    alarm_parameter = static_cast<int32_t>(parameter);
    return 0;
}

TEST_F(Loop, AlarmTimerBroadcastsItsNumber) {
    alarm_parameter = -1;
    SYS_NotifyRegister(notifyTimer, on_alarm, nullptr);
    const int32_t raised = HEADLESS().raise_count;
    size_t drawnBefore = 0;
    rec.react = [&](const Msg& m, Form*, FourCC* result) -> int16_t {
        if (m.message == formMsgEnterLoop) {
            // A 50 ms host timer. The test expects the broadcast to carry 7, the window to be
            // raised once and the form to be drawn again.
            HOST().set_timer(0x544D0007, 50, nullptr);
            drawnBefore = rec.of(formMsgDrawn).size();
        }
        // The form ends on the first tick after the broadcast, so a broadcast that never arrives
        // ends the form with FAIL at the deadline.
        if (m.message == formMsgTick && alarm_parameter >= 0) *result = FCC("DONE");
        return 0;
    };
    EXPECT_EQ(load(28946), FCC("DONE"));
    // Unregistering keeps later tests' broadcasts from writing to the global.
    SYS_NotifyUnregister(notifyTimer, on_alarm);
    EXPECT_EQ(alarm_parameter, 7);
    EXPECT_EQ(HEADLESS().raise_count, raised + 1);
    // The alarm asked for the form to be drawn again.
    EXPECT_GT(rec.of(formMsgDrawn).size(), drawnBefore);
}

// An alarm that falls due while a form runs reaches it: besides the TIME
// broadcast the form manager gets the alarm's timer, raises the window and
// hands the alarm id on as TIMR.
TEST_F(Loop, DueAlarmReachesTheRunningForm) {
    alarm_parameter = -1;
    // The notification sources must be running for a TIM alarm to fall due, and they are stopped
    // again after the form ends.
    ASSERT_EQ(SYS_NotifySourcesStart(), 0);
    SYS_NotifyRegister(notifyTimer, on_alarm, nullptr);
    const int32_t raised = HEADLESS().raise_count;
    rec.react = [&](const Msg& m, Form*, FourCC* result) -> int16_t {
        if (m.message == formMsgEnterLoop) {
            // The alarm falls due two units after now; the test expects the broadcast parameter 9
            // for this id.
            EXPECT_EQ(TIM_SetAlarm(0x10009, 0, TIM_Now() + 2), 0);
        }
        if (m.message == formMsgTick && alarm_parameter >= 0) *result = FCC("DONE");
        return 0;
    };
    EXPECT_EQ(load(28946), FCC("DONE"));
    SYS_NotifyUnregister(notifyTimer, on_alarm);
    SYS_NotifySourcesStop();
    EXPECT_EQ(alarm_parameter, 9);
    EXPECT_EQ(HEADLESS().raise_count, raised + 1);
}

TEST_F(Loop, ResizingMarksTheFormAndRelaysItOut) {
    Rect after{};
    rec.react = [&](const Msg& m, Form* form, FourCC* result) -> int16_t {
        // Resizing to 500 x 300 while the loop runs must reach the handler as Resized, with the
        // form already fitted inside the new client area.
        if (m.message == formMsgEnterLoop) HEADLESS().resize_client(500, 300);
        if (m.message == formMsgResized) {
            after = form->rect;
            *result = FCC("DONE");
        }
        return 0;
    };
    EXPECT_EQ(load(28946), FCC("DONE"));
    EXPECT_LE(after.left + after.width, 500);
    EXPECT_LE(after.top + after.height, 300);
    EXPECT_GT(after.width, 0);
}

// Collects the lines the debug reporter writes during BadRequestsStillAnswer.
std::vector<std::string> repo;

TEST_F(Loop, BadRequestsStillAnswer) {
    // A missing form cannot be opened.
    EXPECT_EQ(GUI_FormLoad(28999), FCC("STOP"));
    // An unknown tag is reported, and the form runs with what was read.
    repo.clear();
    // The lambda captures nothing, so it converts to the plain function pointer the sink takes.
    DBG_SetReporterSink([](const char* line) { repo.emplace_back(line); });
    rec.react = [](const Msg& m, Form*, FourCC* result) -> int16_t {
        if (m.message == formMsgEnterLoop) *result = FCC("DONE");
        return 0;
    };
    // Tag 99 is unknown to the loader; load passes it as the fourth tag, after the handler,
    // context and interval.
    EXPECT_EQ(load(28946, {Tag(99, 1)}), FCC("DONE"));
    // The sink is reset before the checks so that later output does not go to repo.
    DBG_SetReporterSink(nullptr);
    bool reported = false;
    for (const std::string& l : repo)
        reported |= l.find("GUI_FormLoad: Bad parameters (non-longword aligned tag?)") !=
                    std::string::npos;
    EXPECT_TRUE(reported);
    // Running nothing is an error result.
    EXPECT_EQ(GUI_FormRun(nullptr), FCC("ERR!"));
}

} // namespace
} // namespace fmtest
