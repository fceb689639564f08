// Fuzzes the registry store file: each input is written as the store, the
// values its lines seem to name are read, a value is written (which
// rewrites the store) and everything is read again. A rewrite must keep
// every value that was readable, the written value must read back, and a
// second rewrite of the rewritten store must not change a byte of it.
#include "fuzz/fuzz_home.h"
#include "vesk/plat_src/machine/registry.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using fuzz::check;

namespace {

constexpr const char* kWritten = "HKEY_CURRENT_USER\\Software\\VeskFuzz\\Written";
constexpr size_t kProbesMax = 24;

struct Reading {
    Err err = 0;
    int32_t size = -1;
    uint32_t type = 0;
    std::string bytes;
    bool operator==(const Reading&) const = default;
};

Reading read(const std::string& path) {
    Reading r;
    std::vector<char> buffer(4096);
    r.err = SYS_RegReadFullValue(path.c_str(), buffer.data(), int32_t(buffer.size()), &r.size, &r.type);
    if (r.err == 0) r.bytes.assign(buffer.data(), size_t(r.size));
    return r;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Full value paths as the input's section and value lines spell them.
std::vector<std::string> probes(const std::string& text) {
    std::vector<std::string> out;
    std::string section = "HKEY_CURRENT_USER";
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line) && out.size() < kProbesMax) {
        if (line.size() > 2 && line.front() == '[' && line.find(']') != std::string::npos) {
            section = line.substr(1, line.find(']') - 1);
            out.push_back(section + "\\");
        } else if (const size_t eq = line.find('='); eq != std::string::npos && eq > 0) {
            out.push_back(section + "\\" + line.substr(0, eq));
        }
    }
    return out;
}

// True when a probe may name the key the target writes (names compare
// without regard to case).
bool names_us(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return name.find("VESKFUZZ") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (fuzz::home(), std::string(SYS_RegStorePath()));
    if (size > 0x10000) return 0;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    fuzz::write_file(path, data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names = probes(text);
    std::vector<Reading> before;
    for (const std::string& n : names) {
        before.push_back(read(n));
        SYS_RegKeyExists(n.c_str());
    }

    const uint8_t value[] = {'f', 'u', 'z', 'z', 0};
    const uint32_t type = size > 0 ? uint32_t(data[0] % 5) : regTypeString;
    if (SYS_RegWriteFullValue(kWritten, value, sizeof value, type) != 0) return 0;
    const Reading written = read(kWritten);
    check(written.err == 0 && written.type == type && written.bytes == std::string(reinterpret_cast<const char*>(value), sizeof value));
    for (size_t i = 0; i < names.size(); ++i)
        if (!names_us(names[i])) check(read(names[i]) == before[i]);
    check(SYS_RegKeyExists("HKEY_CURRENT_USER\\Software\\VeskFuzz"));

    const std::string once = file_text(path);
    check(SYS_RegWriteFullValue(kWritten, value, sizeof value, type) == 0);
    check(file_text(path) == once);
    return 0;
}
