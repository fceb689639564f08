// OpenSSL's MD5 compression as the independent reference for the cipher
// framework's MD5 block and the password digest.
#pragma once

#include <openssl/md5.h>

#include <cstdint>

// MD5's compression function from OpenSSL (MD5_Init state, one
// MD5_Transform) over a block whose 16 words are given as numbers.
inline void openssl_md5_compress(uint32_t out[4], const uint32_t words[16]) {
    uint8_t block[64];
    for (unsigned i = 0; i < 16; ++i) {
        block[4 * i] = static_cast<uint8_t>(words[i]);
        block[4 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
        block[4 * i + 2] = static_cast<uint8_t>(words[i] >> 16);
        block[4 * i + 3] = static_cast<uint8_t>(words[i] >> 24);
    }
    MD5_CTX ctx;
    MD5_Init(&ctx);
    MD5_Transform(&ctx, block);
    out[0] = ctx.A;
    out[1] = ctx.B;
    out[2] = ctx.C;
    out[3] = ctx.D;
}

inline uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
