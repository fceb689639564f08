// A few services and answers about the machine the program runs on: the
// thread's sleep, the computer's name, host feature values and the message
// pump that long operations call.
#pragma once

#include "vesk/common/vesk_types.h"

// Selectors of SYS_HostFeature.
constexpr int16_t sysFeaturePlatform = 0;   // the platform id, FCC("WIND")
constexpr int16_t sysFeatureOsVersion = 4;  // (major * 16 + minor) << 20
constexpr int16_t sysFeature24HourTime = 11; // 1 when the user's clock shows 24 hours

// Suspends the program's thread for the given time.
void SYS_Sleep(uint32_t milliseconds);
// The computer's network name, at most 33 characters, into dst (at least 34
// bytes). Non-zero on success; on failure dst holds an empty text.
int16_t SYS_ComputerName(char* dst);
// The value of a host feature (see the selectors above); 0 for any other
// selector. The operating system's minor version is held to 15 so that
// later versions always compare higher.
uint32_t SYS_HostFeature(int16_t selector);
// The platform id and OS version as SYS_HostFeature gives them, three values
// that are 0 on the desktop, and the flag of selector 5. Any output may be
// null. Always 0.
Err SYS_GetInfo(uint32_t* platform, uint32_t* osVersion, uint32_t* info1, uint32_t* info2,
                uint32_t* info3, uint32_t* flag);
// Handles every pending host message and timer; when nothing was pending,
// sleeps 100 milliseconds so that a waiting loop does not spin. Handlers
// (and so the form manager) may run inside this call.
void SYS_PumpMessages();
// Handles every pending host message and timer and returns at once; true
// when something was pending. Long operations (a sync merging thousands of
// records) call this between steps: they have work to do, so an idle sleep
// there would only make them slower.
bool SYS_DispatchMessages();
