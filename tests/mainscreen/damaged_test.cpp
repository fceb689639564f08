// A damaged store among sound ones, for every kind of damage: the main
// screen lists it as "Beschädigt" (or leaves out a file that is no store at
// all), and tapping it neither crashes nor changes another store, nor a
// damaged one that the record view refuses.
#include "tests/mainscreen/mainscreen_fixture.h"
#include "tests/support/fault_driver.h"
#include "tests/support/store_damage.h"

#include <filesystem>

namespace maintest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDamaged = "VaultrixData_9.PDB";

std::string app_folder() {
    char out[kFileHostPathMax];
    EXPECT_EQ(FILE_BuildHostPath(volDocuments, "!", nullptr, out, sizeof out), 0);
    return out;
}

bool not_a_store(const std::string& key) {
    return key.find("VaultrixData_") == std::string::npos;
}

class DamagedStores : public MainScreenTest {
  protected:
    void SetUp() override {
        MainScreenTest::SetUp();
        install_templates();
    }
    // Three sound stores and the damaged one, made from a sound store of
    // four entries.
    void make_stores(const damage::Kind& kind) {
        delete_stores();
        // A file too short to be a store is not among the stores.
        FILE_Delete(volDocuments, "!", kDamaged);
        make_store({"VaultrixData_1.PDB", "Bank", 0, 0, 2});
        make_store({"VaultrixData_2.PDB", "Karten", 1, 0, 3});
        make_store({"VaultrixData_3.PDB", "Web", 0, storeViewOnly, 1});
        make_store({kDamaged, "Kaputt", 0, 0, 4});
        const std::string path = app_host_path(kDamaged);
        write_host_file(path, kind.apply(read_host_file(path)));
    }
    // The other stores' bytes, by file.
    FileSnapshot others() { return fault_snapshot({app_folder()}, [](const std::string& key) {
        return not_a_store(key) || key.find(kDamaged) != std::string::npos;
    }); }
    std::string damaged_bytes() { return read_host_file(app_host_path(kDamaged)); }
};

// What the main screen's describe callback gives a row.
std::string description_of(const char* file) {
    char name[kFileListNameMax] = {};
    STR_CopyN(name, file, sizeof name);
    char description[64] = {};
    uint32_t icon = 0;
    SAFE_MainDescribe(0, volDocuments, "!", name, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr,
                      false, &icon, description, sizeof description);
    return description;
}

TEST_F(DamagedStores, MainScreenListsItAsDamagedAndTappingItChangesNothing) {
    for (const damage::Kind& kind : damage::kinds()) {
        SCOPED_TRACE(kind.name);
        make_stores(kind);
        const FileSnapshot before = others();
        const std::string damagedBefore = damaged_bytes();
        std::vector<std::string> listed;
        std::string description;
        int mainSeen = 0;
        Script script;
        on_main(script, [&](Form* main) {
            listed = listed_files(main);
            description = description_of(kDamaged);
            const auto at = std::find(listed.begin(), listed.end(), kDamaged);
            if (at != listed.end()) click_row(main, int32_t(at - listed.begin()));
        });
        // Whatever the tap brings up is closed; the main screen must then
        // stay on top for a while.
        script.add([&](Form* top) {
            if (top == nullptr) return false;
            if (top->tag != tag("Main")) {
                mainSeen = 0;
                if (GUI_ObjectFind(top, tag("OKAY")) != nullptr)
                    click(top, "OKAY");
                else
                    press_enter();
                return false;
            }
            return ++mainSeen > 10;
        });
        on_main(script, [&](Form* main) {
            EXPECT_EQ(listed_files(main), listed) << "the list changed after the tap";
            close_window();
        });
        EXPECT_TRUE(run(script));
        EXPECT_EQ(others(), before) << "another store was touched";
        // A store that still opens is the user's to edit (closing the view
        // writes its labels back); one that is refused stays as it is.
        if (kind.structural) {
            EXPECT_EQ(damaged_bytes(), damagedBefore) << "the damaged store was changed";
        }
        const bool isListed = std::find(listed.begin(), listed.end(), kDamaged) != listed.end();
        EXPECT_EQ(listed.size(), isListed ? 4u : 3u);
        if (isListed) {
            // A header record whose text is garbage still names a store
            // (by its file name); only a broken structure is damage.
            if (kind.structural) {
                EXPECT_EQ(description, cp1252("Beschädigt"));
            }
        } else {
            // Only a file too short to be a database drops out of the list.
            EXPECT_LT(damagedBefore.size(), 80u);
        }
        restart();
    }
}

} // namespace
} // namespace maintest
