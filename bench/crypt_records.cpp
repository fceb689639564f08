// Converting a whole store: ENC_CryptRecords over a database of 5000
// records (about 1 MB) for every cipher and both directions, next to
//  - the cipher work alone over the same pieces in memory, keyed the way a
//    conversion keys them (one schedule per distinct piece key),
//  - OpenSSL's time for the same cipher over the same bytes keyed once, and
//  - reading and writing the same records through the database layer with
//    no cipher, on its own and inside one atomic operation (as a conversion
//    runs).
#include "bench/bench_home.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/dbase.h"
#include "vesk/plat_src/security/cipher_constants.h"
#include "vesk/plat_src/security/enc_aes.h"
#include "vesk/plat_src/security/enc_blow.h"
#include "vesk/plat_src/security/enc_mdc.h"
#include "vesk/plat_src/security/enc_xor.h"
#include "vesk/plat_src/security/encrypt.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 5000;
constexpr const char* kName = "CryptBench.pdb";
constexpr uint32_t kKey[4] = {0x01234567, 0x89ABCDEF, 0x0F1E2D3C, 0x4B5A6978};
constexpr FourCC kIds[] = {kEncXor, kEncMdc, kEncBlowfish, kEncAes, kEncNone};

using Bytes = std::vector<uint8_t>;

Bytes read_table(const char* path, size_t size) {
    std::ifstream in(path, std::ios::binary);
    Bytes body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (body.size() != size) {
        std::fprintf(stderr, "cannot read the cipher table %s\n", path);
        std::exit(1);
    }
    return body;
}

const uint8_t* tables_for(FourCC id) {
    static const Bytes blow = read_table(VESK_BLOW_TABLE, kBlowResourceSize);
    static const Bytes aesd = read_table(VESK_AESD_TABLE, kAesdResourceSize);
    return id == kEncAes ? aesd.data() : blow.data();
}

// Record sizes from 60 to 339 bytes (about 1 MB in all), a few of them
// longer than one piece.
int32_t record_size(int i) {
    return i % 500 == 7 ? 3000 : 60 + (i * 37) % 280;
}

std::vector<Bytes>& records() {
    static std::vector<Bytes> all = [] {
        std::vector<Bytes> v;
        uint32_t x = 12345;
        for (int i = 0; i < kRecords; ++i) {
            Bytes r(size_t(record_size(i)));
            for (uint8_t& b : r)
                b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
            v.push_back(std::move(r));
        }
        return v;
    }();
    return all;
}

// Writes the database; every tenth record is flagged secret.
void build_database() {
    const auto& recs = records();
    Bytes bytes(78 + 8 * recs.size() + 2);
    const char name[] = "CryptBench", kinds[] = "DataVxRb";
    std::copy(name, name + 10, bytes.begin());
    std::copy(kinds, kinds + 8, bytes.begin() + 60);
    bytes[76] = uint8_t(recs.size() >> 8);
    bytes[77] = uint8_t(recs.size());
    uint32_t at = uint32_t(bytes.size());
    for (size_t i = 0; i < recs.size(); ++i) {
        uint8_t* e = bytes.data() + 78 + 8 * i;
        for (int k = 0; k < 4; ++k)
            e[k] = uint8_t(at >> (24 - 8 * k));
        e[4] = i % 10 == 3 ? 0x10 : 0x00;
        at += uint32_t(recs[i].size());
    }
    for (const Bytes& r : recs)
        bytes.insert(bytes.end(), r.begin(), r.end());
    FileRef* db = nullptr;
    if (FILE_Open(&db, volDocuments, "!", kName, fileModeReadWrite) != 0) std::abort();
    FILE_Truncate(db, 0);
    FILE_Write(db, bytes.data(), int32_t(bytes.size()));
    FILE_Flush(db);
    FILE_Close(&db);
}

void home() {
    bench_home();
    static const bool built = (build_database(), true);
    (void)built;
}

void BM_CryptRecords(benchmark::State& state) {
    home();
    const FourCC id = kIds[state.range(0)];
    const bool encipher = state.range(1) != 0;
    for (auto _ : state) {
        if (ENC_CryptRecords(encipher, volDocuments, "!", kName, 0, 0, id, id, kKey, encFlagVariant,
                             tables_for(id), tables_for(id), nullptr, 0) != 0)
            state.SkipWithError("conversion failed");
    }
}

