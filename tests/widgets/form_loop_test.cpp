// Controls inside a running form: typed characters reach the text-focus
// field through the form loop, Enter in a single-line field activates the
// default button, and commands without an object find the top form's
// text-focus field.
#include "tests/widgets/widgets_fixture.h"

namespace widgettest {
namespace {

// Values the handler records while the form closes; the test reads them after GUI_FormLoad
// returns.
struct Seen {
    std::string text;
    std::string clipboard;
    intptr_t selectAll = 0;
};

// A function-local static, because the plain handler function has no other context to reach it
// through. Each test resets it first.
Seen& seen() {
    static Seen s;
    return s;
}

int16_t dialog_handler(FourCC, Form* form, uintptr_t, void*, int16_t message, intptr_t, intptr_t,
                       intptr_t, intptr_t, intptr_t) {
    if (message == formMsgEnterLoop) GUI_ControlSetValue(GUI_ObjectFind(form, FCC("name")), 1);
    if (message == formMsgClosing) {
        seen().text = GUI_ControlText(GUI_ObjectFind(form, FCC("name")));
        // With a null object, select-all and copy act on the top form's text-focus field, so the
        // clipboard should hold the whole typed text.
        seen().selectAll = GUI_ControlCommand(nullptr, ctlSelectAll);
        GUI_ControlCommand(nullptr, ctlCopy);
        seen().clipboard = HEADLESS().clipboard;
    }
    return 0;
}

TEST_F(WidgetsTest, TypingInARunningDialogThenEnterEndsItWithTheDefaultButton) {
    seen() = Seen{};
    HEADLESS().show_window(true);
    // The keys are queued before the form loads: 8 is a backspace that removes the 'c', and 13 is
    // Enter, which ends the dialog. This gives "abd".
    for (char c : std::string("abc")) HEADLESS().push_char(static_cast<uint8_t>(c));
    HEADLESS().push_char(8);
    HEADLESS().push_char('d');
    HEADLESS().push_char(13);
    const FourCC result =
        GUI_FormLoad(FCC("TfDl"), {{formTagHandler, reinterpret_cast<uintptr_t>(&dialog_handler)}});
    EXPECT_EQ(result, 1u) << "the first button of the row is the default";
    EXPECT_EQ(seen().text, "abd");
    EXPECT_EQ(seen().selectAll, 0);
    EXPECT_EQ(seen().clipboard, "abd");
}

std::string& trigger_label() {
    static std::string label;
    return label;
}

int16_t list_screen_handler(FourCC, Form* form, uintptr_t, void* pointer, int16_t message,
                            intptr_t a, intptr_t, intptr_t, intptr_t, intptr_t) {
    if (message == formMsgEnterLoop) {
        // Tap the trigger, then choose by typing in the popup list.
        const FormObject* trig = GUI_ObjectFind(form, FCC("trig"));
        // Form position plus trigger position plus 4 puts the click inside the trigger's
        // rectangle.
        HEADLESS().push_click(form->rect.left + trig->rect.left + 4, form->rect.top + trig->rect.top + 4);
        HEADLESS().push_char('b');
        HEADLESS().push_char(13);
    }
    // A control message naming clst writes DONE through the pointer, and that value becomes
    // GUI_FormLoad's result.
    if (message == formMsgControl && a == static_cast<intptr_t>(FCC("clst")))
        *static_cast<FourCC*>(pointer) = FCC("DONE");
    // The trigger's first text is read at closing, when it should show the choice made by typing.
    if (message == formMsgClosing) trigger_label() = GUI_ObjectFind(form, FCC("trig"))->texts[0];
    return 0;
}

TEST_F(WidgetsTest, PopupTriggerInARunningFormTakesTheTypedChoice) {
    trigger_label().clear();
    HEADLESS().show_window(true);
    const FourCC result = GUI_FormLoad(
        FCC("TfLs"), {{formTagHandler, reinterpret_cast<uintptr_t>(&list_screen_handler)}});
    EXPECT_EQ(result, FCC("DONE"));
    EXPECT_EQ(trigger_label(), "Business");
}

} // namespace
} // namespace widgettest
