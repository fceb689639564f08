// The generated cipher tables against values published with the algorithms.
// The full tables are exercised further by the cipher tests, which compare
// with OpenSSL over many keys and blocks.
#include "tests/security/cipher_oracle.h"

#include "vesk/plat_src/security/cipher_constants.h"

namespace {

uint32_t blow_word(size_t index) {
    return be32(blow_table().data() + 4 * index);
}

TEST(CipherTables, BlowfishTablesAreThePublishedPiDigits) {
    ASSERT_EQ(blow_table().size(), 5006u);
    // Schneier, "Description of a New Variable-Length Key, 64-Bit Block
    // Cipher (Blowfish)", 1993: P-array and S-box values.
    struct Case {
        size_t word;
        uint32_t value;
    } cases[] = {
        {0, 0x243F6A88},         {1, 0x85A308D3},         {2, 0x13198A2E},
        {17, 0x8979FB1B},        {18, 0xD1310BA6},        {19, 0x98DFB5AC},
        {18 + 255, 0x6E85076A},  {18 + 256, 0x4B7A70E9},  {18 + 768, 0x3A39CE37},
        {18 + 1022, 0x578FDFE3}, {18 + 1023, 0x3AC372E6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blow_word(c.word), c.value) << "word " << c.word;
    }
}

TEST(CipherTables, AesTablesMatchFips197) {
    const Bytes& t = aesd_table();
    ASSERT_EQ(t.size(), 12840u);
    // FIPS-197 figure 7 (S-box) and figure 14 (inverse S-box).
    EXPECT_EQ(t[kAesdSbox + 0x00], 0x63);
    EXPECT_EQ(t[kAesdSbox + 0x53], 0xED);
    EXPECT_EQ(t[kAesdSbox + 0xFF], 0x16);
    EXPECT_EQ(t[kAesdInvSbox + 0x00], 0x52);
    EXPECT_EQ(t[kAesdInvSbox + 0xED], 0x53);

    auto word = [&](uint32_t offset, unsigned table, unsigned x) {
        return be32(t.data() + offset + 4 * (256 * table + x));
    };
    // The encryption and decryption T-tables as published with the
    // Rijndael reference code (Te0[0], Te1[0], Te0[255], Td0[0], Td3[0]).
    EXPECT_EQ(word(kAesdEncTables, 0, 0), 0xC66363A5u);
    EXPECT_EQ(word(kAesdEncTables, 1, 0), 0xA5C66363u);
    EXPECT_EQ(word(kAesdEncTables, 0, 255), 0x2C16163Au);
    EXPECT_EQ(word(kAesdDecTables, 0, 0), 0x51F4A750u);
    EXPECT_EQ(word(kAesdDecTables, 3, 0), 0xF4A75051u);
    // InvMixColumns of a unit byte in row j is column j of the inverse
    // matrix {0e 0b 0d 09} (FIPS-197 5.3.3).
    EXPECT_EQ(word(kAesdInvMix, 0, 1), 0x0E090D0Bu);
    EXPECT_EQ(word(kAesdInvMix, 1, 1), 0x0B0E090Du);
    EXPECT_EQ(word(kAesdInvMix, 2, 1), 0x0D0B0E09u);
    EXPECT_EQ(word(kAesdInvMix, 3, 1), 0x090D0B0Eu);

    // Round constants (FIPS-197 5.2), stored little-endian.
    const uint8_t rcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};
    for (unsigned i = 0; i < 10; ++i) {
        const uint8_t* at = t.data() + kAesdRcon + 4 * i;
        EXPECT_EQ(at[0], rcon[i]) << "round constant " << i;
        EXPECT_EQ(at[1] | at[2] | at[3], 0) << "round constant " << i;
    }
}

} // namespace
