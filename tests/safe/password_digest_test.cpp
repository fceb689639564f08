// The password digest against OpenSSL's MD5 compression: the block is the
// filler pattern, the verification tag big-endian in bytes 60 to 63, and the
// password's first 64 characters laid over its start, read as big-endian
// words and compressed once.
#include "source/dbase/store_keys.h"
#include "source/safe/safe_password.h"
#include "tests/support/md5_oracle.h"
#include "vesk/plat_src/security/cipher_constants.h"
#include "vesk/plat_src/security/encrypt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

void reference_digest(const std::string& password, uint32_t out[4]) {
    uint8_t block[64];
    std::memcpy(block, kEncFillerPattern, 64);
    block[60] = static_cast<uint8_t>(kPasswordVerifyTag >> 24);
    block[61] = static_cast<uint8_t>(kPasswordVerifyTag >> 16);
    block[62] = static_cast<uint8_t>(kPasswordVerifyTag >> 8);
    block[63] = static_cast<uint8_t>(kPasswordVerifyTag);
    std::memcpy(block, password.data(), std::min<size_t>(password.size(), 64));
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) words[i] = be32(block + 4 * i);
    openssl_md5_compress(out, words);
}

TEST(PasswordDigest, MatchesTheMd5CompressionOfTheTaggedBlock) {
    const std::string cases[] = {
        "geheim",
        "",
        std::string(31, 'x'),
        std::string(61, 'a'),                           // overwrites part of the tag
        "0123456789012345678901234567890123456789012345678901234567890123", // exactly 64
    };
    for (const std::string& password : cases) {
        uint32_t expected[4];
        reference_digest(password, expected);
        uint32_t got[4] = {};
        ASSERT_EQ(SAFE_PasswordDigest(password.c_str(), got), 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], expected[i]) << "word " << i << " of \"" << password << "\"";
    }
}

TEST(PasswordDigest, OnlyTheFirst64CharactersCount) {
    const std::string base(64, 'k');
    uint32_t a[4], b[4];
    ASSERT_EQ(SAFE_PasswordDigest(base.c_str(), a), 0);
    ASSERT_EQ(SAFE_PasswordDigest((base + "tail").c_str(), b), 0);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
}

TEST(PasswordDigest, IsNotTheStoreKey) {
    // The stored digest must never be the key that enciphers the store.
    uint32_t digest[4], key[4];
    ASSERT_EQ(SAFE_PasswordDigest("geheim", digest), 0);
    ASSERT_EQ(ENC_Digest(key, "geheim", 6, 1, kStoreKeyTag), 0);
    EXPECT_NE(0, std::memcmp(digest, key, sizeof key));
}

} // namespace
