// The cipher framework: the ciphers offered under their four-character ids,
// the password digest, and enciphering data or the records of a database in
// place without changing any length.
//
// Nothing marks enciphered data: a record holds exactly as many bytes
// enciphered as it held in the clear, and which cipher and variant were used
// is for the caller to remember. Deciphering with a wrong key is not
// detected; it yields wrong bytes. Every piece of a record is enciphered
// under its own key: key word 1 plus the piece's byte offset in the record.
//
// Keys, key schedules and every buffer that held clear text are wiped before
// they are given back. Single-threaded; nothing is kept between calls.
#pragma once

#include "vesk/common/vesk_types.h"

#include <cstdint>

// Cipher ids, in list order.
constexpr FourCC kEncNone = FCC("$NU$");
constexpr FourCC kEncXor = FCC("$XO$");
constexpr FourCC kEncMdc = FCC("$MD$");
constexpr FourCC kEncBlowfish = FCC("$BF$");
constexpr FourCC kEncAes = FCC("$AE$");

// Exclusion flags of the list operations: each leaves one cipher out.
constexpr uint16_t encExcludeNone = 0x01;
constexpr uint16_t encExcludeXor = 0x08;
constexpr uint16_t encExcludeMdc = 0x10;
constexpr uint16_t encExcludeBlowfish = 0x20;
constexpr uint16_t encExcludeAes = 0x40;

// Crypt flags: the variant bit makes Blowfish and AES handle their tables
// and blocks big-endian. Other bits are ignored.
constexpr uint16_t encFlagVariant = 0x2;

// Size of a display name buffer (31 characters and a NUL).
constexpr int32_t kEncNameSize = 32;
// Records are enciphered in pieces of this many bytes, each under its own
// key; ENC_Crypt allocates a work buffer of this size when given none.
constexpr int32_t kEncPieceSize = 2048;

// Error codes of the framework.
constexpr Err errEncNoBuffer = 0xFB04; // ENC_CryptRecords: no room for its buffers
constexpr Err errEncFailed = 0xFFFF;   // no work buffer or key schedule; database not converted

// Describes the cipher at position (counted over the ciphers that exclude
// does not leave out, in list order): its display name into name
// (kEncNameSize bytes: the text resource named by the id when there is one,
// else the built-in name), its id, a reserved word (0) and its key bits.
// Every output may be null. Returns position + 1 when the position names a
// cipher; otherwise the number of ciphers offered, with the outputs left
// untouched.
int16_t ENC_CipherInfo(int16_t position, char* name, FourCC* id, uint32_t* reserved,
                       int16_t* keyBits, uint16_t exclude);

// The 128-bit digest of data: the first min(length, 64) bytes laid over the
// fixed filler pattern with tag big-endian in bytes 60 to 63, run through the
// MD5-based block function |iterations| times (0 counts as 1). A length of
// 0 or less takes the string length of data; null data counts as empty.
// The words are numeric values. Stored digests and keys depend on every
// detail of this. Always 0.
Err ENC_Digest(uint32_t out[4], const void* data, int32_t length, int16_t iterations, uint32_t tag);

// Enciphers (encipher true) or deciphers length bytes of data in place with
// cipher id under key, whose word 1 is first advanced by offset. Ids 0 and
// kEncNone change nothing; kEncXor uses key word 0 only; kEncBlowfish (and
// any unknown id) needs at least 8 bytes and the BLOW table body in tables,
// kEncAes at least 16 bytes and the AESD table body; without them the data
// goes through MDC, in both directions alike. work (workSize bytes) is used
// as the work buffer; null or a size of 0 allocates one of kEncPieceSize
// bytes for the call. flags: encFlagVariant. 0, or errEncFailed when no work
// buffer or Blowfish key schedule could be allocated; the data is then
// unchanged.
[[nodiscard]] Err ENC_Crypt(bool encipher, void* data, int32_t length, void* work, int32_t workSize,
                            FourCC id, const uint32_t key[4], uint32_t offset, uint16_t flags,
                            const void* tables);

// Progress of ENC_CryptRecords, called before (phase 0) and after (phase 1)
// each piece is enciphered, with the records finished so far in this call,
// the record count argument, the piece's bytes (in the framework's buffer;
// the callback may read them but must not touch the database), the piece's
// offset in its record and its length. A non-zero result stops the call.
using CryptProgress = uint16_t (*)(int16_t phase, uint16_t done, uint16_t total,
                                   const uint8_t* piece, int32_t offset, int32_t length,
                                   uintptr_t user);

// Enciphers or deciphers in place, as ENC_Crypt does, the records of the
// database fileName in directory dir of volume, from record first on: count
// records, or with count 0 every record to the last. Each record goes in
// pieces of kEncPieceSize bytes, the piece at byte offset k keyed with
// offset k. Records flagged secret use secretId and secretTables, all others
// id and tables; the deleted flag is kept. Empty records are passed over.
//
// The conversion is all-or-nothing: when progress stops it, or a record
// cannot be read or written, every record is left as it was.
// Returns 0; errEncNoBuffer when the buffers cannot be had; errEncFailed
// when the file is missing, is not a database, cannot be opened for writing
// or could not be converted; or the callback's non-zero result.
[[nodiscard]] Err ENC_CryptRecords(bool encipher, int16_t volume, const char* dir,
                                   const char* fileName, uint16_t first, uint16_t count, FourCC id,
                                   FourCC secretId, const uint32_t key[4], uint16_t flags,
                                   const void* tables, const void* secretTables,
                                   CryptProgress progress, uintptr_t user);
