// CRC-32 in two forms: tables eight bytes at a time, and folding with
// carry-less multiplication (PCLMULQDQ), which runs several times faster
// and makes checksumming a megabyte journal cost little next to writing it.
// The folding constants are the powers x^k mod P(x) for the bit-reflected
// polynomial, and the last step is a Barrett reduction.
#include "vesk/plat_src/file/crc32.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VESK_CRC_CLMUL 1
#endif

namespace dbase {
namespace {

struct Tables {
    uint32_t t[8][256];
    Tables() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n)
            for (int k = 1; k < 8; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
};

const Tables& tables() {
    static const Tables tab;
    return tab;
}

uint32_t load_le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The inner loop on the inverted register.
uint32_t tables_raw(uint32_t crc, const uint8_t* p, size_t len) {
    const auto& t = tables().t;
    for (; len >= 8; len -= 8, p += 8) {
        uint32_t one = load_le32(p) ^ crc;
        uint32_t two = load_le32(p + 4);
        crc = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^
              t[4][one >> 24] ^ t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^
              t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
    }
    for (; len > 0; --len, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

#ifdef VESK_CRC_CLMUL

#define VESK_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

VESK_CLMUL_TARGET __m128i load(const uint8_t* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x times the constant pair k, added to the next block.
VESK_CLMUL_TARGET __m128i fold(__m128i x, __m128i k, __m128i next) {
    __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Folds len bytes (a multiple of 16, at least 64) into the inverted
// register crc and returns the new register.
VESK_CLMUL_TARGET uint32_t clmul_raw(uint32_t crc, const uint8_t* p, size_t len) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    p += 64;
    len -= 64;
    for (; len >= 64; len -= 64, p += 64) {
        x1 = fold(x1, k1k2, load(p));
        x2 = fold(x2, k1k2, load(p + 16));
        x3 = fold(x3, k1k2, load(p + 32));
        x4 = fold(x4, k1k2, load(p + 48));
    }
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    for (; len >= 16; len -= 16, p += 16) x1 = fold(x1, k3k4, load(p));

    // 128 bits to 64, then to 32 by Barrett reduction.
    __m128i x2b = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
    x2b = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, low32);
    x1 = _mm_clmulepi64_si128(x1, k5, 0x00);
    x1 = _mm_xor_si128(x1, x2b);
    x2b = _mm_and_si128(x1, low32);
    x2b = _mm_clmulepi64_si128(x2b, poly, 0x10);
    x2b = _mm_and_si128(x2b, low32);
    x2b = _mm_clmulepi64_si128(x2b, poly, 0x00);
    x1 = _mm_xor_si128(x1, x2b);
    return uint32_t(_mm_extract_epi32(x1, 1));
}

bool has_clmul() {
    static const bool yes = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return yes;
}

#endif

} // namespace

uint32_t crc32_update_tables(uint32_t crc, const uint8_t* p, size_t len) {
    return ~tables_raw(~crc, p, len);
}

uint32_t crc32_update(uint32_t crc, const uint8_t* p, size_t len) {
    crc = ~crc;
#ifdef VESK_CRC_CLMUL
    if (len >= 64 && has_clmul()) {
        size_t body = len & ~size_t(15);
        crc = clmul_raw(crc, p, body);
        p += body;
        len -= body;
    }
#endif
    return ~tables_raw(crc, p, len);
}

} // namespace dbase
