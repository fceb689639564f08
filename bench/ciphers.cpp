// Cipher throughput over 1 MB in 2048-byte pieces, the way stores are
// converted: with a key schedule built afresh for every piece (each piece has
// its own key) and with one schedule reused, next to OpenSSL's time for the
// same cipher over the same bytes keyed once. AES runs in both variants and
// both directions.
#include "vesk/common/memory.h"
#include "vesk/plat_src/security/cipher_constants.h"
#include "vesk/plat_src/security/enc_aes.h"
#include "vesk/plat_src/security/enc_blow.h"
#include "vesk/plat_src/security/enc_mdc.h"
#include "vesk/plat_src/security/enc_xor.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// One mebibyte (1,048,576 bytes), which over_pieces cuts into 512 pieces of kPiece (2048) bytes.
constexpr uint32_t kTotal = 1 << 20;
constexpr uint32_t kPiece = 2048;

using Bytes = std::vector<uint8_t>;

// Reads the whole file. Any size other than the expected one, including a missing file that reads
// as empty, ends the program with status 1, so no short table ever reaches a cipher.
Bytes read_table(const char* path, size_t size) {
    std::ifstream in(path, std::ios::binary);
    Bytes body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (body.size() != size) {
        std::fprintf(stderr, "cannot read the cipher table %s\n", path);
        std::exit(1);
    }
    return body;
}

// The static local means the file is read only on the first call, and every later call returns the
// same bytes.
const Bytes& blow() {
    static const Bytes t = read_table(VESK_BLOW_TABLE, kBlowResourceSize);
    return t;
}

const Bytes& aesd() {
    static const Bytes t = read_table(VESK_AESD_TABLE, kAesdResourceSize);
    return t;
}

