// The desktop icons: the program's XPM pictures turned into RGBA images,
// scaled to the sizes of the icon theme and written as PNG files.
#pragma once

#include "kind_bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace iconpng {

// Straight (not premultiplied) 0xAARRGGBB pixels, rows top first.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// The picture with its "None" pixels fully transparent and every other
// pixel opaque.
RgbaImage rgba_from_xpm(const rescomp::XpmPicture& picture);

// The image scaled to width x height by area averaging: each new pixel is
// the mean of the source area it covers, weighted by how much of each source
// pixel falls inside, with colours weighted by their alpha so that
// transparent pixels do not darken the edges. Enlarging by a whole factor
// repeats each pixel (nearest neighbour); shrinking by one averages boxes.
// An empty image or a size below 1 gives an empty image.
RgbaImage scale_area(const RgbaImage& source, int width, int height);

// Of the pictures, the one to scale for a square icon of `side` pixels: the
// smallest at least that large, else the largest. Null when there is none.
const RgbaImage* pick_source(const std::vector<RgbaImage>& pictures, int side);

// Writes the image as an 8-bit RGBA PNG. The file appears only when complete
// (written beside it and renamed). False with a message in `error` when the
// image is empty or the file cannot be written.
bool write_png(const RgbaImage& image, const std::string& path, std::string* error);

} // namespace iconpng
