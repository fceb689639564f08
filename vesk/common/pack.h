// Moves C-style variables to and from the big-endian records stored in
// database files.
//
// A record is described by a list of items, each an element count, an
// element size and a variable. Every item starts at an even offset from the
// record's start (a pad byte is skipped, never written), and the record's
// length is rounded up to an even number. Element sizes:
//
//   2   big-endian 16-bit          <->  uint16_t / int16_t array
//   4   big-endian 32-bit          <->  uint32_t / int32_t array
//   8   big-endian 32-bit, 16-bit, <->  PackMixed array
//       and two single bytes
//  -1   NUL-terminated text; ends the list
//  n    count x n raw bytes        <->  the same bytes (also for n = 1)
//
// A count of 0 ends the list as well. Records come from files, so both
// directions take the record's size and refuse to go past it. The items may
// be written in place as a braced list or kept in an array.
#pragma once

#include "vesk/common/vesk_types.h"

#include <initializer_list>
#include <span>

// Element sizes with a conversion of their own; any other size is raw bytes.
constexpr int16_t packWord = 2;
constexpr int16_t packLong = 4;
constexpr int16_t packMixed = 8;
constexpr int16_t packText = -1;

// STR_Pack and STR_Unpack result when the record (or the buffer) is too
// short for the items, a text in the record has no NUL, or an item has a
// negative count or a size below -1.
constexpr int32_t packTooShort = -1;

// The memory form of one element of size 8.
struct PackMixed {
    uint32_t value32;
    uint16_t value16;
    uint8_t byte1;
    uint8_t byte2;
};
static_assert(sizeof(PackMixed) == 8);

// One item to pack: count elements of size bytes from source. A null source
// advances over the item's bytes and leaves them in the record untouched (a
// null text is an empty item). For a text, count only needs to be non-zero.
struct PackItem {
    int16_t count;
    int16_t size;
    const void* source;
};

// One item to unpack into destination (null: skip over the item's bytes).
// For a text, count is the destination's size in bytes: a longer text is cut
// to count - 1 characters and a NUL.
struct UnpackItem {
    int16_t count;
    int16_t size;
    void* destination;
};

// Writes the items into record, which holds recordSize bytes. Returns the
// record's length (even; a final text counts with its NUL), or packTooShort
// when that length exceeds recordSize, in which case nothing is written.
// A null record only measures.
int32_t STR_Pack(void* record, int32_t recordSize, std::span<const PackItem> items);
inline int32_t STR_Pack(void* record, int32_t recordSize, std::initializer_list<PackItem> items) {
    return STR_Pack(record, recordSize, std::span<const PackItem>(items.begin(), items.size()));
}

// Reads the items from record, which holds recordSize bytes, into their
// destinations when store is set (otherwise changes no variable). Returns
// the record length the items describe (even), or packTooShort when the
// record ends before the items do, in which case no variable changes.
int32_t STR_Unpack(const void* record, int32_t recordSize, bool store,
                   std::span<const UnpackItem> items);
inline int32_t STR_Unpack(const void* record, int32_t recordSize, bool store,
                          std::initializer_list<UnpackItem> items) {
    return STR_Unpack(record, recordSize, store,
                      std::span<const UnpackItem>(items.begin(), items.size()));
}
