// Fuzzes the resource compiler's XPM reader, which reads the picture files
// of the bitmap resources: a picture that is read must hold exactly its
// width times height pixels and build a BMAP family whose length field
// covers its body; anything else must be refused with a compile error.
#include "kind_bitmap.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    rescomp::XpmPicture picture;
    try {
        picture = rescomp::parse_xpm(text, rescomp::Location{"fuzz.xpm", 1});
    } catch (const rescomp::CompileError&) {
        return 0;
    }
    if (picture.width < 1 || picture.height < 1 ||
        picture.pixels.size() != size_t(picture.width) * size_t(picture.height))
        std::abort();
    for (uint32_t colour : picture.pixels)
        if (colour > 0xFFFFFF) std::abort();
    const std::vector<rescomp::BitmapVariant> variants = {{picture, 8}, {picture, 1}};
    const std::string body = rescomp::build_bitmap(1, 0, picture.width, picture.height, variants);
    if (body.size() < 8 || body.compare(0, 4, "BMAP") != 0) std::abort();
    const auto* p = reinterpret_cast<const uint8_t*>(body.data());
    const uint32_t length = uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
    if (size_t(length) + 8 != body.size()) std::abort();
    return 0;
}
