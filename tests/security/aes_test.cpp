// AES-128 in both variants against FIPS-197 and OpenSSL.
#include "tests/security/cipher_oracle.h"

#include "vesk/plat_src/security/enc_aes.h"

namespace {

Bytes aes_ecb(const Bytes& key, Bytes data, bool encipher, bool variant) {
    AesSchedule ks{};
    ENC_AesSetKey(&ks, key.data(), aesd_table().data(), variant);
    ENC_AesBlocks(&ks, encipher, data.data(), static_cast<uint32_t>(data.size() / 16));
    ENC_AesWipe(&ks);
    return data;
}

TEST(Aes, VariantGivesTheFips197Example) {
    // FIPS-197 appendix C.1 (AES-128).
    const Bytes key = hex_bytes("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = hex_bytes("00112233445566778899aabbccddeeff");
    const Bytes cipher = hex_bytes("69c4e0d86a7b0430d8cdb78070b4c55a");
    EXPECT_EQ(aes_ecb(key, plain, true, true), cipher);
    EXPECT_EQ(aes_ecb(key, cipher, false, true), plain);
}

TEST(Aes, VariantEqualsOpenSslAes128Ecb) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const Bytes key = random_bytes(16, seed);
        const Bytes plain = random_bytes(128, 50 + seed);
        const Bytes expected = openssl_aes(key, plain, true);
        EXPECT_EQ(aes_ecb(key, plain, true, true), expected) << "seed " << seed;
        EXPECT_EQ(aes_ecb(key, expected, false, true), plain) << "seed " << seed;
    }
}

TEST(Aes, RoundConstantSitsInTheFirstOrLastByteByVariant) {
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

TEST(Aes, PlainVariantIsADifferentInvertibleCipher) {
    const Bytes key = random_bytes(16, 77);
    const Bytes plain = random_bytes(64, 78);
    const Bytes cipher = aes_ecb(key, plain, true, false);
    EXPECT_NE(cipher, openssl_aes(key, plain, true));
    EXPECT_EQ(aes_ecb(key, cipher, false, false), plain);
}

TEST(Aes, ReusedScheduleFollowsKeyAndVariant) {
    const Bytes k1 = random_bytes(16, 1), k2 = random_bytes(16, 2);
    const Bytes plain = random_bytes(2048, 3);
    AesSchedule ks{};
    const std::pair<const Bytes*, bool> steps[] = {
        {&k1, true}, {&k1, true}, {&k2, true}, {&k2, false}, {&k1, false}};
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

} // namespace
