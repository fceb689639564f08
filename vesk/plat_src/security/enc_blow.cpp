/*
 * Blowfish over a table body that holds 18 P words followed by four 256-word S-boxes, read big- or
 * little-endian by the variant. Keying XORs cycled key words into P, then replaces every P and S
 * entry with successive encipherments of a chained pair. Data blocks are split into two 32-bit
 * halves in the variant's byte order. A schedule remembers its key, so repeated keying with the
 * same inputs is skipped. The one-shot form allocates, locks, wipes and frees its own schedule.
 */
#include "vesk/plat_src/security/enc_blow.h"

#include "vesk/common/memory.h"
#include "vesk/plat_src/machine/harden.h"
#include "vesk/plat_src/security/cipher_constants.h"
#include "vesk/plat_src/security/enc_block.h"
#include "vesk/plat_src/security/enc_bytes.h"

#include <cstring>
#include <string.h>

namespace {

// Source tag handed, with __LINE__, to MEM_Alloc and MEM_Free.
constexpr const char* kSrc = "../vesk/plat_src/security/enc_blow";

// The F function: the top byte indexes box 0, and the additions wrap modulo 2^32.
inline uint32_t round_fn(const BlowfishSchedule* ks, uint32_t x) {
    return ((ks->s[0][x >> 24] + ks->s[1][(x >> 16) & 0xFF]) ^ ks->s[2][(x >> 8) & 0xFF]) +
           ks->s[3][x & 0xFF];
}

inline void encipher_pair(const BlowfishSchedule* ks, uint32_t& left, uint32_t& right) {
    uint32_t l = left, r = right;
    // Two rounds per pass, each half taking its turn, so no swap is needed between rounds. The two
    // assignments after the loop undo the last swap while applying P[16] and P[17].
    for (unsigned i = 0; i < 16; i += 2) {
        l ^= ks->p[i];
        r ^= round_fn(ks, l);
        r ^= ks->p[i + 1];
        l ^= round_fn(ks, r);
    }
    left = r ^ ks->p[17];
    right = l ^ ks->p[16];
}

inline void decipher_pair(const BlowfishSchedule* ks, uint32_t& left, uint32_t& right) {
    uint32_t l = left, r = right;
    // The same rounds with the P words taken from 17 down to 2, and then 1 and 0, the reverse of
    // encipher_pair.
    for (unsigned i = 17; i > 1; i -= 2) {
        l ^= ks->p[i];
        r ^= round_fn(ks, l);
        r ^= ks->p[i - 1];
        l ^= round_fn(ks, r);
    }
    left = r ^ ks->p[0];
    right = l ^ ks->p[1];
}

// The key bytes are cycled into 32-bit words by shifting and OR-ing. With
// the variant flag each byte is taken as a signed value, so a byte of 0x80 or
// more sets every higher bit of the word built so far; files written by that
// variant depend on this.
uint32_t key_word(const uint8_t key[16], unsigned& at, bool variant) {
    uint32_t word = 0;
    for (unsigned k = 0; k < 4; ++k) {
        uint8_t b = key[at];
        // at carries over between calls and wraps at 16, so the 18 P words take 72 key bytes,
        // cycling the key four and a half times.
        at = (at + 1) % 16;
        // Example with the variant: bytes 0x01 then 0x80 give 0x01, then (0x01 << 8) | 0xFFFFFF80
        // = 0xFFFFFF80, so the first byte is lost.
        uint32_t v = variant ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)))
                             : uint32_t{b};
        word = (word << 8) | v;
    }
    return word;
}

void load_tables(BlowfishSchedule* ks, const uint8_t* table, bool variant) {
    uint32_t* words = ks->p;
    for (unsigned i = 0; i < 18; ++i)
        words[i] = variant ? ENC_LoadBE32(table + 4 * i) : ENC_LoadLE32(table + 4 * i);
    // The S-box words follow the kBlowPWords P words, box after box, 256 words each.
    const uint8_t* sbytes = table + 4 * kBlowPWords;
    for (unsigned box = 0; box < 4; ++box) {
        for (unsigned i = 0; i < 256; ++i) {
            const uint8_t* at = sbytes + 4 * (256 * box + i);
            ks->s[box][i] = variant ? ENC_LoadBE32(at) : ENC_LoadLE32(at);
        }
    }
}

