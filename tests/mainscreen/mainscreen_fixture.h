// The main screen run as the program runs it (SAFE_Init, the main screen,
// SAFE_Shutdown) on the headless host with a fresh home folder, scripted
// input that answers the dialogs it opens, stores made with the record
// layer, and a view of the chooser behind the main form.
#pragma once

#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/dbase/template.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_mainscreen.h"
#include "source/safe/safe_password.h"
#include "tests/safe/password_fixture.h"
#include "tests/support/store_maker.h"
#include "tests/support/test_env.h"
#include "vesk/plat_src/file/dbase.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/host/text_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace maintest {

using pwtest::click;
using pwtest::object_text;
using pwtest::press_enter;
using pwtest::Script;
using pwtest::type_text;

inline FourCC tag(const char* t) {
    return guienv::tag4(t);
}

// The program's text for a UTF-8 literal of the test source.
inline std::string cp1252(const char* utf8) {
    return utf8_to_cp1252(utf8);
}

// The chooser behind the main form: the form's handler context.
inline GetFileState* chooser_of(Form* form) {
    return form ? reinterpret_cast<GetFileState*>(form->handlerContext) : nullptr;
}

// The main form when it is on top and its list has been read.
inline Form* main_ready(Form* top) {
    if (top == nullptr || top->tag != tag("Main")) return nullptr;
    GetFileState* chooser = chooser_of(top);
    return chooser != nullptr && chooser->listValid ? top : nullptr;
}

// The file names of the listed rows, in list order.
inline std::vector<std::string> listed_files(Form* main) {
    std::vector<std::string> files;
    GetFileState* chooser = chooser_of(main);
    for (int32_t row = 0; chooser != nullptr && row < chooser->count; ++row) {
        const char* name = nullptr;
        if (GUI_GetFileEntry(chooser, row, nullptr, nullptr, &name, nullptr, nullptr))
            files.emplace_back(name);
    }
    return files;
}

// The display names the filter handed over, in list order.
inline std::vector<std::string> listed_names(Form* main) {
    std::vector<std::string> names;
    GetFileState* chooser = chooser_of(main);
    for (int32_t row = 0; chooser != nullptr && row < chooser->count; ++row) {
        const void* extra = nullptr;
        if (GUI_GetFileEntry(chooser, row, nullptr, nullptr, nullptr, &extra, nullptr) && extra)
            names.emplace_back(static_cast<const MainRowExtra*>(extra)->name);
    }
    return names;
}

// The file name of the selected row, "" when none.
inline std::string selected_file(Form* main) {
    GetFileState* chooser = chooser_of(main);
    const char* name = nullptr;
    if (chooser == nullptr || chooser->selection < 0 ||
        !GUI_GetFileEntry(chooser, chooser->selection, nullptr, nullptr, &name, nullptr, nullptr))
        return "";
    return name;
}

// The texts of the category popup's list.
inline std::vector<std::string> popup_items(Form* main) {
    std::vector<std::string> items;
    FormObject* list = GUI_ObjectFind(main, tag("LCat"));
    for (int16_t i = 0; list != nullptr && i < list->textCount; ++i)
        items.emplace_back(list->texts[i] ? list->texts[i] : "");
    return items;
}

// A step that acts on the main form once its list has been read.
inline void on_main(Script& script, std::function<void(Form*)> act) {
    script.add([act](Form* top) {
        Form* main = main_ready(top);
        if (main == nullptr) return false;
        act(main);
        return true;
    });
}

// A step that answers whatever dialog is open over the main form with
// Enter, noting its tag.
inline void dismiss(Script& script, FourCC* seen = nullptr) {
    script.add([seen](Form* top) {
        if (top == nullptr || top->tag == tag("Main")) return false;
        if (seen) *seen = top->tag;
        press_enter();
        return true;
    });
}

// The user closes the window: the main form ends.
inline void close_window() {
    HEADLESS().push_message({HostMsg::Close, 0, 0, 0, 0});
}

// Clicks the middle of the list row `visibleRow` (counted from the first
// visible row).
inline void click_row(Form* main, int32_t visibleRow) {
    FormObject* list = GUI_ObjectFind(main, tag("LIST"));
    ASSERT_NE(list, nullptr);
    const int32_t height = chooser_of(main)->rowHeight;
    HEADLESS().push_click(main->rect.left + list->rect.left + list->rect.width / 2,
                          main->rect.top + list->rect.top + visibleRow * height + height / 2);
}

