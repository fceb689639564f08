#include "vesk/plat_src/host/host.h"

#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/host/sdl/sdl_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
Host* active = nullptr;

// The single-instance lock: an advisory lock on a file in the application
// folder, and beside it a FIFO through which a later instance asks this one
// to raise its window.
constexpr const char* kLockName = "/Instance.lock";
constexpr const char* kFifoName = "/Instance.fifo";
int lock_fd = -1;
int fifo_fd = -1;
std::string fifo_path;

// Opens an existing FIFO without following links and makes sure it is one,
// so that a planted file or link cannot take the request elsewhere.
int open_fifo(const std::string& path, int mode) {
    int fd = open(path.c_str(), mode | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

void ask_first_to_raise(const std::string& path) {
    int fd = open_fifo(path, O_WRONLY);
    if (fd < 0) return;
    const char request = 'R';
    if (write(fd, &request, 1) < 0) {
        // The first instance is gone or its FIFO is full; either way a
        // raise request is already pending or pointless.
    }
    close(fd);
}
std::vector<HostPollFn>& poll_sources() {
    static std::vector<HostPollFn> sources;
    return sources;
}
} // namespace

Host& HOST() {
    if (!active) {
        const char* which = std::getenv("VESK_HOST");
        if (which && std::strcmp(which, "headless") == 0)
            active = &HEADLESS();
        else
            active = &SDL_HOST();
    }
    return *active;
}

void HOST_Install(Host* host) {
    active = host;
}

void HOST_AddPollSource(HostPollFn fn) {
    poll_sources().push_back(fn);
}

void HOST_RemovePollSource(HostPollFn fn) {
    std::erase(poll_sources(), fn);
}

bool HOST_RunPollSources() {
    bool any = false;
    // A source may remove itself while it runs, so walk a copy.
    std::vector<HostPollFn> copy = poll_sources();
    for (HostPollFn fn : copy)
        any = fn() || any;
    return any;
}

bool HOST_SingleInstance(const char* folder) {
    if (lock_fd >= 0) return true;
    if (!folder || !*folder) return true;
    std::string base = folder;
    std::string lockPath = base + kLockName;
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool held = errno == EWOULDBLOCK;
        close(fd);
        if (!held) return true;
        ask_first_to_raise(base + kFifoName);
        return false;
    }
    lock_fd = fd;
    fifo_path = base + kFifoName;
    if (mkfifo(fifo_path.c_str(), 0600) != 0 && errno != EEXIST) return true;
    fifo_fd = open_fifo(fifo_path, O_RDONLY);
    return true;
}

void HOST_ReleaseInstance() {
    // Only a FIFO this instance listened on is removed; whatever else
    // stands at that name is left alone.
    if (fifo_fd >= 0) {
        unlink(fifo_path.c_str());
        close(fifo_fd);
    }
    fifo_fd = -1;
    if (lock_fd >= 0) close(lock_fd);
    lock_fd = -1;
    fifo_path.clear();
}

bool HOST_TakeRaiseRequest() {
    if (fifo_fd < 0) return false;
    char buffer[16];
    bool any = false;
    for (;;) {
        ssize_t n = read(fifo_fd, buffer, sizeof buffer);
        if (n <= 0) break;
        any = true;
    }
    return any;
}

namespace {
// Tick counts wrap; a timer is due when the signed distance is not positive.
int32_t tick_distance(uint32_t from, uint32_t to) {
    return static_cast<int32_t>(to - from);
}
} // namespace

void HostMessageTimers::set(uint32_t id, uint32_t dueTick) {
    kill(id);
    entries_.push_back({id, dueTick});
}

void HostMessageTimers::kill(uint32_t id) {
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
}

std::vector<uint32_t> HostMessageTimers::take_due(uint32_t tick) {
    std::vector<Entry> due;
    std::erase_if(entries_, [&](const Entry& e) {
        if (tick_distance(tick, e.due) > 0) return false;
        due.push_back(e);
        return true;
    });
    std::stable_sort(due.begin(), due.end(), [tick](const Entry& a, const Entry& b) {
        return tick_distance(tick, a.due) < tick_distance(tick, b.due);
    });
    std::vector<uint32_t> ids;
    for (const Entry& e : due)
        ids.push_back(e.id);
    return ids;
}

int64_t HostMessageTimers::until_next(uint32_t tick) const {
    int64_t best = -1;
    for (const Entry& e : entries_) {
        int64_t d = std::max<int32_t>(0, tick_distance(tick, e.due));
        if (best < 0 || d < best) best = d;
    }
    return best;
}

void HOST_ResizePixels(std::vector<uint8_t>* buffer, HostPixels* screen, int32_t width,
                       int32_t height) {
    width = std::clamp(width, 1, kHostMaxSide);
    height = std::clamp(height, 1, kHostMaxSide);
    const int32_t rowBytes = (width * 3 + 3) & ~3;
    std::vector<uint8_t> fresh(static_cast<size_t>(rowBytes) * height, 0xFF);
    const int32_t keepW = std::min(width, screen->width) * 3;
    const int32_t keepH = std::min(height, screen->height);
    for (int32_t y = 0; y < keepH; ++y)
        std::memcpy(&fresh[static_cast<size_t>(y) * rowBytes],
                    &(*buffer)[static_cast<size_t>(y) * screen->rowBytes], keepW);
    buffer->swap(fresh);
    *screen = {buffer->data(), rowBytes, width, height};
}
