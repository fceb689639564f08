// The MD5-based block function behind password digests and the MDC cipher.
#pragma once

#include <cstdint>

// Runs MD5's compression function (the 64 steps of RFC 1321, no padding, no
// length block) over block, reading its 16 words big-endian, iterations
// times (0 counts as 1). Every iteration starts from MD5's initial values,
// adds them to its four results and stores the results big-endian in the
// first 16 bytes of block, so the next iteration hashes them with the
// unchanged bytes 16 to 63. out receives the results of the last iteration;
// the return value is out.
uint32_t* ENC_Md5Block(uint32_t out[4], uint8_t block[64], uint32_t iterations);

// Prepares the 64-byte block that a digest hashes: the filler pattern, the
// tag big-endian in bytes 60 to 63, and then the first min(length, 64) bytes
// of data copied over the start (long data overwrites part or all of the
// tag).
void ENC_DigestBlockInit(uint8_t block[64], const void* data, uint32_t length, uint32_t tag);
