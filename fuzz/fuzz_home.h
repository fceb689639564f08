// Shared start-up of the fuzz targets that read files: a private home
// folder per process (so that parallel runs never share files), the
// headless host, memory and files.
#pragma once

#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

// The process's home folder, made and installed on the first call.
inline const std::string& home() {
    static const std::string folder = [] {
        // TMPDIR may point at a memory file system, which the fuzzer's
        // speed needs.
        std::string templ = (std::filesystem::temp_directory_path() / "vesk-fuzz-XXXXXX").string();
        const char* made = mkdtemp(templ.data());
        if (made == nullptr) std::abort();
        const std::string h = made;
        setenv("HOME", h.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (h + "/.config").c_str(), 1);
        setenv("VESK_HOST", "headless", 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        unsetenv("XDG_DESKTOP_DIR");
        std::filesystem::create_directories(h + "/.config");
        HOST_Install(&HEADLESS());
        if (MEM_Init() != 0 || FILE_Init() != 0) std::abort();
        return h;
    }();
    return folder;
}

// Writes size bytes of data as the host file path, replacing it.
inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The host path of a file in the application folder ("!" of volume 0).
inline std::string app_path(const char* name) {
    char out[kFileHostPathMax];
    if (FILE_BuildHostPath(volDocuments, "!", name, out, sizeof out) != 0) std::abort();
    std::filesystem::create_directories(std::filesystem::path(out).parent_path());
    return out;
}

inline void check(bool condition) {
    if (!condition) std::abort();
}

// An input cut into three parts; its first two bytes say where the cuts
// fall. False for an input too short or too long to use.
struct ThreeParts {
    const uint8_t* data[3];
    size_t size[3];
};
inline bool split_three(const uint8_t* input, size_t length, ThreeParts* parts) {
    if (length < 2 || length > 0x10000) return false;
    const size_t rest = length - 2;
    const size_t first = rest * input[0] / 255;
    const size_t second = (rest - first) * input[1] / 255;
    const uint8_t* p = input + 2;
    *parts = ThreeParts{{p, p + first, p + first + second}, {first, second, rest - first - second}};
    return true;
}

} // namespace fuzz
