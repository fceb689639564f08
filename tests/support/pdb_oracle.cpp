/*
 * Runs the Perl Palm reader script through a shell pipe and collects its output, and prints bytes
 * as hex so tests can compare record data with that output; test_source_dir locates the script.
 */
#include "tests/support/pdb_oracle.h"

#include <cstdio>
#include <cstdlib>

std::string test_source_dir() {
    const char* dir = std::getenv("VESK_SOURCE_DIR");
    // An unset or empty VESK_SOURCE_DIR falls back to the path fixed when the tests were built.
    return dir != nullptr && dir[0] != '\0' ? dir : VESK_TEST_SOURCE_DIR;
}

std::string pdb_oracle(const std::string& mode, const std::string& file, bool* ok,
                       bool withErrors) {
    const std::string cmd = "perl '" + test_source_dir() + "/tests/dbase/pdb_oracle.pl' " + mode +
                            " '" + file + "' " + (withErrors ? "2>&1" : "2>/dev/null");
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    if (pipe == nullptr) {
        *ok = false;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    *ok = pclose(pipe) == 0;
    return out;
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        // High nibble first, so the byte 0xA5 becomes "a5".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}
