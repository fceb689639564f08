// The process-wide notification table: modules register callbacks for
// platform notifications (suspend, resume, doze, wake, timers, card
// insertion and ejection, display changes, alarms), and the platform layer
// broadcasts them between events on the program's one thread.
#pragma once

#include "vesk/common/vesk_types.h"

// Result of a broadcast that reached no registered callback.
constexpr Err errSysNoReceiver = 0xF100;

// Notification keys.
constexpr FourCC notifySuspend = FCC("SUSP");
constexpr FourCC notifyResume = FCC("RSME");
constexpr FourCC notifyWake = FCC("WAKE");
constexpr FourCC notifyDoze = FCC("DOZE");
constexpr FourCC notifyTimer = FCC("TIMR");
constexpr FourCC notifyAlarm = FCC("TIME");
constexpr FourCC notifyDisplay = FCC("DISP");
constexpr FourCC notifyInsert = FCC("INSR");
constexpr FourCC notifyEject = FCC("EJCT");

// A registered callback: called as fn(key, parameter, userData, extra); its
// result is ignored.
using SysNotifyFn = int32_t (*)(FourCC key, uint32_t parameter, void* userData, uintptr_t extra);

// The application's own handler, called for every broadcast before the
// table's callbacks (the safe's suspend hook).
using SysAppNotifyFn = uint32_t (*)(FourCC key, uint32_t parameter, uint32_t extra);

// Appends an entry for key. The table does not own userData. When the
// table cannot grow it is left as it was.
void SYS_NotifyRegister(FourCC key, SysNotifyFn callback, void* userData);

// Removes every entry with this key and callback (the last entry moves into
// each freed place). The table's memory is released when it becomes empty.
void SYS_NotifyUnregister(FourCC key, SysNotifyFn callback);

// Passes the notification to the application's handler, then calls, in
// table order, every entry registered for key. 0 when at least one
// registered callback was called, else errSysNoReceiver (the application's
// handler does not count). Callbacks may register and unregister while a
// broadcast runs; an entry removed during the walk is not called.
Err SYS_NotifyBroadcast(FourCC key, uint32_t parameter, uintptr_t extra);

// Installs (or, with null, removes) the application's handler.
void SYS_SetAppNotifyHandler(SysAppNotifyFn handler);

// Number of entries in the table (diagnostics and tests).
int32_t SYS_NotifyCount();

// Entry points for the window and the form manager: a display change
// (the window was resized or moved to another screen) and a numbered timer
// of the main window. Both broadcast; results as SYS_NotifyBroadcast.
Err SYS_NotifyDisplayChanged();
Err SYS_NotifyTimerFired(uint16_t timerNumber);
