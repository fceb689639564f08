// Speed of opening a modal form of twenty objects: parsing and fitting it
// without a layout cache record, and parsing it and taking the cached
// layout.
#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/gui/forms.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/text/fonts.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char kCacheFile[] = "Cached_Forms_Data_VxRb_100.dat";
constexpr uint32_t kFormName = 'T' << 24 | 'f' << 16 | 'T' << 8 | 'w';

// The modules on the headless host with a 640 x 400 window and a private
// home folder, so the cache file written is the benchmark's own.
bool set_up() {
    static const bool ok = [] {
        char home[] = "/tmp/bench_forms_XXXXXX";
        if (!mkdtemp(home)) return false;
        setenv("HOME", home, 1);
        HOST_Install(&HEADLESS());
        HEADLESS().resize_client(640, 400);
        if (MEM_Init() != 0 || FILE_Init() != 0 || GFX_Start() != 0 || TXT_Start() != 0 ||
            DBG_Start() != 0)
            return false;
        DBG_SetReporterSink([](const char*) {});
        return true;
    }();
    if (!ok) std::fprintf(stderr, "set-up failed\n");
    return ok;
}

// Opens the form as the form manager does: parse, then the cached layout
// or a fitting.
void open_form() {
    Form* form = nullptr;
    if (GUI_FormAlloc(&form) != 0) return;
    GUI_FormDefaultColours(form->colours);
    GUI_FormParse(FCC("FORM"), form, Rect{0, 0, 640, 400}, nullptr, kFormName, guiPassAll, 100,
                  0, 0);
    form->checksum = 1;
    benchmark::DoNotOptimize(GUI_FormRefit(form));
    GUI_FormFree(&form);
}

void BM_OpenWithoutCacheHit(benchmark::State& state) {
    if (!set_up()) return;
    for (auto _ : state) {
        state.PauseTiming();
        FILE_Delete(volDocuments, "!", kCacheFile);
        state.ResumeTiming();
        open_form();
    }
}
BENCHMARK(BM_OpenWithoutCacheHit)->Unit(benchmark::kMillisecond);

void BM_OpenWithCacheHit(benchmark::State& state) {
    if (!set_up()) return;
    FILE_Delete(volDocuments, "!", kCacheFile);
    open_form();
    for (auto _ : state) open_form();
}
BENCHMARK(BM_OpenWithCacheHit)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
