// Where the platform's notifications come from on Linux:
//   SUSP before the system sleeps, then RSME and WAKE when it resumes, and
//   DOZE and WAKE when the user's session is locked and unlocked, all from
//   systemd-logind on the system bus when there is one (the program runs
//   normally without it);
//   INSR and EJCT when the mount table gains or loses entries (the volume
//   table is rebuilt first);
//   TIME when the time utilities' alarm is due, with the alarm's id.
// DISP and TIMR come from the window and the form manager (notify.h).
// Everything is delivered on the program's thread, from the host's pump.
#pragma once

#include "vesk/common/vesk_types.h"

// Starts the sources (each one that is not available is left out). Safe to
// call twice. Returns 0.
Err SYS_NotifySourcesStart();

// Stops every source.
void SYS_NotifySourcesStop();

// True while the system bus connection is up.
bool SYS_NotifyHasSystemBus();

// Compares the mount table with the last one seen; on a change rebuilds
// the volume table and broadcasts INSR when entries were added and EJCT
// when entries went away. True when it changed. The host's pump does this
// by itself when the kernel reports a change.
bool SYS_CheckMounts();

// Reads the mount table from another file (tests); null restores
// /proc/self/mounts. Takes effect at the next start.
void SYS_SetMountTablePath(const char* path);
