/*
 * Writes a PNG one row at a time: libpng is set up, then the caller's fill callback supplies each
 * row into one reused buffer, which is then written.
 */
#include "vesk/plat_src/host/png_rows.h"

#include <png.h>

#include <vector>

bool HOST_EncodePng(FILE* file, int32_t width, int32_t height, bool alpha, PngRowFill fill,
                    const void* context) {
    if (width < 1 || height < 1) return false;
    // The buffer is made before setjmp, because a jump must not skip a destructor.
    std::vector<uint8_t> row(static_cast<size_t>(width) * (alpha ? 4 : 3));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports its failures by jumping back here, so nothing with a
    // destructor is made from here on.
    if (setjmp(png_jmpbuf(png)) != 0) {
        // Any libpng failure lands here, releasing both structs; part of the file may already be
        // written.
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are filled top to bottom, and each overwrites the previous row in the buffer.
    for (int32_t y = 0; y < height; ++y) {
        fill(y, row.data(), context);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
