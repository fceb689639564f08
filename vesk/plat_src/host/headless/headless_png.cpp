// Saving the headless screen as a PNG file. Kept apart from the rest of the
// headless host so that only programs that save screens link libpng.
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/host/png_rows.h"

#include <cstdio>
#include <memory>

namespace {
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// The screen is blue, green, red; PNG wants red, green, blue.
void fill_row(int32_t y, uint8_t* row, const void* context) {
    const HostPixels& screen = *static_cast<const HostPixels*>(context);
    const uint8_t* src = screen.pixels + static_cast<size_t>(y) * screen.rowBytes;
    for (int32_t x = 0; x < screen.width; ++x) {
        row[x * 3] = src[x * 3 + 2];
        row[x * 3 + 1] = src[x * 3 + 1];
        row[x * 3 + 2] = src[x * 3];
    }
}

} // namespace

bool HeadlessHost::save_png(const char* path) {
    if (!window_ || !path) return false;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "wb"));
    if (!file) return false;
    return HOST_EncodePng(file.get(), screen_.width, screen_.height, false, fill_row, &screen_) &&
           std::fflush(file.get()) == 0;
}
