// The desktop icons: RGBA images from XPM pictures, area-averaging scaling
// and PNG output through libpng.
#include "icon_image.h"

#include "vesk/plat_src/host/png_rows.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace iconpng {

namespace {

uint32_t channel(uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFF;
}

// How much of the source span [from, from + step) lies in [lo, hi).
int64_t overlap(int64_t from, int64_t step, int64_t lo, int64_t hi) {
    int64_t a = std::max(from, lo), b = std::min(from + step, hi);
    return b > a ? b - a : 0;
}

// Rounded quotient of non-negative numbers.
uint32_t rounded(uint64_t numerator, uint64_t denominator) {
    return static_cast<uint32_t>((numerator + denominator / 2) / denominator);
}

// The averaged pixel of the target area [x0, x1) x [y0, y1), measured in
// units where one source pixel is tw x th wide (tw, th: the target size).
uint32_t average(const RgbaImage& s, int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t tw,
                 int64_t th) {
    uint64_t alpha = 0, red = 0, green = 0, blue = 0;
    for (int64_t sy = y0 / th; sy < s.height && sy * th < y1; ++sy) {
        int64_t wy = overlap(sy * th, th, y0, y1);
        for (int64_t sx = x0 / tw; sx < s.width && sx * tw < x1; ++sx) {
            uint64_t w = static_cast<uint64_t>(wy * overlap(sx * tw, tw, x0, x1));
            uint32_t p = s.pixels[static_cast<size_t>(sy * s.width + sx)];
            uint64_t wa = w * channel(p, 24);
            alpha += wa;
            red += wa * channel(p, 16);
            green += wa * channel(p, 8);
            blue += wa * channel(p, 0);
        }
    }
    if (alpha == 0) return 0;
    uint64_t area = static_cast<uint64_t>((x1 - x0) * (y1 - y0));
    return rounded(alpha, area) << 24 | rounded(red, alpha) << 16 | rounded(green, alpha) << 8 |
           rounded(blue, alpha);
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Packs row y of the image (a RgbaImage) as R, G, B, A bytes.
void pack_row(int32_t y, uint8_t* row, const void* context) {
    const RgbaImage& image = *static_cast<const RgbaImage*>(context);
    for (int x = 0; x < image.width; ++x) {
        uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
        uint8_t* to = row + static_cast<size_t>(x) * 4;
        to[0] = static_cast<uint8_t>(channel(p, 16));
        to[1] = static_cast<uint8_t>(channel(p, 8));
        to[2] = static_cast<uint8_t>(channel(p, 0));
        to[3] = static_cast<uint8_t>(channel(p, 24));
    }
}

} // namespace

RgbaImage rgba_from_xpm(const rescomp::XpmPicture& picture) {
    RgbaImage image{picture.width, picture.height, {}};
    image.pixels.reserve(picture.pixels.size());
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        bool clear = i < picture.clear.size() && picture.clear[i];
        image.pixels.push_back(clear ? 0 : 0xFF000000u | (picture.pixels[i] & 0xFFFFFF));
    }
    return image;
}

RgbaImage scale_area(const RgbaImage& source, int width, int height) {
    RgbaImage out;
    if (source.width < 1 || source.height < 1 || width < 1 || height < 1 ||
        source.pixels.size() != static_cast<size_t>(source.width) * source.height)
        return out;
    out.width = width;
    out.height = height;
    out.pixels.reserve(static_cast<size_t>(width) * height);
    // In units of 1/width of a source pixel across (1/height down), target
    // pixel x covers [x * sw, (x + 1) * sw) and source pixel j covers
    // [j * width, (j + 1) * width): all overlaps are whole numbers.
    const int64_t sw = source.width, sh = source.height;
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x)
            out.pixels.push_back(
                average(source, x * sw, (x + 1) * sw, y * sh, (y + 1) * sh, width, height));
    return out;
}

const RgbaImage* pick_source(const std::vector<RgbaImage>& pictures, int side) {
    const RgbaImage* best = nullptr;
    const RgbaImage* largest = nullptr;
    for (const RgbaImage& p : pictures) {
        if (!largest || p.width > largest->width) largest = &p;
        if (p.width >= side && (!best || p.width < best->width)) best = &p;
    }
    return best ? best : largest;
}

bool write_png(const RgbaImage& image, const std::string& path, std::string* error) {
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height) {
        *error = "no picture to write to " + path;
        return false;
    }
    const std::string part = path + ".part";
    std::unique_ptr<FILE, FileCloser> file(std::fopen(part.c_str(), "wb"));
    if (!file) {
        *error = "cannot create " + part;
        return false;
    }
    bool ok = HOST_EncodePng(file.get(), image.width, image.height, true, pack_row, &image);
    if (ok && std::fflush(file.get()) != 0) ok = false;
    if (std::fclose(file.release()) != 0) ok = false;
    if (ok && std::rename(part.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        std::remove(part.c_str());
        *error = "cannot write " + path;
    }
    return ok;
}

} // namespace iconpng
