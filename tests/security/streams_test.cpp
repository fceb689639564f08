// The two stream ciphers: the additive shift-register stream ("XOR") and the
// MDC keystream of iterated digests.
#include "tests/security/cipher_oracle.h"

#include "vesk/plat_src/security/cipher_constants.h"
#include "vesk/plat_src/security/enc_mdc.h"
#include "vesk/plat_src/security/enc_xor.h"

namespace {

TEST(XorCipher, AddsTheRegisterLowByteAndFeedsBackBits30And27) {
    // Worked by hand from the register rule: shift left, new bit 0 is
    // bit 30 XOR bit 27 of the old value; the low byte is added.
    struct Case {
        uint32_t key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {0x00000001, "0000000000000000", "0102040810204080"},
        {0x00000001, "FFFFFFFF", "00010307"},
        {0x08000000, "0000000000000000", "0001020409122448"},
        {0x48000000, "00000000", "00000000"}, // bits 30 and 27 cancel: nothing is fed back
    };
    // With key 0x08000000 the outputs are 00 01 02 04 09 12 24 48. The first shift feeds bit 27
    // back as bit 0, giving register 0x10000001. At the fifth byte, bit 30 of 0x40000004 feeds
    // back to give 0x80000009.
    for (const Case& c : cases) {
        Bytes data = hex_bytes(c.plain);
        uint8_t work[64];
        // With key 1 and FF bytes, the low bytes 01, 02, 04 and 08 are added mod 256, giving 00 01
        // 03 07.
        ENC_XorCrypt(true, data.data(), static_cast<uint32_t>(data.size()), work, sizeof work,
                     c.key);
        EXPECT_EQ(data, hex_bytes(c.cipher)) << "key " << std::hex << c.key;
    }
}

TEST(XorCipher, ZeroKeyActsAsTheDefaultSeed) {
    const Bytes plain = random_bytes(300, 5);
    Bytes withZero = plain, withSeed = plain;
    // A null work buffer of size 0 is accepted, and key 0 must produce exactly what kEncXorSeed
    // does.
    ENC_XorCrypt(true, withZero.data(), 300, nullptr, 0, 0);
    ENC_XorCrypt(true, withSeed.data(), 300, nullptr, 0, kEncXorSeed);
    EXPECT_EQ(withZero, withSeed);
    // The default seed must still change the data.
    EXPECT_NE(withZero, plain);
}

// The MDC keystream built independently: each block is MD5's compression
// (OpenSSL) of the filler block holding the previous block and the MDC tag.
Bytes mdc_keystream(const Bytes& key, size_t length) {
    Bytes stream;
    // The state starts as the 16-byte key.
    Bytes state = key;
    while (stream.size() < length) {
        uint8_t block[64];
        std::memcpy(block, kEncFillerPattern, 64);
        // The previous 16-byte state overwrites the first 16 filler bytes, and the MDC tag goes
        // big-endian into bytes 60 to 63.
        std::memcpy(block, state.data(), 16);
        block[60] = static_cast<uint8_t>(kEncMdcTag >> 24);
        block[61] = static_cast<uint8_t>(kEncMdcTag >> 16);
        block[62] = static_cast<uint8_t>(kEncMdcTag >> 8);
        block[63] = static_cast<uint8_t>(kEncMdcTag);
        uint32_t words[16], out[4];
        for (unsigned i = 0; i < 16; ++i)
            words[i] = be32(block + 4 * i);
        openssl_md5_compress(out, words);
        for (unsigned i = 0; i < 16; ++i)
            state[i] = static_cast<uint8_t>(out[i / 4] >> (24 - 8 * (i % 4)));
        stream.insert(stream.end(), state.begin(), state.end());
    }
    // For 53 bytes, four blocks are made and the last is cut to 5 bytes.
    stream.resize(length);
    return stream;
}

TEST(MdcCipher, AddsTheDigestKeystream) {
    const Bytes keys[] = {Bytes(16, 0), hex_bytes("00112233445566778899AABBCCDDEEFF")};
    for (const Bytes& key : keys) {
        // The length 53 is not a multiple of 16, so a partial last keystream block is checked.
        const Bytes plain = random_bytes(53, 9);
        const Bytes stream = mdc_keystream(key, plain.size());
        Bytes data = plain;
        uint8_t work[2048];
        ENC_MdcCrypt(true, data.data(), static_cast<uint32_t>(data.size()), work, sizeof work,
                     key.data());
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(data[i], static_cast<uint8_t>(plain[i] + stream[i])) << "byte " << i;
        ENC_MdcCrypt(false, data.data(), static_cast<uint32_t>(data.size()), work, sizeof work,
                     key.data());
        EXPECT_EQ(data, plain);
    }
}

TEST(StreamCiphers, ResultDoesNotDependOnTheWorkBuffer) {
    const Bytes key = hex_bytes("F0E1D2C3B4A5968778695A4B3C2D1E0F");
    const Bytes plain = random_bytes(5000, 21);
    Bytes xorRef = plain, mdcRef = plain;
    Bytes bigWork(2048);
    // These references use a 2048-byte work buffer. Every size below, from null and 0 up to 6000,
    // which is larger than the data, must give identical bytes.
    ENC_XorCrypt(true, xorRef.data(), 5000, bigWork.data(), 2048, 0x9E3779B9);
    ENC_MdcCrypt(true, mdcRef.data(), 5000, bigWork.data(), 2048, key.data());
    for (uint32_t size : {0u, 1u, 7u, 16u, 33u, 4999u, 6000u}) {
        // For size 0 the vector holds one byte only so that it exists, but a null pointer is
        // passed.
        Bytes work(size == 0 ? 1 : size);
        uint8_t* workPtr = size == 0 ? nullptr : work.data();
        Bytes x = plain, m = plain;
        ENC_XorCrypt(true, x.data(), 5000, workPtr, size, 0x9E3779B9);
        ENC_MdcCrypt(true, m.data(), 5000, workPtr, size, key.data());
        EXPECT_EQ(x, xorRef) << "work size " << size;
        EXPECT_EQ(m, mdcRef) << "work size " << size;
    }
}

TEST(StreamCiphers, WorkBufferIsWipedAfterUse) {
    const Bytes key(16, 0x42);
    for (int cipher = 0; cipher < 2; ++cipher) {
        Bytes data = random_bytes(3000, 4);
        // The work buffer starts filled with 0xAA and must be all zero after use, even though the
        // 3000 data bytes exceed its 2048.
        Bytes work(2048, 0xAA);
        if (cipher == 0) {
            ENC_XorCrypt(true, data.data(), 3000, work.data(), 2048, 77);
        } else {
            ENC_MdcCrypt(true, data.data(), 3000, work.data(), 2048, key.data());
        }
        EXPECT_EQ(work, Bytes(2048, 0)) << (cipher == 0 ? "XOR" : "MDC");
    }
}

} // namespace
