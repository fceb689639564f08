/*
 * Runs the MD5 compression steps over a 64-byte block without MD5's padding or length block, and
 * builds the block that digests hash. ENC_DigestBlockInit fills the block first. ENC_Md5Block then
 * loads its sixteen words big-endian and runs compress as often as asked, each time feeding the
 * four results back in as words 0 to 3 while words 4 to 15 stay the same.
 */
#include "vesk/plat_src/security/enc_md5.h"

#include "vesk/plat_src/security/cipher_constants.h"
#include "vesk/plat_src/security/enc_bytes.h"

#include <cstring>
#include <string.h>

namespace {

constexpr uint32_t kInit[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// floor(abs(sin(i + 1)) * 2^32), as tabulated in RFC 1321.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotation amounts, picked by round (i / 16) and by i % 4; all lie between 4 and 23, so rotl never
// shifts by 32.
constexpr unsigned kShift[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

inline uint32_t rotl(uint32_t x, unsigned n) {
    return (x << n) | (x >> (32 - n));
}

// result may alias m, as ENC_Md5Block passes one array: m is only read inside the loop and result
// is written after it.
void compress(uint32_t result[4], const uint32_t m[16]) {
    uint32_t a = kInit[0], b = kInit[1], c = kInit[2], d = kInit[3];
    for (unsigned i = 0; i < 64; ++i) {
        uint32_t f;
        unsigned g;
        switch (i / 16) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            // Each round reads the words in its own order; e.g. step 17 reads word (85 + 1) % 16 =
            // 6, and step 33 reads word 104 % 16 = 8.
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        uint32_t next = b + rotl(a + f + kSine[i] + m[g], kShift[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    result[0] = a + kInit[0];
    result[1] = b + kInit[1];
    result[2] = c + kInit[2];
    result[3] = d + kInit[3];
}

} // namespace

uint32_t* ENC_Md5Block(uint32_t out[4], uint8_t block[64], uint32_t iterations) {
    uint32_t m[16];
    for (unsigned i = 0; i < 16; ++i)
        m[i] = ENC_LoadBE32(block + 4 * i);
    if (iterations == 0) iterations = 1;
    for (uint32_t n = 0; n < iterations; ++n)
        compress(m, m);
    for (unsigned i = 0; i < 4; ++i) {
        out[i] = m[i];
        ENC_StoreBE32(block + 4 * i, m[i]);
    }
    explicit_bzero(m, sizeof m);
    return out;
}

void ENC_DigestBlockInit(uint8_t block[64], const void* data, uint32_t length, uint32_t tag) {
    std::memcpy(block, kEncFillerPattern, 64);
    ENC_StoreBE32(block + 60, tag);
    // Example: length 62 overwrites tag bytes 60 and 61, its high half, and keeps the low half in
    // bytes 62 and 63; length 0 copies nothing.
    if (length > 0) std::memcpy(block, data, length < 64 ? length : 64);
}
