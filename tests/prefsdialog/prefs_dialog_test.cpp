// The preferences dialogs (forms Pref and DPrf) driven by scripted input:
// every control shows its preference and stores what the user chose, the
// custom text size and the time-out are brought into range, Abbruch keeps
// everything, and confirming applies the display settings to every open
// form.
#include "tests/prefsdialog/prefs_fixture.h"

#include <functional>
#include <sstream>

namespace prefstest {
namespace {

using pwtest::click;
using pwtest::type_text;

// The offsets where two preference blocks differ, for failure messages.
std::string differences(const SafePrefs& a, const SafePrefs& b) {
    // Lists every byte offset where a and b differ, for example " @12: 3 != 4". int{} makes the
    // bytes print as numbers rather than characters.
    std::ostringstream out;
    const auto* pa = reinterpret_cast<const uint8_t*>(&a);
    const auto* pb = reinterpret_cast<const uint8_t*>(&b);
    for (size_t i = 0; i < sizeof(SafePrefs); ++i)
        if (pa[i] != pb[i]) out << " @" << i << ": " << int{pa[i]} << " != " << int{pb[i]};
    return out.str();
}

// One row per control. before sets the starting preferences, shown checks that the opened dialog
// reflects them, act makes the user's change, and after applies the change that should result to a
// copy.
struct Binding {
    const char* name;
    const char* form;
    std::function<void(SafePrefs&)> before;
    std::function<void(Form*)> shown; // what the filled dialog must show
    std::function<void(Form*)> act;   // what the user changes
    std::function<void(SafePrefs&)> after;
};

// Built once as a function-local static. This keeps the rows alive for the whole test, so
// references to them stay valid.
const std::vector<Binding>& bindings() {
    static const std::vector<Binding> table = {
        {"RCat on", "Pref", [](SafePrefs& p) { p.rememberCategory = 0; },
         [](Form* f) { EXPECT_EQ(value_of(f, "RCat"), 0); }, [](Form* f) { click(f, "RCat"); },
         [](SafePrefs& p) { p.rememberCategory = 1; }},
        {"Mask off", "Pref", [](SafePrefs& p) { p.maskPasswords = 1; },
         [](Form* f) { EXPECT_EQ(value_of(f, "Mask"), 1); }, [](Form* f) { click(f, "Mask"); },
         [](SafePrefs& p) { p.maskPasswords = 0; }},
        {"LEnc cipher", "Pref", [](SafePrefs& p) { p.cipherIndex = 3; },
         [](Form* f) {
             // The list offers five ciphers. cipherIndex 3 selects item 3, and the trigger TEnc
             // shows that item's text.
             EXPECT_EQ(items_of(f, "LEnc"), (std::vector<std::string>{"- None -", "XOR", "MDC/MD5-128",
                                                                      "Blowfish-128", "AES-128"}));
             EXPECT_EQ(value_of(f, "LEnc"), 3);
             EXPECT_EQ(text_of(f, "TEnc"), "Blowfish-128");
         },
         [](Form* f) { set_value(f, "LEnc", 4); }, [](SafePrefs& p) { p.cipherIndex = 4; }},
        {"LPas ask at start", "Pref", [](SafePrefs& p) { p.passwordFlags = 0x03; },
         [](Form* f) {
             // cp1252 turns the German text into the encoding the dialog's strings use, so the
             // umlaut compares equal.
             EXPECT_EQ(items_of(f, "LPas"),
                       (std::vector<std::string>{"Programmstart",
                                                 alerttest::cp1252("Zugriff auf geschütz. Datenspeicher")}));
             EXPECT_EQ(value_of(f, "LPas"), 1);
             EXPECT_EQ(text_of(f, "TPas"), alerttest::cp1252("Zugriff auf geschütz. Datenspeicher"));
         },
         [](Form* f) { set_value(f, "LPas", 0); }, [](SafePrefs& p) { p.passwordFlags = 0x02; }},
        {"LPas ask on access", "Pref", [](SafePrefs& p) { p.passwordFlags = 0x04; },
         [](Form* f) { EXPECT_EQ(text_of(f, "TPas"), "Programmstart"); },
         [](Form* f) { set_value(f, "LPas", 1); }, [](SafePrefs& p) { p.passwordFlags = 0x05; }},
        {"Expi on", "Pref", [](SafePrefs& p) { p.passwordFlags = 0x05; },
         [](Form* f) { EXPECT_EQ(value_of(f, "Expi"), 0); }, [](Form* f) { click(f, "Expi"); },
         [](SafePrefs& p) { p.passwordFlags = 0x07; }},
        {"Powr off", "Pref", [](SafePrefs& p) { p.passwordFlags = 0x04; },
         [](Form* f) { EXPECT_EQ(value_of(f, "Powr"), 1); }, [](Form* f) { click(f, "Powr"); },
         [](SafePrefs& p) { p.passwordFlags = 0x00; }},
        {"Mins", "Pref", [](SafePrefs& p) { p.timeout = 1800; },
         [](Form* f) { EXPECT_EQ(text_of(f, "Mins"), "30"); }, [](Form* f) { set_text(f, "Mins", "45"); },
         [](SafePrefs& p) { p.timeout = 2700; }},
        {"Mins of less than a minute", "Pref", [](SafePrefs& p) { p.timeout = 30; },
         [](Form* f) { EXPECT_EQ(text_of(f, "Mins"), "1"); }, [](Form*) {},
         [](SafePrefs& p) { p.timeout = 60; }},
        {"FanL", "DPrf", [](SafePrefs& p) { p.fontOption = 1; },
         [](Form* f) {
             EXPECT_EQ(value_of(f, "FanL"), 1);
             EXPECT_EQ(text_of(f, "FanT"), "Ein");
         },
         [](Form* f) { set_value(f, "FanL", 0); }, [](SafePrefs& p) { p.fontOption = 0; }},
        {"SizT", "DPrf", [](SafePrefs& p) { p.textSize = 125; },
         [](Form* f) {
             // Size 125 selects only SizL. The other presets and the custom button stay off.
             EXPECT_EQ(value_of(f, "SizL"), 1);
             for (const char* t : {"SizT", "SizS", "SizH", "SizC"}) EXPECT_EQ(value_of(f, t), 0) << t;
         },
         [](Form* f) { click(f, "SizT"); }, [](SafePrefs& p) { p.textSize = 75; }},
        {"SizS", "DPrf", [](SafePrefs& p) { p.textSize = 75; },
         [](Form* f) { EXPECT_EQ(value_of(f, "SizT"), 1); }, [](Form* f) { click(f, "SizS"); },
         [](SafePrefs& p) { p.textSize = 100; }},
        {"SizL", "DPrf", [](SafePrefs& p) { p.textSize = 140; },
         [](Form* f) { EXPECT_EQ(value_of(f, "SizH"), 1); }, [](Form* f) { click(f, "SizL"); },
         [](SafePrefs& p) { p.textSize = 125; }},
        {"SizH", "DPrf", [](SafePrefs& p) { p.textSize = 100; },
         [](Form* f) { EXPECT_EQ(value_of(f, "SizS"), 1); }, [](Form* f) { click(f, "SizH"); },
         [](SafePrefs& p) { p.textSize = 140; }},
        {"SizC shown for a size of its own", "DPrf", [](SafePrefs& p) { p.textSize = 110; },
         [](Form* f) {
             // 110 matches no preset, so the custom button is on and its number field shows the
             // size.
             EXPECT_EQ(value_of(f, "SizC"), 1);
             EXPECT_EQ(text_of(f, "SizN"), "110");
             for (const char* t : {"SizT", "SizS", "SizL", "SizH"}) EXPECT_EQ(value_of(f, t), 0) << t;
         },
         [](Form* f) { set_text(f, "SizN", "180"); }, [](SafePrefs& p) { p.textSize = 180; }},
        {"SizC chosen", "DPrf", [](SafePrefs& p) { p.textSize = 100; },
         [](Form* f) { EXPECT_EQ(value_of(f, "SizC"), 0); },
         [](Form* f) {
             // Choosing the custom button alone keeps 100. The typed 90 is what makes it the
             // stored size.
             click(f, "SizC");
             set_text(f, "SizN", "90");
         },
         [](SafePrefs& p) { p.textSize = 90; }},
        {"preset after a size of its own", "DPrf", [](SafePrefs& p) { p.textSize = 110; },
         [](Form*) {}, [](Form* f) { click(f, "SizS"); }, [](SafePrefs& p) { p.textSize = 100; }},
        {"Snd0", "DPrf", [](SafePrefs& p) { p.clickSound = 100; },
         [](Form* f) {
             // clickSound 100 shows as Snd1 and 0 as Snd0. Each row flips to the other.
             EXPECT_EQ(value_of(f, "Snd1"), 1);
             EXPECT_EQ(value_of(f, "Snd0"), 0);
         },
         [](Form* f) { click(f, "Snd0"); }, [](SafePrefs& p) { p.clickSound = 0; }},
        {"Snd1", "DPrf", [](SafePrefs& p) { p.clickSound = 0; },
         [](Form* f) { EXPECT_EQ(value_of(f, "Snd0"), 1); }, [](Form* f) { click(f, "Snd1"); },
         [](SafePrefs& p) { p.clickSound = 100; }},
    };
    return table;
}

using PrefsDialog = PrefsDialogTest;

TEST_F(PrefsDialog, EveryBindingShowsAndStoresItsPreference) {
    for (const Binding& b : bindings()) {
        SCOPED_TRACE(b.name);
        SafePrefs& prefs = SAFE_Prefs();
        b.before(prefs);
        // expected differs from the starting block only by what after changes. Any other byte the
        // dialog alters makes the memcmp fail, and differences names the offset.
        SafePrefs expected = prefs;
        b.after(expected);
        Script script;
        // Capturing b by reference is fine because it refers into the static table.
        script.on(b.form, [&b](Form* top) {
            b.shown(top);
            b.act(top);
        });
        // A second step for the same form confirms, once the first step has checked and changed
        // the controls.
        script.on(b.form, [](Form* top) { click(top, "OKAY"); });
        script.start();
        SAFE_PrefsDialog(guienv::tag4(b.form));
        EXPECT_TRUE(script.finished());
        EXPECT_FALSE(script.stuck());
        EXPECT_EQ(std::memcmp(&prefs, &expected, sizeof prefs), 0) << differences(prefs, expected);
        SAFE_PrefsDefaults(&prefs, alerttest::kWindowWidth);
        default_names(prefs);
    }
}

// The number typed into the custom size, and what the text size becomes.
TEST_F(PrefsDialog, CustomSizeIsKeptWithinFiftyToTwoHundred) {
    // Typed text and the size it should give. Values below 50 become 50, values above 200 become
    // 200, and 50, 199 and 200 are kept as typed.
    const struct {
        const char* typed;
        int16_t size;
    } cases[] = {{"20", 50}, {"300", 200}, {"0", 50}, {"50", 50}, {"200", 200}, {"199", 199}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SAFE_Prefs().textSize = 100;
        Script script;
        script.on("DPrf", [](Form* top) {
            click(top, "SizC");
            set_text(top, "SizN", "");
        });
        // Clicking the field gives it the focus for the typing step.
        script.on("DPrf", [](Form* top) { click(top, "SizN"); });
        // c is captured by reference. It stays valid because the whole script runs inside this
        // loop iteration.
        script.on("DPrf", [&c](Form*) { type_text(c.typed); });
        script.on("DPrf", [&c](Form* top) {
            EXPECT_EQ(text_of(top, "SizN"), c.typed);
            click(top, "OKAY");
        });
        script.start();
        SAFE_PrefsDialog(FCC("DPrf"));
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(SAFE_Prefs().textSize, c.size);
        // Confirming also passes the clamped size to font option 2, which the fixture set to 100.
        EXPECT_EQ(FNT_GetOption(2), c.size) << "the font table draws at the new size";
    }
}

// A 10-minute time-out (600 s) is cleared and "0" is typed. The stored value is expected to be 60,
// one minute.
TEST_F(PrefsDialog, TimeOutOfNoMinutesBecomesOneMinute) {
    SAFE_Prefs().timeout = 600;
    Script script;
    script.on("Pref", [](Form* top) {
        set_text(top, "Mins", "");
        click(top, "Mins");
    });
    script.on("Pref", [](Form*) { type_text("0"); });
    script.on("Pref", [](Form* top) {
        EXPECT_EQ(text_of(top, "Mins"), "0");
        click(top, "OKAY");
    });
    script.start();
    SAFE_PrefsDialog(FCC("Pref"));
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(uint32_t{SAFE_Prefs().timeout}, 60u);
}

TEST_F(PrefsDialog, AbbruchChangesNothing) {
    SafePrefs& prefs = SAFE_Prefs();
    prefs.passwordFlags = 0x02;
    prefs.timeout = 900;
    const SafePrefs before = prefs;
    Script script;
    // One step per click, so that each toggle runs in its own step.
    for (const char* t : {"RCat", "Mask", "Expi", "Powr"})
        script.on("Pref", [t](Form* top) { click(top, t); });
    script.on("Pref", [](Form* top) {
        set_value(top, "LEnc", 1);
        set_value(top, "LPas", 1);
        set_text(top, "Mins", "3");
    });
    script.on("Pref", [](Form* top) {
        // Checks that the clicks really toggled the control. Without this, an unchanged result
        // after Abbruch would prove nothing.
        EXPECT_EQ(value_of(top, "RCat"), 1) << "the clicks reached the dialog";
        click(top, "CANC");
    });
    script.on("DPrf", [](Form* top) { click(top, "SizH"); });
    script.on("DPrf", [](Form* top) { click(top, "Snd0"); });
    script.on("DPrf", [](Form* top) {
        set_value(top, "FanL", 0);
        // SizH is selected in the dialog, yet after CANC none of the display values may change.
        EXPECT_EQ(value_of(top, "SizH"), 1);
        click(top, "CANC");
    });
    script.start();
    SAFE_PrefsDialog(FCC("Pref"));
    SAFE_PrefsDialog(FCC("DPrf"));
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(std::memcmp(&prefs, &before, sizeof prefs), 0) << differences(prefs, before);
    // The font options and the click volume keep the values the fixture's SetUp gave them.
    EXPECT_EQ(FNT_GetOption(2), 100);
    EXPECT_EQ(FNT_GetOption(1), 1);
    EXPECT_EQ(SYS_GetClickVolume(), 100);
}

// The settings dialog leaves the display settings alone, even a text size
// of 0 that stands for "as the font table has it".
TEST_F(PrefsDialog, SettingsDialogKeepsTheTextSize) {
    // Text size 0 with the font at 125. Confirming the Pref dialog must leave both as they are.
    SAFE_Prefs().textSize = 0;
    FNT_SetOption(2, 125);
    Script script;
    script.on("Pref", [](Form* top) { click(top, "OKAY"); });
    script.start();
    SAFE_PrefsDialog(FCC("Pref"));
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(SAFE_Prefs().textSize, 0);
    EXPECT_EQ(FNT_GetOption(2), 125);
}

int16_t height_of(Form* form, const char* tag) {
    FormObject* o = object(form, tag);
    // Returns -1 for a missing tag, so an absent object shows up as a failed comparison instead of
    // a null dereference.
    return o != nullptr ? o->rect.height : -1;
}

// Confirming the display settings applies them at once: the font table,
// the click volume, and every open form laid out again at the new size,
// as a form opened afresh at that size is.
TEST_F(PrefsDialog, ConfirmingAppliesAndLaysOutEveryOpenForm) {
    SAFE_Prefs().textSize = 100;
    Form* bottom = nullptr;
    Form* middle = nullptr;
    ASSERT_EQ(GUI_FormOpen(&bottom, FCC("Temp"), 0, FCC("FORM")), 0);
    ASSERT_EQ(GUI_FormOpen(&middle, FCC("ECat"), 0, FCC("FORM")), 0);
    const int16_t hintBefore = height_of(bottom, "Hint");
    const int16_t fieldBefore = height_of(middle, "Cat1");
    bottom->flags &= ~formNeedsRedraw;
    middle->flags &= ~formNeedsRedraw;

    Script script;
    script.on("DPrf", [](Form* top) { click(top, "SizH"); });
    script.on("DPrf", [](Form* top) { click(top, "Snd0"); });
    script.on("DPrf", [](Form* top) {
        set_value(top, "FanL", 0);
        click(top, "OKAY");
    });
    script.start();
    SAFE_PrefsDialog(FCC("DPrf"));
    EXPECT_TRUE(script.finished());
    // SizH gives 140, FanL 0 sets font option 1 to 0, and Snd0 sets the click volume to 0.
    EXPECT_EQ(FNT_GetOption(2), 140);
    EXPECT_EQ(FNT_GetOption(1), 0);
    EXPECT_EQ(SYS_GetClickVolume(), 0);

    Form* freshTemp = nullptr;
    Form* freshECat = nullptr;
    // Forms opened afresh at the new size serve as the layout the relaid open forms must match.
    ASSERT_EQ(GUI_FormOpen(&freshTemp, FCC("Temp"), 0, FCC("FORM")), 0);
    ASSERT_EQ(GUI_FormOpen(&freshECat, FCC("ECat"), 0, FCC("FORM")), 0);
    // Each open form's object must grow and reach the same height as in the fresh copy.
    EXPECT_GT(height_of(bottom, "Hint"), hintBefore);
    EXPECT_EQ(height_of(bottom, "Hint"), height_of(freshTemp, "Hint"));
    EXPECT_GT(height_of(middle, "Cat1"), fieldBefore);
    EXPECT_EQ(height_of(middle, "Cat1"), height_of(freshECat, "Cat1"));
    EXPECT_NE(bottom->flags & formNeedsRedraw, 0u);
    EXPECT_NE(middle->flags & formNeedsRedraw, 0u);
    // The forms are closed in the reverse order of opening.
    GUI_FormClose(&freshECat);
    GUI_FormClose(&freshTemp);
    GUI_FormClose(&middle);
    GUI_FormClose(&bottom);
}

} // namespace
} // namespace prefstest
