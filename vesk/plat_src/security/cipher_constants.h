// Fixed values of the ciphers and the layout of their table resources.
//
// The filler pattern, the MDC tag and the XOR default seed decide the bytes
// that every enciphered record and every password digest is made of. Every
// copy of the program that shares files with another (desktop builds of any
// version, the handheld editions) must keep exactly these values: changing
// any of them makes every existing data store unreadable and every stored
// password digest wrong. They are pinned by a test for that reason.
#pragma once

#include "vesk/common/vesk_types.h"

#include <cstdint>

// Fills the 64-byte digest block around the data and the tag; depends only
// on the byte position.
inline constexpr uint8_t kEncFillerPattern[64] = {
    0xA7, 0x3A, 0x9D, 0x70, 0xD3, 0xB6, 0x09, 0xEC, 0x84, 0x57, 0xBA, 0x4D, 0x30, 0x93, 0x66, 0xC9,
    0xE1, 0x34, 0x17, 0x6A, 0x4D, 0xB0, 0x43, 0x26, 0xBE, 0x91, 0xF4, 0xC7, 0x2A, 0x0D, 0x60, 0x43,
    0xDB, 0x6E, 0x51, 0xA4, 0x87, 0xEA, 0xBD, 0x20, 0x38, 0x8B, 0x6E, 0x01, 0x64, 0x47, 0x9A, 0x7D,
    0x15, 0xE8, 0x4B, 0x1E, 0x81, 0x64, 0xF7, 0x5A, 0x72, 0xC5, 0xA8, 0xFB, 0xDE, 0x41, 0x14, 0x77,
};

// The digest tag of every MDC keystream block.
inline constexpr uint32_t kEncMdcTag = FCC("MdcK");

// Replaces a zero key word in the XOR cipher, whose shift register would
// otherwise stay zero and leave the data as it was.
inline constexpr uint32_t kEncXorSeed = 0x6D2B79F5;

// Layout of the BLOW resource (id 1): the 18-word P-array, then the four
// 256-word S-boxes, every word big-endian; the rest of the body is unused.
inline constexpr uint32_t kBlowResourceId = 1;
inline constexpr uint32_t kBlowResourceSize = 5006;
inline constexpr uint32_t kBlowPWords = 18;
inline constexpr uint32_t kBlowTableSize = (kBlowPWords + 4 * 256) * 4;

// Layout of the AESD resource (id 1), byte offsets of its parts. Every word
// holds the big-endian bytes of its value, except the round constants, which
// are stored little-endian (the first is 01 00 00 00).
inline constexpr uint32_t kAesdResourceId = 1;
inline constexpr uint32_t kAesdSbox = 0;                        // 256 bytes
inline constexpr uint32_t kAesdEncTables = 256;                 // Te0..Te3, 4 x 256 words
inline constexpr uint32_t kAesdInvSbox = kAesdEncTables + 4096; // 256 bytes
inline constexpr uint32_t kAesdDecTables = kAesdInvSbox + 256;  // Td0..Td3, 4 x 256 words
inline constexpr uint32_t kAesdInvMix = kAesdDecTables + 4096;  // 4 x 256 words
inline constexpr uint32_t kAesdRcon = kAesdInvMix + 4096;       // 10 words
inline constexpr uint32_t kAesdResourceSize = kAesdRcon + 40;

static_assert(kBlowTableSize == 4168);
static_assert(kAesdResourceSize == 12840);
