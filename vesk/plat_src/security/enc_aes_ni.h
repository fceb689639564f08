// AES-128 on the processor's AES instructions: the internal half of the AES
// module that ENC_AesSetKey and ENC_AesBlocks choose at run time when the
// processor has the instructions. Both variants use the standard round
// function and differ only in where the round constant sits in the key
// schedule, so both run here; the results are byte for byte those of the
// table code, and the schedule keeps the same word form.
//
// Not for callers outside the cipher module and its tests.
#pragma once

#include "vesk/plat_src/security/enc_aes.h"

#include <cstdint>

// Whether this processor has the AES instructions and SSE4.1 this path
// needs. Asked once; the answer does not change.
bool ENC_AesNiAvailable();

// Expands the 16 key bytes into the schedule's encryption and decryption
// round keys, exactly as the table code does; the round constants come from
// the AESD body, read by variant. Does not touch the key copy, table or flags
// of the schedule. Only call when ENC_AesNiAvailable() is true.
void ENC_AesNiExpand(AesSchedule* schedule, const uint8_t key[16], const uint8_t* table,
                     bool variant);

// Enciphers or deciphers count consecutive 16-byte blocks in place (ECB),
// eight at a time where it can. Only call when ENC_AesNiAvailable() is true.
void ENC_AesNiBlocks(const AesSchedule* schedule, bool encipher, uint8_t* blocks, uint32_t count);

// Allows or forbids the instructions: with allowed false the table code runs
// even on a processor that has them, so that tests can check both paths on
// one machine. Returns whether the instructions are in use afterwards. The
// program never calls it; a schedule keyed on one path may be used on the
// other, since both hold the same words.
bool ENC_AesUseInstructions(bool allowed);
