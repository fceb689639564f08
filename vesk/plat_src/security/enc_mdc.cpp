/*
 * Builds the MDC keystream by hashing the key with ENC_Md5Block and then hashing each 16-byte
 * stream block to get the next one. Each stream byte is added to or subtracted from one data byte
 * as the data is copied through the work buffer. The stream position carries over between pieces,
 * so piece boundaries never shift the keystream.
 */
#include "vesk/plat_src/security/enc_mdc.h"

#include "vesk/plat_src/security/cipher_constants.h"
#include "vesk/plat_src/security/enc_md5.h"

#include <cstring>
#include <string.h>

namespace {

constexpr uint32_t kOwnWorkSize = 2048;

// The next keystream block: the digest of the current one (16 bytes, one
// iteration, the MDC tag), written big-endian.
void next_block(uint8_t stream[16]) {
    uint8_t block[64];
    uint32_t words[4];
    ENC_DigestBlockInit(block, stream, 16, kEncMdcTag);
    ENC_Md5Block(words, block, 1);
    // ENC_Md5Block left its results big-endian in the first 16 bytes of block, so those bytes form
    // the new stream block.
    std::memcpy(stream, block, 16);
    explicit_bzero(block, sizeof block);
    explicit_bzero(words, sizeof words);
}

} // namespace

void ENC_MdcCrypt(bool encipher, uint8_t* data, uint32_t length, uint8_t* work, uint32_t workSize,
                  const uint8_t key[16]) {
    uint8_t own[kOwnWorkSize];
    if (work == nullptr || workSize == 0) {
        work = own;
        workSize = kOwnWorkSize;
    }
    uint8_t stream[16];
    std::memcpy(stream, key, 16);
    // The key bytes are never used directly: the first keystream block is already the digest of
    // the key.
    next_block(stream);
    unsigned used = 0;
    uint32_t largest = 0;
    for (uint32_t done = 0; done < length;) {
        uint32_t piece = length - done < workSize ? length - done : workSize;
        std::memcpy(work, data + done, piece);
        for (uint32_t i = 0; i < piece; ++i) {
            if (used == 16) {
                next_block(stream);
                used = 0;
            }
            uint8_t k = stream[used++];
            work[i] = static_cast<uint8_t>(encipher ? work[i] + k : work[i] - k);
        }
        std::memcpy(data + done, work, piece);
        done += piece;
        if (piece > largest) largest = piece;
    }
    // Only the first largest bytes of work were written; e.g. 5000 bytes through 2048 run as 2048,
    // 2048 and 904, so 2048 are wiped.
    explicit_bzero(work, largest);
    explicit_bzero(stream, sizeof stream);
}