// The cipher work of a conversion without the file: every piece of every
// record, keyed with its offset, with the schedules kept per piece key.
void BM_CipherWork(benchmark::State& state) {
    const FourCC id = kIds[state.range(0)];
    const bool encipher = state.range(1) != 0;
    std::vector<Bytes> recs = records();
    uint8_t work[kEncPieceSize];
    BlowfishSchedule bf[2]{};
    AesSchedule aes[2]{};
    for (auto _ : state) {
        for (Bytes& r : recs) {
            for (size_t off = 0; off < r.size(); off += kEncPieceSize) {
                const auto len = uint32_t(std::min<size_t>(kEncPieceSize, r.size() - off));
                uint8_t key[16];
                for (unsigned i = 0; i < 16; ++i) {
                    const uint32_t w = kKey[i / 4] + (i / 4 == 1 ? uint32_t(off) : 0);
                    key[i] = uint8_t(w >> (24 - 8 * (i % 4)));
                }
                uint8_t* p = r.data() + off;
                const int slot = off == 0 ? 0 : 1;
                if (id == kEncXor) {
                    ENC_XorCrypt(encipher, p, len, work, kEncPieceSize, kKey[0]);
                } else if (id == kEncMdc) {
                    ENC_MdcCrypt(encipher, p, len, work, kEncPieceSize, key);
                } else if (id == kEncBlowfish) {
                    ENC_BlowfishSetKey(&bf[slot], key, tables_for(id), true);
                    ENC_BlowfishApply(&bf[slot], encipher, p, len, work, kEncPieceSize);
                } else if (id == kEncAes) {
                    ENC_AesSetKey(&aes[slot], key, tables_for(id), true);
                    ENC_AesApply(&aes[slot], encipher, p, len, work, kEncPieceSize);
                }
            }
        }
        benchmark::ClobberMemory();
    }
    for (auto& s : bf)
        ENC_BlowfishWipe(&s);
    for (auto& s : aes)
        ENC_AesWipe(&s);
}

// The same pieces read and written through the database layer with no
// cipher: range(0) 1 runs them inside one atomic operation, as a
// conversion does.
void BM_PlainReadWrite(benchmark::State& state) {
    home();
    const bool atomic = state.range(0) != 0;
    uint8_t buffer[kEncPieceSize];
    for (auto _ : state) {
        FileRef* db = nullptr;
        if (FILE_Open(&db, volDocuments, "!", kName, fileModeReadWrite) != 0) std::abort();
        if (atomic && DB_BeginAtomic(db) != 0) state.SkipWithError("begin");
        const uint16_t n = DB_RecordCount(db);
        for (uint16_t i = 0; i < n; ++i) {
            uint16_t flags = 0;
            DB_RecordGetAttr(db, i, &flags, nullptr);
            const int32_t size = DB_RecordSize(db, i);
            for (int32_t off = 0; off < size; off += kEncPieceSize) {
                const int32_t len = std::min<int32_t>(kEncPieceSize, size - off);
                DbRecord* rec = nullptr;
                void* held = DB_GetRecord(&rec, db, i, off, len);
                if (held == nullptr) continue;
                std::memcpy(buffer, held, size_t(len));
                if (DB_RecordWrite(rec, 0, buffer, len) != 0) state.SkipWithError("write");
                DB_ReleaseRecord(&rec);
            }
        }
        if (atomic && DB_CommitAtomic(db) != 0) state.SkipWithError("commit");
        FILE_Close(&db);
    }
}

// OpenSSL over the same record bytes laid end to end (cut to whole blocks),
// keyed once.
void openssl_ecb(benchmark::State& state, const EVP_CIPHER* cipher) {
    if (cipher == nullptr) {
        state.SkipWithError("cipher not available in this OpenSSL");
        return;
    }
    Bytes all;
    for (const Bytes& r : records())
        all.insert(all.end(), r.begin(), r.end());
    all.resize(all.size() & ~size_t(15));
    uint8_t key[16];
    for (unsigned i = 0; i < 16; ++i)
        key[i] = uint8_t(kKey[i / 4] >> (24 - 8 * (i % 4)));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, cipher, nullptr, key, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes out(all.size() + 32);
    for (auto _ : state) {
        int n = 0;
        EVP_EncryptUpdate(ctx, out.data(), &n, all.data(), int(all.size()));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(int64_t(all.size()) * state.iterations());
}

void BM_OpenSslAes128Ecb(benchmark::State& state) {
    openssl_ecb(state, EVP_aes_128_ecb());
}

void BM_OpenSslBlowfishEcb(benchmark::State& state) {
    static EVP_CIPHER* bf = [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        return EVP_CIPHER_fetch(nullptr, "BF-ECB", nullptr);
    }();
    openssl_ecb(state, bf);
}

// MDC costs one MD5 compression per 16 bytes: that many OpenSSL
// compressions over the same bytes.
void BM_OpenSslMd5Compressions(benchmark::State& state) {
    Bytes all;
    for (const Bytes& r : records())
        all.insert(all.end(), r.begin(), r.end());
    MD5_CTX ctx;
    for (auto _ : state) {
        MD5_Init(&ctx);
        for (size_t at = 0; at + 64 <= all.size(); at += 16)
            MD5_Transform(&ctx, all.data() + (at & ~size_t(63)));
        benchmark::DoNotOptimize(ctx.A);
    }
}

void cipher_args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"cipher", "encipher"});
    for (int64_t c = 0; c < 5; ++c)
        for (int64_t e : {1, 0})
            b->Args({c, e});
}

} // namespace

// cipher: 0 XOR, 1 MDC, 2 Blowfish, 3 AES, 4 none.
BENCHMARK(BM_CryptRecords)->Apply(cipher_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CipherWork)->Apply(cipher_args)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadWrite)->ArgName("atomic")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslBlowfishEcb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslAes128Ecb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslMd5Compressions)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
