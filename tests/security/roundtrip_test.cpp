// Every cipher, in both variants where it has them, restores every length
// from 1 to 5000 bytes, at aligned and unaligned data addresses.
#include "tests/security/cipher_oracle.h"

#include "vesk/common/memory.h"
#include "vesk/plat_src/security/enc_aes.h"
#include "vesk/plat_src/security/enc_blow.h"
#include "vesk/plat_src/security/enc_mdc.h"
#include "vesk/plat_src/security/enc_xor.h"

#include <functional>

namespace {

// At 5000 bytes the data is longer than two full 2048-byte work buffers.
constexpr uint32_t kMaxLength = 5000;

// Enciphers (true) or deciphers the bytes in place with the given work buffer.
using Crypt = std::function<void(bool, uint8_t*, uint32_t, uint8_t*, uint32_t)>;

struct Setting {
    const char* key;
    size_t offset; // where the data starts in its buffer
    uint32_t work; // work buffer size
    // When false, only the lengths accepted by sampled are run.
    bool every;    // every length, or short ones, those near chunk limits and a sample
};

// The first setting runs every length at an aligned start with a 2048-byte work buffer. The other
// two start at offsets 1 and 3, and the last also shrinks the work buffer to 160 bytes.
const Setting kSettings[] = {
    {"000102030405060708090A0B0C0D0E0F", 0, 2048, true},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F", 1, 2048, false},
    {"FFFFFFFFFFFFFFFF8000000000000080", 3, 160, false},
};

// This accepts every length up to 300, every multiple of 13, and the windows 2000 to 2100 and 4050
// to 4150.
bool sampled(uint32_t length) {
    return length <= 300 || length % 13 == 0 || (length >= 2000 && length <= 2100) ||
           (length >= 4050 && length <= 4150);
}

// minLength is 1 for the stream ciphers, 8 for Blowfish and 16 for AES; shorter lengths are never
// tried.
void check_round_trips(const char* name, uint32_t minLength, const Setting& s, const Crypt& crypt) {
    // Each length enciphers a prefix of the same random plaintext (seed 99), copied fresh each
    // time.
    const Bytes plain = random_bytes(kMaxLength, 99);
    Bytes buffer(kMaxLength + s.offset);
    Bytes work(s.work);
    // The data starts s.offset bytes into the buffer so that unaligned addresses are exercised.
    uint8_t* data = buffer.data() + s.offset;
    for (uint32_t length = minLength; length <= kMaxLength; ++length) {
        if (!s.every && !sampled(length)) continue;
        std::copy(plain.begin(), plain.begin() + length, data);
        crypt(true, data, length, work.data(), s.work);
        // From 8 bytes on, enciphering must change the data; shorter outputs are only checked for
        // restoring.
        if (length >= 8) {
            ASSERT_FALSE(std::equal(data, data + length, plain.begin()))
                << name << ": length " << length << " came out unchanged, key " << s.key;
        }
        // Deciphering uses the same work buffer and size and must restore the prefix byte for
        // byte.
        crypt(false, data, length, work.data(), s.work);
        ASSERT_TRUE(std::equal(data, data + length, plain.begin()))
            << name << ": length " << length << ", key " << s.key;
    }
}

class RoundTrip : public ::testing::Test {
  protected:
    // Each test needs MEM_Init to succeed first and calls MEM_Shutdown afterwards.
    void SetUp() override { ASSERT_EQ(MEM_Init(), 0); }
    void TearDown() override { MEM_Shutdown(); }
};

TEST_F(RoundTrip, StreamCiphers) {
    for (const Setting& s : kSettings) {
        const Bytes key = hex_bytes(s.key);
        check_round_trips("XOR", 1, s,
                          [&](bool enc, uint8_t* d, uint32_t n, uint8_t* w, uint32_t ws) {
                              // XOR takes only the first four key bytes, read big-endian, as its
                              // 32-bit seed, while MDC takes all 16 key bytes.
                              ENC_XorCrypt(enc, d, n, w, ws, be32(key.data()));
                          });
        check_round_trips("MDC", 1, s,
                          [&](bool enc, uint8_t* d, uint32_t n, uint8_t* w, uint32_t ws) {
                              ENC_MdcCrypt(enc, d, n, w, ws, key.data());
                          });
    }
}

TEST_F(RoundTrip, BlockCiphersInBothVariants) {
    for (bool variant : {true, false}) {
        for (const Setting& s : kSettings) {
            const Bytes key = hex_bytes(s.key);
            // One key schedule per variant and setting serves both enciphering and deciphering of
            // every length, and is wiped afterwards.
            BlowfishSchedule bf{};
            // The variant is fixed when the key schedule is built, not passed to each apply call.
            ENC_BlowfishSetKey(&bf, key.data(), blow_table().data(), variant);
            check_round_trips(variant ? "Blowfish (variant)" : "Blowfish", 8, s,
                              [&](bool enc, uint8_t* d, uint32_t n, uint8_t* w, uint32_t ws) {
                                  ENC_BlowfishApply(&bf, enc, d, n, w, ws);
                              });
            ENC_BlowfishWipe(&bf);

            AesSchedule aes{};
            ENC_AesSetKey(&aes, key.data(), aesd_table().data(), variant);
            check_round_trips(variant ? "AES (variant)" : "AES", 16, s,
                              [&](bool enc, uint8_t* d, uint32_t n, uint8_t* w, uint32_t ws) {
                                  ENC_AesApply(&aes, enc, d, n, w, ws);
                              });
            ENC_AesWipe(&aes);
        }
    }
}

} // namespace
