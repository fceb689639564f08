// Popup dialogs: controls filled from bound variables before the run, the
// variables filled from the controls after it unless it was cancelled, the
// run parameters, and the bad-tag report.
#include "tests/alerts/alerts_fixture.h"
#include "tests/resource/container_format.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/dialog_popup.h"

#include <cstdio>
#include <cstring>

namespace alerttest {
namespace {

// Far from the ids of the program's and the other tests' resources, which
// would be found before an override.
constexpr uint32_t kDialogId = 31950;
// The tests expect kOkay after typing 'o' or after the handler writes it into the result, and
// kCancel after Escape or a pen outside; the tags of the dialog's buttons come back as the run's
// result.
constexpr FourCC kOkay = FCC("OKAY");
constexpr FourCC kCancel = FCC("CANC");

// What the dialog's handler saw when the loop began, and what it does as
// the user.
struct Probe {
    // Set only by the enter-loop message, so false means the dialog's loop never started.
    bool entered = false;
    // -1 marks a value not read; the handler overwrites it at the start of the loop.
    int32_t check = -1;
    int32_t list = -1;
    bool checkHidden = false;
    std::string text;
    std::string trigger;
    // One entry per item of the check list, copied as the fill left them.
    std::vector<uint16_t> marks;
    int ticks = 0;
    void (*act)(Form*) = nullptr; // plays the user at the start of the loop
    FourCC end = 0;               // then ends the dialog with this result
    // When set, the first tick message ends the dialog with kOkay, so a run needs no scripted
    // input.
    bool endOnTick = false;
};

// Returns GUI_ObjectFind's result unchecked; probe_handler dereferences it, so the dialog resource
// must hold chk1, bits, text, trig and clst.
FormObject* find(Form* form, const char* tag) {
    return GUI_ObjectFind(form, name_id(tag));
}

// Receives the Probe through popContext and the run's result slot through pointer; writing a
// nonzero FourCC there ends the dialog with that result. Always returns 0.
int16_t probe_handler(FourCC, Form* form, uintptr_t context, void* pointer, int16_t message,
                      intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
    auto* p = reinterpret_cast<Probe*>(context);
    auto* result = static_cast<FourCC*>(pointer);
    // The snapshot is taken before act runs, so the Probe holds what the bindings filled in, not
    // what the scripted user changed afterwards.
    if (message == formMsgEnterLoop) {
        p->entered = true;
        FormObject* check = find(form, "chk1");
        p->check = GUI_ControlGetValue(check);
        p->checkHidden = (check->flags & objNotUsable) != 0;
        p->list = GUI_ControlGetValue(find(form, "bits"));
        FormObject* field = find(form, "text");
        // A control with no texts reads as an empty string.
        p->text = field->textCount > 0 ? field->texts[0] : "";
        FormObject* trigger = find(form, "trig");
        p->trigger = trigger->textCount > 0 ? trigger->texts[0] : "";
        FormObject* clst = find(form, "clst");
        // Copies textCount flags, one per item.
        p->marks.assign(clst->itemFlags, clst->itemFlags + clst->textCount);
        if (p->act) p->act(form);
        // Writes the result only when end is nonzero, so a zero end leaves the run to keys, clicks
        // or ticks.
        if (p->end) *result = p->end;
    } else if (message == formMsgTick) {
        ++p->ticks;
        if (p->endOnTick) *result = kOkay;
    }
    return 0;
}

// Every test starts with the dialog already open; TearDown closes it before the base class stops
// the modules.
class Popup : public AlertsTest {
  protected:
    void SetUp() override {
        AlertsTest::SetUp();
        install_dialog();
        // Opening works only after install_dialog has written the override and switched debug mode
        // on.
        ASSERT_EQ(GUI_FormOpen(&form, kDialogId, 0, FCC("FORM")), 0);
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override {
        GUI_FormClose(&form);
        AlertsTest::TearDown();
    }

    // The test dialog becomes a debug override resource of the documents
    // folder, where the resource loader looks for ids it does not hold
    // while debug mode is on.
    void install_dialog() {
        // Takes the FORM body with kDialogId out of the test resource container named by
        // ALERTS_TEST_FORMS.
        const std::string file = read_host_file(ALERTS_TEST_FORMS);
        const auto container = restest::read_container(file);
        ASSERT_TRUE(container.has_value()) << ALERTS_TEST_FORMS;
        const auto body = restest::body_of(*container, FCC("FORM"), kDialogId);
        ASSERT_TRUE(body.has_value());
        char path[kFileHostPathMax];
        const std::string name = guienv::override_resource_name(FCC("FORM"), kDialogId);
        // The override is written under /bin/bin.eng/ of volume 0, with the name the environment
        // gives for a FORM of this id.
        ASSERT_EQ(FILE_BuildHostPath(0, "/bin/bin.eng/", name.c_str(), path, sizeof path), 0);
        write_host_file(path, *body);
        // Switched on after the file exists; per the comment above, the loader consults overrides
        // only in debug mode.
        switch_debug_mode_on();
    }

    // A fresh dialog: the keyboard focus back on the check box.
    void reopen() {
        // Closing first discards the previous run's control values and focus.
        GUI_FormClose(&form);
        ASSERT_EQ(GUI_FormOpen(&form, kDialogId, 0, FCC("FORM")), 0);
    }

    Form* form = nullptr;
};

// The expected numbers trace as mask arithmetic: MaskSet32 5 & 4 is nonzero, shown 1, and
// unchecking clears bit 2, giving 1; MaskClear32 0x12 & 4 is 0, shown checked, and unchecking sets
// the bit, giving 0x16; MaskSet8 3 & 0x82 is 2, so one bit of the mask is enough to show it
// checked, and unchecking clears both, giving 1.
TEST_F(Popup, MaskBindingShowsTheBitAndStoresTheToggle) {
    struct Case {
        uint32_t tag;
        int32_t start;
        uint32_t mask;
        int32_t shown;
        int32_t stored; // after Enter toggled the check box
    };
    const Case cases[] = {
        {popMaskSet32, 5, 4, 1, 1},   // checked; unchecking clears the bit
        {popMaskSet32, 1, 4, 0, 5},   // unchecked; checking sets it
        {popMaskClear32, 5, 4, 0, 1}, // checked means the bits are clear
        {popMaskClear32, 0x12, 4, 1, 0x16}, {popMaskSet16, -32768, 0x8000, 1, 0},
        {popMaskSet8, 3, 0x82, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        SCOPED_TRACE(c.start);
        reopen();
        int32_t v32 = c.start;
        int16_t v16 = static_cast<int16_t>(c.start);
        int8_t v8 = static_cast<int8_t>(c.start);
        // The test picks the variable by the tag's last decimal digit: 1 for 32 bits, 2 for 16,
        // anything else 8.
        void* var = c.tag % 10 == 1   ? static_cast<void*>(&v32)
                    : c.tag % 10 == 2 ? static_cast<void*>(&v16)
                                      : static_cast<void*>(&v8);
        Probe probe;
        // Enter toggles the focused check box without ending the dialog; the typed 'o' then ends
        // it with kOkay.
        press_enter(); // the check box has the first focus
        type_char('o');
        const FourCC result = GUI_DialogPopup(
            form,
            {{c.tag, FCC("chk1"), var, c.mask}, {popHandler, probe_handler}, {popContext, &probe}});
        EXPECT_EQ(result, kOkay);
        EXPECT_EQ(probe.check, c.shown);
        // Both sides are cut to the variable's width, so -32768 and 0x8000 compare as the same
        // 16-bit value.
        const int32_t stored = c.tag % 10 == 1 ? v32 : c.tag % 10 == 2 ? int32_t{v16} : int32_t{v8};
        EXPECT_EQ(stored, c.tag % 10 == 1   ? c.stored
                          : c.tag % 10 == 2 ? int32_t{static_cast<int16_t>(c.stored)}
                                            : int32_t{static_cast<int8_t>(c.stored)});
    }
}

// With the field at bits 4 to 6 (the 4 and 3), both 0x75 and 0xF5 show 7; choosing 2 gives 0x05 |
// 0x20 = 0x25 and 0x85 | 0x20 = 0xA5, bit 7 of the byte kept.
TEST_F(Popup, BitFieldBindingShowsTheFieldAndStoresTheChoice) {
    int32_t v32 = 0x75;
    uint8_t v8 = 0xF5;
    Probe probe;
    type_char('2'); // selects the list item "2"
    type_char('o');
    EXPECT_EQ(GUI_DialogPopup(form, {{popBits32, FCC("bits"), &v32, 4, 3},
                                     {popBits8, FCC("bits"), &v8, 4, 3},
                                     {popHandler, probe_handler},
                                     {popContext, &probe}}),
              kOkay);
    EXPECT_EQ(probe.list, 7);
    EXPECT_EQ(v32, 0x25);
    EXPECT_EQ(v8, 0xA5) << "bits outside the field stay as they were";
}

// The fill still happens (probe.text is "Hallo"), but after Escape none of the toggled, chosen or
// typed values are written back.
TEST_F(Popup, CancelStoresNothing) {
    int32_t mask = 5;
    int32_t bits = 0x75;
    char text[11] = "Hallo";
    Probe probe;
    press_enter(); // unchecks
    type_char('2');
    press_escape();
    EXPECT_EQ(GUI_DialogPopup(form, {{popMaskSet32, FCC("chk1"), &mask, 4},
                                     {popBits32, FCC("bits"), &bits, 4, 3},
                                     {popText, FCC("text"), text},
                                     {popHandler, probe_handler},
                                     {popContext, &probe}}),
              kCancel);
    EXPECT_TRUE(probe.entered);
    EXPECT_EQ(probe.text, "Hallo");
    EXPECT_EQ(mask, 5);
    EXPECT_EQ(bits, 0x75);
    EXPECT_STREQ(text, "Hallo");
}

TEST_F(Popup, TextAndNumberBindingsRoundTripThroughTheField) {
    struct Case {
        uint32_t tag;
        int32_t start;
        const char* shown;
        const char* typed;
        int32_t stored;
    };
    const Case cases[] = {
        {popNumber32, 42, "42", "-17", -17},
        {popNumber16, -5, "-5", "300", 300},
        {popNumber8, 7, "7", "x9", 0}, // not a number: 0
    };
    // Static because the lambda given to act must convert to a plain function pointer and so
    // cannot capture.
    static const char* typed = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        int32_t v32 = c.start;
        int16_t v16 = static_cast<int16_t>(c.start);
        int8_t v8 = static_cast<int8_t>(c.start);
        void* var = c.tag == popNumber32   ? static_cast<void*>(&v32)
                    : c.tag == popNumber16 ? static_cast<void*>(&v16)
                                           : static_cast<void*>(&v8);
        typed = c.typed;
        Probe probe;
        // The handler writes the typed text into the field during the loop, standing in for keys.
        probe.act = [](Form* f) { GUI_ControlSetText(find(f, "text"), 0, typed); };
        probe.end = kOkay;
        EXPECT_EQ(GUI_DialogPopup(form, {{c.tag, FCC("text"), var},
                                         {popHandler, probe_handler},
                                         {popContext, &probe}}),
                  kOkay);
        EXPECT_EQ(probe.text, c.shown);
        // The narrow variables are widened back to 32 bits for the comparison.
        const int32_t stored = c.tag == popNumber32 ? v32 : c.tag == popNumber16 ? v16 : v8;
        EXPECT_EQ(stored, c.stored);
    }
}

TEST_F(Popup, TextBufferTakesAtMostTheFieldsMaximum) {
    char buffer[11] = "Hallo";
    Probe probe;
    probe.act = [](Form* f) { GUI_ControlSetText(find(f, "text"), 0, "Welt"); };
    probe.end = kOkay;
    ASSERT_EQ(GUI_DialogPopup(form, {{popText, FCC("text"), buffer},
                                     {popHandler, probe_handler},
                                     {popContext, &probe}}),
              kOkay);
    EXPECT_EQ(probe.text, "Hallo");
    EXPECT_STREQ(buffer, "Welt");

    // A text longer than the field's maximum (10) is cut to it: the
    // buffer holds exactly the maximum and the NUL.
    char guarded[16];
    // Every byte after the copied string is '#', so any write past the expected NUL shows up.
    std::memset(guarded, '#', sizeof guarded);
    std::strcpy(guarded, "x");
    Probe longer;
    longer.act = [](Form* f) {
        FormObject* field = find(f, "text");
        GUI_ControlSetText(field, 0, "abcdefghijklmnop");
    };
    longer.end = kOkay;
    GUI_DialogPopup(
        form,
        {{popText, FCC("text"), guarded}, {popHandler, probe_handler}, {popContext, &longer}});
    // A length of 10 puts the NUL at index 10; index 11 must still be '#'.
    EXPECT_EQ(std::strlen(guarded), 10u);
    EXPECT_EQ(guarded[11], '#') << "written beyond the maximum";
}

// One binding drives both controls: index 2 selects the list item and labels the trigger "2", and
// the list's value after the run, 6, is stored back.
TEST_F(Popup, ListBindingSelectsTheItemAndLabelsTheTrigger) {
    int16_t index = 2;
    Probe probe;
    probe.act = [](Form* f) { GUI_ControlSetValue(find(f, "bits"), 6); };
    probe.end = kOkay;
    ASSERT_EQ(GUI_DialogPopup(form, {{popList16, FCC("bits"), FCC("trig"), &index},
                                     {popHandler, probe_handler},
                                     {popContext, &probe}}),
              kOkay);
    EXPECT_EQ(probe.list, 2);
    EXPECT_EQ(probe.trigger, "2");
    EXPECT_EQ(index, 6);
}

// Bits 0 and 2 of 0x5 mark items 0 and 2; after act items 1 and 2 are marked, giving 0x6. The list
// has three items, so bit 8 is outside it and survives.
TEST_F(Popup, CheckListBindingsMapItemsToBitsAndFlags) {
    uint32_t set = 0x5 | 0x100; // bit 8 has no item and is kept
    int8_t flags[3] = {0, 1, 0};
    Probe probe;
    probe.act = [](Form* f) {
        FormObject* clst = find(f, "clst");
        clst->itemFlags[0] = 0;
        clst->itemFlags[1] = 1;
    };
    probe.end = kOkay;
    ASSERT_EQ(GUI_DialogPopup(form, {{popBitSet32, FCC("clst"), &set},
                                     {popHandler, probe_handler},
                                     {popContext, &probe}}),
              kOkay);
    EXPECT_EQ(probe.marks, (std::vector<uint16_t>{1, 0, 1}));
    EXPECT_EQ(set, 0x6u | 0x100u);

    // The form is not reopened, so clst still holds the first run's marks; {0, 1, 0} shows
    // popFlags8 overwrites them, one int8 per item.
    Probe second;
    second.end = kOkay;
    ASSERT_EQ(GUI_DialogPopup(form, {{popFlags8, FCC("clst"), flags},
                                     {popHandler, probe_handler},
                                     {popContext, &second}}),
              kOkay);
    EXPECT_EQ(second.marks, (std::vector<uint16_t>{0, 1, 0}));
}

TEST_F(Popup, EqualsBindingStoresItsConstantOnlyWhenChecked) {
    struct Case {
        int32_t start;
        int32_t shown;
        bool toggle;
        int32_t stored;
    };
    // The check box shows whether the variable equals 3: start 3 shows checked, start 2 unchecked.
    const Case cases[] = {
        {3, 1, true, 3}, // unchecked afterwards: the variable is left alone
        {2, 0, true, 3}, // checked afterwards: the constant
        {2, 0, false, 2},
    };
    for (const Case& c : cases) {
        reopen();
        int32_t v = c.start;
        Probe probe;
        if (c.toggle) press_enter();
        type_char('o');
        ASSERT_EQ(GUI_DialogPopup(form, {{popEquals32, FCC("chk1"), &v, 3},
                                         {popHandler, probe_handler},
                                         {popContext, &probe}}),
                  kOkay);
        EXPECT_EQ(probe.check, c.shown);
        EXPECT_EQ(v, c.stored);
    }
}

// Fill-only tags change controls and store nothing; a tag naming no control ("nope") and a null
// variable are passed over without touching anything.
TEST_F(Popup, FillOnlyTagsAndMissingTargetsAreHandled) {
    int32_t untouched = 5;
    int16_t listValue = 0;
    Probe probe;
    probe.end = kOkay;
    ASSERT_EQ(GUI_DialogPopup(form, {{popSetValue, FCC("bits"), 3},
                                     {popSetText, FCC("text"), "fest"},
                                     {popVisible, FCC("chk1"), 0},
                                     {popMaskSet32, FCC("nope"), &untouched, 4},
                                     {popMaskSet32, FCC("chk1"), nullptr, 4},
                                     {popValue16, FCC("bits"), &listValue},
                                     {popHandler, probe_handler},
                                     {popContext, &probe}}),
              kOkay);
    // popValue16 fills after popSetValue: the variable's 0 wins, and the
    // list's value is stored back.
    EXPECT_EQ(probe.list, 0);
    EXPECT_EQ(probe.text, "fest");
    EXPECT_TRUE(probe.checkHidden);
    EXPECT_EQ(untouched, 5);
    EXPECT_EQ(listValue, 0);

    // popVisible 1 makes chk1 usable again, and popSetNumber writes -12 as decimal text.
    Probe shown;
    shown.end = kOkay;
    GUI_DialogPopup(form, {{popVisible, FCC("chk1"), 1},
                           {popSetNumber, FCC("text"), -12},
                           {popHandler, probe_handler},
                           {popContext, &shown}});
    EXPECT_FALSE(shown.checkHidden);
    EXPECT_EQ(shown.text, "-12");
}

TEST_F(Popup, IntervalTagDrivesTheHandlersTicks) {
    Probe probe;
    probe.endOnTick = true;
    // popInterval 10 makes the loop send tick messages; the handler's first tick ends the run.
    EXPECT_EQ(GUI_DialogPopup(
                  form, {{popInterval, 10}, {popHandler, probe_handler}, {popContext, &probe}}),
              kOkay);
    EXPECT_GE(probe.ticks, 1);
}

TEST_F(Popup, RunFlagsTagLetsAPenOutsideEndTheDialog) {
    int32_t mask = 5;
    Probe probe;
    // Pushed before the run so the modal loop reads it; with runOutsideEnds the click ends the
    // dialog instead of being ignored.
    HEADLESS().push_click(2, 2); // far outside the centred dialog
    EXPECT_EQ(GUI_DialogPopup(form, {{popMaskSet32, FCC("chk1"), &mask, 4},
                                     {popRunFlags, runOutsideEnds},
                                     {popHandler, probe_handler},
                                     {popContext, &probe}}),
              kCancel)
        << "ended with the Escp control's tag";
    EXPECT_TRUE(probe.entered);
    // The run ended as cancelled, so the binding stores nothing.
    EXPECT_EQ(mask, 5);
}

TEST_F(Popup, BadTagReportsAndShowsNothing) {
    int32_t mask = 5;
    Probe probe;
    type_char('o');
    // Tag 99 is unknown, so the whole list is rejected before any binding fills a control.
    const FourCC result = GUI_DialogPopup(form, {{popMaskSet32, FCC("chk1"), &mask, 4},
                                                 {99, FCC("chk1"), &mask},
                                                 {popHandler, probe_handler},
                                                 {popContext, &probe}});
    EXPECT_EQ(result, FourCC{errGuiBadParams});
    EXPECT_TRUE(repo_has("GUI_DialogPopup: Bad parameters (non-longword aligned tag?)"));
    EXPECT_FALSE(probe.entered) << "the dialog ran";
    EXPECT_EQ(mask, 5);
    // The valid first binding would have checked the box (5 & 4), so 0 shows no filling took
    // place. The typed 'o' stays unread, and TearDown pumps it away.
    EXPECT_EQ(GUI_ControlGetValue(find(form, "chk1")), 0) << "a control was filled";
}

TEST_F(Popup, NullFormGivesErrorResult) {
    int32_t v = 1;
    // With no form the call returns 'ERR!' and leaves the bound variable as it was.
    EXPECT_EQ(GUI_DialogPopup(nullptr, {{popValue32, FCC("chk1"), &v}}), FCC("ERR!"));
    EXPECT_EQ(v, 1);
}

} // namespace
} // namespace alerttest
