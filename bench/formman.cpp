// Speed of one key press in a form of thirty controls: the character
// message reaches the window's handler, is queued, taken through the key
// map, dispatched to the focused field, which edits its text and is drawn
// and presented again. Each iteration types a letter, the next one erases
// it, so the field's text stays short.
#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/controls/input.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/text/fonts.h"

#include "kinds.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr uint32_t kFormId = 28980; // written as a loose resource "FORM7134.bin"

// Fourteen label and field pairs and two buttons.
rescomp::SourceFile form_source() {
    rescomp::SourceFile f{"bench.txt", {"form 28980 -", "Rect 0 0 Auto Auto", "Tagg TmBn",
                                        "TITL \"Thirty controls\""}};
    for (int i = 1; i <= 14; ++i) {
        char tag[8];
        std::snprintf(tag, sizeof tag, "f%03d", i);
        for (std::string line :
             {std::string("LABL"), "  Text \"Label " + std::to_string(i) + ":\"", std::string("end"),
              std::string("FELD"), "  Tagg " + std::string(tag), std::string("  Maxc 60"),
              std::string("  TabD AUTO"), std::string("  TabU AUTO"), std::string("end")})
            f.lines.push_back(line);
    }
    for (const char* line : {"BUTN", "  Tagg OKAY", "  Text \"OK\"", "end", "BUTN", "  Tagg CANC",
                             "  Text \"Cancel\"", "end", "end"})
        f.lines.push_back(line);
    return f;
}

bool install_form(const std::string& home) {
    rescomp::ResourceSet set;
    rescomp::compile_source(form_source(), rescomp::BuildInfo{"01/01/90-00:00"}, set);
    const std::string dir = home + "/Documents/bin/bin.eng";
    std::filesystem::create_directories(dir);
    for (const rescomp::Resource& r : set.resources()) {
        std::ofstream out(dir + "/FORM7134.bin", std::ios::binary);
        out << r.body;
        return static_cast<bool>(out);
    }
    return false;
}

Form* form = nullptr;

bool set_up() {
    static const bool ok = [] {
        char home[] = "/tmp/bench_formman_XXXXXX";
        if (!mkdtemp(home)) return false;
        setenv("HOME", home, 1);
        if (!install_form(home)) return false;
        HOST_Install(&HEADLESS());
        if (MEM_Init() != 0 || FILE_Init() != 0 || DBG_Start() != 0 || GFX_Start() != 0 ||
            TXT_Start() != 0 || GUI_InputStart() != 0 || KEY_Start() != 0)
            return false;
        DBG_SetReporterSink([](const char*) {});
        if (GUI_FormOpen(&form, kFormId, 0, FCC("FORM")) != 0) return false;
        GUI_FormSetFocus(form, 0, FCC("f007"));
        GUI_FormSetFocus(form, 1, FCC("f007"));
        return true;
    }();
    if (!ok) std::fprintf(stderr, "set-up failed\n");
    return ok;
}

// One turn of the form loop for one key: pump, take, dispatch.
void key_press(uint8_t character) {
    HEADLESS().push_char(character);
    GUI_PumpMessages();
    uint32_t event = 0;
    if (GUI_EventGet(&event, nullptr, 0, 0) == 0)
        GUI_FormDispatchEvent(form, &form->result, event, true, true);
}

void BM_KeyToPresentedField(benchmark::State& state) {
    if (!set_up()) {
        state.SkipWithError("set-up failed");
        return;
    }
    const int32_t presentsBefore = HEADLESS().presents;
    bool typed = false;
    for (auto _ : state) {
        key_press(typed ? 8 : 'a');
        typed = !typed;
    }
    state.counters["presents_per_key"] =
        static_cast<double>(HEADLESS().presents - presentsBefore) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_KeyToPresentedField)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
