// SafePrefs: the safe's 536-byte preferences block. It is saved and loaded
// whole, so the offsets are part of the saved format; multi-byte fields are
// in the host's byte order.
#pragma once

#include "vesk/common/vesk_types.h"

#pragma pack(push, 1)

// A password digest as stored: length 0 means no password.
struct PasswordRecord {
    uint16_t length;
    uint16_t pad;
    uint8_t digest[16];
};

// The target, mode and force flag of a synchronisation choice.
struct SyncChoice {
    int16_t target;
    int16_t mode;
    uint8_t force;
};

constexpr int kCategoryCount = 16;
constexpr int kCategoryNameSize = 21;
constexpr int kLastStoreSize = 80;

struct SafePrefs {
    uint8_t reserved[58];
    PasswordRecord globalPassword;
    int16_t categoryFilter;
    uint8_t rememberCategory;
    uint8_t screenFlag;
    uint8_t unused82;
    char categoryNames[kCategoryCount][kCategoryNameSize];
    uint16_t cipherIndex;
    uint8_t passwordFlags;
    uint8_t unused422[3];
    uint32_t timeout;
    uint8_t maskPasswords;
    uint8_t unused430[7];
    char lastStore[kLastStoreSize];
    uint8_t fontOption;
    uint8_t unused518[2];
    SyncChoice syncDialogChoice;
    SyncChoice autoSyncChoice;
    uint8_t syncAtStart;
    uint8_t syncAtExit;
    int16_t textSize;
    int16_t clickSound;
};

#pragma pack(pop)

static_assert(sizeof(SafePrefs) == 536, "SafePrefs is a 536-byte saved block");

constexpr uint16_t kSafePrefsVersion = 3;

// Password flag bits.
constexpr uint8_t prefAskOnAccess = 0x01;
constexpr uint8_t prefTimeoutOn = 0x02;
constexpr uint8_t prefLockAfterPowerOff = 0x04;

// Clears prefs and sets the defaults of a first start. windowWidth decides
// the default text size (125 % from 320 pixels on, else 100 %).
void SAFE_PrefsDefaults(SafePrefs* prefs, int32_t windowWidth);

// Brings the values of a loaded block into their ranges: a file written by
// another version or damaged on disk must not ask the font table for a
// 7500-pixel font or the cipher list for an entry it does not have. Text
// size 0 means "leave the font table alone" and stays 0.
void SAFE_PrefsClamp(SafePrefs* prefs);
