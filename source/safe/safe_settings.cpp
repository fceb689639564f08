// The settings file beside the program's other configuration.
#include "source/safe/safe_settings.h"

#include "source/dbase/store_keys.h"
#include "vesk/common/debug.h"
#include "vesk/common/errors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string.h>

namespace {

constexpr uint32_t kClipboardDefault = 30;
constexpr uint32_t kClipboardMax = 24 * 60 * 60;

constexpr char kSyncFolderKey[] = "SyncFolder.";
constexpr size_t kSyncFolderNumberMax = 9;

struct Settings {
    uint8_t headerKey[16];
    uint32_t clipboardClearSeconds;
    std::map<unsigned long, SyncFolderSetting> syncFolders; // by their number N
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

// "SyncFolder.N" with N a positive decimal: N, else 0.
unsigned long sync_folder_number(const std::string& key) {
    const size_t prefix = sizeof kSyncFolderKey - 1;
    if (key.compare(0, prefix, kSyncFolderKey) != 0) return 0;
    const std::string digits = key.substr(prefix);
    if (digits.empty() || digits.size() > kSyncFolderNumberMax) return 0;
    for (char c : digits)
        if (c < '0' || c > '9') return 0;
    return std::strtoul(digits.c_str(), nullptr, 10);
}

// "label;path": the label is everything before the first ";", so a path
// may hold ";" itself.
bool parse_sync_folder(const std::string& value, SyncFolderSetting* out) {
    const size_t semi = value.find(';');
    if (semi == std::string::npos) return false;
    out->label = trim(value.substr(0, semi));
    out->path = trim(value.substr(semi + 1));
    return !out->label.empty() && !out->path.empty();
}

void apply_setting(const std::string& key, const std::string& value) {
    if (key.compare(0, sizeof kSyncFolderKey - 1, kSyncFolderKey) == 0) {
        const unsigned long n = sync_folder_number(key);
        SyncFolderSetting folder;
        if (n > 0 && parse_sync_folder(value, &folder))
            settings.syncFolders[n] = folder;
        else
            report_bad("SyncFolder");
        return;
    }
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
        apply_setting(trim(text.substr(0, eq)), trim(text.substr(eq + 1)));
    }
    std::fclose(f);
    return errNone;
}

void SAFE_SettingsHeaderKey(uint8_t key[16]) { std::memcpy(key, settings.headerKey, 16); }

uint32_t SAFE_SettingsClipboardClearSeconds() { return settings.clipboardClearSeconds; }

std::vector<SyncFolderSetting> SAFE_SettingsSyncFolders() {
    std::vector<SyncFolderSetting> out;
    for (const auto& [number, folder] : settings.syncFolders) out.push_back(folder);
    return out;
}
