#include "vesk/plat_src/controls/notify.h"

#include <cstdlib>

namespace {

struct NotifyEntry {
    SysNotifyFn callback; // null while a removed entry waits for its broadcast to end
    void* userData;
    FourCC key;
    uint32_t zero;
};

// The table lives outside the tracking allocator on purpose: modules
// register before and unregister after other modules' lifetimes, and the
// memory manager's last shutdown must not leave the table pointing at freed
// blocks when the library is started again in the same process.
NotifyEntry* table = nullptr;
int32_t count = 0;
int32_t broadcastDepth = 0;
bool hasRemoved = false;
SysAppNotifyFn appHandler = nullptr;

void remove_at(int32_t index) {
    table[index] = table[count - 1];
    --count;
    if (count == 0) {
        std::free(table);
        table = nullptr;
    }
}

// Drops the entries removed while broadcasts ran, in the same way an
// immediate removal would have.
void compact() {
    for (int32_t i = 0; i < count;) {
        if (table[i].callback == nullptr)
            remove_at(i);
        else
            ++i;
    }
    hasRemoved = false;
}

} // namespace

void SYS_NotifyRegister(FourCC key, SysNotifyFn callback, void* userData) {
    if (!callback) return;
    void* grown = std::realloc(table, sizeof(NotifyEntry) * static_cast<size_t>(count + 1));
    if (!grown) return;
    table = static_cast<NotifyEntry*>(grown);
    table[count] = NotifyEntry{callback, userData, key, 0};
    ++count;
}

void SYS_NotifyUnregister(FourCC key, SysNotifyFn callback) {
    for (int32_t i = 0; i < count;) {
        if (table[i].key != key || table[i].callback != callback) {
            ++i;
            continue;
        }
        if (broadcastDepth > 0) {
            // The walk in progress indexes the table; keep its shape until it ends.
            table[i].callback = nullptr;
            hasRemoved = true;
            ++i;
        } else {
            remove_at(i);
        }
    }
}

Err SYS_NotifyBroadcast(FourCC key, uint32_t parameter, uintptr_t extra) {
    if (appHandler) appHandler(key, parameter, static_cast<uint32_t>(extra));
    bool called = false;
    // Entries registered by a callback during this walk wait for the next one.
    const int32_t end = count;
    ++broadcastDepth;
    for (int32_t i = 0; i < end && i < count; ++i) {
        NotifyEntry entry = table[i];
        if (entry.key != key || entry.callback == nullptr) continue;
        entry.callback(key, parameter, entry.userData, extra);
        called = true;
    }
    --broadcastDepth;
    if (broadcastDepth == 0 && hasRemoved) compact();
    return called ? 0 : errSysNoReceiver;
}

void SYS_SetAppNotifyHandler(SysAppNotifyFn handler) {
    appHandler = handler;
}

int32_t SYS_NotifyCount() {
    int32_t live = 0;
    for (int32_t i = 0; i < count; ++i)
        if (table[i].callback) ++live;
    return live;
}

Err SYS_NotifyDisplayChanged() {
    return SYS_NotifyBroadcast(notifyDisplay, 0, 0);
}

Err SYS_NotifyTimerFired(uint16_t timerNumber) {
    return SYS_NotifyBroadcast(notifyTimer, timerNumber, 0);
}
