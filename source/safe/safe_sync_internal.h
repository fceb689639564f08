// The run over every store that the sync command and the windowless sync
// share. Private to source/safe/safe_sync*.cpp.
#pragma once

#include "source/safe/safe_sync.h"

#include <cstdint>

// The counts one run adds up.
struct SyncTotals {
    int16_t exported = 0;     // local stores handled
    int16_t synchronised = 0; // stores merged with at least one other device
    uint16_t imported = 0;
    int32_t added = 0;
    int32_t removed = 0;
    uint16_t processed = 0; // other devices' sets taken
    uint16_t skipped = 0;   // other devices' sets passed over
};

// How far a run got: it ran, or it ended before anything was done.
enum class SyncStart { ran, noIdentity, noTarget };

// Synchronises every store of the application folder with target (a
// SyncTarget text) under settings and imports the stores only other
// devices have; kind as for SAFE_SyncStores. The log, the answers and the
// errors go to run, the counts to t. A run that is not unattended shows
// the progress dialog. A store another of our programs keeps is skipped
// with a log line and counted as an error.
SyncStart safe_sync_all(const char* target, const SyncChoice* settings, int16_t kind,
                        SafeSyncRun* run, SyncTotals* t);
