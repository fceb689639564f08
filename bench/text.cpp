// Speed of text: drawing and measuring a 30-character line, and a full
// redraw of a form with 30 controls (a fill and a line of text each).
#include "vesk/common/memory.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/graphics/primitives.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/text/fonts.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Times text on one 640 x 400, 24-bit surface: drawing and measuring a line, drawing it cut to a
// width with an ellipsis, and redrawing a form of 30 boxes with text. sheet() installs the
// headless host, starts the memory, graphics and text modules and makes the surface once, in a
// static initializer. Every benchmark calls it before timing, so the modules are running before
// any text call.
constexpr const char* kLine = "Kontonummer: 1234 5678 90 \x80\xC4\xD6";

// The modules and a window-sized surface, made once for every benchmark.
Surface* sheet() {
    static Surface* s = [] {
        HOST_Install(&HEADLESS());
        Surface* made = nullptr;
        if (MEM_Init() != 0 || GFX_Start() != 0 || TXT_Start() != 0 ||
            SURF_Create(&made, 640, 400, 24, 0) != 0)
            std::fprintf(stderr, "set-up failed\n");
        return made;
    }();
    return s;
}

void BM_DrawLine(benchmark::State& state) {
    Surface* s = sheet();
    for (auto _ : state) benchmark::DoNotOptimize(TXT_DrawText(s, nullptr, kLine, 0, 10, 10));
}
BENCHMARK(BM_DrawLine);

void BM_MeasureLine(benchmark::State& state) {
    // Called only so the modules are started; measuring needs no surface.
    sheet();
    for (auto _ : state) benchmark::DoNotOptimize(TXT_TextWidth(nullptr, kLine, 0));
}
BENCHMARK(BM_MeasureLine);

void BM_FitLineWithEllipsis(benchmark::State& state) {
    Surface* s = sheet();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            TXT_DrawText(s, nullptr, kLine, 0, 10, 10, {{txtTagWidth, 120}, {txtTagFlags, txtEllipsis}}));
}
BENCHMARK(BM_FitLineWithEllipsis);

void BM_FormRedraw30Controls(benchmark::State& state) {
    Surface* s = sheet();
    for (auto _ : state) {
        // Clearing the whole surface first makes each pass a full redraw rather than drawing over
        // the last one.
        GFX_FillRect(s, nullptr, 0, 0, 640, 400, 0xF0F0F0, 0);
        for (int i = 0; i < 30; ++i) {
            // Two columns 320 apart and rows 25 apart: i = 5 gives x = 330, y = 60, and i = 29
            // gives y = 360, so the last box ends at 382, inside the 400-pixel height.
            auto x = static_cast<int16_t>(10 + (i % 2) * 320), y = static_cast<int16_t>(10 + (i / 2) * 25);
            GFX_FillRect(s, nullptr, x, y, 300, 22, 0xFFFFFF, 0);
            // The text starts 4 pixels inside its 300-wide box and is held to 292 pixels, leaving
            // a 4-pixel margin on each side.
            TXT_DrawText(s, nullptr, kLine, 0, static_cast<int16_t>(x + 4), y, {{txtTagWidth, 292}});
        }
    }
}
BENCHMARK(BM_FormRedraw30Controls)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
