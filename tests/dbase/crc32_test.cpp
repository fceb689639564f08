// The journal's checksum: the published check value of CRC-32 (the
// Rocksoft model's "123456789" check, 0xCBF43926), and the folding form
// agreeing with the table form at every length and alignment around its
// block sizes, continued from any start value.
#include "vesk/plat_src/file/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using dbase::crc32_update;
using dbase::crc32_update_tables;

TEST(Crc32, CheckValue) {
    const auto* s = reinterpret_cast<const uint8_t*>("123456789");
    EXPECT_EQ(crc32_update(0, s, 9), 0xCBF43926u);
    EXPECT_EQ(crc32_update_tables(0, s, 9), 0xCBF43926u);
}

TEST(Crc32, ContinuesAcrossPieces) {
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
    uint32_t whole = crc32_update(0, data.data(), data.size());
    uint32_t part = crc32_update(0, data.data(), 333);
    EXPECT_EQ(crc32_update(part, data.data() + 333, data.size() - 333), whole);
}

TEST(Crc32, FoldingAgreesWithTables) {
    std::mt19937 rng(7);
    std::vector<uint8_t> data(4096 + 32);
    for (auto& b : data) b = uint8_t(rng());
    for (size_t off = 0; off < 17; ++off) {
        for (size_t len = 0; len <= 300; ++len) {
            uint32_t seed = uint32_t(rng());
            ASSERT_EQ(crc32_update(seed, data.data() + off, len),
                      crc32_update_tables(seed, data.data() + off, len))
                << "offset " << off << ", length " << len;
        }
    }
    EXPECT_EQ(crc32_update(0, data.data(), 4096), crc32_update_tables(0, data.data(), 4096));
}

} // namespace
