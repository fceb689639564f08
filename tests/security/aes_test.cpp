// AES-128 in both variants, on the table code and on the processor's AES
// instructions, against FIPS-197, OpenSSL and a byte-wise reference.
#include "tests/security/cipher_oracle.h"

#include "vesk/plat_src/security/cipher_constants.h"
#include "vesk/plat_src/security/enc_aes.h"
#include "vesk/plat_src/security/enc_aes_ni.h"

#include <array>
#include <fstream>
#include <sstream>

namespace {

// A byte-wise AES-128 written from FIPS-197 (SubBytes from the inverse in
// GF(2^8) and the affine map, ShiftRows, MixColumns, the key expansion with
// round constants made by doubling). It shares nothing with the code under
// test. The round constant goes into the first byte of its key word, as
// published, or into the last, as the plain variant puts it.
uint8_t xtime(uint8_t a) {
    return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
}

uint8_t gf_mul(uint8_t a, uint8_t b) {
    uint8_t p = 0;
    for (; b != 0; b >>= 1, a = xtime(a))
        if (b & 1) p ^= a;
    return p;
}

const std::array<uint8_t, 256>& reference_sbox() {
    static const std::array<uint8_t, 256> box = [] {
        std::array<uint8_t, 256> s{};
        for (unsigned x = 0; x < 256; ++x) {
            uint8_t inv = 0;
            for (unsigned c = 1; c < 256 && x != 0 && inv == 0; ++c)
                if (gf_mul(uint8_t(x), uint8_t(c)) == 1) inv = uint8_t(c);
            uint8_t out = 0x63;
            for (unsigned r = 0; r < 5; ++r)
                out ^= uint8_t((inv << r) | (inv >> (8 - r)));
            s[x] = out;
        }
        return s;
    }();
    return box;
}

Bytes reference_aes(const Bytes& key, const Bytes& in, bool rconFirst) {
    const auto& S = reference_sbox();
    uint8_t w[176];
    std::copy(key.begin(), key.end(), w);
    uint8_t rc = 1;
    for (unsigned i = 4; i < 44; ++i) {
        uint8_t t[4] = {w[4 * i - 4], w[4 * i - 3], w[4 * i - 2], w[4 * i - 1]};
        if (i % 4 == 0) {
            const uint8_t r[4] = {S[t[1]], S[t[2]], S[t[3]], S[t[0]]};
            std::copy(r, r + 4, t);
            t[rconFirst ? 0 : 3] ^= rc;
            rc = xtime(rc);
        }
        for (unsigned j = 0; j < 4; ++j)
            w[4 * i + j] = w[4 * i - 16 + j] ^ t[j];
    }
    Bytes out = in;
    for (size_t at = 0; at + 16 <= out.size(); at += 16) {
        uint8_t* s = out.data() + at; // byte r + 4c is row r of column c
        for (unsigned k = 0; k < 16; ++k)
            s[k] ^= w[k];
        for (unsigned round = 1; round <= 10; ++round) {
            uint8_t t[16];
            for (unsigned r = 0; r < 4; ++r)
                for (unsigned c = 0; c < 4; ++c)
                    t[r + 4 * c] = S[s[r + 4 * ((c + r) % 4)]];
            if (round < 10) {
                for (unsigned c = 0; c < 4; ++c) {
                    uint8_t* col = t + 4 * c;
                    const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                    col[0] = gf_mul(a0, 2) ^ gf_mul(a1, 3) ^ a2 ^ a3;
                    col[1] = a0 ^ gf_mul(a1, 2) ^ gf_mul(a2, 3) ^ a3;
                    col[2] = a0 ^ a1 ^ gf_mul(a2, 2) ^ gf_mul(a3, 3);
                    col[3] = gf_mul(a0, 3) ^ a1 ^ a2 ^ gf_mul(a3, 2);
                }
            }
            for (unsigned k = 0; k < 16; ++k)
                s[k] = t[k] ^ w[16 * round + k];
        }
    }
    return out;
}

Bytes aes_ecb(const Bytes& key, Bytes data, bool encipher, bool variant) {
    AesSchedule ks{};
    ENC_AesSetKey(&ks, key.data(), aesd_table().data(), variant);
    ENC_AesBlocks(&ks, encipher, data.data(), static_cast<uint32_t>(data.size() / 16));
    ENC_AesWipe(&ks);
    return data;
}

// Block counts for the multi-block calls: every remainder beside groups of
// eight, and a few longer runs.
constexpr uint32_t kBlockCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 23, 126};