// Built once and shared by every benchmark. Each byte is the top 8 bits of i times 2654435761,
// modulo 2^32. For example, i = 1 gives 0x9E3779B1 >> 24 = 0x9E.
Bytes& megabyte() {
    static Bytes data = [] {
        Bytes d(kTotal);
        for (uint32_t i = 0; i < kTotal; ++i)
            d[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        return d;
    }();
    return data;
}

// The 16 key bytes of a piece: the key words with the piece's offset added
// to word 1, big-endian.
void piece_key(uint8_t key[16], uint32_t offset) {
    // Word 1 wraps modulo 2^32. For offset 2048, word 1 is 0x89ABD5EF, so key[4..7] are 89 AB D5
    // EF, with byte 0 of each word taken from its top 8 bits.
    const uint32_t words[4] = {0x01234567, 0x89ABCDEF + offset, 0x0F1E2D3C, 0x4B5A6978};
    for (unsigned i = 0; i < 16; ++i)
        key[i] = static_cast<uint8_t>(words[i / 4] >> (24 - 8 * (i % 4)));
}

// Each timed iteration calls fn once per piece, 512 times, with the piece, its offset and a
// scratch buffer of one piece. ClobberMemory keeps the pieces' writes from being dropped, and the
// bytes counted are 1 MiB per iteration.
template <class PieceFn> void over_pieces(benchmark::State& state, PieceFn fn) {
    Bytes& data = megabyte();
    uint8_t work[kPiece];
    for (auto _ : state) {
        for (uint32_t at = 0; at < kTotal; at += kPiece)
            fn(data.data() + at, at, work);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t{kTotal} * state.iterations());
}

void BM_Xor(benchmark::State& state) {
    over_pieces(state, [](uint8_t* p, uint32_t at, uint8_t* work) {
        // The seed includes the offset, so each piece gets its own seed.
        ENC_XorCrypt(true, p, kPiece, work, kPiece, 0x01234567 + at);
    });
}

void BM_Mdc(benchmark::State& state) {
    over_pieces(state, [](uint8_t* p, uint32_t at, uint8_t* work) {
        uint8_t key[16];
        piece_key(key, at);
        ENC_MdcCrypt(true, p, kPiece, work, kPiece, key);
    });
}

void BM_BlowfishFreshKey(benchmark::State& state) {
    const bool variant = state.range(0) != 0;
    MEM_Init();
    over_pieces(state, [variant](uint8_t* p, uint32_t at, uint8_t* work) {
        uint8_t key[16];
        piece_key(key, at);
        // A failing call aborts the whole program rather than skipping this benchmark.
        if (ENC_BlowfishCrypt(true, p, kPiece, work, kPiece, key, blow().data(), variant) != 0)
            std::abort();
    });
    MEM_Shutdown();
}

void BM_BlowfishReusedKey(benchmark::State& state) {
    const bool variant = state.range(0) != 0;
    BlowfishSchedule ks{};
    // Every piece uses the offset-0 key and the same schedule object. The key is still set before
    // each piece.
    over_pieces(state, [&](uint8_t* p, uint32_t, uint8_t* work) {
        uint8_t key[16];
        piece_key(key, 0);
        ENC_BlowfishSetKey(&ks, key, blow().data(), variant);
        ENC_BlowfishApply(&ks, true, p, kPiece, work, kPiece);
    });
    // Wiped only after the timing loop, so wiping is not timed.
    ENC_BlowfishWipe(&ks);
}

void BM_AesFreshKey(benchmark::State& state) {
    const bool variant = state.range(0) != 0;
    const bool encipher = state.range(1) != 0;
    over_pieces(state, [=](uint8_t* p, uint32_t at, uint8_t* work) {
        uint8_t key[16];
        piece_key(key, at);
        ENC_AesCrypt(encipher, p, kPiece, work, kPiece, key, aesd().data(), variant);
    });
}

void BM_AesReusedKey(benchmark::State& state) {
    const bool variant = state.range(0) != 0;
    const bool encipher = state.range(1) != 0;
    AesSchedule ks{};
    over_pieces(state, [&](uint8_t* p, uint32_t, uint8_t* work) {
        uint8_t key[16];
        piece_key(key, 0);
        ENC_AesSetKey(&ks, key, aesd().data(), variant);
        ENC_AesApply(&ks, encipher, p, kPiece, work, kPiece);
    });
    ENC_AesWipe(&ks);
}

// OpenSSL over the whole megabyte in one ECB pass, keyed once.
void openssl_ecb(benchmark::State& state, const EVP_CIPHER* cipher, bool encrypt = true) {
    // With no cipher, the benchmark is skipped before any context is made.
    if (cipher == nullptr) {
        state.SkipWithError("cipher not available in this OpenSSL");
        return;
    }
    uint8_t key[16];
    piece_key(key, 0);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Keyed once with no IV, as ECB needs none. Padding can be off because 1 MiB is a whole number
    // of 8- and 16-byte blocks, and out keeps 32 spare bytes.
    EVP_CipherInit_ex(ctx, cipher, nullptr, key, nullptr, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes& data = megabyte();
    Bytes out(kTotal + 32);
    for (auto _ : state) {
        int n = 0;
        // The same context is reused for each iteration. With block-aligned input and padding off,
        // nothing is left buffered between calls, so no final call is needed.
        EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(kTotal));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(int64_t{kTotal} * state.iterations());
}

void BM_OpenSslAes128Ecb(benchmark::State& state) {
    openssl_ecb(state, EVP_aes_128_ecb(), state.range(0) != 0);
}

// Both variants, enciphering and deciphering.
void aes_args(benchmark::internal::Benchmark* b) {
    // Registers four runs in this order: (1,1), (1,0), (0,1), (0,0).
    b->ArgNames({"variant", "encipher"});
    for (int64_t v : {1, 0})
        for (int64_t e : {1, 0})
            b->Args({v, e});
}

void BM_OpenSslBlowfishEcb(benchmark::State& state) {
    // The static means the providers are loaded and the cipher is fetched only once. OpenSSL 3
    // keeps Blowfish in the legacy provider, and loading any provider explicitly stops the default
    // one from loading on its own, so both are loaded. A failed fetch yields null, which
    // openssl_ecb skips.
    static EVP_CIPHER* bf = [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        return EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr);
    }();
    openssl_ecb(state, bf);
}

// MDC costs one MD5 compression per 16 bytes: the same number of OpenSSL
// MD5 compressions over the megabyte.
void BM_OpenSslMd5Compressions(benchmark::State& state) {
    Bytes& data = megabyte();
    MD5_CTX ctx;
    for (auto _ : state) {
        MD5_Init(&ctx);
        for (uint32_t at = 0; at < kTotal; at += 16)
            MD5_Transform(&ctx, data.data() + (at & ~63u));
        // Keeps the MD5 state live so the compressions are not optimised away.
        benchmark::DoNotOptimize(ctx.A);
    }
    state.SetBytesProcessed(int64_t{kTotal} * state.iterations());
}

} // namespace

BENCHMARK(BM_Xor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mdc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslMd5Compressions)->Unit(benchmark::kMillisecond);
// Variant 1 runs before variant 0, reported in milliseconds.
BENCHMARK(BM_BlowfishFreshKey)->ArgName("variant")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlowfishReusedKey)->ArgName("variant")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslBlowfishEcb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesFreshKey)->Apply(aes_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesReusedKey)->Apply(aes_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslAes128Ecb)->ArgName("encipher")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
