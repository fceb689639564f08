// The MD5 block function against OpenSSL's MD5 compression, and the layout
// of the digest block.
#include "tests/security/cipher_oracle.h"

#include "vesk/plat_src/security/cipher_constants.h"
#include "vesk/plat_src/security/enc_md5.h"

namespace {

// The block's words as this block function reads them: big-endian.
void words_of(uint32_t words[16], const uint8_t block[64]) {
    for (unsigned i = 0; i < 16; ++i)
        words[i] = be32(block + 4 * i);
}

Bytes counting_block() {
    Bytes b(64);
    for (unsigned i = 0; i < 64; ++i)
        b[i] = static_cast<uint8_t>(i);
    return b;
}

// ENC_Md5Block must return the out pointer it was given, and must match OpenSSL's MD5 compression
// of the block's sixteen words read big-endian. The blocks tried are all zeros, all 0xFF, counting
// bytes and random bytes.
TEST(Md5Block, EqualsMd5CompressionOfTheBigEndianWords) {
    const Bytes blocks[] = {Bytes(64, 0), Bytes(64, 0xFF), counting_block(), random_bytes(64, 7)};
    for (const Bytes& original : blocks) {
        uint32_t words[16];
        words_of(words, original.data());
        uint32_t expected[4];
        openssl_md5_compress(expected, words);

        Bytes block = original;
        uint32_t out[4] = {};
        // Besides filling out, the call stores the four result words big-endian into the block's
        // first 16 bytes; the loop below checks both copies.
        EXPECT_EQ(ENC_Md5Block(out, block.data(), 1), out);
        for (unsigned i = 0; i < 4; ++i) {
            EXPECT_EQ(out[i], expected[i]) << "word " << i;
            EXPECT_EQ(be32(block.data() + 4 * i), expected[i]) << "stored word " << i;
        }
        // Only those first 16 bytes may change; bytes 16 to 63 must equal the input.
        EXPECT_TRUE(std::equal(block.begin() + 16, block.end(), original.begin() + 16))
            << "bytes 16 to 63 stay as they were";
    }
}

TEST(Md5Block, IterationsRehashTheFirstResult) {
    const Bytes original = random_bytes(64, 11);
    struct Case {
        uint32_t iterations;
        unsigned rounds;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 5}};
    // An iteration count of 0 gives the same result as 1, so rounds is never below one.
    for (const Case& c : cases) {
        uint32_t words[16];
        words_of(words, original.data());
        uint32_t expected[4];
        for (unsigned r = 0; r < c.rounds; ++r) {
            openssl_md5_compress(expected, words);
            // Only the first four words are replaced by the previous result; words 4 to 15 keep
            // the original block's values. This mirrors the block function, which writes its
            // result back over the block's first 16 bytes.
            std::memcpy(words, expected, sizeof expected);
        }
        Bytes block = original;
        uint32_t out[4];
        ENC_Md5Block(out, block.data(), c.iterations);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], expected[i]) << c.iterations << " iterations, word " << i;
    }
}

TEST(DigestBlock, DataOverwritesFillerAndTag) {
    const uint32_t tag = 0x11223344;
    const uint8_t tagBytes[4] = {0x11, 0x22, 0x33, 0x44};
    const Bytes data = random_bytes(70, 3);
    for (uint32_t length : {0u, 3u, 16u, 60u, 62u, 64u, 70u}) {
        uint8_t block[64];
        ENC_DigestBlockInit(block, data.data(), length, tag);
        for (uint32_t i = 0; i < 64; ++i) {
            // With length 62, bytes 0 to 61 are data and bytes 62 and 63 are tag bytes 0x33 and
            // 0x44. From length 64 the tag does not appear, and bytes past 64 are ignored.
            uint8_t expected = i < length ? data[i]
                               : i >= 60  ? tagBytes[i - 60]
                                          : kEncFillerPattern[i];
            EXPECT_EQ(block[i], expected) << "length " << length << ", byte " << i;
        }
    }
}

} // namespace
