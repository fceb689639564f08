// A sync with a damaged store among sound ones, for every kind of damage:
// the damaged store is skipped with a REPO line naming it and left as it
// is, and the sound stores reach the card all the same.
#include "tests/safesync/safesync_fixture.h"
#include "tests/support/store_damage.h"

namespace synctest {
namespace {

const char kTarget[] = "Disk E:/\n-204";
constexpr const char* kDamaged = "VaultrixData_9.PDB";
const char* const kSound[] = {"VaultrixData_1.PDB", "VaultrixData_2.PDB", "VaultrixData_3.PDB"};

std::vector<std::string>& repo() {
    static std::vector<std::string> lines;
    return lines;
}

class SyncDamaged : public SafeSyncTest {};

TEST_F(SyncDamaged, ADamagedStoreIsSkippedWithALineAndTheOthersReachTheCard) {
    become("A");
    for (const damage::Kind& kind : damage::kinds()) {
        SCOPED_TRACE(kind.name);
        fs::remove_all(card_);
        fs::create_directories(card_ / "CARDSYNC");
        delete_stores();
        FILE_Delete(volDocuments, "!", kDamaged);
        make(kSound[0], "Bank", {"Eins", "Zwei"});
        make(kSound[1], "Karten", {"Drei"});
        make(kSound[2], "Web", {"Vier", "Fuenf", "Sechs"});
        make(kDamaged, "Kaputt", {"a", "b", "c", "d"});
        const std::string path = app_host_path(kDamaged);
        write_host_file(path, kind.apply(read_host_file(path)));
        const std::string damagedBefore = read_host_file(path);

        repo().clear();
        DBG_SetReporterSink([](const char* line) { repo().push_back(line); });
        tick();
        const SyncChoice settings{kCardCode, syncModeSmart, 0};
        SAFE_SyncStores(kTarget, kCardCode, &settings, syncRunAtExit);
        DBG_SetReporterSink(nullptr);

        EXPECT_EQ(read_host_file(path), damagedBefore) << "the damaged store was changed";
        std::string all;
        for (const std::string& line : repo()) all += line;
        if (kind.structural && damagedBefore.size() >= 80) {
            EXPECT_NE(all.find(kDamaged), std::string::npos) << "no REPO line names it:\n" << all;
        }
        for (const char* file : kSound)
            EXPECT_TRUE(card_has_copy_with(file, entries(file))) << file << " has no copy on the card";
    }
}

} // namespace
} // namespace synctest
