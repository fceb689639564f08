// Fuzzes the BMAP reader: the input (after two bytes that pick the surface
// and the drawing flags) is a bitmap body drawn with its size given, and
// also through the unsized entry when its length field lies inside the
// input. Surfaces of every depth and both scales are drawn on, at places
// that cut the bitmap at each edge. Nothing may be read outside the body or
// written outside the surface.
#include "vesk/common/memory.h"
#include "vesk/plat_src/graphics/bitmap.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool started() {
    static const bool ok = [] {
        setenv("VESK_HOST", "headless", 1);
        HOST_Install(&HEADLESS());
        return MEM_Init() == 0 && GFX_Start() == 0;
    }();
    return ok;
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0x20000 || !started()) return 0;
    static const int16_t depths[] = {1, 2, 4, 8, 16, 24, 24, 24};
    const int16_t depth = depths[data[0] & 7];
    const int16_t scale = (data[0] & 8) ? 512 : 256;
    static const uint32_t flagSets[] = {0, bmpCentreX, bmpCentreY, bmpCentreX | bmpCentreY,
                                        bmpDisplayScale, bmpDisplayScale | bmpCentreX};
    const uint32_t flags = flagSets[data[1] % 6];
    // The body in a block of its own size, so that a read past its end is
    // seen by the address sanitizer.
    std::vector<uint8_t> body(data + 2, data + size);
    const uint32_t n = uint32_t(body.size());

    Surface* s = nullptr;
    if (SURF_Create(&s, 24, 20, depth, scale) != 0) return 0;
    static const int16_t places[][2] = {{0, 0}, {-7, -5}, {20, 15}, {-300, 4}, {3, 32000}};
    for (const auto& at : places)
        BMP_DrawDataSized(s, nullptr, body.data(), n, at[0], at[1], flags);
    if (n >= 8 && uint64_t{be32(body.data() + 4)} + 8 <= n)
        BMP_DrawData(s, nullptr, body.data(), 2, 3, flags);
    SURF_Free(&s);
    return 0;
}
