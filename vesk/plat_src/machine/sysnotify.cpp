/*
 * Turns Linux system events into platform notifications: mount-table changes, logind sleep and
 * lock signals over sd-bus when built with it, and alarms from the time utilities. All state sits
 * in one Sources record. SYS_NotifySourcesStart takes the first mount snapshot, opens the sources
 * and registers poll_sources with the host pump, which then drains the bus and the mount
 * descriptor on each pass. SYS_CheckMounts does nothing until Start has run, and Stop undoes every
 * step.
 */
#include "vesk/plat_src/machine/sysnotify.h"

#include "vesk/common/errors.h"
#include "vesk/common/memory.h"
#include "vesk/common/timeutil.h"
#include "vesk/plat_src/controls/notify.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/host/host.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(VESK_HAVE_SDBUS) && __has_include(<systemd/sd-bus.h>)
#define VESK_SDBUS 1
#include <systemd/sd-bus.h>
#else
#define VESK_SDBUS 0
#endif

namespace {

constexpr const char* kMountTable = "/proc/self/mounts";
// Reading stops at 4 MiB; a read that would pass the cap is dropped whole, so the table is cut off
// there.
constexpr size_t kMountTableMax = 4 << 20;

struct Sources {
    bool started = false;
    std::string mountPath = kMountTable;
    int mountFd = -1;
    // Kept sorted so that SYS_CheckMounts can compare snapshots in a single merge walk.
    std::vector<std::string> mounts; // sorted lines of the last table seen
#if VESK_SDBUS
    sd_bus* bus = nullptr;
    sd_bus_slot* sleepSlot = nullptr;
    sd_bus_slot* lockSlot = nullptr;
    sd_bus_slot* unlockSlot = nullptr;
#endif
};

Sources sources;

// ---- Mount table --------------------------------------------------------

std::vector<std::string> read_mounts() {
    std::vector<std::string> lines;
    // Opens the path afresh on every call; mountFd is used only for change notification.
    int fd = open(sources.mountPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return lines;
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // A read error, the end of the file or the cap all end reading with whatever text has been
        // gathered.
        if (n <= 0 || text.size() + static_cast<size_t>(n) > kMountTableMax) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Empty lines are skipped, and a last line without a newline is kept.
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The kernel marks the mount table's descriptor with POLLPRI when it
// changes; regular files never do, so for them only SYS_CheckMounts looks.
bool poll_mounts() {
    if (sources.mountFd < 0) return false;
    struct pollfd p {
        sources.mountFd, POLLPRI, 0
    };
    // A zero timeout, so the pump is never blocked.
    if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLPRI | POLLERR))) return false;
    // Reading to the end re-arms the notification.
    char buf[4096];
    // After a change the whole table is read again from the start; until that is done the
    // descriptor keeps signalling.
    lseek(sources.mountFd, 0, SEEK_SET);
    while (read(sources.mountFd, buf, sizeof buf) > 0) {
    }
    return SYS_CheckMounts();
}

// The main window's timer that brings an alarm to the running form: "TM"
// in the high 16 bits marks it for the form manager, the alarm id fills the
// low 16 bits (only they are handed on, and a wider id must not spoil the
// mark).
constexpr uint32_t kAlarmWindowTimer = 0x544D0000;

void on_alarm(uint32_t alarmId) {
    SYS_NotifyBroadcast(notifyAlarm, alarmId, 0);
    void* forms = nullptr;
    // The timer is set only when the forms globals can be fetched. For example, id 0x12345 gives
    // timer 0x544D2345, while TIME carries the full id.
    if (MEM_GlobalsGet(&forms, keyForms) == 0)
        HOST().set_timer(kAlarmWindowTimer | (alarmId & 0xFFFF), 1, nullptr);
}

// ---- System bus ---------------------------------------------------------

#if VESK_SDBUS
int on_prepare_for_sleep(sd_bus_message* m, void*, sd_bus_error*) {
    int goingToSleep = 0;
    // A message whose argument cannot be read is ignored; true means the system is about to sleep,
    // false means it has resumed.
    if (sd_bus_message_read(m, "b", &goingToSleep) < 0) return 0;
    if (goingToSleep) {
        SYS_NotifyBroadcast(notifySuspend, 0, 0);
    } else {
        SYS_NotifyBroadcast(notifyResume, 0, 0);
        SYS_NotifyBroadcast(notifyWake, 0, 0);
    }
    return 0;
}

int on_lock(sd_bus_message*, void*, sd_bus_error*) {
    SYS_NotifyBroadcast(notifyDoze, 0, 0);
    return 0;
}

int on_unlock(sd_bus_message*, void*, sd_bus_error*) {
    SYS_NotifyBroadcast(notifyWake, 0, 0);
    return 0;
}

