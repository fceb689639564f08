// Holds between our own processes: an exclusive flock on a file that one of
// them writes or keeps deciphered, and the waiting for a lock another
// process has.
#include "vesk/plat_src/file/fileio_internal.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(50);

// Calls attempt() until it succeeds, fails for good, or kFileLockWaitMs
// have passed. attempt returns 1 done, 0 busy (try again), -1 failed.
template <class F> int retry_while_busy(F attempt) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kFileLockWaitMs);
    while (true) {
        const int result = attempt();
        if (result != 0) return result;
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(kRetryPause);
    }
}

FileHold* find_hold(FileGlobals* g, dev_t device, ino_t inode) {
    for (FileHold& h : g->holds)
        if (h.count > 0 && h.device == device && h.inode == inode) return &h;
    return nullptr;
}

FileHold* find_hold_by_path(FileGlobals* g, const std::string& path) {
    for (FileHold& h : g->holds)
        if (h.count > 0 && path == h.hostPath) return &h;
    return nullptr;
}

FileHold* free_hold(FileGlobals* g) {
    for (FileHold& h : g->holds)
        if (h.count <= 0) return &h;
    return nullptr;
}

// Closes a descriptor of a file that our open files may hold fcntl locks
// on, and lets them take the locks back.
void close_and_relock(FileGlobals* g, int fd, dev_t device, ino_t inode) {
    close(fd);
    file_relock(g, device, inode);
}

// Takes the flock on lockFd (a descriptor of its own, owned from here on)
// into a free slot. False (lockFd closed) when another process keeps it.
Err start_hold(FileGlobals* g, int lockFd, const struct stat& st, const char* path) {
    FileHold* slot = free_hold(g);
    if (slot == nullptr) {
        close_and_relock(g, lockFd, st.st_dev, st.st_ino);
        return errFileCannotOpen;
    }
    const int got = retry_while_busy([&] {
        if (flock(lockFd, LOCK_EX | LOCK_NB) == 0) return 1;
        if (errno == EWOULDBLOCK || errno == EINTR) return 0;
        // A file system without flock goes unprotected rather than unusable.
        return 1;
    });
    if (got != 1) {
        close_and_relock(g, lockFd, st.st_dev, st.st_ino);
        return errFileInUse;
    }
    slot->fd = lockFd;
    slot->count = 1;
    slot->device = st.st_dev;
    slot->inode = st.st_ino;
    std::strncpy(slot->hostPath, path, sizeof slot->hostPath - 1);
    slot->hostPath[sizeof slot->hostPath - 1] = 0;
    return errNone;
}

void drop_one(FileGlobals* g, FileHold* h) {
    if (--h->count > 0) return;
    const int fd = h->fd;
    h->fd = -1;
    h->count = 0;
    close_and_relock(g, fd, h->device, h->inode);
}

} // namespace

bool file_lock_waiting(int fd, short type) {
    return retry_while_busy([&] {
               struct flock fl {};
               fl.l_type = type;
               fl.l_whence = SEEK_SET;
               if (fcntl(fd, F_SETLK, &fl) == 0) return 1;
               if (errno == EACCES || errno == EAGAIN || errno == EINTR) return 0;
               return 1; // no lock support: unprotected rather than unusable
           }) == 1;
}

Err file_hold_fd(FileGlobals* g, int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return errFileCannotOpen;
    if (FileHold* h = find_hold(g, st.st_dev, st.st_ino)) {
        ++h->count;
        return errNone;
    }
    // A descriptor of its own on the same open file: the hold outlives the
    // FileRef that started it when other users still count on it.
    // With every slot taken (many stores deciphered at once) the file is
    // written unprotected rather than not at all.
    if (free_hold(g) == nullptr) return errNone;
    const int lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lockFd < 0) return errFileCannotOpen;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    char target[kFileHostPathMax] = "";
    const ssize_t n = readlink(path, target, sizeof target - 1);
    target[n > 0 ? n : 0] = 0;
    return start_hold(g, lockFd, st, target);
}

void file_unhold_fd(FileGlobals* g, int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    if (FileHold* h = find_hold(g, st.st_dev, st.st_ino)) drop_one(g, h);
}

void file_release_holds(FileGlobals* g) {
    for (FileHold& h : g->holds) {
        if (h.count > 0) close(h.fd);
        h.fd = -1;
        h.count = 0;
    }
}

Err FILE_Hold(int16_t volume, const char* dir, const char* name) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    if (volume == volRamDisk || !file_volume(g, volume)) return errFileBadVolume;
    std::string path;
    if (!name || !name[0] || !file_host_path(g, volume, dir, name, path)) return errFileCannotOpen;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return errFileCannotOpen;
    if (FileHold* h = find_hold(g, st.st_dev, st.st_ino)) {
        ++h->count;
        return errNone;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errFileCannotOpen;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close_and_relock(g, fd, st.st_dev, st.st_ino);
        return errFileCannotOpen;
    }
    return start_hold(g, fd, st, path.c_str());
}

Err FILE_Release(int16_t volume, const char* dir, const char* name) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    std::string path;
    if (!name || !name[0] || !file_host_path(g, volume, dir, name, path)) return errFileCannotOpen;
    struct stat st;
    FileHold* h = stat(path.c_str(), &st) == 0 ? find_hold(g, st.st_dev, st.st_ino) : nullptr;
    // A held file that was deleted or replaced is still found by its name.
    if (h == nullptr) h = find_hold_by_path(g, path);
    if (h == nullptr) return errFileCannotOpen;
    drop_one(g, h);
    return errNone;
}