bool same_key(const BlowfishSchedule* ks, const uint8_t key[16], const uint8_t* table,
              bool variant) {
    if (!ks->keyed || ks->table != table || ks->variant != variant) return false;
    // Every byte is ORed in, so all 16 are looked at whatever the first difference.
    uint8_t diff = 0;
    for (unsigned i = 0; i < 16; ++i)
        diff |= static_cast<uint8_t>(ks->key[i] ^ key[i]);
    return diff == 0;
}

} // namespace

void ENC_BlowfishSetKey(BlowfishSchedule* ks, const uint8_t key[16], const uint8_t* table,
                        bool variant) {
    if (same_key(ks, key, table, variant)) return;
    // Overwrites all of P and S, so a schedule keyed before for another key starts from the table
    // again.
    load_tables(ks, table, variant);
    unsigned at = 0;
    for (unsigned i = 0; i < 18; ++i)
        ks->p[i] ^= key_word(key, at, variant);

    // The schedule's own blocks are plain numbers: no byte order applies.
    uint32_t left = 0, right = 0;
    // left and right run on from the P loop into the S loop, each encipherment using the entries
    // replaced so far: 9 pairs for P and 512 for S.
    for (unsigned i = 0; i < 18; i += 2) {
        encipher_pair(ks, left, right);
        ks->p[i] = left;
        ks->p[i + 1] = right;
    }
    for (unsigned box = 0; box < 4; ++box) {
        for (unsigned i = 0; i < 256; i += 2) {
            encipher_pair(ks, left, right);
            ks->s[box][i] = left;
            ks->s[box][i + 1] = right;
        }
    }
    // The key copy and flags are written only after the expansion, so same_key matches only a
    // complete schedule.
    std::memcpy(ks->key, key, 16);
    ks->table = table;
    ks->variant = variant;
    ks->keyed = true;
}

void ENC_BlowfishBlocks(const void* schedule, bool encipher, uint8_t* blocks, uint32_t count) {
    const auto* ks = static_cast<const BlowfishSchedule*>(schedule);
    // The variant picks the byte order of the data halves as well as of the tables.
    const bool big = ks->variant;
    for (uint32_t n = 0; n < count; ++n, blocks += kBlowBlockSize) {
        uint32_t left = big ? ENC_LoadBE32(blocks) : ENC_LoadLE32(blocks);
        uint32_t right = big ? ENC_LoadBE32(blocks + 4) : ENC_LoadLE32(blocks + 4);
        if (encipher) {
            encipher_pair(ks, left, right);
        } else {
            decipher_pair(ks, left, right);
        }
        if (big) {
            ENC_StoreBE32(blocks, left);
            ENC_StoreBE32(blocks + 4, right);
        } else {
            ENC_StoreLE32(blocks, left);
            ENC_StoreLE32(blocks + 4, right);
        }
    }
}

void ENC_BlowfishApply(const BlowfishSchedule* schedule, bool encipher, uint8_t* data,
                       uint32_t length, uint8_t* work, uint32_t workSize) {
    ENC_BlockCrypt(encipher, data, length, work, workSize, kBlowBlockSize, ENC_BlowfishBlocks,
                   schedule);
}

void ENC_BlowfishWipe(BlowfishSchedule* schedule) {
    explicit_bzero(schedule, sizeof *schedule);
}

Err ENC_BlowfishCrypt(bool encipher, uint8_t* data, uint32_t length, uint8_t* work,
                      uint32_t workSize, const uint8_t key[16], const uint8_t* table,
                      bool variant) {
    BlowfishSchedule* ks = nullptr;
    Err err = MEM_Alloc(&ks, sizeof(BlowfishSchedule), 0, true, 0, kSrc, __LINE__);
    // Returning here leaves data untouched.
    if (err != 0) return err;
    // The schedule is the key in another form: kept out of swap while it
    // lives.
    SYS_LockMemory(ks, sizeof(BlowfishSchedule));
    ENC_BlowfishSetKey(ks, key, table, variant);
    ENC_BlowfishApply(ks, encipher, data, length, work, workSize);
    // Wiped while still locked, before the memory goes back to the allocator.
    ENC_BlowfishWipe(ks);
    SYS_UnlockMemory(ks, sizeof(BlowfishSchedule));
    MEM_Free(&ks, 0, kSrc, __LINE__);
    return 0;
}
