/*
 * Gives each test a throwaway home by pointing HOME and XDG_CONFIG_HOME at a new temporary
 * directory, then restores the saved values when the object is destroyed; it also supplies
 * whole-file read and write helpers and turns debug mode on by feeding keys.
 */
#include "tests/support/test_env.h"

#include "vesk/common/debug.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {
std::string getenv_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
// getenv_or_empty returns "" for both unset and empty variables, so a variable that was set to an
// empty string comes back unset.
void restore(const char* name, const std::string& value) {
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}
} // namespace

TempHome::TempHome() : oldHome_(getenv_or_empty("HOME")), oldConfig_(getenv_or_empty("XDG_CONFIG_HOME")) {
    std::string templ = (fs::temp_directory_path() / "vesk-home-XXXXXX").string();
    // mkdtemp replaces the trailing X's in place and creates the directory.
    path_ = mkdtemp(templ.data());
    setenv("HOME", path_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path_ + "/.config").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("XDG_DESKTOP_DIR");
}

TempHome::~TempHome() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing inside the destructor.
    fs::remove_all(path_, ec);
    restore("HOME", oldHome_);
    restore("XDG_CONFIG_HOME", oldConfig_);
}

std::string read_host_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_host_file(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void switch_debug_mode_on() {
    if (DBG_Level() != 0) return;
    static const char kSequence[] = ".dbg";
    for (const char* c = kSequence; *c; ++c)
        DBG_FeedKey(*c, kSequence, 1);
}
