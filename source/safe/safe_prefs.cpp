/*
 * Gives a fresh SafePrefs block its first-start values and brings a loaded block's fields back
 * into range, so later code can read either without checks.
 */
#include "source/safe/safe_prefs.h"

#include <algorithm>
#include <cstring>

void SAFE_PrefsDefaults(SafePrefs* prefs, int32_t windowWidth) {
    // Zeroing first leaves every field not set below at 0, including the global password record,
    // whose length 0 means no password.
    std::memset(prefs, 0, sizeof *prefs);
    prefs->categoryFilter = -1;
    prefs->cipherIndex = 3;
    prefs->timeout = 600;
    prefs->fontOption = 1;
    prefs->syncDialogChoice = {0, 1, 0};
    prefs->autoSyncChoice = {0, 1, 0};
    prefs->textSize = windowWidth >= 320 ? 125 : 100;
    prefs->clickSound = 100;
}

void SAFE_PrefsClamp(SafePrefs* prefs) {
    if (prefs->textSize != 0) prefs->textSize = std::clamp<int16_t>(prefs->textSize, 50, 200);
    prefs->clickSound = std::clamp<int16_t>(prefs->clickSound, 0, 100);
    if (prefs->cipherIndex > 4) prefs->cipherIndex = 3;
    if (prefs->categoryFilter < -1 || prefs->categoryFilter >= kCategoryCount) prefs->categoryFilter = -1;
    // Writing NUL into the last byte keeps each name, and lastStore below, terminated even when a
    // loaded field is full.
    for (auto& name : prefs->categoryNames) name[kCategoryNameSize - 1] = '\0';
    prefs->lastStore[kLastStoreSize - 1] = '\0';
}
