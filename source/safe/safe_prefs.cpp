#include "source/safe/safe_prefs.h"

#include <cstring>

void SAFE_PrefsDefaults(SafePrefs* prefs, int32_t windowWidth) {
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
