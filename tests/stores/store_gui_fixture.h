// Store tests that run dialogs: the library started as the program starts
// it on the headless host (640 x 400), with scripted keys, and helpers that
// list the stores of the application folder.
#pragma once

#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/dbase/template.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_password.h"
#include "source/safe/safe_settings.h"
#include "tests/alerts/alerts_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace storetest {

using namespace alerttest;

// One store as the main screen would read it.
struct StoreRow {
    std::string file;
    std::string name;
    FourCC icon = 0;
    uint8_t viewOnly = 0;
    int32_t entries = 0;
    std::string headerText;
};

class StoreGuiTest : public AlertsTest {
  protected:
    void SetUp() override {
        AlertsTest::SetUp();
        std::memset(&SAFE_Prefs(), 0, sizeof(SafePrefs));
        std::memset(&SAFE_State(), 0, sizeof(SafeState));
        SAFE_SettingsLoad();
    }

    std::string app_folder() const {
        char out[kFileHostPathMax];
        EXPECT_EQ(FILE_BuildHostPath(volDocuments, "!", nullptr, out, sizeof out), 0);
        return out;
    }

    // Every VaultrixData_*.PDB of the application folder, by file name.
    std::vector<StoreRow> stores() {
        std::vector<StoreRow> rows;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(app_folder(), ec)) {
            const std::string file = e.path().filename().string();
            if (file.rfind("VaultrixData_", 0) != 0) continue;
            StoreRow row;
            row.file = file;
            char name[49];
            uint8_t global = 0;
            FourCC cipher = 0;
            EXPECT_EQ(SAFE_StoreInfo(volDocuments, "!", file.c_str(), name, &row.icon, &cipher,
                                     &row.viewOnly, &global, &row.entries),
                      0)
                << file;
            row.name = name;
            DbRef* db = nullptr;
            if (FILE_Open(&db, volDocuments, "!", file.c_str(), fileModeRead) == 0) {
                StoreHeader head{};
                char text[2048];
                SAFE_HeaderRead(db, &head, text, sizeof text);
                row.headerText = text;
                FILE_Close(&db);
            }
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end(),
                  [](const StoreRow& a, const StoreRow& b) { return a.file < b.file; });
        return rows;
    }

    // The template records' texts and categories in database order.
    std::vector<std::pair<std::string, uint16_t>> templates() {
        std::vector<std::pair<std::string, uint16_t>> out;
        DbRef* db = nullptr;
        if (SAFE_TemplatesOpen(&db, false) != 0) return out;
        for (uint16_t i = 0; i < DB_RecordCount(db); ++i) {
            std::string bytes(size_t(DB_RecordSize(db, i)), '\0');
            if (!bytes.empty()) DB_ReadRecord(db, i, 0, int32_t(bytes.size()), bytes.data());
            uint16_t category = 0;
            DB_RecordGetAttr(db, i, nullptr, &category);
            out.push_back({bytes.substr(0, bytes.find('\0')), category});
        }
        FILE_Close(&db);
        return out;
    }
};

// Tests that run the safe's dialogs on its stores: the default preferences
// of a 640 x 400 window, and no password left over from another test.
class SafeDialogTest : public StoreGuiTest {
  protected:
    void SetUp() override {
        StoreGuiTest::SetUp();
        SAFE_PrefsDefaults(&SAFE_Prefs(), 640);
        SAFE_LastPasswordWipe();
    }
    void TearDown() override {
        SAFE_LastPasswordWipe();
        StoreGuiTest::TearDown();
    }
};

// Set by the probe when a dialog waited for input; the probe ends it.
inline bool& dialog_ran() {
    static bool ran = false;
    return ran;
}
inline void note_dialog_and_escape(uint32_t) {
    dialog_ran() = true;
    press_escape();
}

} // namespace storetest
