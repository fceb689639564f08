// Fuzzes the preference files: the input is cut into three parts (its first
// two bytes say where) that become the saved preferences, the window
// preferences and settings.ini. The saved block must be loaded as its
// header describes it (read here by a reader of its own) and clamped into
// range; a window rectangle that loads must be plausible and come back
// unchanged from a save; the clipboard delay must be the last valid
// "ClipboardClearSeconds" line of the settings (a line too long to be a
// setting is passed over whole), or the default.
#include "fuzz/fuzz_home.h"
#include "source/safe/safe_prefs.h"
#include "source/safe/safe_settings.h"
#include "vesk/plat_src/controls/prefs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

using fuzz::check;

namespace {

uint32_t le(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

void load_saved(const uint8_t* data, size_t size) {
    fuzz::write_file(fuzz::app_path("Saved_Preferences_VxRb"), data, size);
    SafePrefs prefs;
    std::memset(&prefs, 0xEE, sizeof prefs);
    const Err err = PREF_Load(&prefs, sizeof prefs, kSafePrefsVersion);
    if (size < 12 || std::memcmp(data, "PREF", 4) != 0) {
        check(err == errPrefNotFound);
        return;
    }
    if (le(data + 4, 2) != kSafePrefsVersion) {
        check(err == errPrefBadVersion);
        return;
    }
    check(err == errNone);
    const size_t saved = le(data + 8, 4);
    const size_t held = std::min({saved, sizeof prefs, size - 12});
    const auto* bytes = reinterpret_cast<const uint8_t*>(&prefs);
    check(std::memcmp(bytes, data + 12, held) == 0);
    for (size_t i = held; i < sizeof prefs; ++i) check(bytes[i] == 0xEE);

    SAFE_PrefsClamp(&prefs);
    check(prefs.textSize == 0 || (prefs.textSize >= 50 && prefs.textSize <= 200));
    check(prefs.clickSound >= 0 && prefs.clickSound <= 100 && prefs.cipherIndex <= 4);
    check(prefs.categoryFilter >= -1 && prefs.categoryFilter < kCategoryCount);
    check(strnlen(prefs.lastStore, kLastStoreSize) < size_t(kLastStoreSize));
    check(PREF_Save(&prefs, sizeof prefs, kSafePrefsVersion) == errNone);
    SafePrefs again;
    check(PREF_Load(&again, sizeof again, kSafePrefsVersion) == errNone);
    check(std::memcmp(&again, &prefs, sizeof prefs) == 0);
}

void load_window(const uint8_t* data, size_t size) {
    fuzz::write_file(fuzz::app_path("Window_Preferences_VxRb"), data, size);
    Rect r{-1, -1, -1, -1};
    if (!PREF_WindowLoad(&r)) {
        check(r.left == -1 && r.top == -1 && r.width == -1 && r.height == -1);
        return;
    }
    check(r.left >= 0 && r.top >= 0 && r.width > 50 && r.height > 50);
    check(PREF_WindowSave(r) == errNone);
    Rect again{};
    check(PREF_WindowLoad(&again));
    check(again.left == r.left && again.top == r.top && again.width == r.width && again.height == r.height);
}

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// The clipboard delay the settings text asks for, line by line; a NUL ends
// what a line says, and an overlong line says nothing.
uint32_t expected_delay(const std::string& text) {
    uint32_t delay = 30;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() > kSettingsLineMax) continue;
        line = trimmed(line.substr(0, line.find('\0')));
        if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos || trimmed(line.substr(0, eq)) != "ClipboardClearSeconds") continue;
        const std::string value = trimmed(line.substr(eq + 1));
        if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (std::stoul(value) <= 24 * 60 * 60) delay = uint32_t(std::stoul(value));
    }
    return delay;
}

void load_settings(const uint8_t* data, size_t size) {
    static const std::string path = SAFE_SettingsPath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    fuzz::write_file(path, data, size);
    check(SAFE_SettingsLoad() == errNone);
    const std::string text(reinterpret_cast<const char*>(data), size);
    check(SAFE_SettingsClipboardClearSeconds() == expected_delay(text));
    uint8_t key[16];
    SAFE_SettingsHeaderKey(key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ThreeParts part;
    if (!fuzz::split_three(data, size, &part)) return 0;
    fuzz::home();
    load_saved(part.data[0], part.size[0]);
    load_window(part.data[1], part.size[1]);
    load_settings(part.data[2], part.size[2]);
    return 0;
}
