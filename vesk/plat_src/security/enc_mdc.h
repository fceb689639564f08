// The MDC stream cipher: a keystream of iterated MD5-based digests, added to
// the data byte by byte.
#pragma once

#include <cstdint>

// Enciphers (encipher true) or deciphers length bytes of data in place with
// the 16 key bytes. The data passes through work (workSize bytes) in pieces;
// the keystream runs on across the pieces, so the result does not depend on
// the work size. A null work buffer or a size of 0 uses a buffer of the
// function's own. The work bytes used and every copy of the keystream are
// wiped before returning.
void ENC_MdcCrypt(bool encipher, uint8_t* data, uint32_t length, uint8_t* work, uint32_t workSize,
                  const uint8_t key[16]);
