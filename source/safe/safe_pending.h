// Commands whose screens are not part of this version yet. Each says so
// plainly in an alert instead of doing nothing.
#pragma once

#include "source/safe/safe_find.h"
#include "source/safe/safe_sync.h"
#include "vesk/common/vesk_types.h"

// Shows the alert "nAvl" naming the feature.
void SAFE_NotAvailable(const char* feature);
