// PNG output through libpng, shared by the headless host's screen pictures
// and the build's icon maker. It depends on nothing else of the library so
// that a build tool can compile it on its own.
#pragma once

#include <cstdint>
#include <cstdio>

// Fills row y of the picture: width pixels of 3 (RGB) or 4 (RGBA) bytes.
using PngRowFill = void (*)(int32_t y, uint8_t* row, const void* context);

// Encodes a width x height picture of 8-bit channels, RGBA when alpha is
// set, RGB otherwise, into the open file. False when libpng fails.
bool HOST_EncodePng(FILE* file, int32_t width, int32_t height, bool alpha, PngRowFill fill,
                    const void* context);