// The object path of this process's login session, or empty.
std::string session_path() {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::string path;
    if (sd_bus_call_method(sources.bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "GetSessionByPID", &error, &reply, "u",
                           static_cast<uint32_t>(getpid())) >= 0) {
        const char* p = nullptr;
        if (sd_bus_message_read(reply, "o", &p) >= 0 && p) path = p;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return path;
}

bool pump_bus() {
    bool any = false;
    // Bounded, so that a flood of messages cannot hold up the event loop.
    for (int i = 0; i < 64 && sources.bus; ++i) {
        // A positive return means a message was handled; zero (nothing queued) or an error ends
        // the loop.
        int r = sd_bus_process(sources.bus, nullptr);
        if (r <= 0) break;
        any = true;
    }
    return any;
}

void start_bus() {
    if (sd_bus_open_system(&sources.bus) < 0) {
        // Left null, so SYS_NotifyHasSystemBus reports false.
        sources.bus = nullptr;
        return;
    }
    // A silent logind must not stall the start of the program.
    sd_bus_set_method_call_timeout(sources.bus, 1000000);
    if (sd_bus_match_signal(sources.bus, &sources.sleepSlot, "org.freedesktop.login1",
                            "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                            "PrepareForSleep", on_prepare_for_sleep, nullptr) < 0) {
        // Without the sleep match the connection is given up entirely; sd_bus_flush_close_unref
        // returns null, which clears the pointer.
        sources.bus = sd_bus_flush_close_unref(sources.bus);
        return;
    }
    std::string session = session_path();
    if (!session.empty()) {
        // The lock and unlock matches are optional, and a failure to add them is ignored.
        sd_bus_match_signal(sources.bus, &sources.lockSlot, "org.freedesktop.login1",
                            session.c_str(), "org.freedesktop.login1.Session", "Lock", on_lock,
                            nullptr);
        sd_bus_match_signal(sources.bus, &sources.unlockSlot, "org.freedesktop.login1",
                            session.c_str(), "org.freedesktop.login1.Session", "Unlock", on_unlock,
                            nullptr);
    }
}

void stop_bus() {
    // Each unref returns null, so the slot pointers are cleared for a later start.
    sources.sleepSlot = sd_bus_slot_unref(sources.sleepSlot);
    sources.lockSlot = sd_bus_slot_unref(sources.lockSlot);
    sources.unlockSlot = sd_bus_slot_unref(sources.unlockSlot);
    if (sources.bus) sources.bus = sd_bus_flush_close_unref(sources.bus);
}
#else
bool pump_bus() {
    return false;
}
void start_bus() {}
void stop_bus() {}
#endif

bool poll_sources() {
    // The bus is pumped before poll_mounts, so that the || below cannot skip it.
    bool any = pump_bus();
    return poll_mounts() || any;
}

} // namespace

Err SYS_NotifySourcesStart() {
    // The started flag makes a second call return at once.
    if (sources.started) return 0;
    sources.started = true;
    // The baseline snapshot is taken before any change can be reported.
    sources.mounts = read_mounts();
    // The descriptor is opened only for the kernel table, since only it signals POLLPRI; if the
    // open fails, poll_mounts does nothing.
    if (sources.mountPath == kMountTable) sources.mountFd = open(kMountTable, O_RDONLY | O_CLOEXEC);
    start_bus();
    TIM_SetAlarmHook(on_alarm);
    HOST_AddPollSource(poll_sources);
    return 0;
}

void SYS_NotifySourcesStop() {
    if (!sources.started) return;
    // The poll source and the alarm hook are removed first, so no callback runs during teardown.
    HOST_RemovePollSource(poll_sources);
    TIM_SetAlarmHook(nullptr);
    stop_bus();
    if (sources.mountFd >= 0) close(sources.mountFd);
    sources.mountFd = -1;
    sources.mounts.clear();
    sources.started = false;
}

bool SYS_NotifyHasSystemBus() {
#if VESK_SDBUS
    return sources.bus != nullptr;
#else
    return false;
#endif
}

bool SYS_CheckMounts() {
    if (!sources.started) return false;
    std::vector<std::string> now = read_mounts();
    // An unchanged table neither rebuilds the volumes nor broadcasts anything.
    if (now == sources.mounts) return false;
    bool added = false;
    bool removed = false;
    // Both lists are sorted: walk them together.
    size_t i = 0;
    size_t j = 0;
    while (i < sources.mounts.size() || j < now.size()) {
        // A line found only in the old list was removed, and one found only in the new list was
        // added. For example, old {a,c} against new {b,c} sets both flags.
        if (j == now.size() || (i < sources.mounts.size() && sources.mounts[i] < now[j])) {
            removed = true;
            ++i;
        } else if (i == sources.mounts.size() || now[j] < sources.mounts[i]) {
            added = true;
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
    sources.mounts = std::move(now);
    // The volume table is rebuilt before the broadcasts, so listeners see the new volumes.
    FILE_RebuildVolumes();
    if (added) SYS_NotifyBroadcast(notifyInsert, 0, 0);
    if (removed) SYS_NotifyBroadcast(notifyEject, 0, 0);
    return true;
}

void SYS_SetMountTablePath(const char* path) {
    // read_mounts uses this path on every call, but whether the descriptor is opened is decided
    // only in SYS_NotifySourcesStart.
    sources.mountPath = path ? path : kMountTable;
}
