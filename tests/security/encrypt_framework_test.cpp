// The cipher framework on buffers: the cipher list and its display names,
// password digests, and ENC_Crypt's choice of cipher, per-piece keys and
// fallbacks. OpenSSL is the independent reference wherever a cipher is
// standard (cipher_oracle.h).
#include "tests/security/cipher_oracle.h"

#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/security/cipher_constants.h"
#include "vesk/plat_src/security/encrypt.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kKey[4] = {0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F};
constexpr FourCC kAllIds[] = {kEncXor, kEncMdc, kEncBlowfish, kEncAes};

const void* tables_for(FourCC id) {
    return id == kEncAes ? static_cast<const void*>(aesd_table().data())
                         : static_cast<const void*>(blow_table().data());
}

// ENC_Crypt on a copy of in; fails the test when the call reports an error.
Bytes crypt(bool encipher, const Bytes& in, FourCC id, const uint32_t key[4], uint32_t offset,
            uint16_t flags, const void* tables) {
    Bytes out = in;
    Bytes work(kEncPieceSize);
    EXPECT_EQ(ENC_Crypt(encipher, out.data(), int32_t(out.size()), work.data(),
                        int32_t(work.size()), id, key, offset, flags, tables),
              0);
    return out;
}

std::string hex(const Bytes& b) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

class EncryptFramework : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(MEM_Init(), 0); }
    void TearDown() override { MEM_Shutdown(); }
};

// ---- The cipher list -------------------------------------------------------

struct ListCase {
    uint16_t exclude;
    std::vector<FourCC> offered;
};

TEST_F(EncryptFramework, CipherInfoCountsPositionsOverTheCiphersOffered) {
    const ListCase cases[] = {
        {0, {kEncNone, kEncXor, kEncMdc, kEncBlowfish, kEncAes}},
        {encExcludeNone, {kEncXor, kEncMdc, kEncBlowfish, kEncAes}},
        {encExcludeXor | encExcludeBlowfish, {kEncNone, kEncMdc, kEncAes}},
        {encExcludeNone | encExcludeMdc | encExcludeAes, {kEncXor, kEncBlowfish}},
        // Bits that name no cipher leave nothing out.
        {0x06 | 0x80, {kEncNone, kEncXor, kEncMdc, kEncBlowfish, kEncAes}},
        {0x79, {}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "exclude 0x" << std::hex << c.exclude);
        const auto n = int16_t(c.offered.size());
        for (int16_t pos = 0; pos < n; ++pos) {
            FourCC id = 0;
            uint32_t reserved = 0xDEAD;
            int16_t bits = -1;
            char name[kEncNameSize] = "?";
            EXPECT_EQ(ENC_CipherInfo(pos, name, &id, &reserved, &bits, c.exclude), pos + 1);
            EXPECT_EQ(id, c.offered[size_t(pos)]) << "position " << pos;
            EXPECT_EQ(reserved, 0u);
            EXPECT_EQ(bits, id == kEncNone ? 0 : id == kEncXor ? 64 : 128);
        }
        for (int16_t pos : {n, int16_t(9), int16_t(-1)}) {
            FourCC id = 0x11111111;
            uint32_t reserved = 7;
            int16_t bits = 5;
            char name[kEncNameSize] = "untouched";
            EXPECT_EQ(ENC_CipherInfo(pos, name, &id, &reserved, &bits, c.exclude), n);
            EXPECT_EQ(id, 0x11111111u);
            EXPECT_EQ(reserved, 7u);
            EXPECT_EQ(bits, 5);
            EXPECT_STREQ(name, "untouched");
        }
    }
}

TEST_F(EncryptFramework, BuiltInNamesWithoutResources) {
    const char* names[] = {"- None -", "XOR", "MDC/MD5-128", "Blowfish-128", "AES-128"};
    for (int16_t pos = 0; pos < 5; ++pos) {
        char name[kEncNameSize] = {};
        ASSERT_EQ(ENC_CipherInfo(pos, name, nullptr, nullptr, nullptr, 0), pos + 1);
        EXPECT_STREQ(name, names[pos]);
    }
}

