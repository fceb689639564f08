// The settings that SafePrefs does not hold, read from one small text file
// in the user's configuration folder:
// "$XDG_CONFIG_HOME/vaultrix/settings.ini" ("~/.config" when the variable
// is not set). Each line is "Key = value"; blank lines and lines starting
// with '#' or ';' are ignored, as are section lines ("[...]") and lines
// longer than kSettingsLineMax characters (no setting is that long). A missing
// file or key gives the default; a value that does not parse is reported
// once on the debug channel REPO (without the value, which may be a key)
// and the default is used.
//
// The file is read by SAFE_SettingsLoad at start-up; until then, and after
// a load that found nothing, every getter gives the default. Features ask
// the getters; none opens the file itself.
#pragma once

#include "vesk/common/vesk_types.h"

#include <string>
#include <vector>

constexpr size_t kSettingsLineMax = 510;

// Reads the settings file again (every value back to its default first).
// 0 also when the file is missing; errFail when it exists but cannot be read
// (the defaults stay).
Err SAFE_SettingsLoad();

// The 16-byte key that enciphers the header text of every store (setting
// HeaderKey, 32 hex digits). Stores stay exchangeable between installations
// only when both use the same key; the default is the built-in one.
void SAFE_SettingsHeaderKey(uint8_t key[16]);

// Seconds after which a secret copied to the clipboard is cleared (setting
// ClipboardClearSeconds, 0 = never, at most one day). Default 30.
uint32_t SAFE_SettingsClipboardClearSeconds();

// A folder kept in step by a file-sync service or network share, offered
// as a sync target under its label (setting SyncFolder.N = label;path).
struct SyncFolderSetting {
    std::string label;
    std::string path;
};

// The sync folders in the order of their numbers N (1, 2, ...). A value
// without ";", with an empty label or path, or a number that is not a
// positive decimal is reported and left out. Default none.
std::vector<SyncFolderSetting> SAFE_SettingsSyncFolders();

// The settings file's host path.
std::string SAFE_SettingsPath();
