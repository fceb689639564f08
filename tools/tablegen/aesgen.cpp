// Writes the body of the AESD resource: the AES S-box, the encryption
// T-tables, the inverse S-box, the decryption T-tables, the InvMixColumns
// tables of a single byte and the round constants, all derived here from
// arithmetic in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
//
// Usage: vesk_aesgen <output file>
#include "vesk/plat_src/security/cipher_constants.h"

#include <cstdio>
#include <vector>

namespace {

uint8_t times_x(uint8_t a) {
    return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
}

uint8_t multiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b) {
        if (b & 1) product ^= a;
        a = times_x(a);
        b >>= 1;
    }
    return product;
}

// The multiplicative inverse, with 0 mapped to 0 as AES defines it.
uint8_t inverse(uint8_t a) {
    if (a == 0) return 0;
    for (unsigned b = 1; b < 256; ++b)
        if (multiply(a, static_cast<uint8_t>(b)) == 1) return static_cast<uint8_t>(b);
    return 0;
}

uint8_t rotate_left(uint8_t a, unsigned n) {
    return static_cast<uint8_t>((a << n) | (a >> (8 - n)));
}

uint8_t substitute(uint8_t a) {
    uint8_t b = inverse(a);
    return b ^ rotate_left(b, 1) ^ rotate_left(b, 2) ^ rotate_left(b, 3) ^ rotate_left(b, 4) ^ 0x63;
}

uint32_t pack(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return (uint32_t{b0} << 24) | (uint32_t{b1} << 16) | (uint32_t{b2} << 8) | b3;
}

uint32_t rotate_right(uint32_t w, unsigned n) {
    return n == 0 ? w : (w >> n) | (w << (32 - n));
}

void put_be(std::vector<unsigned char>& body, size_t at, uint32_t w) {
    body[at] = static_cast<unsigned char>(w >> 24);
    body[at + 1] = static_cast<unsigned char>(w >> 16);
    body[at + 2] = static_cast<unsigned char>(w >> 8);
    body[at + 3] = static_cast<unsigned char>(w);
}

// Table j of a group holds the base word rotated right by 8 * j bits: the
// column contribution of a byte in row j.
void put_group(std::vector<unsigned char>& body, uint32_t offset, const uint32_t (&base)[256]) {
    for (unsigned j = 0; j < 4; ++j)
        for (unsigned x = 0; x < 256; ++x)
            put_be(body, offset + 4 * (256 * j + x), rotate_right(base[x], 8 * j));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    std::vector<unsigned char> body(kAesdResourceSize, 0);
    uint8_t sbox[256];
    uint8_t inv[256] = {};
    for (unsigned x = 0; x < 256; ++x) {
        sbox[x] = substitute(static_cast<uint8_t>(x));
        inv[sbox[x]] = static_cast<uint8_t>(x);
    }
    for (unsigned x = 0; x < 256; ++x) {
        if (inv[sbox[x]] != x || sbox[inv[x]] != x) {
            std::fprintf(stderr, "%s: the S-box is not a permutation\n", argv[0]);
            return 1;
        }
    }

    uint32_t enc[256];
    uint32_t dec[256];
    uint32_t invMix[256];
    for (unsigned x = 0; x < 256; ++x) {
        uint8_t s = sbox[x];
        enc[x] = pack(multiply(s, 2), s, s, multiply(s, 3));
        uint8_t i = inv[x];
        dec[x] = pack(multiply(i, 14), multiply(i, 9), multiply(i, 13), multiply(i, 11));
        uint8_t b = static_cast<uint8_t>(x);
        invMix[x] = pack(multiply(b, 14), multiply(b, 9), multiply(b, 13), multiply(b, 11));
    }

    for (unsigned x = 0; x < 256; ++x) {
        body[kAesdSbox + x] = sbox[x];
        body[kAesdInvSbox + x] = inv[x];
    }
    put_group(body, kAesdEncTables, enc);
    put_group(body, kAesdDecTables, dec);
    put_group(body, kAesdInvMix, invMix);
    uint8_t rcon = 1;
    for (unsigned i = 0; i < 10; ++i) {
        body[kAesdRcon + 4 * i] = rcon; // little-endian: the constant in the first byte
        rcon = times_x(rcon);
    }

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(body.data(), 1, body.size(), out) == body.size();
    ok = (std::fclose(out) == 0) && ok;
    if (!ok) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
