// A fresh home folder for a benchmark's files, with the memory manager and
// the file layer started, removed again when the program ends.
#pragma once

#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"

#include <cstdlib>
#include <filesystem>
#include <string>

struct BenchHome {
    std::string path;
    BenchHome() {
        std::string templ = (std::filesystem::temp_directory_path() / "vesk-bench-XXXXXX").string();
        path = mkdtemp(templ.data());
        setenv("HOME", path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/.config").c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        if (MEM_Init() != 0 || FILE_Init() != 0) std::abort();
    }
    ~BenchHome() {
        FILE_Shutdown();
        MEM_Shutdown();
        std::filesystem::remove_all(path);
    }
};

// The program's one home, made on first use.
inline BenchHome& bench_home() {
    static BenchHome home;
    return home;
}
