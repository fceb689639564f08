// Applying a block cipher to a buffer of any length of at least one block,
// without padding: whole blocks are enciphered independently, and a trailing
// partial block is covered by enciphering the last full block's worth of
// bytes once more, overlapping the block before it.
#pragma once

#include <cstdint>

// Enciphers or deciphers count consecutive blocks at blocks, in place, with
// the keyed schedule of one cipher.
using EncBlocksFn = void (*)(const void* schedule, bool encipher, uint8_t* blocks, uint32_t count);

// Work buffers smaller than this many blocks cannot hold the chunks the
// overlap needs; they are replaced by a buffer of the function's own.
inline constexpr uint32_t kEncMinWorkBlocks = 4;

// Runs the cipher over length bytes of data in place, in chunks copied
// through work (workSize bytes). With R bytes left, a chunk is R bytes when
// R <= workSize - blockSize, else the smaller of workSize - blockSize and
// R - 2 * blockSize, so the last chunk keeps at least two blocks. Each chunk
// is enciphered block by block from its start and, when its length is not a
// multiple of blockSize, its last blockSize bytes are enciphered once more;
// deciphering undoes the two steps in reverse order. Data shorter than one
// block is left as it is. A null work buffer or one smaller than
// kEncMinWorkBlocks blocks is replaced by a 2048-byte buffer of the
// function's own. The work bytes used are wiped before returning.
void ENC_BlockCrypt(bool encipher, uint8_t* data, uint32_t length, uint8_t* work, uint32_t workSize,
                    uint32_t blockSize, EncBlocksFn blocks, const void* schedule);
