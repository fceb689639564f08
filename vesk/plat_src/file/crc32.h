// CRC-32 with the common reflected polynomial 0xEDB88320 (as in zip and
// PNG), used by the database journal to tell intact records from torn ones.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dbase {

// Continues crc over len bytes at p; start with 0. Uses carry-less
// multiplication where the processor has it, eight-byte tables elsewhere;
// both give the same value.
uint32_t crc32_update(uint32_t crc, const uint8_t* p, size_t len);

// The table form alone, to check the fast form against.
uint32_t crc32_update_tables(uint32_t crc, const uint8_t* p, size_t len);

} // namespace dbase
