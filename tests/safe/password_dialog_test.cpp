// The password dialogs driven by scripted keys and clicks: asking until the
// digest matches, the change dialog's asterisk rules and verification, the
// random password button, and the selector label.
#include "tests/safe/password_fixture.h"

#include "vesk/plat_src/host/text_convert.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace pwtest {
namespace {

constexpr char kAlphabet[] = "abcdefhkmnprstuvwxyzABCDEFHKMNPRSTUVWXYZ23456789";

bool same_password(const PasswordRecord& a, const PasswordRecord& b) {
    return a.length == b.length && std::memcmp(a.digest, b.digest, sizeof a.digest) == 0;
}

// ---- Asking -----------------------------------------------------------------

class PasswordAsk : public PasswordTest {};

TEST_F(PasswordAsk, MatchingPasswordIsAcceptedAndRemembered) {
    const PasswordRecord record = record_for("geheim");
    Script script;
    bool dialogMarked = false;
    // The global variant of SAFE_PasswordAsk (third argument true) opens the form tagged PGlo, and
    // the local one (false) opens PEnt, as the next tests show. The flag can only be seen set from
    // inside this handler, while the dialog is up.
    script.on("PGlo", [&](Form*) {
        dialogMarked = SAFE_State().passwordDialogOpen != 0;
        type_text("geheim");
        press_enter();
    });
    script.start();
    EXPECT_EQ(SAFE_PasswordAsk(&record, nullptr, true), 0);
    EXPECT_TRUE(script.finished());
    EXPECT_STREQ(SAFE_LastPassword(), "geheim");
    EXPECT_TRUE(dialogMarked) << "DOZE must see that a password is being typed";
    // Once SAFE_PasswordAsk has returned, the dialog flag must be cleared again, so nothing later
    // takes the dialog as still open.
    EXPECT_EQ(SAFE_State().passwordDialogOpen, 0);
}

TEST_F(PasswordAsk, LocalDialogTakesTheTitleGiven) {
    const PasswordRecord record = record_for("lokal");
    Script script;
    std::string title;
    script.on("PEnt", [&](Form* top) {
        // The title is read from the open form, so it shows what SAFE_PasswordAsk gave the dialog
        // and not the resource's own title.
        title = GUI_FormGetTitle(top);
        type_text("lokal");
        press_enter();
    });
    script.start();
    EXPECT_EQ(SAFE_PasswordAsk(&record, "Meine Bank", false), 0);
    EXPECT_EQ(title, "Meine Bank");
}

TEST_F(PasswordAsk, WrongPasswordShowsPBadAndAsksAgainWithAnEmptyField) {
    const PasswordRecord record = record_for("richtig");
    Script script;
    // The sentinel tells a second PGlo handler that never ran apart from one that read an empty
    // field.
    std::string fieldAfterBad = "unset";
    script.on("PGlo", [](Form*) {
        type_text("falsch");
        press_enter();
    });
    script.on("PBad", [](Form*) { press_enter(); });
    // PGlo has two handlers, and the test relies on them being used in order: the first answers
    // the first showing, this one answers the showing after the PBad alert.
    script.on("PGlo", [&](Form* top) {
        fieldAfterBad = object_text(top, "Pass");
        type_text("richtig");
        press_enter();
    });
    script.start();
    EXPECT_EQ(SAFE_PasswordAsk(&record, nullptr, true), 0);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(fieldAfterBad, "") << "the wrong password does not stay in the field";
    EXPECT_STREQ(SAFE_LastPassword(), "richtig");
}

TEST_F(PasswordAsk, CancelOrEmptyInputGivesUp) {
    const PasswordRecord record = record_for("geheim");
    struct Case {
        const char* name;
        std::function<void(Form*)> act;
    };
    const Case cases[] = {
                {"Abbruch", [](Form* top) { click(top, "CANC"); }},
        {"empty field", [](Form*) { press_enter(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wipe comes first, so a password left by the previous case cannot make the
        // empty-string check pass.
        SAFE_LastPasswordWipe();
        Script script;
        script.on("PGlo", c.act);
        script.start();
        // Both cancelling and confirming an empty field must give -1 and leave no last password.
        EXPECT_EQ(SAFE_PasswordAsk(&record, nullptr, true), -1);
        EXPECT_TRUE(script.finished());
        EXPECT_STREQ(SAFE_LastPassword(), "");
    }
}

TEST_F(PasswordAsk, ThirtyOneCharactersAreAcceptedAndTheFieldTakesNoMore) {
    const std::string longest(31, 'p');
    const PasswordRecord record = record_for(longest.c_str());
    Script script;
    std::string typed;
    // The window's event queue holds 20 events: type in runs of 7.
    script.on("PEnt", [](Form*) { type_text(std::string(7, 'p')); });
    // The steps use have = 7, 14, 21 and 28. Each waits until the field holds the previous run
    // before typing 7 more, so 7 + 4 × 7 = 35 keys are sent in all, four more than the field may
    // take.
    for (size_t have = 7; have < 35; have += 7) {
        script.add([have](Form* top) {
            // Returning false leaves the step waiting, so it does not type before the earlier keys
            // have reached the field.
            if (object_text(top, "Pass").size() < std::min<size_t>(have, 31)) return false;
            type_text(std::string(7, 'p'));
            return true;
        });
    }
    // The last step presses Enter only once the field holds 31 characters, and keeps the field's
    // text so the test can check that no more got in.
    script.add([&](Form* top) {
        typed = object_text(top, "Pass");
        if (typed.size() < 31) return false;
        press_enter();
        return true;
    });
    script.start();
    EXPECT_EQ(SAFE_PasswordAsk(&record, nullptr, false), 0);
    EXPECT_EQ(typed.size(), 31u);
}

TEST_F(PasswordAsk, KeypadTypesIntoThePasswordField) {
    const PasswordRecord record = record_for("120");
    Script script;
    // 1, 2, 3, backspace, 0, then the keypad's enter; one click at a time,
    // each after the field shows the one before.
    struct Press {
        const char* key;
        const char* fieldBefore;
    };
    const Press presses[] = {{"Key1", ""},  {"Key2", "1"},  {"Key3", "12"},
                             {"KBks", "123"}, {"Key0", "12"}, {"KEnt", "120"}};
    for (const Press& p : presses) {
        script.add([p](Form* top) {
            // The step also checks that the top form is PGlo, so a click never lands on another
            // form. The field must already show the previous press: after 1, 2, 3 it reads "123",
            // backspace makes it "12", and 0 makes it "120" before KEnt confirms.
            if (top == nullptr || top->tag != guienv::tag4("PGlo") ||
                object_text(top, "Pass") != p.fieldBefore)
                return false;
            click(top, p.key);
            return true;
        });
    }
    script.start();
    EXPECT_EQ(SAFE_PasswordAsk(&record, nullptr, true), 0);
    EXPECT_TRUE(script.finished());
    EXPECT_STREQ(SAFE_LastPassword(), "120");
}

TEST_F(PasswordAsk, MaskPreferenceHidesTheTyping) {
    const PasswordRecord record = record_for("x");
    // Both mask settings are tried. The handler reads objMasked on the Pass field and cancels, so
    // the return value of SAFE_PasswordAsk is not checked.
    for (uint8_t mask : {0, 1}) {
        SAFE_Prefs().maskPasswords = mask;
        Script script;
        bool masked = false;
        script.on("PGlo", [&](Form* top) {
            masked = (GUI_ObjectFind(top, guienv::tag4("Pass"))->flags & objMasked) != 0;
            click(top, "CANC");
        });
        script.start();
        SAFE_PasswordAsk(&record, nullptr, true);
        EXPECT_EQ(masked, mask != 0);
    }
}

TEST_F(PasswordAsk, TypingForgetsAnArmedWakeTimer) {
    const PasswordRecord record = record_for("x");
    // The timer is armed before asking, and even a cancelled dialog must leave it disarmed.
    SAFE_State().wakeTimerArmed = 1;
    Script script;
    script.on("PGlo", [](Form* f) { click(f, "CANC"); });
    script.start();
    SAFE_PasswordAsk(&record, nullptr, true);
    EXPECT_EQ(SAFE_State().wakeTimerArmed, 0);
}

// ---- Changing -----------------------------------------------------------------

class PasswordChange : public PasswordTest {};

// One run of the change dialog: the record before, the script, and whether
// the record must end as the password "neu" (true) or as before (false).
struct ChangeCase {
    const char* name;
    const char* before; // "" for no password
    // Registers this case's dialog handlers on a fresh Script for each run.
    std::function<void(Script&)> steps;
    const char* after; // the password the record ends with; "" for none
    const char* alertSeen;
};

// The form is not used; typing goes to whatever field has focus, and Enter confirms.
void type_and_ok(Form*, const std::string& text) {
    type_text(text);
    press_enter();
}

// The Pass field starts with one asterisk per character of the old password. Confirming it
// unchanged keeps the old record. Anything typed after the asterisks brings up pAst and also keeps
// the old record. Asterisks typed into an empty field set no password.
const ChangeCase kChangeCases[] = {
    {"new password, verified", "",
     [](Script& s) {
         s.on("Pass", [](Form* f) { type_and_ok(f, "neu"); });
         s.on("Veri", [](Form* f) { type_and_ok(f, "neu"); });
     },
     "neu", nullptr},
    {"asterisks left untouched keep the old password", "alt123",
     [](Script& s) { s.on("Pass", [](Form*) { press_enter(); }); }, "alt123", nullptr},
    {"a character appended to the asterisks", "alt123",
     [](Script& s) {
         s.on("Pass", [](Form* f) { type_and_ok(f, "x"); });
         s.on("pAst", [](Form*) { press_enter(); });
     },
     "alt123", "pAst"},
    {"only asterisks typed over an empty field", "",
     [](Script& s) { s.on("Pass", [](Form* f) { type_and_ok(f, "***"); }); }, "", nullptr},
    {"mismatch shows pDif and asks again", "alt",
     [](Script& s) {
         // With "alt" the field starts as "***", so three backspaces empty it before "neu" is
         // typed.
         s.on("Pass", [](Form*) {
             // Select the asterisks and type over them.
             press_key(guienv::vkBack, 8);
             press_key(guienv::vkBack, 8);
             press_key(guienv::vkBack, 8);
             type_text("neu");
             press_enter();
         });
         s.on("Veri", [](Form* f) { type_and_ok(f, "nue"); });
         s.on("pDif", [](Form*) { press_enter(); });
         s.on("Veri", [](Form* f) { type_and_ok(f, "neu"); });
     },
     "neu", "pDif"},
    {"same length, other text in Veri", "",
     [](Script& s) {
         // The two texts are equally long but differ, which still counts as a mismatch. The later
         // cancel leaves the record with no password, as it was before.
         s.on("Pass", [](Form* f) { type_and_ok(f, "abcd"); });
         s.on("Veri", [](Form* f) { type_and_ok(f, "abce"); });
         s.on("pDif", [](Form*) { press_enter(); });
         s.on("Veri", [](Form* f) { click(f, "CANC"); });
     },
     "", "pDif"},
    {"verification cancelled", "alt",
     [](Script& s) {
         s.on("Pass", [](Form*) {
             for (int i = 0; i < 3; ++i) press_key(guienv::vkBack, 8);
             type_text("neu");
             press_enter();
         });
         s.on("Veri", [](Form* f) { click(f, "CANC"); });
     },
     "alt", nullptr},
    {"Dele clears the password", "alt",
     [](Script& s) { s.on("Pass", [](Form* f) { click(f, "Dele"); }); }, "", nullptr},
    {"cancelled", "alt", [](Script& s) { s.on("Pass", [](Form* f) { click(f, "CANC"); }); }, "alt",
     nullptr},
};

TEST_F(PasswordChange, AsteriskRulesVerificationAndDelete) {
    for (const ChangeCase& c : kChangeCases) {
        SCOPED_TRACE(c.name);
        SAFE_LastPasswordWipe();
        // An empty before-text starts from a zeroed record, the same value that same_password
        // compares against for "no password".
        PasswordRecord record = c.before[0] ? record_for(c.before) : PasswordRecord{};
        Script script;
        c.steps(script);
        script.start();
        EXPECT_EQ(SAFE_PasswordChange(&record), 0);
        EXPECT_TRUE(script.finished());
        EXPECT_FALSE(script.stuck());
        const PasswordRecord want = c.after[0] ? record_for(c.after) : PasswordRecord{};
        EXPECT_TRUE(same_password(record, want)) << "length " << record.length;
        // The pad field must stay zero in every case, whatever the dialog did to the password.
        EXPECT_EQ(record.pad, 0);
        // The last password is expected only when the record got a new, non-empty password. For
        // example "alt" to "neu" expects "neu", while the Dele case, "alt" to "", expects "".
        const bool changed = std::strcmp(c.before, c.after) != 0 && c.after[0] != '\0';
        EXPECT_STREQ(SAFE_LastPassword(), changed ? c.after : "");
    }
}

TEST_F(PasswordChange, FieldStartsWithOneAsteriskPerCharacter) {
    PasswordRecord record = record_for("sieben7");
    Script script;
    std::string preset;
    script.on("Pass", [&](Form* top) {
        preset = object_text(top, "Pass");
        click(top, "CANC");
    });
    script.start();
    SAFE_PasswordChange(&record);
    // "sieben7" has 7 characters, so the field starts with 7 asterisks.
    EXPECT_EQ(preset, "*******");
}

// ---- Random passwords ---------------------------------------------------------

class RandomPassword : public PasswordTest {};

// The alert's buttons are tagged 1 to 7: Abbruch, then the lengths 5 to 10.
TEST_F(RandomPassword, EachButtonGivesItsLengthFromTheAlphabet) {
    // Buttons 2 to 7 give lengths 5 to 10, so the expected length is button + 3: button 2 gives 5
    // and button 7 gives 10.
    for (uint32_t button = 2; button <= 7; ++button) {
        SCOPED_TRACE(button);
        PasswordRecord record{};
        Script script;
        std::string made;
        uint32_t focus = 0;
        script.on("Pass", [](Form* f) { click(f, "Rand"); });
        script.on("Rand", [button](Form* f) { click(f, button); });
        // This second Pass handler runs after the Rand alert has closed, and reads what the button
        // put into the field.
        script.on("Pass", [&](Form* f) {
            made = object_text(f, "Pass");
            focus = f->textFocus;
            click(f, "CANC");
        });
        script.start();
        SAFE_PasswordChange(&record);
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(made.size(), button + 3);
        EXPECT_EQ(made.find_first_not_of(kAlphabet), std::string::npos) << made;
        EXPECT_EQ(focus, guienv::tag4("Pass"));
    }
}

TEST_F(RandomPassword, AbbruchLeavesTheFieldButFocusesIt) {
    PasswordRecord record = record_for("abc");
    Script script;
    std::string text;
    uint32_t focus = 0;
    script.on("Pass", [](Form* f) {
        // Focus is moved off the field first, so the check below shows that Abbruch (button 1)
        // puts focus back while the "***" for "abc" stays.
        GUI_FormSetFocus(f, 1, kGuiNoFocus);
        click(f, "Rand");
    });
    script.on("Rand", [](Form* f) { click(f, 1); });
    script.on("Pass", [&](Form* f) {
        text = object_text(f, "Pass");
        focus = f->textFocus;
        click(f, "CANC");
    });
    script.start();
    SAFE_PasswordChange(&record);
    EXPECT_EQ(text, "***");
    EXPECT_EQ(focus, guienv::tag4("Pass"));
}

TEST_F(RandomPassword, CharactersSpreadOverTheWholeAlphabet) {
    std::map<char, int> counts;
    char text[11];
    // 1920 passwords of 10 characters make 19200 characters, 400 per alphabet character for an
    // even draw.
    for (int i = 0; i < 1920; ++i) {
        ASSERT_TRUE(SAFE_RandomPasswordText(text, 10));
        ASSERT_EQ(std::strlen(text), 10u);
        for (const char* p = text; *p; ++p) counts[*p]++;
    }
    // 19200 characters, 400 expected for each of the 48.
    EXPECT_EQ(counts.size(), 48u) << "only alphabet characters, and all of them";
    for (const char* p = kAlphabet; *p; ++p) {
        EXPECT_GE(counts[*p], 300) << *p;
        EXPECT_LE(counts[*p], 500) << *p;
    }
    for (char bad : std::string("gijloqGIJLOQ01")) EXPECT_EQ(counts.count(bad), 0u) << bad;
    // Taking every random byte modulo 48 would draw the first 16 characters
    // 6 times in 256 and the others 5 times: 450 against 375 on average.
    // For a fair draw the two averages differ by about 6 (one standard
    // deviation); 30 is five of them.
    double first = 0, rest = 0;
    // The first 16 alphabet characters are summed apart from the other 32, so that their
    // per-character averages can be compared.
    for (int i = 0; i < 48; ++i) (i < 16 ? first : rest) += counts[kAlphabet[i]];
    // A modulo-48 draw would give averages of about 450 and 375, a gap of 75, far above the limit
    // of 30.
    EXPECT_LT(std::abs(first / 16 - rest / 32), 30.0);
}

TEST_F(RandomPassword, OtherEventsAreNotTaken) {
    Form* form = nullptr;
    ASSERT_EQ(GUI_FormOpen(&form, guienv::tag4("Pass"), 0, FCC("FORM")), 0);
    // A control event from another button (OKAY) must not be taken: the handler returns 0.
    EXPECT_EQ(SAFE_RandomPassword(form->tag, form, 0, nullptr, formMsgControl, FCC("OKAY"), 0, 0,
                                  0, 0),
              0);
    // A tick event is not taken either, even though it carries the Rand tag.
    EXPECT_EQ(SAFE_RandomPassword(form->tag, form, 0, nullptr, formMsgTick, FCC("Rand"), 0, 0, 0,
                                  0),
              0);
    GUI_FormClose(&form);
}

// ---- Selector label -----------------------------------------------------------

TEST_F(PasswordTest, SelectorLabelSaysWhetherAPasswordIsSet) {
    Form* form = nullptr;
    ASSERT_EQ(GUI_FormOpen(&form, guienv::tag4("Veri"), 0, FCC("FORM")), 0);
    const PasswordRecord none{};
    const PasswordRecord some = record_for("x");
    struct Case {
        const PasswordRecord* record;
        const char* label;
    };
    // A zeroed record and a null record both give the "Nicht zugewiesen" label. The two labels
    // also differ in their padding spaces, which the comparison checks exactly.
    const Case cases[] = {{&some, "   - Zugewiesen -   "},
                          {&none, " - Nicht zugewiesen - "},
                          {nullptr, " - Nicht zugewiesen - "}};
    for (const Case& c : cases) {
        EXPECT_EQ(SAFE_SetPasswordLabel(form, guienv::tag4("Prmt"), c.record), 0);
        EXPECT_EQ(object_text(form, "Prmt"), c.label);
    }
    // A tag that no object on the form has makes SAFE_SetPasswordLabel return nonzero.
    EXPECT_NE(SAFE_SetPasswordLabel(form, guienv::tag4("None"), &some), 0);
    GUI_FormClose(&form);
}

} // namespace
} // namespace pwtest
