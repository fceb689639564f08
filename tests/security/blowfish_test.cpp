// Blowfish in both variants against published vectors and OpenSSL.
#include "tests/security/cipher_oracle.h"

#include "vesk/common/memory.h"
#include "vesk/plat_src/security/enc_blow.h"

namespace {

class Blowfish : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(MEM_Init(), 0);
        ASSERT_EQ(blow_table().size(), 5006u);
    }
    void TearDown() override {
        EXPECT_EQ(MEM_LiveBlocks(), 0) << "the key schedule was not freed";
        MEM_Shutdown();
    }

    // ECB over whole blocks with a schedule keyed for this call.
    static Bytes ecb(const Bytes& key, Bytes data, bool encipher, bool variant,
                     const uint8_t* table = blow_table().data()) {
        BlowfishSchedule ks{};
        ENC_BlowfishSetKey(&ks, key.data(), table, variant);
        ENC_BlowfishBlocks(&ks, encipher, data.data(), static_cast<uint32_t>(data.size() / 8));
        ENC_BlowfishWipe(&ks);
        return data;
    }
};

TEST_F(Blowfish, VariantGivesThePublishedVectors) {
    // Eric Young's Blowfish ECB test vectors, as listed by Bruce Schneier
    // (https://www.schneier.com/wp-content/uploads/2015/12/vectors-2.txt).
    // Their keys are 8 bytes; a 16-byte key made of the 8 bytes twice
    // schedules identically, because the key bytes are cycled anyway.
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
        {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    };
    for (const Case& c : cases) {
        Bytes key = hex_bytes(c.key);
        key.insert(key.end(), key.begin(), key.end());
        EXPECT_EQ(ecb(key, hex_bytes(c.plain), true, true), hex_bytes(c.cipher)) << c.key;
        EXPECT_EQ(ecb(key, hex_bytes(c.cipher), false, true), hex_bytes(c.plain)) << c.key;
    }
}

TEST_F(Blowfish, VariantEqualsOpenSslForKeysBelow0x80) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        Bytes key = random_bytes(16, seed);
        for (auto& b : key)
            b &= 0x7F;
        const Bytes plain = random_bytes(64, 100 + seed);
        const Bytes expected = openssl_blowfish(key, plain, true);
        EXPECT_EQ(ecb(key, plain, true, true), expected) << "seed " << seed;
        EXPECT_EQ(ecb(key, expected, false, true), plain) << "seed " << seed;
    }
}

TEST_F(Blowfish, VariantTakesKeyBytesAsSignedValues) {
    // A byte of 0x80 or more is sign-extended before it is OR-ed into the
    // key word, which sets every bit above it. Worked by hand per 4-byte
    // group, e.g. 00 80 00 00 -> FF 80 00 00 and 81 01 02 03 stays as it is
    // (the ones are shifted out again).
    struct Case {
        const char* key;
        const char* effective;
    } cases[] = {
        {"00800000123456F0810102030102C004", "FF800000FFFFFFF081010203FFFFC004"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F", "FFFFFFC3FFFFFF8778695A4B3C2D1E0F"},
    };
    const Bytes plain = random_bytes(32, 3);
    for (const Case& c : cases) {
        EXPECT_EQ(ecb(hex_bytes(c.key), plain, true, true),
                  openssl_blowfish(hex_bytes(c.effective), plain, true))
            << c.key;
    }
}

// Reverses the bytes of every 4-byte word.
Bytes swap_words(Bytes b) {
    for (size_t i = 0; i + 4 <= b.size(); i += 4)
        std::reverse(b.begin() + i, b.begin() + i + 4);
    return b;
}

TEST_F(Blowfish, PlainVariantReadsTablesAndBlocksLittleEndian) {
    // Without the variant flag every table word is read little-endian and
    // the key bytes are unsigned. Fed a table whose words are stored
    // little-endian, it therefore schedules Blowfish's published values, and
    // only the block halves differ from OpenSSL: each is read little-endian.
    const Bytes leTable = swap_words(blow_table());
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const Bytes key = random_bytes(16, seed); // includes bytes of 0x80 and more
        const Bytes plain = random_bytes(48, 200 + seed);
        const Bytes expected = swap_words(openssl_blowfish(key, swap_words(plain), true));
        EXPECT_EQ(ecb(key, plain, true, false, leTable.data()), expected) << "seed " << seed;
        EXPECT_NE(ecb(key, plain, true, false), expected)
            << "with the real table the plain variant is a different cipher";
    }
}

TEST_F(Blowfish, RekeyingAReusedScheduleFollowsTheNewKey) {
    const Bytes k1 = hex_bytes("000102030405060708090A0B0C0D0E0F");
    const Bytes k2 = hex_bytes("000102030405060708090A0B0C0D0E10");
    const Bytes plain = random_bytes(2048, 8);
    struct Step {
        const Bytes* key;
        bool variant;
    } steps[] = {{&k1, true}, {&k1, true}, {&k2, true}, {&k2, false}, {&k1, false}, {&k1, true}};
    BlowfishSchedule ks{};
    Bytes work(2048);
    for (const Step& s : steps) {
        ENC_BlowfishSetKey(&ks, s.key->data(), blow_table().data(), s.variant);
        Bytes reused = plain, fresh = plain;
        ENC_BlowfishApply(&ks, true, reused.data(), 2048, work.data(), 2048);
        ASSERT_EQ(ENC_BlowfishCrypt(true, fresh.data(), 2048, work.data(), 2048, s.key->data(),
                                    blow_table().data(), s.variant),
                  0);
        EXPECT_EQ(reused, fresh);
    }
    ENC_BlowfishWipe(&ks);
    const auto* raw = reinterpret_cast<const uint8_t*>(&ks);
    EXPECT_TRUE(std::all_of(raw, raw + sizeof ks, [](uint8_t b) { return b == 0; }))
        << "a wiped schedule keeps nothing of the key";
}

TEST(BlowfishWithoutMemory, ReportsTheAllocatorErrorAndLeavesDataAlone) {
    const Bytes key(16, 1);
    const Bytes plain = random_bytes(100, 2);
    Bytes data = plain;
    EXPECT_EQ(ENC_BlowfishCrypt(true, data.data(), 100, nullptr, 0, key.data(), blow_table().data(),
                                true),
              0xF202);
    EXPECT_EQ(data, plain);
}

} // namespace
