// Applying a block cipher to buffers of any length: the chunking against the
// work buffer, the overlapping re-encipherment of a partial block, and the
// reverse order when deciphering.
#include "tests/security/cipher_oracle.h"

#include "vesk/common/memory.h"
#include "vesk/plat_src/security/enc_aes.h"
#include "vesk/plat_src/security/enc_block.h"
#include "vesk/plat_src/security/enc_blow.h"

#include <tuple>

namespace {

// One call of the block function: where in the work buffer, how many blocks.
using Call = std::tuple<bool, size_t, uint32_t>;

struct Recorder {
    const uint8_t* work;
    std::vector<Call> calls;
};

void record(const void* schedule, bool encipher, uint8_t* blocks, uint32_t count) {
    auto* r = static_cast<Recorder*>(const_cast<void*>(schedule));
    r->calls.emplace_back(encipher, static_cast<size_t>(blocks - r->work), count);
}

TEST(BlockCrypt, ChunksKeepTwoBlocksForTheLastChunk) {
    // Plans worked out by hand: with R bytes left a chunk is R when
    // R <= W - B, else min(W - B, R - 2B).
    struct Case {
        uint32_t block, length, work;
        std::vector<Call> calls;
    } cases[] = {
        // A 2048-byte record in a 2048-byte buffer: 2032 + 16 for Blowfish,
        // 2016 + 32 for AES.
        {8, 2048, 2048, {{true, 0, 254}, {true, 0, 2}}},
        {16, 2048, 2048, {{true, 0, 126}, {true, 0, 2}}},
        // 20 bytes of AES: block 0-15, then bytes 4-19 again.
        {16, 20, 2048, {{true, 0, 1}, {true, 4, 1}}},
        // 2045 bytes of Blowfish: a 2029-byte chunk with its overlap, then 16.
        {8, 2045, 2048, {{true, 0, 253}, {true, 2021, 1}, {true, 0, 2}}},
        // 2040 bytes of AES: 2008 with its overlap, then 32.
        {16, 2040, 2048, {{true, 0, 125}, {true, 1992, 1}, {true, 0, 2}}},
        // 4100 bytes of Blowfish: 2040, 2040, then the last 20.
        {8, 4100, 2048, {{true, 0, 255}, {true, 0, 255}, {true, 0, 2}, {true, 12, 1}}},
        // Exactly one block, and less than one.
        {8, 8, 2048, {{true, 0, 1}}},
        {16, 15, 2048, {}},
        // A work buffer of four blocks: chunks of at most three.
        {16, 100, 64, {{true, 0, 3}, {true, 0, 1}, {true, 4, 1}, {true, 0, 2}}},
    };
    for (const Case& c : cases) {
        Bytes data(c.length), work(c.work);
        Recorder r{work.data(), {}};
        ENC_BlockCrypt(true, data.data(), c.length, work.data(), c.work, c.block, record, &r);
        EXPECT_EQ(r.calls, c.calls) << "B " << c.block << ", length " << c.length;

        // Deciphering runs the overlap first, then the whole blocks.
        std::vector<Call> reversed;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            auto [enc, at, n] = c.calls[i];
            bool overlap = i + 1 < c.calls.size() && std::get<1>(c.calls[i + 1]) != 0;
            if (overlap) {
                reversed.emplace_back(false, std::get<1>(c.calls[i + 1]), 1);
                reversed.emplace_back(false, at, n);
                ++i;
            } else {
                reversed.emplace_back(false, at, n);
            }
        }
        r.calls.clear();
        ENC_BlockCrypt(false, data.data(), c.length, work.data(), c.work, c.block, record, &r);
        EXPECT_EQ(r.calls, reversed) << "deciphering, B " << c.block << ", length " << c.length;
    }
}

// An operation of a hand-made plan at absolute data offsets: ECB over
// `blocks` blocks starting at `at`.
struct Op {
    size_t at;
    size_t blocks;
};

// Applies the plan with OpenSSL's block cipher as the reference.
Bytes apply_plan(Bytes data, const std::vector<Op>& plan, size_t blockSize,
                 Bytes (*cipher)(const Bytes&, const Bytes&, bool), const Bytes& key) {
    for (const Op& op : plan) {
        Bytes part(data.begin() + op.at, data.begin() + op.at + op.blocks * blockSize);
        Bytes out = cipher(key, part, true);
        std::copy(out.begin(), out.end(), data.begin() + op.at);
    }
    return data;
}

