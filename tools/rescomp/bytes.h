// Appending the big-endian integers and the padding that resource bodies
// are built from.
#pragma once

#include <cstdint>
#include <string>

namespace rescomp {

// Appends the low 16 bits of v, high byte first.
inline void put_u16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}

// Appends v, most significant byte first.
inline void put_u32(std::string& out, uint32_t v) {
    put_u16(out, v >> 16);
    put_u16(out, v & 0xFFFF);
}

// Appends NUL bytes up to the next multiple of four.
inline void pad4(std::string& out) {
    while (out.size() % 4)
        out.push_back('\0');
}

} // namespace rescomp
