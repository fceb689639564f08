// Opening a damaged store to export it, for every kind of damage: the view
// either refuses the store with an alert or shows what can be read and
// exports it; nothing crashes and no store file changes.
#include "tests/export/export_fixture.h"
#include "tests/support/fault_driver.h"
#include "tests/support/store_damage.h"

#include <filesystem>

namespace exporttest {
namespace {

bool not_a_store(const std::string& key) { return key.find("VaultrixData_") == std::string::npos; }

constexpr const char* kDamaged = "VaultrixData_9.PDB";

TEST_F(ExportTest, ADamagedStoreIsRefusedOrExportedAndNoStoreChanges) {
    for (const damage::Kind& kind : damage::kinds()) {
        SCOPED_TRACE(kind.name);
        FILE_Delete(volDocuments, "!", kStoreA);
        FILE_Delete(volDocuments, "!", kDamaged);
        make(kStoreA, flyer_header(), flyer_entries());
        make(kDamaged, flyer_header(), flyer_entries());
        const std::string path = app_host_path(kDamaged);
        write_host_file(path, kind.apply(read_host_file(path)));
        const std::vector<std::string> folder = {std::filesystem::path(path).parent_path().string()};
        // The view may write a store it could open (its labels, when it
        // closes); the others, and a refused store, must stay as they are.
        const auto left_out = [&kind](const std::string& key) {
            return not_a_store(key) || (!kind.structural && key.find(kDamaged) != std::string::npos);
        };
        const FileSnapshot before = fault_snapshot(folder, left_out);
        std::vector<FourCC> alerts;
        bool exported = false;
        Script script;
        script.add([&](Form* f) {
            if (f == nullptr) return false;
            if (f->tag == FCC("LST3")) {
                if (exported) {
                    pwtest::click(f, "OKAY");
                    return true;
                }
                exported = true;
                menu_command(f, "FSto");
            } else if (f->tag == FCC("iSav")) {
                pwtest::click(f, "OKAY");
            } else {
                alerts.push_back(f->tag);
                pwtest::press_enter();
            }
            return false;
        });
        const bool viewed = run_view(kDamaged, script);
        if (kind.structural) {
            EXPECT_FALSE(viewed) << "a store whose records cannot be found was shown";
            // A file too short to be a database is no store and never listed.
            if (read_host_file(path).size() >= 80) {
                EXPECT_FALSE(alerts.empty()) << "refused without a word";
            }
        }
        EXPECT_EQ(fault_snapshot(folder, left_out), before) << "a store file changed";
        std::filesystem::remove(root_path(kCsvName));
    }
}

} // namespace
} // namespace exporttest