class BlockCryptWithCiphers : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(MEM_Init(), 0); }
    void TearDown() override { MEM_Shutdown(); }
};

TEST_F(BlockCryptWithCiphers, PartialBlocksAreCoveredByAnOverlappingBlock) {
    // Key bytes below 0x80, so that Blowfish's variant equals OpenSSL's.
    const Bytes key = hex_bytes("0F1E2D3C4B5A69780716253443526170");
    struct Case {
        bool aes;
        size_t length;
        std::vector<Op> plan;
    } cases[] = {
        {true, 20, {{0, 1}, {4, 1}}},
        {true, 17, {{0, 1}, {1, 1}}},
        {true, 2040, {{0, 125}, {1992, 1}, {2008, 2}}},
        {false, 2045, {{0, 253}, {2021, 1}, {2029, 2}}},
        {false, 4100, {{0, 255}, {2040, 255}, {4080, 2}, {4092, 1}}},
        {false, 13, {{0, 1}, {5, 1}}},
    };
    for (const Case& c : cases) {
        const size_t b = c.aes ? 16 : 8;
        const Bytes plain = random_bytes(c.length, static_cast<uint32_t>(c.length));
        const Bytes expected =
            apply_plan(plain, c.plan, b, c.aes ? openssl_aes : openssl_blowfish, key);
        Bytes data = plain;
        Bytes work(2048);
        const auto n = static_cast<uint32_t>(c.length);
        if (c.aes) {
            ENC_AesCrypt(true, data.data(), n, work.data(), 2048, key.data(), aesd_table().data(),
                         true);
        } else {
            ASSERT_EQ(ENC_BlowfishCrypt(true, data.data(), n, work.data(), 2048, key.data(),
                                        blow_table().data(), true),
                      0);
        }
        EXPECT_EQ(data, expected) << (c.aes ? "AES " : "Blowfish ") << c.length;
        if (c.aes) {
            ENC_AesCrypt(false, data.data(), n, work.data(), 2048, key.data(), aesd_table().data(),
                         true);
        } else {
            ASSERT_EQ(ENC_BlowfishCrypt(false, data.data(), n, work.data(), 2048, key.data(),
                                        blow_table().data(), true),
                      0);
        }
        EXPECT_EQ(data, plain) << (c.aes ? "AES " : "Blowfish ") << c.length;
    }
}

TEST_F(BlockCryptWithCiphers, MissingOrTooSmallWorkBufferUsesADefaultBuffer) {
    const Bytes key(16, 0x5A);
    const Bytes plain = random_bytes(3001, 12);
    Bytes reference = plain;
    Bytes work(2048);
    ENC_AesCrypt(true, reference.data(), 3001, work.data(), 2048, key.data(), aesd_table().data(),
                 true);
    for (uint32_t size : {0u, 1u, 16u, 63u}) {
        Bytes small(size + 1);
        Bytes data = plain;
        ENC_AesCrypt(true, data.data(), 3001, size ? small.data() : nullptr, size, key.data(),
                     aesd_table().data(), true);
        EXPECT_EQ(data, reference) << "work size " << size;
    }
}

TEST_F(BlockCryptWithCiphers, WorkBufferIsWipedAfterUse) {
    const Bytes key(16, 0x33);
    for (bool aes : {false, true}) {
        Bytes data = random_bytes(3000, 6);
        Bytes work(2048, 0xAA);
        if (aes) {
            ENC_AesCrypt(true, data.data(), 3000, work.data(), 2048, key.data(),
                         aesd_table().data(), false);
        } else {
            ASSERT_EQ(ENC_BlowfishCrypt(true, data.data(), 3000, work.data(), 2048, key.data(),
                                        blow_table().data(), false),
                      0);
        }
        // The largest chunk of 3000 bytes is 2032 (AES) or 2040 (Blowfish).
        const size_t used = aes ? 2032 : 2040;
        EXPECT_TRUE(std::all_of(work.begin(), work.begin() + used, [](uint8_t v) {
            return v == 0;
        })) << (aes ? "AES" : "Blowfish");
    }
}

} // namespace
