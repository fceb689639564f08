// Shared helpers of the cipher tests: the generated tables and OpenSSL as
// the independent reference for AES, Blowfish and MD5.
#pragma once

#include "tests/support/md5_oracle.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>
#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/provider.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The generated BLOW and AESD bodies, read once.
inline const Bytes& blow_table() {
    static const Bytes body = [] {
        std::string s = read_host_file(VESK_BLOW_TABLE);
        return Bytes(s.begin(), s.end());
    }();
    return body;
}

inline const Bytes& aesd_table() {
    static const Bytes body = [] {
        std::string s = read_host_file(VESK_AESD_TABLE);
        return Bytes(s.begin(), s.end());
    }();
    return body;
}

inline Bytes hex_bytes(const char* hex) {
    Bytes out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
    }
    return out;
}

inline Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<uint8_t>(gen());
    return out;
}

// Runs an EVP ECB cipher without padding over whole blocks.
inline Bytes evp_ecb(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& in, bool encrypt) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(in.size() + 32);
    int n = 0, tail = 0;
    bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size())) == 1 &&
              EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), nullptr, -1) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1 &&
              EVP_CipherFinal_ex(ctx, out.data() + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_TRUE(ok) << "OpenSSL refused the operation";
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

// AES-128-ECB from OpenSSL.
inline Bytes openssl_aes(const Bytes& key, const Bytes& in, bool encrypt) {
    return evp_ecb(EVP_aes_128_ecb(), key, in, encrypt);
}

// Blowfish-ECB with a key of any length from OpenSSL: through EVP and the
// legacy provider where that is installed, else the low-level functions.
inline Bytes openssl_blowfish(const Bytes& key, const Bytes& in, bool encrypt) {
    static EVP_CIPHER* fetched = [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        return EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr);
    }();
    if (fetched) return evp_ecb(fetched, key, in, encrypt);
    BF_KEY ks;
    BF_set_key(&ks, static_cast<int>(key.size()), key.data());
    Bytes out(in.size());
    for (size_t i = 0; i + 8 <= in.size(); i += 8)
        BF_ecb_encrypt(in.data() + i, out.data() + i, &ks, encrypt ? BF_ENCRYPT : BF_DECRYPT);
    return out;
}

