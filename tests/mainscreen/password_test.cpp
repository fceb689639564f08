// The global password on the main screen: set through the selector, asked
// for at start or on access, the time-out and the re-lock after a suspend,
// and the stores enciphered again when the screen closes.
#include "tests/mainscreen/mainscreen_fixture.h"

namespace maintest {
namespace {

using pwtest::password_record;

constexpr char kPassword[] = "geheim";
const std::string kAssigned = "   - Zugewiesen -   ";

FourCC cipher_of(const std::string& file) {
    FourCC cipher = 0xFFFFFFFF;
    EXPECT_EQ(SAFE_StoreInfo(volDocuments, "!", file.c_str(), nullptr, nullptr, &cipher, nullptr,
                             nullptr, nullptr),
              0);
    return cipher;
}

// Types the password into the dialog on top and confirms it.
void answer(Script& script, const char* dialog, const char* password) {
    script.on(dialog, [password](Form*) {
        type_text(password);
        press_enter();
    });
}

void cancel(Script& script, const char* dialog) {
    script.on(dialog, [](Form* top) { click(top, "CANC"); });
}

class MainPasswords : public MainScreenTest {
  protected:
    void SetUp() override {
        MainScreenTest::SetUp();
        install_templates();
        delete_stores();
        make_store({"VaultrixData_1.PDB", "Bank", 0, 0, 2});
        make_store({"VaultrixData_2.PDB", "Karten", 0, 0, 1});
    }

    // A global password with both stores enciphered under it.
    void protect(uint8_t flags) {
        SafePrefs& prefs = SAFE_Prefs();
        prefs.passwordFlags = flags;
        prefs.globalPassword = password_record(kPassword);
        for (const char* file : {"VaultrixData_1.PDB", "VaultrixData_2.PDB"})
            ASSERT_EQ(SAFE_StoreCrypt(1, file, SAFE_PreferredCipher(), kPassword, false), 0);
        ASSERT_NE(cipher_of("VaultrixData_1.PDB"), 0u);
    }