// A text resource named by the id replaces the built-in name, cut to 31
// characters; ciphers without one keep theirs. The override files stand in
// for texts in the container.
TEST_F(EncryptFramework, TextResourceNamedByIdOverridesTheName) {
    TempHome home;
    const std::string docs = home.path() + "/Documents";
    std::filesystem::create_directories(docs);
    ASSERT_EQ(FILE_Init(), 0);
    RES_Stop();
    ASSERT_EQ(RES_Start(), 0);
    ASSERT_EQ(DBG_Start(), 0);
    switch_debug_mode_on();
    // The override file is named by the low 16 bits of the id: "$BF$" ends
    // in 0x4624, "$MD$" in 0x4424.
    write_host_file(docs + "/bin/bin.eng/tSTR4624.bin", std::string("Fugu\0", 5));
    write_host_file(docs + "/bin/bin.eng/tSTR4424.bin",
                    std::string(40, 'm') + std::string(1, '\0'));

    char name[kEncNameSize] = {};
    EXPECT_EQ(ENC_CipherInfo(3, name, nullptr, nullptr, nullptr, 0), 4);
    EXPECT_STREQ(name, "Fugu");
    EXPECT_EQ(ENC_CipherInfo(1, name, nullptr, nullptr, nullptr, encExcludeNone), 2);
    EXPECT_EQ(std::string(name), std::string(31, 'm'));
    EXPECT_EQ(ENC_CipherInfo(4, name, nullptr, nullptr, nullptr, 0), 5);
    EXPECT_STREQ(name, "AES-128");

    DBG_Stop();
    RES_Stop();
    FILE_Shutdown();
}

// ---- Digests ---------------------------------------------------------------

// The digest block built independently, hashed with OpenSSL's MD5
// compression over its big-endian words, as often as asked.
void reference_digest(uint32_t out[4], const std::string& data, uint32_t rounds, uint32_t tag) {
    uint8_t block[64];
    std::memcpy(block, kEncFillerPattern, 64);
    for (int i = 0; i < 4; ++i)
        block[60 + i] = uint8_t(tag >> (24 - 8 * i));
    std::memcpy(block, data.data(), data.size() < 64 ? data.size() : 64);
    for (uint32_t r = 0; r < rounds; ++r) {
        uint32_t words[16];
        for (unsigned i = 0; i < 16; ++i)
            words[i] = be32(block + 4 * i);
        openssl_md5_compress(out, words);
        for (unsigned i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k)
                block[4 * i + unsigned(k)] = uint8_t(out[i] >> (24 - 8 * k));
    }
}

TEST_F(EncryptFramework, DigestMatchesTheReferenceConstruction) {
    const std::string text61(61, 'x');
    const std::string text70 = std::string(64, 'y') + "ignored";
    const struct {
        std::string data; // what is passed
        int32_t length;   // as passed
        std::string used; // what must be hashed
        int16_t iterations;
        uint32_t rounds;
    } cases[] = {
        {"password", 0, "password", 1, 1},
        {"password", 4, "pass", 1, 1},
        {"password", -1, "password", 1, 1},
        {"", 0, "", 1, 1},
        {text61, 0, text61, 1, 1}, // overwrites the first tag byte
        {text70, 0, text70.substr(0, 64), 1, 1},
        {text70, 70, text70.substr(0, 64), 1, 1},
        {"abc", 0, "abc", 0, 1},
        {"abc", 0, "abc", 3, 3},
        {"abc", 0, "abc", -3, 3},
        {"abc", 0, "abc", INT16_MIN, 32768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "data of " << c.data.size() << " bytes, length "
                                        << c.length << ", iterations " << c.iterations);
        uint32_t got[4] = {}, want[4] = {};
        EXPECT_EQ(ENC_Digest(got, c.data.c_str(), c.length, c.iterations, 0x54414731), 0);
        reference_digest(want, c.used, c.rounds, 0x54414731);
        EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(got), reinterpret_cast<uint8_t*>(got + 4)),
                  Bytes(reinterpret_cast<uint8_t*>(want), reinterpret_cast<uint8_t*>(want + 4)));
    }
}

