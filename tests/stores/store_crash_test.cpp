// Enciphering and deciphering a store is all-or-nothing: writes stop for
// good after k successful write calls (as if the machine stopped), for
// every k; reopening the store must give exactly the store before the
// change (the call failed) or after it (the call succeeded), never a store
// with some entries converted and others not.
#include "tests/stores/store_fixture.h"

#include <filesystem>

namespace {

using StoreCrash = StoreTest;

constexpr const char* kFile = "VaultrixData_300.PDB";

struct Direction {
    const char* what;
    int16_t direction;
};

TEST_F(StoreCrash, EveryStoppedWriteLeavesTheOldOrTheNewStore) {
    StoreHeader head{};
    make_store(kFile, head, kSampleText, sample_entries());
    const std::string plain = read_host_file(app_path(kFile));
    ASSERT_EQ(SAFE_StoreCrypt(1, kFile, FCC("$BF$"), "Absturz", false), 0);
    const std::string locked = read_host_file(app_path(kFile));
    ASSERT_NE(locked, plain);
    // Deciphered, the store keeps the mark that it was once enciphered.
    ASSERT_EQ(SAFE_StoreCrypt(0, kFile, 0, "Absturz", false), 0);
    const std::string unlocked = read_host_file(app_path(kFile));

    const Direction directions[] = {{"enciphering", 1}, {"deciphering", 0}};
    for (const Direction& d : directions) {
        const std::string& before = d.direction == 1 ? plain : locked;
        const std::string& after = d.direction == 1 ? locked : unlocked;
        int successes = 0;
        for (int k = 0; k < 2000 && successes == 0; ++k) {
            write_host_file(app_path(kFile), before);
            std::filesystem::remove(app_path(kFile) + "-journal");
            FILE_FaultInject(k);
            const uint16_t r = SAFE_StoreCrypt(d.direction, kFile, FCC("$BF$"), "Absturz", false);
            FILE_FaultInject(-1);
            // The first use after opening rolls a left-over journal back.
            const std::vector<std::string> recs = records(kFile);
            EXPECT_EQ(recs.size(), 5u) << d.what << " k=" << k;
            const std::string now = read_host_file(app_path(kFile));
            EXPECT_TRUE(r == 0 || r == 0xFFFF) << std::hex << r;
            ASSERT_TRUE(now == (r == 0 ? after : before))
                << d.what << ": stopped after " << k << " writes, result " << std::hex << r;
            EXPECT_FALSE(std::filesystem::exists(app_path(kFile) + "-journal")) << d.what << k;
            if (r == 0) ++successes;
        }
        EXPECT_EQ(successes, 1) << d.what << " never finished";
    }
}

} // namespace
