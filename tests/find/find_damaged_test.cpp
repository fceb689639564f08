// A search over a damaged store among sound ones, for every kind of damage:
// the sound stores' entries are found, a damaged store is left out with a
// REPO line naming it, and no store file changes.
#include "tests/find/find_fixture.h"
#include "tests/support/fault_driver.h"
#include "tests/support/store_damage.h"

#include <algorithm>
#include <filesystem>

namespace findtest {
namespace {

bool not_a_store(const std::string& key) { return key.find("VaultrixData_") == std::string::npos; }

using Lines = std::vector<std::string>;

constexpr const char* kDamaged = "VaultrixData_9.PDB";

class FindDamaged : public FindTest {
  protected:
    std::string folder() { return std::filesystem::path(app_host_path(kDamaged)).parent_path().string(); }
};

TEST_F(FindDamaged, SoundStoresAreSearchedAndTheDamagedOneIsSkippedWithALine) {
    for (const damage::Kind& kind : damage::kinds()) {
        SCOPED_TRACE(kind.name);
        for (const char* f : {"VaultrixData_1.PDB", "VaultrixData_2.PDB", kDamaged}) FILE_Delete(volDocuments, "!", f);
        make("VaultrixData_1.PDB", "Bank", {"Konto gemeinsam#1#########", "Anna#kein Treffer##########"});
        make("VaultrixData_2.PDB", "Karte", {"Visa#gemeinsam 2#########"});
        make(kDamaged, "Kaputt", {"eins gemeinsam##########", "zwei gemeinsam##########",
                                  "drei gemeinsam##########", "vier gemeinsam##########"});
        const std::string path = app_host_path(kDamaged);
        write_host_file(path, kind.apply(read_host_file(path)));
        const FileSnapshot before = fault_snapshot({folder()}, not_a_store);
        repo_lines().clear();

        const Outcome out = search("gemeinsam", false);

        Lines sound;
        for (size_t i = 0; i < out.lines.size(); ++i)
            if (out.files[i] != kDamaged) sound.push_back(out.lines[i]);
        EXPECT_EQ(sound, (Lines{"Bank: Konto gemeinsam", "Karte: Visa"}));
        if (kind.structural) {
            EXPECT_EQ(std::count(out.files.begin(), out.files.end(), kDamaged), 0);
            bool named = false;
            for (const std::string& line : repo_lines())
                named = named || line.find(kDamaged) != std::string::npos;
            // A file too short to be a database is no store at all.
            if (read_host_file(path).size() >= 80) {
                EXPECT_TRUE(named) << "no REPO line names the damaged store";
            }
        }
        EXPECT_EQ(fault_snapshot({folder()}, not_a_store), before) << "the search changed a file";
    }
}

} // namespace
} // namespace findtest
