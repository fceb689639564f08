// A whole session with every debug channel writing: a global password, a
// new protected store, an entry with a secret field, a copied field, a
// search, and the end of the program. After each step no file outside the
// stores (debug text, journals, preferences, settings, the layout cache,
// key maps, the registry) holds the password, its digest or key bytes, or
// the secret; at the end not even the stores do, and every file and folder
// the program made is private to its owner.
#include "tests/secrets/secrets_fixture.h"

#include "source/safe/safe_settings.h"
#include "tests/recview/recview_fixture.h"
#include "vesk/plat_src/controls/notify.h"

namespace secrettest {
namespace {

using maintest::close_window;
using maintest::main_ready;
using maintest::on_main;
using pwtest::click;
using pwtest::object_text;
using pwtest::press_enter;
using pwtest::Script;
using pwtest::type_text;

constexpr char kPassword[] = "Kraken7Pfad";
constexpr char kSecret[] = "Tresorcode93817";
constexpr char kStoreName[] = "Geheimlager";
constexpr char kTitle[] = "Erster Eintrag";

void answer(Script& script, const char* dialog, const char* password) {
    script.on(dialog, [password](Form*) {
        type_text(password);
        press_enter();
    });
}

// The record view on top: any form but the main screen and the dialogs of
// creating a store.
bool is_view(Form* top) {
    if (top == nullptr) return false;
    for (const char* t : {"Main", "RenI", "Rena", "Temp", "Pass", "Veri", "Find"})
        if (top->tag == maintest::tag(t)) return false;
    return GUI_ObjectFind(top, maintest::tag("Fld1")) != nullptr;
}

FourCC cipher_of(const std::string& file) {
    FourCC cipher = 0;
    SAFE_StoreInfo(volDocuments, "!", file.c_str(), nullptr, nullptr, &cipher, nullptr, nullptr,
                   nullptr);
    return cipher;
}

class Session : public SessionTest {
  protected:

    void SetUp() override {
        SessionTest::SetUp();
        install_templates();
        delete_stores();
        needles_ = needles_for(kPassword, kSecret);
    }
};

TEST_F(Session, NoSecretReachesAnyFileAndEveryFileIsPrivate) {
    std::string storeFile;
    bool copied = false, searched = false, plainWhileUnlocked = false, storeHeldSecret = false;
    Script script;
    // A first global password: unlocked from now on.
    std::string appFolder;
    on_main(script, [&](Form* main) {
        char folder[kFileHostPathMax] = "";
        FILE_BuildHostPath(volDocuments, "!", nullptr, folder, sizeof folder);
        appFolder = folder;
        scan("start", false);
        click(main, "Pass");
    });
    answer(script, "Pass", kPassword);
    answer(script, "Veri", kPassword);
    // A new store; new stores are protected by the global password.
    on_main(script, [&](Form* main) {
        scan("password set", false);
        click(main, "NewI");
    });
    script.on("Temp", [](Form* top) {
        GUI_ControlSetValue(GUI_ObjectFind(top, maintest::tag("List")), 0);
        click(top, "OKAY");
    });
    script.on("Rena", [](Form* top) {
        GUI_ControlSetText(GUI_ObjectFind(top, maintest::tag("NAME")), 0, kStoreName);
        pwtest::press_escape();
    });
    script.on("RenI", [](Form* top) {
        GUI_ControlSetText(GUI_ObjectFind(top, maintest::tag("NAME")), 0, kTitle);
        click(top, "OKAY");
    });
    // The secret goes into the first field, then is copied from it.
    script.add([&](Form* top) {
        if (!is_view(top)) return false;
        scan("store made", true);
        recview::type_into(top, "Fld1", kSecret);
        return true;
    });
    script.add([&](Form* top) {
        if (!is_view(top) || object_text(top, "Fld1") != kSecret) return false;
        FormObject* field = GUI_ObjectFind(top, maintest::tag("Fld1"));
        GUI_FormSetFocus(top, 1, field->tag);
        GUI_ControlSetValue(field, 3);
        pwtest::menu_command(top, "COPY");
        return true;
    });
    script.add([&](Form* top) {
        if (!is_view(top) || HEADLESS().clipboard != kSecret) return false;
        copied = true;
        scan("field copied", true);
        click(top, "OKAY");
        return true;
    });
    // A search through every store for the entry's title.
    on_main(script, [&](Form* main) {
        storeFile = maintest::selected_file(main);
        plainWhileUnlocked = cipher_of(storeFile) == 0;
        scan("entry saved", true);
        // The scanner itself must see the secret where it is plain: in the
        // store while the password is unlocked.
        storeHeldSecret = !scan_folder(home.path(), needles_, "probe", false).empty();
        maintest::menu_command("Find");
    });
    script.on("Find", [](Form* top) {
        GUI_FormSetFocus(top, 1, maintest::tag("Text"));
        type_text("Erster");
    });
    script.add([](Form* top) {
        if (top == nullptr || top->tag != maintest::tag("Find") ||
            object_text(top, "Text") != "Erster")
            return false;
        click(top, "Find");
        return true;
    });
    script.add([&](Form* top) {
        if (top == nullptr || top->tag != maintest::tag("Find") ||
            object_text(top, "Info") != "Suche abgeschlossen.")
            return false;
        searched = recview::items(top).empty() ? false : true;
        scan("searched", true);
        click(top, "OKAY");
        return true;
    });
    on_main(script, [&](Form*) {
        scan("before exit", true);
        close_window();
    });
    ASSERT_TRUE(run(script));
    stop();

    EXPECT_TRUE(copied);
    EXPECT_TRUE(searched) << "the search found the entry";
    ASSERT_FALSE(storeFile.empty());
    EXPECT_TRUE(plainWhileUnlocked) << "the store was plain while the password was unlocked";
    EXPECT_TRUE(storeHeldSecret) << "the scanner finds the secret in the plain store";
    EXPECT_FALSE(console_lines().empty()) << "the console channel wrote during the session";
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::exists(appFolder + "/" + kDbgTextFile, ec))
        << "the debug text file was written and scanned";
    EXPECT_TRUE(HEADLESS().clipboard.empty()) << "the copied secret left the clipboard";

