// Secrets on the clipboard: cleared once the set delay has passed on the
// virtual clock (also while a dialog runs), left alone when the user copied
// something else, never with the delay 0, armed again by a later secret,
// cleared at shut-down; a field's cut and copy while the guard is on; and
// the fields text of "Alle Felder kopieren" read back by "einfügen".
#include "source/safe/safe_clipboard.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_settings.h"

#include "tests/support/gui_env.h"
#include "tests/support/test_env.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kSecond = 1000;
constexpr const char* kSecret = "PIN 4711";

// Runs every host timer that is due, as any event loop does.
void pump() {
    while (HEADLESS().pump()) {
    }
}

void pass(uint32_t milliseconds) {
    HEADLESS().advance(milliseconds);
    pump();
}

// The settings file with the given lines, read as the program reads it at
// start-up.
void use_settings(const std::string& lines) {
    if (!lines.empty()) write_host_file(SAFE_SettingsPath(), lines);
    ASSERT_EQ(SAFE_SettingsLoad(), 0);
}

class Clipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        HOST_Install(&HEADLESS());
        HEADLESS().clipboard.clear();
        use_settings("");
    }
    void TearDown() override {
        // Nothing armed here may fire in the next test.
        SAFE_ClipboardGuardFields(false);
        SAFE_ClipboardClearNow();
        HEADLESS().clipboard.clear();
    }

    TempHome home;
};