// Stored password digests and every key made from a password depend on
// these exact words: a change here makes existing stores unreadable.
TEST_F(EncryptFramework, DigestOfAKnownPasswordIsPinned) {
    uint32_t d[4] = {};
    ASSERT_EQ(ENC_Digest(d, "Geheim123", 0, 1, FCC("Vrfy")), 0);
    EXPECT_EQ(d[0], 0x30B62AC4u);
    EXPECT_EQ(d[1], 0x7EF2FB60u);
    EXPECT_EQ(d[2], 0x05A70284u);
    EXPECT_EQ(d[3], 0x013414FDu);
}

// ---- ENC_Crypt -------------------------------------------------------------

TEST_F(EncryptFramework, NoCipherLeavesDataUnchanged) {
    const Bytes plain = random_bytes(300, 1);
    for (FourCC id : {FourCC(0), kEncNone}) {
        for (int32_t length : {1, 5, 300}) {
            Bytes data = plain;
            EXPECT_EQ(ENC_Crypt(true, data.data(), length, nullptr, 0, id, kKey, 0, encFlagVariant,
                                blow_table().data()),
                      0);
            EXPECT_EQ(data, plain);
        }
    }
}

// Each id's method is pinned by the cipher it must equal: the standard
// cipher through OpenSSL where one applies, MDC for the fallbacks.
TEST_F(EncryptFramework, ShortDataAndMissingTablesFallBackToMdc) {
    const struct {
        FourCC id;
        size_t length;
        bool tables;
        bool mdc; // must equal MDC under the same key and offset
    } cases[] = {
        {kEncBlowfish, 5, true, true},   {kEncAes, 5, true, true},
        {kEncBlowfish, 7, true, true},   {kEncAes, 15, true, true},
        {kEncBlowfish, 64, false, true}, {kEncAes, 64, false, true},
        {FCC("Zz9?"), 7, true, true},    {FCC("Zz9?"), 64, false, true},
        {kEncBlowfish, 8, true, false},  {kEncAes, 16, true, false},
        {FCC("Zz9?"), 8, true, false},   {kEncXor, 5, true, false},
    };
    const Bytes plain = random_bytes(64, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << c.id << std::dec << ", "
                                        << c.length << " bytes, tables " << c.tables);
        const Bytes in(plain.begin(), plain.begin() + long(c.length));
        const void* tables = c.tables ? tables_for(c.id) : nullptr;
        for (uint32_t offset : {0u, 4096u}) {
            const Bytes got = crypt(true, in, c.id, kKey, offset, encFlagVariant, tables);
            const Bytes mdc = crypt(true, in, kEncMdc, kKey, offset, encFlagVariant, tables);
            EXPECT_EQ(got == mdc, c.mdc) << "offset " << offset;
            EXPECT_NE(got, in);
            EXPECT_EQ(crypt(false, got, c.id, kKey, offset, encFlagVariant, tables), in);
        }
    }
}

