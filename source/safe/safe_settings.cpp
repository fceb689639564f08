// The settings file beside the program's other configuration.
#include "source/safe/safe_settings.h"

#include "source/dbase/store_keys.h"
#include "vesk/common/debug.h"
#include "vesk/common/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string.h>

namespace {

constexpr uint32_t kClipboardDefault = 30;
constexpr uint32_t kClipboardMax = 24 * 60 * 60;

struct Settings {
    uint8_t headerKey[16];
    uint32_t clipboardClearSeconds;
};

Settings defaults() {
    Settings s{};
    std::memcpy(s.headerKey, kDefaultHeaderKey, sizeof s.headerKey);
    s.clipboardClearSeconds = kClipboardDefault;
    return s;
}

Settings settings = defaults();

void set_defaults() { settings = defaults(); }

// Any bad value is reported without the value itself: HeaderKey is a key.
void report_bad(const char* key) {
    DBG_Print(FCC("REPO"), 0, 0, -1, "settings.ini: %s has a bad value; the default is used\n", key);
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parse_header_key(const std::string& value, uint8_t out[16]) {
    if (value.size() != 32) return false;
    for (size_t i = 0; i < 16; ++i) {
        const int hi = hex_digit(value[2 * i]), lo = hex_digit(value[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        out[i] = uint8_t(hi << 4 | lo);
    }
    return true;
}

bool parse_seconds(const std::string& value, uint32_t* out) {
    if (value.empty() || value.size() > 9) return false;
    for (char c : value)
        if (c < '0' || c > '9') return false;
    const unsigned long v = std::strtoul(value.c_str(), nullptr, 10);
    if (v > kClipboardMax) return false;
    *out = uint32_t(v);
    return true;
}

void apply(const std::string& key, const std::string& value) {
    if (key == "HeaderKey") {
        uint8_t parsed[16];
        if (parse_header_key(value, parsed))
            std::memcpy(settings.headerKey, parsed, sizeof parsed);
        else
            report_bad("HeaderKey");
        explicit_bzero(parsed, sizeof parsed);
    } else if (key == "ClipboardClearSeconds") {
        if (!parse_seconds(value, &settings.clipboardClearSeconds)) report_bad("ClipboardClearSeconds");
    }
    // Other keys belong to features that read them through their own getters.
}

} // namespace

std::string SAFE_SettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "") + "/.config";
    }
    return base + "/vaultrix/settings.ini";
}

Err SAFE_SettingsLoad() {
    set_defaults();
    FILE* f = std::fopen(SAFE_SettingsPath().c_str(), "r");
    if (f == nullptr) return errno == ENOENT ? errNone : errFail;
    char line[kSettingsLineMax + 2];
    // A line longer than the buffer comes in pieces; none of them is read
    // as a line of its own, or the tail of a long comment could set a key.
    bool rest = false;
    for (;;) {
        // fgets ends what it read with a NUL: in the last byte only when it
        // filled the buffer, and then the line went on unless the byte
        // before is its line feed.
        line[sizeof line - 1] = 'x';
        if (std::fgets(line, sizeof line, f) == nullptr) break;
        const bool cut = line[sizeof line - 1] == '\0' && line[sizeof line - 2] != '\n';
        const bool skip = rest || cut;
        rest = cut;
        if (skip) {
            explicit_bzero(line, sizeof line);
            continue;
        }
        const std::string text = trim(line[0] != '\0' && line[std::strlen(line) - 1] == '\n'
                                          ? std::string(line, std::strlen(line) - 1)
                                          : std::string(line));
        explicit_bzero(line, sizeof line);
        if (text.empty() || text[0] == '#' || text[0] == ';' || text[0] == '[') continue;
        const size_t eq = text.find('=');
        if (eq == std::string::npos) continue;
        apply(trim(text.substr(0, eq)), trim(text.substr(eq + 1)));
    }
    std::fclose(f);
    return errNone;
}

void SAFE_SettingsHeaderKey(uint8_t key[16]) { std::memcpy(key, settings.headerKey, 16); }

uint32_t SAFE_SettingsClipboardClearSeconds() { return settings.clipboardClearSeconds; }
