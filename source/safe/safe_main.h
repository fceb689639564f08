// The application's frame: the main entry, start-up and shut-down of the
// library modules, the safe's preferences and the suspend hook.
#pragma once

#include "source/safe/safe_prefs.h"

// The main-screen state that lives in memory only; cleared at start-up.
struct SafeState {
    char globalPassword[64]; // the unlocked global password; empty = locked
    uint32_t unlockTime;     // seconds of the last unlock; 0 = none
    // Requests that platform notifications leave for the main screen and
    // the record view, and the state the notifications look at.
    uint8_t wakeLockRequest;     // WAKE: re-lock at the next main-screen event
    uint8_t suspendRelockRequest; // SUSP locked the stores: ask again
    uint8_t wakeTimerArmed;      // DOZE armed the wake timer
    uint8_t passwordDialogOpen;  // a password is being typed
    uint8_t storeOpen;           // a store is deciphered in the record view
    uint8_t closeStoreRequest;   // the record view must close its store
    // The store open in the record view under its own password (empty when
    // none); a suspend enciphers it again under the last entered password.
    char localStoreFile[80];
    int16_t volume;
    char chooserPath[255];
    char chooserName[80];
    int16_t categoryCounts[kCategoryCount + 1];
    int16_t categoryMap[kCategoryCount];
    int16_t lastScanRow;
};

// The application's process-wide records.
SafePrefs& SAFE_Prefs();
SafeState& SAFE_State();

// Runs the application for a launch code (ignored); always 0.
uint32_t SAFE_Main(FourCC launchCode, uint32_t param1, uint32_t param2);
// Starts the library modules in their fixed order and loads SafePrefs;
// non-zero when start-up failed (everything started is stopped again).
Err SAFE_Init();
// Saves SafePrefs and stops every module, memory last.
Err SAFE_Shutdown();
// Called for every platform notification before the registered handlers.
uint32_t SAFE_OnSuspend(FourCC notification, uint32_t param1, uint32_t param2);

// Fills every empty category slot: slot 0 with "$Unf", slots 1 to 15 with
// "$Cat" formatted with the letters A to O.
void SAFE_DefaultCategoryNames(SafePrefs& prefs);
