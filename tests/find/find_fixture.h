// The search dialog driven by scripted input on the headless host: stores
// made with the record layer in the application folder, the dialog run
// with a script that types, clicks and reads the result lists, and the
// whole store files read as bytes to show what a search left behind.
#pragma once

#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/safe/safe_find.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_password.h"
#include "tests/safe/password_fixture.h"
#include "tests/stores/store_gui_fixture.h"
#include "tests/support/store_maker.h"
#include "vesk/plat_src/gui/controls.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace findtest {

using alerttest::cp1252;
using alerttest::repo_lines;
using pwtest::password_record;
using pwtest::Script;

// A header text of a three-field list layout.
inline std::string header_text(const std::string& name) {
    return "#NM#" + name + "#BT#Memo#FM#LST3#L1#Konto#L2#PIN#L3#Ort#L4##L5##L6##L7##L8##L9##LA#";
}

inline std::vector<std::string> texts_of(Form* form, const char* tag) {
    std::vector<std::string> out;
    FormObject* o = form ? GUI_ObjectFind(form, guienv::tag4(tag)) : nullptr;
    for (int16_t i = 0; o != nullptr && i < o->textCount; ++i)
        out.push_back(o->texts[i] ? o->texts[i] : "");
    return out;
}

// What one search showed: the three lists, and every dialog that came up
// over the search form while it ran (in order, by tag).
struct Outcome {
    std::vector<std::string> lines, files, positions;
    std::vector<std::string> dialogs;
    std::string info;
};

inline std::string tag_text(FourCC tag) {
    return std::string{char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
}

class FindTest : public storetest::SafeDialogTest {
  protected:
    // A plain store: name, hash-separated entries; private marks record 0
    // secret.
    void make(const char* file, const std::string& name, const std::vector<std::string>& entries,
              bool isPrivate = false) {
        StoreHeader head{};
        make_test_store(file, head, header_text(name).c_str(), entries);
        if (isPrivate) {
            DbRef* db = nullptr;
            ASSERT_EQ(FILE_Open(&db, volDocuments, "!", file, fileModeReadWrite), 0);
            ASSERT_EQ(SAFE_StoreCategorySet(db, 0, true), 0);
            FILE_Close(&db);
        }
    }

    // A store enciphered with cipher under password: its own local
    // password, or (local false) the global one, which then exists.
    void make_enciphered(const char* file, const std::string& name,
                         const std::vector<std::string>& entries, FourCC cipher,
                         const char* password, bool local) {
        StoreHeader head{};
        if (local) head.password = password_record(password);
        make_test_store(file, head, header_text(name).c_str(), entries);
        if (!local) SAFE_Prefs().globalPassword = password_record(password);
        ASSERT_EQ(SAFE_StoreCrypt(1, file, cipher, password, local), 0);
    }

    std::string file_bytes(const char* file) {
        std::ifstream in(app_host_path(file), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // Runs the dialog: types text, sets Loco, clicks Suchen, lets answer
    // handle any dialog that comes up over the search form (it returns
    // false for one it does not expect, which is then confirmed with
    // Enter), reads the lists once Info says the search is done, then calls
    // after with the top form (whichever it is) until it reports that it is
    // done, and closes the search form with Fertig.
    Outcome search(const std::string& text, bool loco,
                   std::function<bool(Form*)> answer = nullptr,
                   std::function<bool(Form*)> after = nullptr) {
        Outcome out;
        Script script;
        script.on("Find", [&](Form* top) {
            if (!text.empty()) {
                GUI_FormSetFocus(top, 1, FCC("Text"));
                pwtest::type_text(text);
            }
            GUI_ControlSetValue(GUI_ObjectFind(top, FCC("Loco")), loco ? 1 : 0);
        });
        script.add([&](Form* top) {
            if (top == nullptr || top->tag != FCC("Find")) return false;
            if (pwtest::object_text(top, "Text") != text) return false;
            pwtest::click(top, "Find");
            return true;
        });
        script.add([&](Form* top) {
            if (top == nullptr) return false;
            if (top->tag != FCC("Find")) {
                out.dialogs.push_back(tag_text(top->tag));
                if (answer == nullptr || !answer(top)) pwtest::press_enter();
                return false;
            }
            out.info = pwtest::object_text(top, "Info");
            if (out.info != "Suche abgeschlossen." && !(text.empty() && !out.dialogs.empty()))
                return false;
            out.lines = texts_of(top, "List");
            out.files = texts_of(top, "File");
            out.positions = texts_of(top, "Rcrd");
            return true;
        });
        if (after) script.add([after](Form* top) { return after(top); });
        script.on("Find", [](Form* top) { pwtest::click(top, "OKAY"); });
        script.start();
        EXPECT_EQ(SAFE_FindDialog(), 0);
        EXPECT_TRUE(script.finished());
        EXPECT_FALSE(script.stuck());
        return out;
    }
};

} // namespace findtest
