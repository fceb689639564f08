/*
 * Answers feature queries from fixed values plus the window size. The window size comes from a
 * function the graphics module installs through SYS_SetWindowSizeSource, with 320 x 480 as the
 * fallback. That pointer is the only state, and each window-related selector reads it anew, so
 * answers follow the window as it changes. SYS_ProgramPath copies the host's program path, and
 * SYS_SortArray sorts elements of any byte size with the caller's compare.
 */
#include "vesk/plat_src/machine/machine.h"

#include "vesk/common/strings.h"
#include "vesk/plat_src/host/host.h"

namespace {

constexpr int32_t kDefaultWidth = 320;
constexpr int32_t kDefaultHeight = 480;

SysWindowSizeFn windowSizeSource = nullptr;

// Both values start at the defaults and are overwritten only when the source reports a window, so
// a source returning false never leaves half a size.
void window_size(int32_t* width, int32_t* height) {
    *width = kDefaultWidth;
    *height = kDefaultHeight;
    int32_t w = 0;
    int32_t h = 0;
    if (windowSizeSource && windowSizeSource(&w, &h)) {
        *width = w;
        *height = h;
    }
}

void swap_bytes(uint8_t* a, uint8_t* b, int32_t size) {
    for (int32_t i = 0; i < size; ++i) {
        uint8_t t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

} // namespace

void SYS_SetWindowSizeSource(SysWindowSizeFn fn) {
    windowSizeSource = fn;
}

uint32_t SYS_GetFeature(uint32_t selector) {
    int32_t width = 0;
    int32_t height = 0;
    switch (selector) {
    case sysFeatureDepth:
        return 24;
    case sysFeatureDisplaySize:
        window_size(&width, &height);
        // A 320 x 480 window gives 1; a 400 x 400 window gives 0.
        return height != width ? 1 : 0;
    case sysFeatureWindowWidth:
        window_size(&width, &height);
        return static_cast<uint32_t>(width);
    case sysFeatureWindowHeight:
        window_size(&width, &height);
        return static_cast<uint32_t>(height);
    case sysFeatureScale:
        return 256;
    case 259:
    case 264:
        return 0x8000;
    case sysFeatureColour:
        // Derived from the depth answer, so with depth 24 this is always 1.
        return SYS_GetFeature(sysFeatureDepth) >= 8 ? 1 : 0;
    case 262:
    case sysFeatureDisplaySizes:
    case 265:
        return 1;
    case sysFeatureTextScale:
        return 512;
    case sysFeaturePixelsPer25mm:
        return 42;
    default:
        return 0;
    }
}

Err SYS_SetDisplayMode(int32_t displaySize) {
    return displaySize == 1 || displaySize == 2 ? 0 : errSysDisplayMode;
}

Err SYS_ProgramPath(char* buffer, int32_t size) {
    if (buffer && size > 0) STR_CopyN(buffer, HOST().program_path(), size);
    return 0;
}

void SYS_SortArray(void* array, int32_t count, int32_t elementSize, SysCompareFn compare,
                   void* userData) {
    if (!array || !compare || count < 2 || elementSize <= 0) return;
    uint8_t* base = static_cast<uint8_t*>(array);
    bool exchanged = true;
    while (exchanged) {
        exchanged = false;
        // For each i, every later j is compared with it and swapped in place when out of order;
        // the while loop repeats whole passes until one makes no swap.
        for (int32_t i = 0; i + 1 < count; ++i) {
            uint8_t* a = base + static_cast<size_t>(i) * static_cast<size_t>(elementSize);
            for (int32_t j = i + 1; j < count; ++j) {
                uint8_t* b = base + static_cast<size_t>(j) * static_cast<size_t>(elementSize);
                if (compare(a, b, userData) > 0) {
                    swap_bytes(a, b, elementSize);
                    exchanged = true;
                }
            }
        }
    }
}
