/*
 * Runs a block function over a buffer chunk by chunk. Each chunk is copied into the work buffer,
 * ciphered there by crypt_chunk and copied back, and chunk_length sizes chunks so that the last
 * one takes everything that is left.
 */
#include "vesk/plat_src/security/enc_block.h"

#include <cassert>
#include <cstring>
#include <string.h>

namespace {

constexpr uint32_t kOwnWorkSize = 2048;

uint32_t chunk_length(uint32_t remaining, uint32_t workSize, uint32_t blockSize) {
    // Example with workSize 2048 and blockSize 16: with 2050 bytes left, room is 2032 and keep is
    // 2018, so this chunk is 2018 bytes and the remaining 32 fit whole in the next one.
    if (remaining <= workSize - blockSize) return remaining;
    uint32_t room = workSize - blockSize;
    uint32_t keep = remaining - 2 * blockSize;
    return room < keep ? room : keep;
}

void crypt_chunk(bool encipher, uint8_t* chunk, uint32_t length, uint32_t blockSize,
                 EncBlocksFn blocks, const void* schedule) {
    uint32_t whole = length / blockSize;
    bool partial = length % blockSize != 0;
    if (encipher) {
        blocks(schedule, true, chunk, whole);
        if (partial) blocks(schedule, true, chunk + length - blockSize, 1);
    } else {
        if (partial) blocks(schedule, false, chunk + length - blockSize, 1);
        blocks(schedule, false, chunk, whole);
    }
}

} // namespace

void ENC_BlockCrypt(bool encipher, uint8_t* data, uint32_t length, uint8_t* work, uint32_t workSize,
                    uint32_t blockSize, EncBlocksFn blocks, const void* schedule) {
    assert(blockSize > 0 && blocks != nullptr);
    uint8_t own[kOwnWorkSize];
    // Replacing a small buffer also makes workSize - blockSize in chunk_length at least three
    // blocks, so it cannot wrap.
    if (work == nullptr || workSize < kEncMinWorkBlocks * blockSize) {
        work = own;
        workSize = kOwnWorkSize;
    }
    uint32_t largest = 0;
    uint32_t done = 0;
    while (length - done >= blockSize) {
        uint32_t chunk = chunk_length(length - done, workSize, blockSize);
        std::memcpy(work, data + done, chunk);
        crypt_chunk(encipher, work, chunk, blockSize, blocks, schedule);
        std::memcpy(data + done, work, chunk);
        done += chunk;
        if (chunk > largest) largest = chunk;
    }
    // Only the prefix any chunk reached is cleared, whichever buffer was used.
    explicit_bzero(work, largest);
}