    static bool enciphered() {
        return cipher_of("VaultrixData_1.PDB") != 0 && cipher_of("VaultrixData_2.PDB") != 0;
    }
};

// The selector sets a first global password: it is unlocked at once, the
// label says so, and the stores are enciphered under it when the screen
// closes.
TEST_F(MainPasswords, GlobalPasswordSetThroughTheSelector) {
    std::string before, after, unlocked;
    Script script;
    on_main(script, [&](Form* main) {
        before = object_text(main, "Pass");
        click(main, "Pass");
    });
    answer(script, "Pass", kPassword);
    answer(script, "Veri", kPassword);
    on_main(script, [&](Form* main) {
        after = object_text(main, "Pass");
        unlocked = SAFE_State().globalPassword;
        close_window();
    });
    ASSERT_TRUE(run(script));
    EXPECT_EQ(before, " - Nicht zugewiesen - ");
    EXPECT_EQ(after, kAssigned);
    EXPECT_EQ(unlocked, kPassword);
    const PasswordRecord expected = password_record(kPassword);
    EXPECT_EQ(std::memcmp(&SAFE_Prefs().globalPassword, &expected, sizeof expected), 0);
    EXPECT_TRUE(enciphered()) << "locked when the main screen closed";
    EXPECT_STREQ(SAFE_State().globalPassword, "") << "and forgotten";
}

// Asked for at start: entering it deciphers the stores for the session;
// closing enciphers them again.
TEST_F(MainPasswords, AskedAtStartDeciphersForTheSession) {
    protect(0);
    bool plainWhileOpen = false;
    std::string label;
    Script script;
    answer(script, "PGlo", kPassword);
    on_main(script, [&](Form* main) {
        plainWhileOpen = !enciphered() && cipher_of("VaultrixData_1.PDB") == 0;
        label = object_text(main, "Pass");
        close_window();
    });
    FourCC result = 0;
    ASSERT_TRUE(run(script, &result));
    EXPECT_NE(result, kMainResultQuit);
    EXPECT_TRUE(plainWhileOpen);
    EXPECT_EQ(label, kAssigned);
    EXPECT_TRUE(enciphered());
}

// A cancelled start-up password ends the program; the stores stay locked.
TEST_F(MainPasswords, CancelledStartupPasswordEndsTheProgram) {
    protect(0);
    Script script;
    cancel(script, "PGlo");
    FourCC result = 0;
    ASSERT_TRUE(run(script, &result));
    EXPECT_EQ(result, kMainResultQuit);
    EXPECT_TRUE(enciphered());
}

// Asked for on access: nothing at start; choosing a protected store asks,
// a cancel leaves everything as it was, the password opens it.
TEST_F(MainPasswords, AskedOnAccessBeforeAProtectedStoreIsOpened) {
    protect(prefAskOnAccess);
    std::string statusLocked, title;
    std::vector<std::string> entries;
    bool plainAfter = false;
    Script script;
    on_main(script, [&](Form* main) {
        char name[kFileListNameMax] = "VaultrixData_1.PDB";
        char status[kGfDescSize] = "";
        uint32_t icon = 0;
        SAFE_MainDescribe(0, volDocuments, "!", name, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                          nullptr, false, &icon, status, kGfDescSize);
        statusLocked = status;
        click_row(main, 0);
    });
    cancel(script, "PGlo");
    on_main(script, [](Form* main) { click_row(main, 0); });
    answer(script, "PGlo", kPassword);
    script.on("LST3", [&](Form* view) {
        plainAfter = cipher_of("VaultrixData_2.PDB") == 0;
        title = view_title(view);
        entries = view_entries(view);
        click(view, "OKAY");
    });
    on_main(script, [](Form*) { close_window(); });
    ASSERT_TRUE(run(script));
    EXPECT_EQ(statusLocked, "Globales Pw.");
    EXPECT_EQ(title, "Bank");
    EXPECT_EQ(entries, (std::vector<std::string>{"Eintrag 0", "Eintrag 1"}))
        << "the view shows the deciphered entries";
    EXPECT_TRUE(plainAfter) << "every store under the global password was deciphered";
    EXPECT_STREQ(SAFE_Prefs().lastStore, "VaultrixData_1.PDB") << "opened after the password";
    EXPECT_TRUE(enciphered());
}

// With the time-out on and asked on access, the first event after the
// time-out enciphers the stores and forgets the password.
TEST_F(MainPasswords, TimeOutLocksTheStores) {
    protect(prefAskOnAccess | prefTimeoutOn);
    SAFE_Prefs().timeout = 600;
    bool lockedAgain = false;
    Script script;
    on_main(script, [](Form* main) { click(main, "Pass"); }); // asks first: locked
    answer(script, "PGlo", kPassword);
    cancel(script, "Pass"); // no change to the password itself
    on_main(script, [](Form*) {
        ASSERT_FALSE(enciphered());
        HEADLESS().advance(601 * 1000);
    });
    script.add([&](Form* top) {
        if (main_ready(top) == nullptr || SAFE_State().globalPassword[0] != '\0') return false;
        lockedAgain = enciphered();
        close_window();
        return true;
    });
    ASSERT_TRUE(run(script));
    EXPECT_TRUE(lockedAgain);
}

// An import that adopts a global password changes the preference behind
// the screen's back; the next event shows it in the selector.
TEST_F(MainPasswords, AdoptedPasswordUpdatesTheSelector) {
    bool updated = false;
    Script script;
    on_main(script, [](Form*) {
        SAFE_Prefs().globalPassword = password_record(kPassword);
        SAFE_GlobalAdopt(kPassword);
    });
    script.add([&](Form* top) {
        Form* main = main_ready(top);
        if (main == nullptr || object_text(main, "Pass") != kAssigned) return false;
        updated = true;
        close_window();
        return true;
    });
    ASSERT_TRUE(run(script));
    EXPECT_TRUE(updated);
}

// Asked for at start, a password asked again (after the time-out, or after
// a suspend locked the stores) and cancelled ends the program.
enum class Reask { TimeOut, Suspend };

class MainReask : public MainPasswords, public ::testing::WithParamInterface<Reask> {};

TEST_P(MainReask, CancelledRequestEndsTheProgram) {
    protect(prefTimeoutOn);
    SAFE_Prefs().timeout = 600;
    Script script;
    answer(script, "PGlo", kPassword);
    on_main(script, [](Form*) {
        if (GetParam() == Reask::TimeOut)
            HEADLESS().advance(601 * 1000);
        else
            SAFE_OnSuspend(FCC("SUSP"), 0, 0);
    });
    cancel(script, "PGlo");
    FourCC result = 0;
    ASSERT_TRUE(run(script, &result));
    EXPECT_EQ(result, kMainResultQuit);
    EXPECT_TRUE(enciphered());
}

INSTANTIATE_TEST_SUITE_P(Requests, MainReask, ::testing::Values(Reask::TimeOut, Reask::Suspend),
                         [](const ::testing::TestParamInfo<Reask>& info) {
                             return info.param == Reask::TimeOut ? "TimeOut" : "Suspend";
                         });

} // namespace
} // namespace maintest
