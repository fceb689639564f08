// The additive stream cipher listed as "XOR": a 32-bit shift register whose
// low byte is added to each data byte.
#pragma once

#include <cstdint>

// Enciphers (encipher true) or deciphers length bytes of data in place with
// the key word (0 stands for the fixed default seed). The data passes
// through work (workSize bytes) in pieces and the register runs on across
// them, so the result does not depend on the work size. A null work buffer or
// a size of 0 uses a buffer of the function's own. The work bytes used are
// wiped before returning.
void ENC_XorCrypt(bool encipher, uint8_t* data, uint32_t length, uint8_t* work, uint32_t workSize,
                  uint32_t key);
