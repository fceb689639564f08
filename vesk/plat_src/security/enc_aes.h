// AES-128 with the tables of the AESD resource. Key words, state columns and
// tables are big-endian in both variants; the variant flag decides how the
// round constants are read: big-endian with it (AES exactly as published),
// little-endian without it (each constant lands in the last byte of its key
// word). On a processor with AES instructions the key expansion and the
// rounds run on them (enc_aes_ni.h), chosen at run time; the bytes are the
// same either way.
#pragma once

#include <cstdint>

inline constexpr uint32_t kAesBlockSize = 16;

// The round keys of one key, with what they were made from, so that a
// caller that enciphers many pieces can build them once per distinct key.
// The table pointer may be used by every block operation: the AESD body must
// stay valid as long as the schedule is used. enc and dec hold the round keys
// as numbers (each the big-endian reading of four key bytes) on both paths.
// The caller owns the schedule and wipes it with ENC_AesWipe when done.
struct AesSchedule {
    uint32_t enc[44];
    uint32_t dec[44];
    uint8_t key[16];
    const uint8_t* table;
    bool variant;
    bool keyed;
};

// Expands the 16 key bytes into encryption and decryption round keys with
// the AESD table body (12,840 bytes). Does nothing when the schedule already
// holds this key, table and variant.
void ENC_AesSetKey(AesSchedule* schedule, const uint8_t key[16], const uint8_t* table,
                   bool variant);

// Enciphers or deciphers length bytes of data in place with a keyed schedule,
// through the work buffer as ENC_BlockCrypt describes. Data shorter than one
// block is left as it is.
void ENC_AesApply(const AesSchedule* schedule, bool encipher, uint8_t* data, uint32_t length,
                  uint8_t* work, uint32_t workSize);

// Enciphers or deciphers count consecutive 16-byte blocks in place (ECB); the
// schedule is an AesSchedule. Fits EncBlocksFn.
void ENC_AesBlocks(const void* schedule, bool encipher, uint8_t* blocks, uint32_t count);

// Clears the schedule, its key copy included, in a way the compiler keeps.
void ENC_AesWipe(AesSchedule* schedule);

// One-shot form: keys a schedule of its own, applies it and wipes it.
void ENC_AesCrypt(bool encipher, uint8_t* data, uint32_t length, uint8_t* work, uint32_t workSize,
                  const uint8_t key[16], const uint8_t* table, bool variant);