// Runs each test on the instructions (true) and on the tables (false).
class AesPath : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        const bool instructions = ENC_AesUseInstructions(GetParam());
        if (GetParam() && !instructions) GTEST_SKIP() << "this processor has no AES instructions";
        ASSERT_EQ(instructions, GetParam()) << "the tables could not be forced";
    }
    void TearDown() override { ENC_AesUseInstructions(true); }
};

INSTANTIATE_TEST_SUITE_P(Paths, AesPath, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Instructions" : "Tables"; });

TEST(AesReference, IsAes128AsPublished) {
    // Ties the reference to OpenSSL, so that its plain-variant results can
    // pin the variant that OpenSSL does not know.
    const Bytes key = random_bytes(16, 5);
    const Bytes plain = random_bytes(64, 6);
    EXPECT_EQ(reference_aes(key, plain, true), openssl_aes(key, plain, true));
    EXPECT_NE(reference_aes(key, plain, false), openssl_aes(key, plain, true));
}

TEST_P(AesPath, VariantGivesTheFips197Example) {
    // FIPS-197 appendix C.1 (AES-128).
    const Bytes key = hex_bytes("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = hex_bytes("00112233445566778899aabbccddeeff");
    const Bytes cipher = hex_bytes("69c4e0d86a7b0430d8cdb78070b4c55a");
    EXPECT_EQ(aes_ecb(key, plain, true, true), cipher);
    EXPECT_EQ(aes_ecb(key, cipher, false, true), plain);
}

TEST_P(AesPath, VariantEqualsOpenSslAes128Ecb) {
    for (uint32_t count : kBlockCounts) {
        const Bytes key = random_bytes(16, count);
        const Bytes plain = random_bytes(16 * count, 50 + count);
        const Bytes expected = openssl_aes(key, plain, true);
        EXPECT_EQ(aes_ecb(key, plain, true, true), expected) << count << " blocks";
        EXPECT_EQ(aes_ecb(key, expected, false, true), plain) << count << " blocks";
    }
}

TEST_P(AesPath, PlainVariantEqualsTheReferenceWithTheConstantInTheLastByte) {
    for (uint32_t count : kBlockCounts) {
        const Bytes key = random_bytes(16, 100 + count);
        const Bytes plain = random_bytes(16 * count, 200 + count);
        const Bytes expected = reference_aes(key, plain, false);
        EXPECT_EQ(aes_ecb(key, plain, true, false), expected) << count << " blocks";
        EXPECT_EQ(aes_ecb(key, expected, false, false), plain) << count << " blocks";
    }
}

TEST_P(AesPath, RoundConstantSitsInTheFirstOrLastByteByVariant) {
    // Round keys of the all-zero key, worked by hand: w4 = SubWord(0) ^ Rcon
    // with S(00) = 63, then w8 = w4 ^ SubWord(RotWord(w7)) ^ Rcon2. With the
    // variant flag these are the published values (62636363, 9B9898C9).
    const Bytes zero(16, 0);
    struct Case {
        bool variant;
        uint32_t w4, w8, w9;
    } cases[] = {
        {true, 0x62636363, 0x9B9898C9, 0xF9FBFBAA},
        {false, 0x63636362, 0x9898C99B, 0xFBFBAAF9},
    };
    for (const Case& c : cases) {
        AesSchedule ks{};
        ENC_AesSetKey(&ks, zero.data(), aesd_table().data(), c.variant);
        EXPECT_EQ(ks.enc[4], c.w4);
        EXPECT_EQ(ks.enc[7], c.w4);
        EXPECT_EQ(ks.enc[8], c.w8);
        EXPECT_EQ(ks.enc[9], c.w9);
        EXPECT_EQ(ks.dec[0], ks.enc[40]) << "decryption starts with the last round key";
        EXPECT_EQ(ks.dec[40], ks.enc[0]) << "and ends with the cipher key";
    }
}

TEST_P(AesPath, ReusedScheduleFollowsKeyAndVariant) {
    const Bytes k1 = random_bytes(16, 1), k2 = random_bytes(16, 2);
    // Keys one byte apart from the key before them, at either end.
    Bytes lastByte = k1, firstByte = k1;
    lastByte[15] ^= 0x01;
    firstByte[15] ^= 0x01;
    firstByte[0] ^= 0x80;
    const Bytes plain = random_bytes(2048, 3);
    AesSchedule ks{};
    const std::pair<const Bytes*, bool> steps[] = {
        {&k1, true}, {&k1, true},  {&lastByte, true}, {&firstByte, true},
        {&k2, true}, {&k2, false}, {&k1, false}};
    for (const auto& [key, variant] : steps) {
        ENC_AesSetKey(&ks, key->data(), aesd_table().data(), variant);
        Bytes reused = plain, fresh = plain;
        ENC_AesApply(&ks, true, reused.data(), 2048, nullptr, 0);
        ENC_AesCrypt(true, fresh.data(), 2048, nullptr, 0, key->data(), aesd_table().data(),
                     variant);
        EXPECT_EQ(reused, fresh);
    }
    ENC_AesWipe(&ks);
    const auto* raw = reinterpret_cast<const uint8_t*>(&ks);
    EXPECT_TRUE(std::all_of(raw, raw + sizeof ks, [](uint8_t b) { return b == 0; }));
}

TEST(AesInstructions, BuildTheSameRoundKeysAsTheTables) {
    // A schedule keyed on one path may be used on the other.
    if (!ENC_AesUseInstructions(true)) GTEST_SKIP() << "this processor has no AES instructions";
    for (bool variant : {true, false}) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            const Bytes key = random_bytes(16, 300 + seed);
            AesSchedule fast{}, slow{};
            ENC_AesSetKey(&fast, key.data(), aesd_table().data(), variant);
            ENC_AesUseInstructions(false);
            ENC_AesSetKey(&slow, key.data(), aesd_table().data(), variant);
            ENC_AesUseInstructions(true);
            EXPECT_TRUE(std::equal(fast.enc, fast.enc + 44, slow.enc)) << "seed " << seed;
            EXPECT_TRUE(std::equal(fast.dec, fast.dec + 44, slow.dec)) << "seed " << seed;
        }
    }
}

