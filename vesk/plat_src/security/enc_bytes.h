// Loading and storing 32-bit words at any byte address in a fixed byte
// order, for the ciphers and their tables.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

inline uint32_t ENC_LoadBE32(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap32(w);
    return w;
}

inline uint32_t ENC_LoadLE32(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
    return w;
}

inline void ENC_StoreBE32(uint8_t* p, uint32_t w) {
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap32(w);
    std::memcpy(p, &w, 4);
}

inline void ENC_StoreLE32(uint8_t* p, uint32_t w) {
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
    std::memcpy(p, &w, 4);
}
