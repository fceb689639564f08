// Commands whose screens are not part of this version yet. Each says so
// plainly in an alert instead of doing nothing.
#pragma once

#include "source/safe/safe_find.h"
#include "vesk/common/vesk_types.h"

// Shows the alert "nAvl" naming the feature.
void SAFE_NotAvailable(const char* feature);

// A sync run: 0 manual, 1 automatic at start, 2 automatic at exit. 0 when
// something was synchronised, -1 otherwise.
int16_t SAFE_SyncRun(int16_t kind);
// The automatic-sync settings (form ASyn).
int16_t SAFE_AutoSyncDialog();
