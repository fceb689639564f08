// The record view driven by scripted input on the headless host: stores
// made with the record layer, read back with the independent Palm database
// reader, and helpers that act on the view's form while it runs.
#pragma once

#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/dbase/store_open.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_password.h"
#include "source/safe/safe_settings.h"
#include "source/safe/safe_view.h"
#include "tests/safe/password_fixture.h"
#include "tests/stores/store_gui_fixture.h"
#include "tests/support/pdb_oracle.h"
#include "tests/support/store_maker.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/menus.h"

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace recview {

using pwtest::menu_command;
using pwtest::Script;
using pwtest::type_text;

constexpr const char* kFile = "VaultrixData_100.PDB";

// An entry record as the format defines it: the title and ten fields,
// each followed by its NUL. Missing fields are empty.
inline std::string entry_bytes(const std::string& title, std::vector<std::string> fields) {
    fields.resize(10);
    std::string out = title + '\0';
    for (const std::string& f : fields)
        out += f + '\0';
    return out;
}

// A header text with the layout tag and labels (missing ones empty).
inline std::string header_text(const std::string& name, const std::string& caption,
                               const std::string& layout, std::vector<std::string> labels) {
    labels.resize(10);
    std::string out = "#NM#" + name + "#BT#" + caption + "#FM#" + layout;
    const char* tags[10] = {"#L1#", "#L2#", "#L3#", "#L4#", "#L5#",
                            "#L6#", "#L7#", "#L8#", "#L9#", "#LA#"};
    for (int i = 0; i < 10; ++i)
        out += tags[i] + labels[size_t(i)];
    return out;
}

// A big-endian 32-bit value of a record.
inline uint32_t be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
}

// One record as Palm::PDB reads it.
struct OracleRecord {
    int category = 0;
    std::string data;
};

// Ends whatever form runs (result STOP) once the virtual clock has gone
// limitSeconds past its start, so that a script that got stuck fails its
// test instead of hanging it. stopped() tells whether it had to.
class Watchdog {
  public:
    explicit Watchdog(uint32_t limitSeconds = 900)
        : deadline_(HEADLESS().ticks() + limitSeconds * 1000u) {
        current() = this;
        HEADLESS().set_timer(kTimer, 500, &Watchdog::fire);
    }
    ~Watchdog() {
        HEADLESS().kill_timer(kTimer);
        current() = nullptr;
    }
    bool stopped() const { return stopped_; }

  private:
    static constexpr uint32_t kTimer = 0x7E570003;
    static Watchdog*& current() {
        static Watchdog* w = nullptr;
        return w;
    }
    static void fire(uint32_t) {
        Watchdog* w = current();
        if (w == nullptr) return;
        if (int32_t(HEADLESS().ticks() - w->deadline_) >= 0) {
            w->stopped_ = true;
            if (Form* top = GUI_FormFind(0)) top->result = FCC("STOP");
        }
        HEADLESS().set_timer(kTimer, 500, &Watchdog::fire);
    }
    uint32_t deadline_;
    bool stopped_ = false;
};

class RecViewTest : public storetest::SafeDialogTest {
  protected:
    void TearDown() override {
        EXPECT_FALSE(watchdog_.stopped()) << "a dialog waited for input the test never gave";
        storetest::SafeDialogTest::TearDown();
    }

    // A store in the application folder made with the record layer.
    void make(const char* file, const StoreHeader& head, const std::string& text,
              const std::vector<std::string>& hashEntries) {
        make_test_store(file, head, text.c_str(), hashEntries);
    }

    // The store's records as the independent reader sees them.
    std::vector<OracleRecord> oracle(const char* file) {
        bool ok = false;
        const std::string out = pdb_oracle("dump", app_host_path(file), &ok, true);
        EXPECT_TRUE(ok) << out;
        std::vector<OracleRecord> records;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t at = line.find(" data=");
            const size_t cat = line.find(" category=");
            if (line.rfind("record ", 0) != 0 || at == std::string::npos) continue;
            OracleRecord r;
            r.category = std::stoi(line.substr(cat + 10));
            const std::string hex = line.substr(at + 6);
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                r.data.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
            records.push_back(r);
        }
        return records;
    }

    std::vector<std::string> record_data(const char* file) {
        std::vector<std::string> out;
        for (const OracleRecord& r : oracle(file))
            out.push_back(r.data);
        return out;
    }

    // The header text of record 0 (from byte 34 to its NUL).
    std::string header_of(const char* file) {
        const std::vector<std::string> recs = record_data(file);
        if (recs.empty() || recs[0].size() < 34) return "";
        const std::string text = recs[0].substr(34);
        return text.substr(0, text.find('\0'));
    }

    // The whole file as bytes.
    std::string file_bytes(const char* file) {
        std::ifstream in(app_host_path(file), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

  private:
    Watchdog watchdog_;
};

// ---- Acting on the running view -------------------------------------------

inline FormObject* object(Form* form, const char* tag) {
    return form ? GUI_ObjectFind(form, guienv::tag4(tag)) : nullptr;
}

inline std::string text_of(Form* form, const char* tag) {
    return pwtest::object_text(form, tag);
}

// Puts the caret at the end of the field and types text through the event
// queue, as the keyboard would.
inline void type_into(Form* form, const char* tag, const std::string& text) {
    FormObject* field = object(form, tag);
    ASSERT_NE(field, nullptr) << tag;
    GUI_FormSetFocus(form, 1, field->tag);
    GUI_ControlSetValue(field, 5);
    type_text(text);
}

// Chooses list position p as a tap on the list would: the selection, then
// the control message the list sends.
inline void choose(Form* form, int32_t p) {
    FormObject* list = object(form, "List");
    ASSERT_NE(list, nullptr);
    GUI_ControlSetValue(list, p);
    GUI_FormSendMessage(form, formMsgControl, intptr_t(list->tag), intptr_t(list),
                        intptr_t(list->kind), -1, -1);
}

// The texts of a list's items.
inline std::vector<std::string> items(Form* form) {
    std::vector<std::string> out;
    FormObject* list = object(form, "List");
    for (int16_t i = 0; list && i < list->textCount; ++i)
        out.push_back(list->texts[i] ? list->texts[i] : "");
    return out;
}


inline int32_t selected(Form* form) {
    FormObject* list = object(form, "List");
    return list ? GUI_ControlGetValue(list) : -1;
}

} // namespace recview