// Runs fn at the event loop's next pump. A step must not run a command
// that opens a dialog itself: the script goes on only once its step has
// returned.
inline constexpr uint32_t kLaterTimer = 0x7E570010;
inline std::function<void()> laterFn;
inline void later(std::function<void()> fn) {
    laterFn = std::move(fn);
    HEADLESS().set_timer(kLaterTimer, 1, [](uint32_t) {
        std::function<void()> fn = std::move(laterFn);
        laterFn = nullptr;
        if (fn) fn();
    });
}

// Chooses the menu command, as the menu does when an item is picked.
inline void menu_command(const char* command) {
    const FourCC cmd = tag(command);
    later([cmd] {
        if (Form* main = GUI_FormFind(tag("Main"))) GUI_FormMenuCommand(main, cmd);
    });
}

// Picks item `item` of the category popup, as the popup does.
inline void choose_category(int16_t item) {
    later([item] {
        Form* main = GUI_FormFind(tag("Main"));
        FormObject* list = main ? GUI_ObjectFind(main, tag("LCat")) : nullptr;
        if (list == nullptr) return;
        GUI_ControlSetValue(list, item);
        GUI_FormSendMessage(main, formMsgControl, static_cast<intptr_t>(list->tag),
                            reinterpret_cast<intptr_t>(list), static_cast<intptr_t>(list->kind), -1,
                            -1);
    });
}

// The title of a record view's layout form, without the blanks in front
// that keep it clear of the store's icon.
inline std::string view_title(Form* view) {
    const char* title = view ? GUI_FormGetTitle(view) : nullptr;
    const std::string text = title ? title : "";
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
}

// The texts of the record view's entry list.
inline std::vector<std::string> view_entries(Form* view) {
    std::vector<std::string> entries;
    FormObject* list = view ? GUI_ObjectFind(view, tag("List")) : nullptr;
    for (int16_t i = 0; list != nullptr && i < list->textCount; ++i)
        entries.emplace_back(list->texts[i] ? list->texts[i] : "");
    return entries;
}

// Installs the templates without the ready-made stores, as a start that
// answered dDef with "Überspringen" leaves them (the information store is
// always made).
inline void install_templates_quietly() {
    Script script;
    script.on("dDef", [](Form* top) { click(top, 2u); });
    script.start();
    ASSERT_EQ(SAFE_TemplatesInstall(), 0);
    ASSERT_TRUE(script.finished());
}

// One store as the tests make it.
struct StoreSpec {
    std::string file;
    std::string name;
    uint16_t category = 0;
    uint32_t flags = 0; // StoreHeader flags (view-only, not protected...)
    int entries = 1;
    FourCC cipherId = 0; // as stored ('!' form), 0 plain
    uint16_t localLength = 0;
    FourCC icon = 0;
    const char* layout = "LST3"; // a list layout, so that the record view opens it
    bool isPrivate = false;
};

// Makes the store in the application folder (the files must be started).
inline void make_store_in(const StoreSpec& s) {
    StoreHeader head{};
    head.flags = s.flags;
    head.icon = s.icon;
    head.cipherId = s.cipherId;
    head.password.length = s.localLength;
    const std::string text = "#NM#" + s.name + "#BT#Memo#FM#" + s.layout + "#L1#Eins:#L2#Zwei:";
    std::vector<std::string> entries;
    for (int i = 0; i < s.entries; ++i)
        entries.push_back("Eintrag " + std::to_string(i));
    make_test_store(s.file.c_str(), head, text.c_str(), entries);
    DbRef* db = nullptr;
    ASSERT_EQ(FILE_Open(&db, volDocuments, "!", s.file.c_str(), fileModeReadWrite), 0);
    ASSERT_EQ(SAFE_StoreCategorySet(db, s.category, s.isPrivate), 0);
    FILE_Close(&db);
}

class MainScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { start(); }
    void TearDown() override {
        while (HEADLESS().pump()) {
        }
        if (running_) SAFE_Shutdown();
        running_ = false;
    }

    void start() {
        ASSERT_EQ(SAFE_Init(), 0);
        running_ = true;
        // What SAFE_Main does before it runs the main screen.
        SAFE_State().volume = 0;
        std::strcpy(SAFE_State().chooserPath, "!");
    }
    void stop() {
        if (running_) SAFE_Shutdown();
        running_ = false;
    }
    void restart() {
        stop();
        start();
    }

    static void install_templates() { install_templates_quietly(); }
    static void make_store(const StoreSpec& s) { make_store_in(s); }

    // Twenty stores of every kind: names out of file order, several
    // categories, view-only and editable, empty ones, one under its own
    // password, icons; the fifth is the last store (the bullet).
    void make_twenty() {
        static const char* const kNames[20] = {
            "Girokonto", "Kreditkarte Visa", "Web Logins",   "Versicherungen", "Tresor",
            "Arbeit",    "Bahn Abo",         "Zugangscodes", "Software",       "Kontakte",
            "Reisen",    "Fitnessstudio",    "WLAN",         "Router",         "Notizen",
            "Steuern",   "Vielflieger",      "Auto",         "Bibliothek",     "Server Root"};
        for (int i = 0; i < 20; ++i) {
            StoreSpec s;
            s.file = "VaultrixData_" + std::to_string(100 + i) + ".PDB";
            s.name = kNames[i];
            s.category = static_cast<uint16_t>(i % 4);
            s.flags = i % 3 == 0 ? storeViewOnly : 0;
            s.entries = i % 5 == 4 ? 0 : i % 3 + 1;
            s.icon = FCC("@i00") + static_cast<FourCC>(i % 10);
            if (i == 7) {
                s.cipherId = FCC("!BF!");
                s.localLength = 6;
            }
            make_store(s);
        }
        std::strcpy(SAFE_Prefs().lastStore, "VaultrixData_104.PDB");
    }

    // Deletes every store of the application folder.
    static void delete_stores() {
        for (const std::string& file : SAFE_StoreFiles(kStoreType))
            FILE_Delete(volDocuments, "!", file.c_str());
    }

    // The display name of a store as SAFE_StoreInfo reads it.
    static std::string display_name(const std::string& file) {
        char name[49] = "";
        SAFE_StoreInfo(volDocuments, "!", file.c_str(), name, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
        return name;
    }

    // The layout tag the store's header names after #FM#, 0 when none.
    static FourCC layout_of(const std::string& file) {
        DbRef* db = nullptr;
        if (FILE_Open(&db, volDocuments, "!", file.c_str(), fileModeRead) != 0) return 0;
        StoreHeader head{};
        char text[2048] = "";
        const bool read = SAFE_HeaderRead(db, &head, text, sizeof text) == 0;
        FILE_Close(&db);
        const char* at = read ? std::strstr(text, "#FM#") : nullptr;
        if (at == nullptr || std::strlen(at) < 8) return 0;
        return FourCC(uint8_t(at[4])) << 24 | FourCC(uint8_t(at[5])) << 16 |
               FourCC(uint8_t(at[6])) << 8 | FourCC(uint8_t(at[7]));
    }

    static bool store_exists(const std::string& file) {
        return FILE_Exists(volDocuments, "!", file.c_str());
    }

    // Runs the main screen with the script; false when the script got
    // stuck (the window is then closed, so that a failing test ends). The
    // script's last step closes the window or expects the screen to end.
    bool run(Script& script, FourCC* result = nullptr) {
        watched() = &script;
        HEADLESS().set_timer(kWatchTimer, 500, &watch);
        script.start();
        const FourCC r = SAFE_MainRun();
        HEADLESS().kill_timer(kWatchTimer);
        watched() = nullptr;
        if (result) *result = r;
        return script.finished() && !script.stuck();
    }

    TempHome home;
    bool running_ = false;

  private:
    static constexpr uint32_t kWatchTimer = 0x7E570011;
    static Script*& watched() {
        static Script* s = nullptr;
        return s;
    }
    // Closes the window when the script is stuck, or when it has finished
    // and the main screen is still open three seconds later: a screen
    // that should have ended by itself did not.
    static void watch(uint32_t) {
        static int finishedTicks = 0;
        if (watched() == nullptr) return;
        finishedTicks = watched()->finished() ? finishedTicks + 1 : 0;
        if (watched()->stuck() || finishedTicks > 6) close_window();
        HEADLESS().set_timer(kWatchTimer, 500, &watch);
    }
};

} // namespace maintest