TEST(AesInstructions, LeaveTheRoundTablesUnreadWhileTheSwitchForcesTheTables) {
    // The instructions compute SubBytes and MixColumns themselves; the table
    // code reads them from the AESD body. A body with a spoilt encryption
    // table thus tells which of the two ran. Only the first of the four
    // tables is spoilt: the same change to all four would cancel out.
    if (!ENC_AesUseInstructions(true)) GTEST_SKIP() << "this processor has no AES instructions";
    Bytes spoilt = aesd_table();
    for (size_t i = kAesdEncTables; i < kAesdEncTables + 1024; ++i)
        spoilt[i] ^= 0x01;
    const Bytes key = random_bytes(16, 9);
    const Bytes plain = random_bytes(64, 10);
    const auto encipher = [&](const Bytes& table) {
        AesSchedule ks{};
        Bytes data = plain;
        ENC_AesSetKey(&ks, key.data(), table.data(), true);
        ENC_AesBlocks(&ks, true, data.data(), 4);
        ENC_AesWipe(&ks);
        return data;
    };
    EXPECT_EQ(encipher(spoilt), openssl_aes(key, plain, true)) << "instructions";
    ENC_AesUseInstructions(false);
    EXPECT_NE(encipher(spoilt), openssl_aes(key, plain, true)) << "tables";
    ENC_AesUseInstructions(true);
}

TEST(AesInstructions, AreUsedWhenTheProcessorHasThem) {
    // The kernel's reading of the processor: the "aes" and "sse4_1" flags.
    std::ifstream in("/proc/cpuinfo");
    if (!in.is_open()) GTEST_SKIP() << "no /proc/cpuinfo";
    bool aes = false, sse41 = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line);
        for (std::string w; words >> w;) {
            aes = aes || w == "aes";
            sse41 = sse41 || w == "sse4_1";
        }
        break;
    }
    EXPECT_EQ(ENC_AesUseInstructions(true), aes && sse41);
}

} // namespace
