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
#include <string>
#include <vector>

namespace maintest {

using pwtest::click;
using pwtest::object_text;
using pwtest::press_enter;
using pwtest::Script;
using pwtest::type_text;

inline FourCC tag(const char* t) { return guienv::tag4(t); }

// The program's text for a UTF-8 literal of the test source.
inline std::string cp1252(const char* utf8) { return utf8_to_cp1252(utf8); }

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

// The user closes the window: the main form ends.
inline void close_window() { HEADLESS().push_message({HostMsg::Close, 0, 0, 0, 0}); }

// Clicks the middle of the list row `visibleRow` (counted from the first
// visible row).
inline void click_row(Form* main, int32_t visibleRow) {
    FormObject* list = GUI_ObjectFind(main, tag("LIST"));
    ASSERT_NE(list, nullptr);
    const int32_t height = chooser_of(main)->rowHeight;
    HEADLESS().push_click(main->rect.left + list->rect.left + list->rect.width / 2,
                          main->rect.top + list->rect.top + visibleRow * height + height / 2);
}

// Chooses the menu command by posting it as the menu does.
inline void menu_command(Form* form, const char* command) {
    GUI_FormMenuCommand(form, tag(command));
}

// One store as the tests make it.
struct StoreSpec {
    std::string file;
    std::string name;
    uint16_t category = 0;
    uint32_t flags = 0;  // StoreHeader flags (view-only, not protected...)
    int entries = 1;
    FourCC cipherId = 0; // as stored ('!' form), 0 plain
    uint16_t localLength = 0;
    FourCC icon = 0;
    const char* layout = "LBNK";
    bool isPrivate = false;
};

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

    // Installs the templates without the ready-made stores, as a start
    // that answered dDef with "Überspringen" leaves them (the information
    // store is always made).
    void install_templates() {
        Script script;
        script.on("dDef", [](Form* top) { click(top, 2u); });
        script.start();
        ASSERT_EQ(SAFE_TemplatesInstall(), 0);
        ASSERT_TRUE(script.finished());
    }

    static void make_store(const StoreSpec& s) {
        StoreHeader head{};
        head.flags = s.flags;
        head.icon = s.icon;
        head.cipherId = s.cipherId;
        head.password.length = s.localLength;
        const std::string text =
            "#NM#" + s.name + "#BT#Memo#FM#" + s.layout + "#L1#Eins:#L2#Zwei:";
        std::vector<std::string> entries;
        for (int i = 0; i < s.entries; ++i) entries.push_back("Eintrag " + std::to_string(i));
        make_test_store(s.file.c_str(), head, text.c_str(), entries);
        DbRef* db = nullptr;
        ASSERT_EQ(FILE_Open(&db, volDocuments, "!", s.file.c_str(), fileModeReadWrite), 0);
        ASSERT_EQ(SAFE_StoreCategorySet(db, s.category, s.isPrivate), 0);
        FILE_Close(&db);
    }

    static bool store_exists(const std::string& file) {
        return FILE_Exists(volDocuments, "!", file.c_str());
    }

    // Runs the main screen with the script; false when the script got stuck.
    bool run(Script& script, FourCC* result = nullptr) {
        script.start();
        const FourCC r = SAFE_MainRun();
        if (result) *result = r;
        return script.finished() && !script.stuck();
    }

    TempHome home;
    bool running_ = false;
};

} // namespace maintest
