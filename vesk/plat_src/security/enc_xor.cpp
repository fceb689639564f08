/*
 * Draws a keystream from a 32-bit shift register stepped once per byte. Its low byte is added to
 * each data byte when enciphering and subtracted when deciphering, modulo 256, as the data is
 * copied through the work buffer in pieces.
 */
#include "vesk/plat_src/security/enc_xor.h"

#include "vesk/plat_src/security/cipher_constants.h"

#include <cstring>
#include <string.h>

namespace {

constexpr uint32_t kOwnWorkSize = 2048;

// One step of the register: shift left, feeding bit 30 XOR bit 27 of the
// old value into bit 0.
inline uint32_t step(uint32_t r) {
    // Example: 0x40000000 has bit 30 set and bit 27 clear, so it becomes 0x80000001.
    return (r << 1) | (((r >> 30) ^ (r >> 27)) & 1);
}

} // namespace

void ENC_XorCrypt(bool encipher, uint8_t* data, uint32_t length, uint8_t* work, uint32_t workSize,
                  uint32_t key) {
    uint8_t own[kOwnWorkSize];
    if (work == nullptr || workSize == 0) {
        work = own;
        workSize = kOwnWorkSize;
    }
    // step maps 0 to 0, so a zero key would give an all-zero keystream; the fixed seed stands in
    // for it.
    uint32_t reg = key != 0 ? key : kEncXorSeed;
    uint32_t largest = 0;
    for (uint32_t done = 0; done < length;) {
        uint32_t piece = length - done < workSize ? length - done : workSize;
        std::memcpy(work, data + done, piece);
        for (uint32_t i = 0; i < piece; ++i) {
            uint8_t k = static_cast<uint8_t>(reg);
            work[i] = static_cast<uint8_t>(encipher ? work[i] + k : work[i] - k);
            reg = step(reg);
        }
        std::memcpy(data + done, work, piece);
        done += piece;
        if (piece > largest) largest = piece;
    }
    explicit_bzero(work, largest);
    explicit_bzero(&reg, sizeof reg);
}