TEST_F(Clipboard, SecretIsClearedOnceTheDelayHasPassed) {
    struct Case {
        const char* settings;
        uint32_t delaySeconds; // 0: never cleared
    } cases[] = {
        {"", 30},
        {"ClipboardClearSeconds = 5\n", 5},
        {"ClipboardClearSeconds = 0\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        use_settings(c.settings);
        ASSERT_TRUE(SAFE_ClipboardPutSecret(kSecret));
        EXPECT_EQ(HEADLESS().clipboard, kSecret);
        if (c.delaySeconds == 0) {
            pass(24 * 3600 * kSecond);
            EXPECT_EQ(HEADLESS().clipboard, kSecret) << "the delay 0 never clears";
            continue;
        }
        pass(c.delaySeconds * kSecond - 1);
        EXPECT_EQ(HEADLESS().clipboard, kSecret) << "one millisecond early";
        pass(1);
        EXPECT_EQ(HEADLESS().clipboard, "");
    }
}

TEST_F(Clipboard, TextTheUserCopiedMeanwhileIsLeftAlone) {
    struct Case {
        const char* meanwhile;
    } cases[] = {
        {"Einkaufsliste"},
        {"PIN 47111"}, // the secret with one character more
        {"PIN 471"},   // and one less
        {""},          // the user emptied it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        ASSERT_TRUE(SAFE_ClipboardPutSecret(kSecret));
        HEADLESS().clipboard = c.meanwhile;
        pass(30 * kSecond);
        EXPECT_EQ(HEADLESS().clipboard, c.meanwhile);
        SAFE_ClipboardClearNow();
        EXPECT_EQ(HEADLESS().clipboard, c.meanwhile) << "nor at exit";
    }
}

TEST_F(Clipboard, ALaterSecretStartsTheDelayAgain) {
    ASSERT_TRUE(SAFE_ClipboardPutSecret("erstes"));
    pass(20 * kSecond);
    ASSERT_TRUE(SAFE_ClipboardPutSecret("zweites"));
    pass(10 * kSecond);
    EXPECT_EQ(HEADLESS().clipboard, "zweites") << "the first secret's delay no longer counts";
    pass(20 * kSecond - 1);
    EXPECT_EQ(HEADLESS().clipboard, "zweites");
    pass(1);
    EXPECT_EQ(HEADLESS().clipboard, "");
}

TEST_F(Clipboard, AClearedSecretIsForgotten) {
    ASSERT_TRUE(SAFE_ClipboardPutSecret(kSecret));
    SAFE_ClipboardClearNow();
    EXPECT_EQ(HEADLESS().clipboard, "");
    // The user copies the same text from elsewhere: no old delay or exit
    // takes it away.
    HEADLESS().clipboard = kSecret;
    pass(60 * kSecond);
    SAFE_ClipboardClearNow();
    EXPECT_EQ(HEADLESS().clipboard, kSecret);
}

// A host whose clipboard refuses every text, as one without a display.
class RefusingHost : public HeadlessHost {
  public:
    bool set_clipboard_text(const char*) override { return false; }
};

TEST_F(Clipboard, AClipboardThatRefusesArmsNothing) {
    RefusingHost refusing;
    HOST_Install(&refusing);
    EXPECT_FALSE(SAFE_ClipboardPutSecret(kSecret));
    HOST_Install(&HEADLESS());
    EXPECT_EQ(refusing.until_next_timer(), -1) << "no clearing was armed";
}

TEST(ClipboardAtExit, ShutdownClearsOnlyTheProgramsOwnSecret) {
    struct Case {
        const char* meanwhile; // null: the clipboard still holds the secret
        const char* after;
    } cases[] = {
        {nullptr, ""},
        {"Einkaufsliste", "Einkaufsliste"},
    };
    for (const Case& c : cases) {
        TempHome home;
        HOST_Install(&HEADLESS());
        ASSERT_EQ(SAFE_Init(), 0);
        ASSERT_TRUE(SAFE_ClipboardPutSecret(kSecret));
        if (c.meanwhile) HEADLESS().clipboard = c.meanwhile;
        EXPECT_EQ(SAFE_Shutdown(), 0);
        EXPECT_EQ(HEADLESS().clipboard, c.after);
        EXPECT_EQ(HEADLESS().until_next_timer(), -1) << "nothing left to fire after the end";
        HEADLESS().clipboard.clear();
    }
}

// ---- A running dialog and its field ------------------------------------------

// What the dialog's handler does when its loop starts: type into the field
// "name", select it all and cut or copy it through the edit menu.
FourCC& edit_command() {
    static FourCC command = 0;
    return command;
}

int16_t dialog_handler(FourCC, Form* form, uintptr_t, void*, int16_t message, intptr_t, intptr_t,
                       intptr_t, intptr_t, intptr_t) {
    if (message != formMsgEnterLoop || edit_command() == 0) return 0;
    FormObject* name = GUI_ObjectFind(form, FCC("name"));
    GUI_ControlSetValue(name, 1);
    GUI_ControlCommand(name, ctlInsert, reinterpret_cast<intptr_t>("Kennwort 9"));
    GUI_ControlCommand(name, ctlSelectAll);
    GUI_FormMenuCommand(form, edit_command());
    return 0;
}

// What the clipboard held at chosen moments while the dialog ran.
std::vector<std::string>& samples() {
    static std::vector<std::string> list;
    return list;
}

constexpr uint32_t kSampleTimer = FCC("Tsmp");
constexpr uint32_t kLastSampleTimer = FCC("Tend");

void take_sample(uint32_t) { samples().push_back(HEADLESS().clipboard); }

// The last sample closes the dialog with Enter.
void take_last_sample(uint32_t id) {
    take_sample(id);
    HEADLESS().push_char(13);
}

class ClipboardInDialog : public Clipboard {
  protected:
    void SetUp() override {
        Clipboard::SetUp();
        ASSERT_TRUE(modules.start(guienv::kFormManager));
        HEADLESS().show_window(true);
        samples().clear();
        edit_command() = 0;
    }
    void TearDown() override {
        HEADLESS().kill_timer(kSampleTimer);
        HEADLESS().kill_timer(kLastSampleTimer);
        Clipboard::TearDown();
        modules.stop();
    }

    // Runs the test dialog idle until the samples at `before` and `after`
    // milliseconds from now have been taken.
    void run_dialog(uint32_t before, uint32_t after) {
        HEADLESS().set_timer(kSampleTimer, before, take_sample);
        HEADLESS().set_timer(kLastSampleTimer, after, take_last_sample);
        GUI_FormLoad(FCC("TfDl"), {{formTagHandler, reinterpret_cast<uintptr_t>(&dialog_handler)}});
    }

    guienv::GuiModules modules;
};

TEST_F(ClipboardInDialog, TheDelayPassesWhileADialogWaitsForInput) {
    ASSERT_TRUE(SAFE_ClipboardPutSecret(kSecret));
    run_dialog(30 * kSecond - 200, 30 * kSecond + 200);
    EXPECT_EQ(samples(), (std::vector<std::string>{kSecret, ""}));
}

TEST_F(ClipboardInDialog, FieldCutAndCopyAreClearedOnlyWhileGuarded) {
    struct Case {
        FourCC command;
        bool guarded;
        const char* atEnd; // after the delay
    } cases[] = {
        {FCC("COPY"), true, ""},
        {FCC("CUTT"), true, ""},
        {FCC("COPY"), false, "Kennwort 9"},
        {FCC("CUTT"), false, "Kennwort 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.guarded ? "guarded " : "unguarded ") +
                     (c.command == FCC("COPY") ? "copy" : "cut"));
        samples().clear();
        edit_command() = c.command;
        SAFE_ClipboardGuardFields(c.guarded);
        run_dialog(30 * kSecond - 200, 30 * kSecond + 200);
        EXPECT_EQ(samples(), (std::vector<std::string>{"Kennwort 9", c.atEnd}));
        SAFE_ClipboardGuardFields(false);
        HEADLESS().clipboard.clear();
    }
}

TEST_F(ClipboardInDialog, TurningTheGuardOffStopsWatchingFields) {
    SAFE_ClipboardGuardFields(true);
    SAFE_ClipboardGuardFields(false);
    edit_command() = FCC("COPY");
    run_dialog(30 * kSecond - 200, 30 * kSecond + 200);
    EXPECT_EQ(samples(), (std::vector<std::string>{"Kennwort 9", "Kennwort 9"}));
}

// ---- The fields text -------------------------------------------------------------

struct Fields {
    std::string f[10];
};

TEST(FieldsText, CopyBuildsTheTextThatPasteReadsBack) {
    struct Case {
        const char* name;
        Fields fields;
        std::string text; // worked out by hand
    } cases[] = {
        {"plain",
         {{"Girokonto", "DE89 3704", "Berlin", "1234", "a", "b", "c", "d", "e", "Notiz"}},
         "\n\"Girokonto\",\"DE89 3704\",\"Berlin\",\"1234\",\"a\",\"b\",\"c\",\"d\",\"e\",\"Notiz\""},
        {"all empty", {}, "\n\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\""},
        {"empty between",
         {{"", "x", "", "", "", "", "", "", "y", ""}},
         "\n\"\",\"x\",\"\",\"\",\"\",\"\",\"\",\"\",\"y\",\"\""},
        {"line breaks and quotes",
         {{"Zeile 1\nZeile 2", "\"zitiert\"", "a,b", "\"\"", "", "", "", "", "", "Ende\n"}},
         "\n" R"("Zeile 1)" "\n" R"(Zeile 2",""zitiert"","a,b","""","","","","","","Ende)" "\n\""},
        {"Windows-1252", {{"Gr\xFC\xDF" "e \x80", "", "", "", "", "", "", "", "", ""}},
         "\n\"Gr\xFC\xDF" "e \x80\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* in[10];
        for (int i = 0; i < 10; ++i) in[i] = c.fields.f[i].c_str();
        const std::string text = SAFE_FieldsTextBuild(in);
        EXPECT_EQ(text, c.text);
        Fields out;
        EXPECT_EQ(SAFE_FieldsTextParse(text, out.f), 10);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(out.f[i], c.fields.f[i]) << "field " << i + 1;
    }
}

TEST(FieldsText, NullFieldsAreEmpty) {
    const char* in[10] = {"a", nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, "j"};
    EXPECT_EQ(SAFE_FieldsTextBuild(in), "\n\"a\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"j\"");
}

TEST(FieldsText, PasteReadsWhatItCanAndLeavesTheRestEmpty) {
    struct Case {
        std::string text;
        int count;
        Fields fields;
    } cases[] = {
        // The quote as the first or the second character; fewer values.
        {"\"a\",\"b\",\"c\"", 3, {{"a", "b", "c"}}},
        {"\n\"Bank\"", 1, {{"Bank"}}},
        {"x\"a\",\"b\"", 2, {{"a", "b"}}},
        {"\"\"", 1, {{""}}},
        {"\"", 1, {}},
        // The last value ends one character before the end, whatever that is.
        {"\"a\",\"bc", 2, {{"a", "b"}}},
        {"\"a\",\"b\"\n", 2, {{"a", "b\""}}},
        // More than ten values: the tenth ends at its separator, the rest is
        // left out.
        {"\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"10\",\"11\"", 10,
         {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}}},
        // Not a fields text.
        {"", 0, {}},
        {"Girokonto", 0, {}},
        {"\n\n\"a\"", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Fields out;
        for (std::string& f : out.f) f = "old";
        EXPECT_EQ(SAFE_FieldsTextParse(c.text, out.f), c.count);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(out.f[i], c.fields.f[i]) << "field " << i + 1;
    }
}

TEST(FieldsText, AFieldHoldingTheSeparatorSplitsAndPushesTheRestOn) {
    const char* in[10] = {"a\",\"b", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    Fields out;
    EXPECT_EQ(SAFE_FieldsTextParse(SAFE_FieldsTextBuild(in), out.f), 10);
    const Fields expected{{"a", "b", "2", "3", "4", "5", "6", "7", "8", "9"}};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out.f[i], expected.f[i]) << "field " << i + 1;
}

} // namespace
