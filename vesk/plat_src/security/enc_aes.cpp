#include "vesk/plat_src/security/enc_aes.h"

#include "vesk/plat_src/machine/harden.h"

#include "vesk/plat_src/security/cipher_constants.h"
#include "vesk/plat_src/security/enc_aes_ni.h"
#include "vesk/plat_src/security/enc_block.h"
#include "vesk/plat_src/security/enc_bytes.h"

#include <cstring>
#include <string.h>

namespace {

// Cleared only by tests, to run the table code on a processor that has the
// AES instructions.
bool instructions_allowed = true;

bool use_instructions() {
    return instructions_allowed && ENC_AesNiAvailable();
}

// Word x of the 256-word table number index of the group at offset.
inline uint32_t tword(const uint8_t* table, uint32_t offset, unsigned index, uint32_t x) {
    return ENC_LoadBE32(table + offset + 4 * (256 * index + x));
}

inline uint32_t sbyte(const uint8_t* table, uint32_t offset, uint32_t x) {
    return table[offset + x];
}

uint32_t sub_word(const uint8_t* t, uint32_t w) {
    return (sbyte(t, kAesdSbox, w >> 24) << 24) | (sbyte(t, kAesdSbox, (w >> 16) & 0xFF) << 16) |
           (sbyte(t, kAesdSbox, (w >> 8) & 0xFF) << 8) | sbyte(t, kAesdSbox, w & 0xFF);
}

uint32_t inv_mix_word(const uint8_t* t, uint32_t w) {
    return tword(t, kAesdInvMix, 0, w >> 24) ^ tword(t, kAesdInvMix, 1, (w >> 16) & 0xFF) ^
           tword(t, kAesdInvMix, 2, (w >> 8) & 0xFF) ^ tword(t, kAesdInvMix, 3, w & 0xFF);
}

bool same_key(const AesSchedule* ks, const uint8_t key[16], const uint8_t* table, bool variant) {
    if (!ks->keyed || ks->table != table || ks->variant != variant) return false;
    // Two words at a time, every bit looked at whatever the first difference:
    // this runs once per record piece.
    uint64_t held[2], given[2];
    std::memcpy(held, ks->key, 16);
    std::memcpy(given, key, 16);
    return ((held[0] ^ given[0]) | (held[1] ^ given[1])) == 0;
}

// One column of a middle encryption round: the bytes come from the four
// columns a, b, c, d (ShiftRows) and the T-tables do SubBytes and MixColumns.
inline uint32_t enc_column(const uint8_t* t, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return tword(t, kAesdEncTables, 0, a >> 24) ^ tword(t, kAesdEncTables, 1, (b >> 16) & 0xFF) ^
           tword(t, kAesdEncTables, 2, (c >> 8) & 0xFF) ^ tword(t, kAesdEncTables, 3, d & 0xFF);
}

inline uint32_t dec_column(const uint8_t* t, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return tword(t, kAesdDecTables, 0, a >> 24) ^ tword(t, kAesdDecTables, 1, (b >> 16) & 0xFF) ^
           tword(t, kAesdDecTables, 2, (c >> 8) & 0xFF) ^ tword(t, kAesdDecTables, 3, d & 0xFF);
}

inline uint32_t last_column(const uint8_t* t, uint32_t box, uint32_t a, uint32_t b, uint32_t c,
                            uint32_t d) {
    return (sbyte(t, box, a >> 24) << 24) | (sbyte(t, box, (b >> 16) & 0xFF) << 16) |
           (sbyte(t, box, (c >> 8) & 0xFF) << 8) | sbyte(t, box, d & 0xFF);
}

void encipher_block(const AesSchedule* ks, uint8_t* block) {
    const uint8_t* t = ks->table;
    const uint32_t* rk = ks->enc;
    uint32_t s0 = ENC_LoadBE32(block) ^ rk[0];
    uint32_t s1 = ENC_LoadBE32(block + 4) ^ rk[1];
    uint32_t s2 = ENC_LoadBE32(block + 8) ^ rk[2];
    uint32_t s3 = ENC_LoadBE32(block + 12) ^ rk[3];
    for (unsigned round = 1; round < 10; ++round) {
        rk += 4;
        uint32_t t0 = enc_column(t, s0, s1, s2, s3) ^ rk[0];
        uint32_t t1 = enc_column(t, s1, s2, s3, s0) ^ rk[1];
        uint32_t t2 = enc_column(t, s2, s3, s0, s1) ^ rk[2];
        uint32_t t3 = enc_column(t, s3, s0, s1, s2) ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    ENC_StoreBE32(block, last_column(t, kAesdSbox, s0, s1, s2, s3) ^ rk[0]);
    ENC_StoreBE32(block + 4, last_column(t, kAesdSbox, s1, s2, s3, s0) ^ rk[1]);
    ENC_StoreBE32(block + 8, last_column(t, kAesdSbox, s2, s3, s0, s1) ^ rk[2]);
    ENC_StoreBE32(block + 12, last_column(t, kAesdSbox, s3, s0, s1, s2) ^ rk[3]);
}

// The equivalent inverse cipher: the same structure as encipher_block with
// the inverse tables, InvShiftRows taking the bytes from the other side.
void decipher_block(const AesSchedule* ks, uint8_t* block) {
    const uint8_t* t = ks->table;
    const uint32_t* rk = ks->dec;
    uint32_t s0 = ENC_LoadBE32(block) ^ rk[0];
    uint32_t s1 = ENC_LoadBE32(block + 4) ^ rk[1];
    uint32_t s2 = ENC_LoadBE32(block + 8) ^ rk[2];
    uint32_t s3 = ENC_LoadBE32(block + 12) ^ rk[3];
    for (unsigned round = 1; round < 10; ++round) {
        rk += 4;
        uint32_t t0 = dec_column(t, s0, s3, s2, s1) ^ rk[0];
        uint32_t t1 = dec_column(t, s1, s0, s3, s2) ^ rk[1];
        uint32_t t2 = dec_column(t, s2, s1, s0, s3) ^ rk[2];
        uint32_t t3 = dec_column(t, s3, s2, s1, s0) ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    ENC_StoreBE32(block, last_column(t, kAesdInvSbox, s0, s3, s2, s1) ^ rk[0]);
    ENC_StoreBE32(block + 4, last_column(t, kAesdInvSbox, s1, s0, s3, s2) ^ rk[1]);
    ENC_StoreBE32(block + 8, last_column(t, kAesdInvSbox, s2, s1, s0, s3) ^ rk[2]);
    ENC_StoreBE32(block + 12, last_column(t, kAesdInvSbox, s3, s2, s1, s0) ^ rk[3]);
}

void expand_with_tables(AesSchedule* ks, const uint8_t key[16], const uint8_t* table,
                        bool variant) {
    uint32_t* w = ks->enc;
    for (unsigned i = 0; i < 4; ++i)
        w[i] = ENC_LoadBE32(key + 4 * i);
    for (unsigned i = 4; i < 44; ++i) {
        uint32_t temp = w[i - 1];
        if (i % 4 == 0) {
            const uint8_t* rcon = table + kAesdRcon + 4 * (i / 4 - 1);
            temp = sub_word(table, (temp << 8) | (temp >> 24)) ^
                   (variant ? ENC_LoadBE32(rcon) : ENC_LoadLE32(rcon));
        }
        w[i] = w[i - 4] ^ temp;
    }

    // Decryption uses the round keys in reverse order, the inner nine
    // passed through InvMixColumns.
    for (unsigned round = 0; round <= 10; ++round) {
        for (unsigned j = 0; j < 4; ++j) {
            uint32_t k = w[4 * (10 - round) + j];
            ks->dec[4 * round + j] = (round == 0 || round == 10) ? k : inv_mix_word(table, k);
        }
    }
}

} // namespace

bool ENC_AesUseInstructions(bool allowed) {
    instructions_allowed = allowed;
    return use_instructions();
}

void ENC_AesSetKey(AesSchedule* ks, const uint8_t key[16], const uint8_t* table, bool variant) {
    if (same_key(ks, key, table, variant)) return;
    if (use_instructions()) {
        ENC_AesNiExpand(ks, key, table, variant);
    } else {
        expand_with_tables(ks, key, table, variant);
    }
    std::memcpy(ks->key, key, 16);
    ks->table = table;
    ks->variant = variant;
    ks->keyed = true;
}

void ENC_AesBlocks(const void* schedule, bool encipher, uint8_t* blocks, uint32_t count) {
    const auto* ks = static_cast<const AesSchedule*>(schedule);
    if (use_instructions()) {
        ENC_AesNiBlocks(ks, encipher, blocks, count);
        return;
    }
    for (uint32_t n = 0; n < count; ++n, blocks += kAesBlockSize) {
        if (encipher) {
            encipher_block(ks, blocks);
        } else {
            decipher_block(ks, blocks);
        }
    }
}

void ENC_AesApply(const AesSchedule* schedule, bool encipher, uint8_t* data, uint32_t length,
                  uint8_t* work, uint32_t workSize) {
    ENC_BlockCrypt(encipher, data, length, work, workSize, kAesBlockSize, ENC_AesBlocks, schedule);
}

void ENC_AesWipe(AesSchedule* schedule) {
    explicit_bzero(schedule, sizeof *schedule);
}

void ENC_AesCrypt(bool encipher, uint8_t* data, uint32_t length, uint8_t* work, uint32_t workSize,
                  const uint8_t key[16], const uint8_t* table, bool variant) {
    // ENC_AesSetKey fills every field of an unkeyed schedule: clearing the
    // rest first would cost a noticeable share of a 2048-byte piece.
    // The schedule lives in the locked key area when there is room there.
    AesSchedule local;
    void* taken = SYS_SecretTake(sizeof(AesSchedule));
    AesSchedule* ks = taken != nullptr ? static_cast<AesSchedule*>(taken) : &local;
    ks->keyed = false;
    ENC_AesSetKey(ks, key, table, variant);
    ENC_AesApply(ks, encipher, data, length, work, workSize);
    ENC_AesWipe(ks);
    SYS_SecretGive(taken, sizeof(AesSchedule));
}
