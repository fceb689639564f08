// Speed of the drawing layer: filling a window-sized surface, presenting a
// frame on the headless host, drawing lines, rectangles and an icon.
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/graphics/bitmap.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <benchmark/benchmark.h>

namespace {

// The graphics module on the headless host for the length of one benchmark.
struct Started {
    // Installs the headless host before any module starts; because of the short-circuit, graphics
    // is started only when the memory module came up, and ok reports whether both did.
    Started() {
        HOST_Install(&HEADLESS());
        ok = MEM_Init() == 0 && GFX_Start() == 0;
    }
    // Runs at the end of each benchmark function and stops the modules in the reverse order of
    // starting.
    ~Started() {
        GFX_Stop();
        MEM_Shutdown();
    }
    bool ok = false;
};

// depth 24: a window-backed surface (host drawing); 8: a plain memory
// surface (the library's drawing).
Surface* make_surface(benchmark::State& state, int16_t depth) {
    Surface* s = nullptr;
    // A failed creation marks the benchmark skipped, and s is then returned as null.
    if (SURF_Create(&s, 640, 400, depth, 0) != 0) state.SkipWithError("no surface");
    return s;
}

void BM_FillSurface(benchmark::State& state) {
    Started g;
    Surface* s = make_surface(state, static_cast<int16_t>(state.range(0)));
    uint32_t color = 0;
    for (auto _ : state) {
        GFX_FillRect(s, nullptr, 0, 0, 640, 400, static_cast<int32_t>(color), 0);
        // The colour steps by 0x010203 each frame, 0 to 0x010203 to 0x020406, so no two
        // neighbouring fills use the same value; the mask keeps it within 24 bits.
        color = (color + 0x010203) & 0xFFFFFF;
    }
    // One item per pixel: 640 × 400 = 256,000 per iteration.
    state.SetItemsProcessed(state.iterations() * 640 * 400);
    SURF_Free(&s);
}
BENCHMARK(BM_FillSurface)->Arg(24)->Arg(8);

void BM_PresentFrame(benchmark::State& state) {
    Started g;
    Surface* s = make_surface(state, 24);
    Surface* screen = nullptr;
    // The screen and the filled source are made once, so the loop times only the copy to the
    // screen.
    SURF_GetScreen(&screen);
    GFX_FillRect(s, nullptr, 0, 0, 640, 400, 0x3366CC, 0);
    for (auto _ : state)
        SURF_Blit(screen, nullptr, 0, 0, 0, 0, 640, 400, s, nullptr, 0);
    SURF_Free(&screen);
    SURF_Free(&s);
}
BENCHMARK(BM_PresentFrame);

void BM_Lines(benchmark::State& state) {
    Started g;
    Surface* s = make_surface(state, static_cast<int16_t>(state.range(0)));
    for (auto _ : state)
        for (int16_t i = 0; i < 100; ++i) {
            // Line i runs from the left edge at y = 4i to the right edge at y = 399 − 4i, so for i
            // from 0 to 99 the diagonals cross near the centre; the vertical lines sit at x = 6i,
            // from 0 to 594.
            GFX_DrawLine(s, nullptr, 0, static_cast<int16_t>(i * 4), 639,
                         static_cast<int16_t>(399 - i * 4), 0);
            GFX_DrawLine(s, nullptr, static_cast<int16_t>(i * 6), 0, static_cast<int16_t>(i * 6),
                         399, 0xCC0000);
        }
    // Two lines for each of the 100 steps.
    state.SetItemsProcessed(state.iterations() * 200);
    SURF_Free(&s);
}
BENCHMARK(BM_Lines)->Arg(24)->Arg(8);

void BM_Rectangles(benchmark::State& state) {
    Started g;
    Surface* s = make_surface(state, static_cast<int16_t>(state.range(0)));
    for (auto _ : state)
        for (int16_t i = 0; i < 100; ++i) {
            // The modulo keeps every rectangle inside the 640 × 400 surface: x ≤ 559 so x + 80 ≤
            // 639, and y ≤ 339 so y + 24 ≤ 363; for i = 20, x = 740 % 560 = 180 and y = 460 % 340
            // = 120.
            int16_t x = static_cast<int16_t>((i * 37) % 560),
                    y = static_cast<int16_t>((i * 23) % 340);
            GFX_FillRect(s, nullptr, x, y, 80, 24, 0x3366CC, 0);
            GFX_FrameRect(s, nullptr, x, y, 80, 24, 0);
        }
    state.SetItemsProcessed(state.iterations() * 100);
    SURF_Free(&s);
}
BENCHMARK(BM_Rectangles)->Arg(24)->Arg(8);

void BM_GradientButtons(benchmark::State& state) {
    Started g;
    Surface* s = make_surface(state, 24);
    for (auto _ : state)
        for (int16_t i = 0; i < 20; ++i)
            GFX_FillRoundRect(s, nullptr, static_cast<int16_t>(10 + i * 30), 100, 120, 32, 8,
                              0x3366CC, gfxGradient);
    state.SetItemsProcessed(state.iterations() * 20);
    SURF_Free(&s);
}
BENCHMARK(BM_GradientButtons);

} // namespace

// A file icon from the program's resources (12 units, 24 pixels at the
// display scale) drawn onto a window-backed surface, as list rows draw them.
void BM_DrawIcon(benchmark::State& state) {
    Started g;
    // The icon comes from the program's resources, which need the file module.
    if (FILE_Init() != 0) state.SkipWithError("no file module");
    Surface* s = make_surface(state, 24);
    // The id is looked up once, outside the loop, so only the drawing is timed.
    const uint32_t icon = RES_MapId(FCC("BMAP"), FCC("@FIL"));
    for (auto _ : state)
        if (BMP_Draw(s, nullptr, icon, 10, 10, bmpDisplayScale) != 0) state.SkipWithError("no icon");
    SURF_Free(&s);
    // Shut down here, before the destructor of g stops graphics and memory at the end of the
    // function.
    FILE_Shutdown();
}
BENCHMARK(BM_DrawIcon);

BENCHMARK_MAIN();
