// Fuzzes the resource loader with arbitrary program files: each input is
// written as the program file, the loader is started on it, and the types
// and ids that the input's last bytes could name (its directory, when it
// has one) are asked for by number, by name and as a text.
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class FuzzHost : public HeadlessHost {
  public:
    std::string path;
    const char* program_path() override { return path.c_str(); }
};

FuzzHost& host() {
    static FuzzHost h;
    return h;
}

void start_once() {
    static bool started = false;
    if (started) return;
    started = true;
    char folder[] = "/tmp/vesk-fuzz-XXXXXX";
    const std::string home = mkdtemp(folder);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_DESKTOP_DIR");
    host().path = home + "/program";
    HOST_Install(&host());
    MEM_Init();
    FILE_Init();
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Reads every byte of a body so that a body pointing outside its block
// shows up under the address sanitizer.
uint32_t touch(const void* body, uint32_t size) {
    uint32_t sum = 0;
    const uint8_t* p = static_cast<const uint8_t*>(body);
    for (uint32_t i = 0; i <= size; ++i) sum += p[i];
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start_once();
    {
        std::ofstream out(host().path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    RES_Stop();
    RES_Start();
    volatile uint32_t sink = 0;
    const size_t first = size > 192 ? size - 192 : 0;
    for (size_t at = first; at + 8 <= size; at += 4) {
        const FourCC type = be32(data + at);
        const uint32_t id = be32(data + at + 4);
        for (FourCC t : {type, FCC("tSTR")}) {
            ResEntry* h = nullptr;
            if (const void* body = RES_Get(&h, t, id)) {
                sink = sink + touch(body, RES_Size(h));
                RES_Release(&h);
            }
            sink = sink + RES_MapId(t, id) + RES_MapName(t, id);
        }
        char text[16];
        sink = sink + static_cast<uint32_t>(RES_GetString(text, sizeof text, id));
    }
    RES_Stop();
    host().message_boxes.clear();
    return 0;
}
