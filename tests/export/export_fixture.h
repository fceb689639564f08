// Export and import driven through the record view on the headless host:
// stores made with the record layer, the view run with scripted input,
// files read back byte for byte and stores read back with the independent
// Palm database reader.
#pragma once

#include "source/dbase/record_store.h"
#include "source/dbase/store_open.h"
#include "source/safe/safe_export_file.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_password.h"
#include "tests/safe/password_fixture.h"
#include "tests/stores/store_gui_fixture.h"
#include "tests/support/pdb_oracle.h"
#include "tests/support/store_maker.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/menus.h"

#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

namespace exporttest {

using alerttest::cp1252;
using pwtest::menu_command;
using pwtest::Script;

constexpr const char* kStoreA = "VaultrixData_201.PDB";
constexpr const char* kStoreB = "VaultrixData_202.PDB";
constexpr const char* kCsvName = "Saved_Data.csv";

// A header text with the layout tag and labels (missing ones empty).
inline std::string header_text(const std::string& name, const std::string& layout,
                               std::vector<std::string> labels) {
    labels.resize(10);
    std::string out = "#NM#" + name + "#BT#Notizen#FM#" + layout;
    const char* tags[10] = {"#L1#", "#L2#", "#L3#", "#L4#", "#L5#",
                            "#L6#", "#L7#", "#L8#", "#L9#", "#LA#"};
    for (int i = 0; i < 10; ++i) out += tags[i] + labels[size_t(i)];
    return out;
}

// An entry record as the format defines it: the title and ten fields, each
// followed by its NUL. Missing fields are empty.
inline std::string entry_bytes(const std::string& title, std::vector<std::string> fields) {
    fields.resize(10);
    std::string out = title + '\0';
    for (const std::string& f : fields) out += f + '\0';
    return out;
}


// Runs a command that no menu bar carries as a menu would run it: from the
// message pump while the view's loop waits, so that the dialogs it opens
// see the script's next steps.
inline void view_command(Form* form, const char* command) {
    static Form* target;
    static FourCC pending;
    target = form;
    pending = guienv::tag4(command);
    HEADLESS().set_timer(0x7E570E01, 1, [](uint32_t) { GUI_FormMenuCommand(target, pending); });
}

// A step that lets the view's loop run a few rounds (so that whatever a
// command was going to show would be on top by then).
inline void let_run(Script& script) {
    script.add([n = 0](Form*) mutable { return ++n > 5; });
}

inline std::string text_of(Form* form, const char* tag) { return pwtest::object_text(form, tag); }

// The message of the alert on top.
inline std::string alert_message(Form* form) {
    FormObject* mess = alerttest::first_of_kind(form, FCC("MESS"));
    return mess != nullptr ? GUI_ControlText(mess) : "";
}

// Entries of a list store whose layout (LST3) shows fields 1 to 3 and keeps
// the memo (field 10); fields 4 to 9 hold text the form does not show.
inline std::vector<std::string> flyer_entries() {
    return {"Condor#DE#4711#keine#x4#x5#x6#x7#x8#x9#Gold bis 2027",
            "Lufthansa#LH#992 113#Meilen verfallen#q4###q7###Senator",
            "Swiss#LX#A-17########"};
}

inline std::string flyer_header() {
    return header_text("Vielflieger", "LST3", {"Airline", "Nummer", cp1252("Einschränkungen")});
}

// What the export of the whole flyer store must write, worked out by hand:
// the name and ten labels, then per entry its title, the three fields the
// layout shows, six empty columns and the memo.
inline const char kFlyerCsv[] =
    "\"Vielflieger\",\"Airline\",\"Nummer\",\"Einschr\xe4nkungen\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n"
    "\"Condor\",\"DE\",\"4711\",\"keine\",\"\",\"\",\"\",\"\",\"\",\"\",\"Gold bis 2027\"\n"
    "\"Lufthansa\",\"LH\",\"992 113\",\"Meilen verfallen\",\"\",\"\",\"\",\"\",\"\",\"\",\"Senator\"\n"
    "\"Swiss\",\"LX\",\"A-17\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n";

class ExportTest : public storetest::SafeDialogTest {
  protected:
    void TearDown() override {
        FILE_FaultInject(-1);
        storetest::SafeDialogTest::TearDown();
    }

    // A plain store in the application folder.
    void make(const char* file, const std::string& text, const std::vector<std::string>& entries) {
        StoreHeader head{};
        make_test_store(file, head, text.c_str(), entries);
    }

    // The host path of a file at the root of the documents volume, where
    // the chooser starts.
    static std::string root_path(const std::string& name) {
        char out[kFileHostPathMax];
        EXPECT_EQ(FILE_BuildHostPath(volDocuments, "/", name.c_str(), out, sizeof out), 0);
        return out;
    }

    // The store's records as the independent reader sees them.
    std::vector<std::string> records(const char* file) {
        bool ok = false;
        const std::string out = pdb_oracle("dump", app_host_path(file), &ok, true);
        EXPECT_TRUE(ok) << out;
        std::vector<std::string> result;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t at = line.find(" data=");
            if (line.rfind("record ", 0) != 0 || at == std::string::npos) continue;
            std::string data;
            const std::string hexText = line.substr(at + 6);
            for (size_t i = 0; i + 1 < hexText.size(); i += 2)
                data.push_back(char(std::stoi(hexText.substr(i, 2), nullptr, 16)));
            result.push_back(data);
        }
        return result;
    }

    // The entry records (record 1 on).
    std::vector<std::string> entries(const char* file) {
        std::vector<std::string> all = records(file);
        if (!all.empty()) all.erase(all.begin());
        return all;
    }

    // Opens the store in its view and runs the script while it is shown;
    // the script must close the view. True when every step ran.
    bool run_view(const char* file, Script& script) {
        script.start();
        SAFE_StoreOpen(file, false, 0);
        return script.finished() && !script.stuck();
    }

    // Steps that answer an export from the record view to the chooser's
    // default file: the command, its confirmation, the chooser (a name typed
    // over the default when given) and the alert at the end, which the
    // caller names ("fDUN" or "fErr"); the view is closed afterwards.
    void export_steps(Script& script, const char* form, const char* command,
                      const char* endAlert, const std::string& name = "") {
        script.on(form, [command](Form* f) { menu_command(f, command); });
        script.on(command[1] == 'I' ? "fITM" : "fSTO", [](Form*) { pwtest::press_enter(); });
        script.on("iSav", [name](Form* f) {
            if (!name.empty()) GUI_ControlSetText(GUI_ObjectFind(f, FCC("NAME")), 0, name.c_str());
            pwtest::click(f, "OKAY");
        });
        script.on(endAlert, [](Form*) { pwtest::press_enter(); });
        script.on(form, [](Form* f) { pwtest::click(f, "OKAY"); });
    }

    // Steps of an import of the file whose name starts with `letter` (the
    // chooser's type-ahead selects it) from the view of a list layout.
    void import_steps(Script& script, const char* form, char letter) {
        script.on(form, [](Form* f) { menu_command(f, "FImp"); });
        script.on("iLod", [letter](Form*) { HEADLESS().push_char(uint8_t(letter)); });
        script.on("iLod", [](Form* f) { pwtest::click(f, "OKAY"); });
        script.on(form, [](Form* f) { pwtest::click(f, "OKAY"); });
    }

    static mode_t file_mode(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
};

} // namespace exporttest