// The key words are laid out big-endian, word 0 first, and the byte offset
// is added to word 1 modulo 2^32: checked against OpenSSL's AES-128 and
// Blowfish with the key bytes that must result.
TEST_F(EncryptFramework, PieceKeyIsWordOnePlusOffsetBigEndian) {
    const struct {
        uint32_t key[4];
        uint32_t offset;
        const char* keyBytes;
    } cases[] = {
        {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F}, 0, "000102030405060708090A0B0C0D0E0F"},
        {{0x00010203, 0x04050607, 0x08090A0B, 0x0C0D0E0F},
         2048,
         "0001020304050E0708090A0B0C0D0E0F"},
        {{0x11223344, 0xFFFFFF00, 0x55667708, 0x01020304},
         0x200,
         "11223344000001005566770801020304"},
    };
    const Bytes plain = random_bytes(16, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyBytes);
        const Bytes key = hex_bytes(c.keyBytes);
        EXPECT_EQ(
            hex(crypt(true, plain, kEncAes, c.key, c.offset, encFlagVariant, aesd_table().data())),
            hex(openssl_aes(key, plain, true)));
        EXPECT_EQ(hex(crypt(true, plain, kEncBlowfish, c.key, c.offset, encFlagVariant,
                            blow_table().data())),
                  hex(openssl_blowfish(key, plain, true)));
    }
}

// Every piece of a record has its own key: the offset works exactly like
// a key whose word 1 is that much larger, and changes the result of every
// cipher except XOR, which uses word 0 alone.
TEST_F(EncryptFramework, OffsetActsThroughWordOneOnly) {
    const Bytes plain = random_bytes(3000, 4);
    const uint32_t shifted[4] = {kKey[0], kKey[1] + 2048, kKey[2], kKey[3]};
    for (FourCC id : kAllIds) {
        for (uint16_t flags : {uint16_t(0), encFlagVariant}) {
            SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << id << " flags " << flags);
            const Bytes atOffset = crypt(true, plain, id, kKey, 2048, flags, tables_for(id));
            EXPECT_EQ(atOffset, crypt(true, plain, id, shifted, 0, flags, tables_for(id)));
            EXPECT_EQ(atOffset == crypt(true, plain, id, kKey, 0, flags, tables_for(id)),
                      id == kEncXor);
        }
    }
}

TEST_F(EncryptFramework, EveryCipherRestoresEveryLength) {
    const Bytes plain = random_bytes(5000, 5);
    for (FourCC id : kAllIds) {
        for (uint16_t flags : {uint16_t(0), encFlagVariant}) {
            for (int32_t length = 1; length <= 5000; length += length < 300 ? 1 : 97) {
                Bytes data(plain.begin(), plain.begin() + length);
                // Without a work buffer the call makes its own.
                ASSERT_EQ(ENC_Crypt(true, data.data(), length, nullptr, 0, id, kKey, 77, flags,
                                    tables_for(id)),
                          0);
                ASSERT_EQ(ENC_Crypt(false, data.data(), length, nullptr, 0, id, kKey, 77, flags,
                                    tables_for(id)),
                          0);
                ASSERT_TRUE(std::equal(data.begin(), data.end(), plain.begin()))
                    << "id 0x" << std::hex << id << std::dec << " flags " << flags << " length "
                    << length;
            }
        }
    }
}

// A key schedule or work buffer that cannot be had is reported, and the data
// is left as it was rather than passed off as enciphered. The memory manager
// is stopped here, so every allocation fails.
TEST(EncryptFrameworkNoMemory, FailureToAllocateIsReportedAndLeavesDataAlone) {
    const Bytes plain = random_bytes(100, 6);
    Bytes work(kEncPieceSize);
    const struct {
        FourCC id;
        bool withWork;
        Err result;
    } cases[] = {
        {kEncBlowfish, true, errEncFailed}, // the key schedule is allocated
        {kEncMdc, false, errEncFailed},     // the work buffer is allocated
        {kEncAes, false, errEncFailed},     {kEncMdc, true, 0}, {kEncAes, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << c.id << " work " << c.withWork);
        Bytes data = plain;
        EXPECT_EQ(ENC_Crypt(true, data.data(), int32_t(data.size()),
                            c.withWork ? work.data() : nullptr,
                            c.withWork ? int32_t(work.size()) : 0, c.id, kKey, 0, encFlagVariant,
                            tables_for(c.id)),
                  c.result);
        EXPECT_EQ(data == plain, c.result != 0);
    }
}

} // namespace
