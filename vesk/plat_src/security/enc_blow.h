// Blowfish with a 128-bit key, in the two variants of the crypt flags: with
// the variant flag the tables and the data blocks are handled big-endian
// (Blowfish as published, apart from the key bytes being taken as signed
// values); without it they are handled little-endian.
#pragma once

#include "vesk/common/vesk_types.h"

#include <cstdint>

inline constexpr uint32_t kBlowBlockSize = 8;

// A keyed Blowfish schedule, together with what it was keyed from, so that a
// caller that enciphers many pieces can build it once per distinct key. The
// caller owns it and wipes it with ENC_BlowfishWipe when done.
struct BlowfishSchedule {
    uint32_t p[18];
    uint32_t s[4][256];
    uint8_t key[16];
    const uint8_t* table;
    bool variant;
    bool keyed;
};

// Keys the schedule from the 16 key bytes and the BLOW table body (at least
// its first 4,168 bytes; the caller keeps it valid only while keying). Does
// nothing when the schedule already holds this key, table and variant.
void ENC_BlowfishSetKey(BlowfishSchedule* schedule, const uint8_t key[16], const uint8_t* table,
                        bool variant);

// Enciphers or deciphers length bytes of data in place with a keyed schedule,
// through the work buffer as ENC_BlockCrypt describes. Data shorter than one
// block is left as it is.
void ENC_BlowfishApply(const BlowfishSchedule* schedule, bool encipher, uint8_t* data,
                       uint32_t length, uint8_t* work, uint32_t workSize);

// Enciphers or deciphers count consecutive 8-byte blocks in place (ECB); the
// schedule is a BlowfishSchedule. Fits EncBlocksFn.
void ENC_BlowfishBlocks(const void* schedule, bool encipher, uint8_t* blocks, uint32_t count);

// Clears the schedule, its key copy included, in a way the compiler keeps.
void ENC_BlowfishWipe(BlowfishSchedule* schedule);

// One-shot form: allocates a schedule from the tracking allocator, keys it,
// applies it and wipes and frees it. Returns 0, or the allocator's error
// (0xF204, or 0xF202 when the memory manager is not started) with the data
// left as it is, so that a caller never takes unchanged data for enciphered.
[[nodiscard]] Err ENC_BlowfishCrypt(bool encipher, uint8_t* data, uint32_t length, uint8_t* work,
                                    uint32_t workSize, const uint8_t key[16], const uint8_t* table,
                                    bool variant);