    scan("after exit", false);
    EXPECT_EQ(found_, std::vector<std::string>{});
    EXPECT_EQ(loose_modes(home.path()), std::vector<std::string>{});
    start();
    EXPECT_NE(cipher_of(storeFile), 0u) << "enciphered at the end of the program";
}

// A suspend while a store is open in the record view enciphers the store
// under the view's feet; the view still holds the store open, so the
// journal of the last change stays beside it. It must not keep the plain
// entries the suspend just enciphered.
TEST_F(Session, SuspendWithTheStoreOpenLeavesNoPlainJournal) {
    std::string storeFile;
    bool suspended = false;
    Script script;
    on_main(script, [](Form* main) { click(main, "Pass"); });
    answer(script, "Pass", kPassword);
    answer(script, "Veri", kPassword);
    on_main(script, [](Form* main) { click(main, "NewI"); });
    script.on("Temp", [](Form* top) {
        GUI_ControlSetValue(GUI_ObjectFind(top, maintest::tag("List")), 0);
        click(top, "OKAY");
    });
    script.on("Rena", [](Form*) { pwtest::press_escape(); });
    script.on("RenI", [](Form* top) {
        GUI_ControlSetText(GUI_ObjectFind(top, maintest::tag("NAME")), 0, kTitle);
        click(top, "OKAY");
    });
    script.add([](Form* top) {
        if (!is_view(top)) return false;
        recview::type_into(top, "Fld1", kSecret);
        return true;
    });
    // A second entry: the first is written with its secret, and the store
    // is changed once more while the view holds it open.
    script.add([](Form* top) {
        if (!is_view(top) || object_text(top, "Fld1") != kSecret) return false;
        click(top, "NewI");
        return true;
    });
    script.on("RenI", [](Form* top) {
        GUI_ControlSetText(GUI_ObjectFind(top, maintest::tag("NAME")), 0, "Zweiter");
        click(top, "OKAY");
    });
    script.add([&](Form* top) {
        if (!is_view(top) || recview::items(top).size() < 2) return false;
        storeFile = SAFE_Prefs().lastStore;
        SYS_NotifyBroadcast(notifySuspend, 0, 0);
        suspended = SAFE_State().globalPassword[0] == '\0';
        scan("suspended with the view open", false);
        return true;
    });
    // The view closes itself; the main screen asks for the password again.
    answer(script, "PGlo", kPassword);
    on_main(script, [&](Form*) {
        scan("unlocked again", true);
        close_window();
    });
    ASSERT_TRUE(run(script));
    stop();
    EXPECT_TRUE(suspended) << "the suspend locked the global password";
    scan("after exit", false);
    EXPECT_EQ(found_, std::vector<std::string>{});
}

} // namespace
} // namespace secrettest
