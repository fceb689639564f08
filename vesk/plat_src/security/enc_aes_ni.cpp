#include "vesk/plat_src/security/enc_aes_ni.h"

#include "vesk/plat_src/security/cipher_constants.h"
#include "vesk/plat_src/security/enc_bytes.h"

#include <cstdlib>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)

#include <smmintrin.h>
#include <wmmintrin.h>

// Only the functions that use the instructions are compiled for them; the
// rest of the build stays generic and the choice is made at run time.
#define AES_NI_TARGET __attribute__((target("aes,sse4.1")))

namespace {

// Independent blocks in flight at once: the instructions take several cycles
// each but several can run together, so eight blocks keep them busy.
constexpr uint32_t kLanes = 8;

// Round keys in register form: the bytes of a round key in AES order, which
// are the schedule's words written big-endian. One shuffle turns one form
// into the other.
AES_NI_TARGET inline __m128i word_order() {
    return _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
}

AES_NI_TARGET inline __m128i load_round_key(const uint32_t* words) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)), word_order());
}

AES_NI_TARGET inline void store_round_key(uint32_t* words, __m128i key) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), _mm_shuffle_epi8(key, word_order()));
}

// One step of the key expansion: SubWord(RotWord(last word)) from the
// instruction (asked without a constant, since the variant decides where the
// constant goes), the round constant in its word, then every word XORed with
// all the words before it (two shifts by one and two words).
AES_NI_TARGET inline __m128i expand_step(__m128i key, uint32_t rcon) {
    __m128i temp = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(key, 0), 0xFF);
    temp = _mm_xor_si128(temp, _mm_set1_epi32(static_cast<int>(__builtin_bswap32(rcon))));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 8));
    return _mm_xor_si128(key, temp);
}

// N blocks through all ten rounds together: enciphered, or deciphered by the
// equivalent inverse cipher with the decryption round keys (already passed
// through InvMixColumns).
template <uint32_t N, bool Encipher>
AES_NI_TARGET inline void rounds_group(const __m128i* rk, uint8_t* at) {
    __m128i b[N];
    for (uint32_t i = 0; i < N; ++i)
        b[i] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at) + i), rk[0]);
    for (unsigned round = 1; round < 10; ++round)
        for (uint32_t i = 0; i < N; ++i)
            b[i] = Encipher ? _mm_aesenc_si128(b[i], rk[round]) : _mm_aesdec_si128(b[i], rk[round]);
    for (uint32_t i = 0; i < N; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at) + i,
                         Encipher ? _mm_aesenclast_si128(b[i], rk[10])
                                  : _mm_aesdeclast_si128(b[i], rk[10]));
}

template <uint32_t N>
AES_NI_TARGET inline void crypt_group(bool encipher, const __m128i* rk, uint8_t* at) {
    if (encipher) {
        rounds_group<N, true>(rk, at);
    } else {
        rounds_group<N, false>(rk, at);
    }
}

using GroupFn = void (*)(bool encipher, const __m128i* rk, uint8_t* at);

// The group for each count of blocks left over after the groups of eight.
constexpr GroupFn kTailGroups[kLanes] = {
    nullptr,        crypt_group<1>, crypt_group<2>, crypt_group<3>,
    crypt_group<4>, crypt_group<5>, crypt_group<6>, crypt_group<7>,
};

} // namespace

bool ENC_AesNiAvailable() {
    static const bool available = [] {
        // Needed when this first runs from a static constructor, before
        // the run-time library has looked at the processor itself.
        __builtin_cpu_init();
        return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
    }();
    return available;
}

AES_NI_TARGET void ENC_AesNiExpand(AesSchedule* ks, const uint8_t key[16], const uint8_t* table,
                                   bool variant) {
    __m128i rk[11];
    rk[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    for (unsigned round = 1; round <= 10; ++round) {
        const uint8_t* rcon = table + kAesdRcon + 4 * (round - 1);
        rk[round] = expand_step(rk[round - 1], variant ? ENC_LoadBE32(rcon) : ENC_LoadLE32(rcon));
    }
    for (unsigned round = 0; round <= 10; ++round) {
        store_round_key(ks->enc + 4 * round, rk[round]);
        const __m128i k = rk[10 - round];
        store_round_key(ks->dec + 4 * round, round == 0 || round == 10 ? k : _mm_aesimc_si128(k));
    }
    explicit_bzero(rk, sizeof rk);
}

AES_NI_TARGET void ENC_AesNiBlocks(const AesSchedule* ks, bool encipher, uint8_t* blocks,
                                   uint32_t count) {
    __m128i rk[11];
    const uint32_t* words = encipher ? ks->enc : ks->dec;
    for (unsigned round = 0; round <= 10; ++round)
        rk[round] = load_round_key(words + 4 * round);
    for (; count >= kLanes; count -= kLanes, blocks += kLanes * kAesBlockSize)
        crypt_group<kLanes>(encipher, rk, blocks);
    // The last one to seven blocks go through together too, rather than one
    // after another.
    if (count > 0) kTailGroups[count](encipher, rk, blocks);
    explicit_bzero(rk, sizeof rk);
}

#else // no AES instructions on this architecture: the table code always runs

bool ENC_AesNiAvailable() {
    return false;
}

// Unreachable: callers ask ENC_AesNiAvailable() first.
void ENC_AesNiExpand(AesSchedule*, const uint8_t*, const uint8_t*, bool) {
    std::abort();
}

void ENC_AesNiBlocks(const AesSchedule*, bool, uint8_t*, uint32_t) {
    std::abort();
}

#endif
