// A benchmark's program as the safe runs it: a fresh home folder and the
// library modules started in launch order on the headless host, with a
// 640 x 400 window and the developer's channel silenced.
#pragma once

#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/controls/input.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/text/fonts.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// False when the home folder or a module could not be made.
inline bool bench_start_window(const char* name) {
    std::string home =
        (std::filesystem::temp_directory_path() / (std::string("vesk-bench-") + name + "-XXXXXX"))
            .string();
    if (mkdtemp(home.data()) == nullptr) return false;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    HOST_Install(&HEADLESS());
    if (MEM_Init() != 0 || FILE_Init() != 0 || DBG_Start() != 0 || GFX_Start() != 0 ||
        TXT_Start() != 0 || GUI_InputStart() != 0 || KEY_Start() != 0)
        return false;
    DBG_SetReporterSink([](const char*) {});
    HEADLESS().resize_client(640, 400);
    while (GUI_PumpMessages()) {
    }
    return true;
}
