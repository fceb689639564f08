// The file-system module: its start and stop, the table of open files, and
// reading, writing and positioning on host files and on the RAM disk.
#include "vesk/plat_src/file/fileio_internal.h"

#include "vesk/common/fault.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/host/host.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kSrc = "../vesk/plat_src/file/fileio";

// Process-wide on purpose: a test sets it before or after starting the
// module and it must survive a restart in between.
FileCloseHook g_closeHook = nullptr;

bool is_ram(const FileRef* ref) { return ref->volume == volRamDisk; }

void copy_name(char* dst, const char* src, size_t size) {
    size_t n = std::strlen(src);
    if (n > size - 1) n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

int slot_of(FileGlobals* g, const FileRef* ref) {
    for (int i = 0; i < kFileSlots; ++i)
        if (g->open[i] == ref) return i;
    return -1;
}

FileReadCache& cache_of(FileGlobals* g, const FileRef* ref) {
    int slot = slot_of(g, ref);
    return g->readCache[slot < 0 ? 0 : slot];
}

void empty_blocks(FileReadCache& c) {
    for (int b = 0; b < kFileReadBlocks; ++b) c.length[b] = -1;
}

// After a change to the host file behind ref, no open file of ours may
// serve the old bytes of it from its blocks.
void forget_reads_of(FileGlobals* g, const FileRef* ref) {
    const FileReadCache& changed = cache_of(g, ref);
    for (int i = 0; i < kFileSlots; ++i) {
        FileReadCache& c = g->readCache[i];
        if (g->open[i] && !is_ram(g->open[i]) && c.device == changed.device && c.inode == changed.inode)
            empty_blocks(c);
    }
}

// A free slot among the callers' ones, or among the work files' ones.
int free_slot(FileGlobals* g, bool work) {
    int first = work ? kFileMaxOpen : 0;
    int end = work ? kFileSlots : kFileMaxOpen;
    for (int i = first; i < end; ++i)
        if (!g->open[i]) return i;
    return -1;
}

bool same_file(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The strongest lock our other open files on the same host file need, so
// that one more open or a close never weakens the protection of the rest
// (the host keeps one lock per process and file).
short strongest_lock(FileGlobals* g, int fd, const FileRef* except, short wanted) {
    for (FileRef* other : g->open) {
        if (!other || other == except || is_ram(other) || !same_file(fd, other->hostFile)) continue;
        if (other->mode != fileModeRead) return F_WRLCK;
    }
    return wanted;
}

// False only when another process holds a conflicting lock; file systems
// without lock support go unprotected rather than unusable.
bool take_lock(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &fl) == 0) return true;
    return errno != EACCES && errno != EAGAIN;
}

// Closing any descriptor drops the process's lock on that file; the other
// open files of ours on it take it back, a writer's through a descriptor
// that may write.
void relock_others(FileGlobals* g, const struct stat& closed) {
    FileRef* keeper = nullptr;
    for (FileRef* other : g->open) {
        struct stat st;
        if (!other || is_ram(other) || fstat(other->hostFile, &st) != 0) continue;
        if (st.st_dev != closed.st_dev || st.st_ino != closed.st_ino) continue;
        if (!keeper || other->mode != fileModeRead) keeper = other;
    }
    if (keeper) take_lock(keeper->hostFile, keeper->mode == fileModeRead ? F_RDLCK : F_WRLCK);
}

Err open_ram(FileGlobals* g, FileRef* ref, const char* name, int16_t mode) {
    if (std::strlen(name) >= static_cast<size_t>(kFileDirMax)) return errFileCannotOpen;
    bool same = g->ramHeld && std::strcmp(g->ramName, name) == 0;
    if (mode == fileModeRead && !same) return errFileCannotOpen;
    if (mode == fileModeReadWrite && g->ramHeld && !same) return errFileCannotOpen;
    if (mode == fileModeWrite || !g->ramHeld) {
        g->ramHeld = true;
        copy_name(g->ramName, name, sizeof g->ramName);
        g->ramSize = 0;
    }
    ref->hostFile = -1;
    ref->size = g->ramSize;
    return errNone;
}

// A file our callers write (hold set) is held against our other programs
// until it closes; the work files beside it are covered by its hold.
Err open_host(FileGlobals* g, FileRef* ref, const char* dir, const char* name, int16_t mode,
              FileReadCache* cache, bool hold) {
    std::string path;
    if (!file_host_path(g, ref->volume, dir, name, path)) return errFileCannotOpen;
    int flags = O_CLOEXEC | O_NONBLOCK;
    flags |= mode == fileModeRead ? O_RDONLY : (mode == fileModeWrite ? O_WRONLY : O_RDWR) | O_CREAT;
    // Owner-only: these files hold the user's secrets.
    int fd = open(path.c_str(), flags, 0600);
    if (fd < 0) return errFileCannotOpen;
    struct stat st;
    // Only regular files: a folder cannot be read, and a pipe or device
    // found in a listing must not hang or feed the program.
    bool usable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    // A reader joining one of our writers on the same file needs nothing:
    // the process already holds the stronger lock.
    short lock = strongest_lock(g, fd, nullptr, mode == fileModeRead ? F_RDLCK : F_WRLCK);
    bool needsLock = !(mode == fileModeRead && lock == F_WRLCK);
    if (!usable) {
        close(fd);
        return errFileCannotOpen;
    }
    // Another of our programs in the middle of a change is waited for a
    // little; one that keeps at it makes this open fail as "in use".
    hold = hold && mode != fileModeRead;
    if (hold) {
        Err err = file_hold_fd(g, fd);
        if (err != errNone) {
            close(fd);
            relock_others(g, st);
            return err;
        }
    }
    if (needsLock && !file_lock_waiting(fd, lock)) {
        if (hold) file_unhold_fd(g, fd);
        close(fd);
        relock_others(g, st);
        return errFileInUse;
    }
    ref->hostFile = fd;
    ref->size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
    cache->device = st.st_dev;
    cache->inode = st.st_ino;
    copy_name(ref->hostPath, path.c_str(), sizeof ref->hostPath);
    return errNone;
}

// The position, asking the host when it is unknown; -1 when it cannot tell.
int32_t known_position(FileGlobals* g, FileRef* ref) {
    if (ref->position >= 0 || is_ram(ref)) return ref->position;
    off_t at = lseek(ref->hostFile, 0, SEEK_CUR);
    ref->position = (at < 0 || at > INT32_MAX) ? -1 : static_cast<int32_t>(at);
    cache_of(g, ref).hostAt = ref->position;
    return ref->position;
}

int32_t limit_count(int32_t position, int32_t count) {
    int64_t room = static_cast<int64_t>(INT32_MAX) - position;
    return count > room ? static_cast<int32_t>(room) : count;
}

bool ram_reserve(FileGlobals* g, int64_t needed) {
    if (needed <= g->ramCapacity) return true;
    if (needed > kMemMaxBlock) return false;
    int64_t grown = g->ramCapacity < 256 ? 256 : static_cast<int64_t>(g->ramCapacity) * 2;
    int32_t capacity = static_cast<int32_t>(grown < needed ? needed : (grown > kMemMaxBlock ? kMemMaxBlock : grown));
    Err err = g->ramData ? MEM_Realloc(&g->ramData, capacity, 0, false, 0, kSrc, __LINE__)
                         : MEM_Alloc(&g->ramData, capacity, 0, false, 0, kSrc, __LINE__);
    if (err != 0) return false;
    g->ramCapacity = capacity;
    return true;
}

int32_t ram_read(FileGlobals* g, FileRef* ref, void* buffer, int32_t count) {
    if (ref->mode == fileModeWrite || ref->position >= g->ramSize) return 0;
    int32_t n = g->ramSize - ref->position < count ? g->ramSize - ref->position : count;
    std::memcpy(buffer, g->ramData + ref->position, static_cast<size_t>(n));
    ref->position += n;
    return n;
}

int32_t ram_write(FileGlobals* g, FileRef* ref, const void* buffer, int32_t count) {
    if (ref->mode == fileModeRead) return 0;
    int64_t end = static_cast<int64_t>(ref->position) + count;
    if (!ram_reserve(g, end)) return 0;
    if (ref->position > g->ramSize)
        std::memset(g->ramData + g->ramSize, 0, static_cast<size_t>(ref->position - g->ramSize));
    std::memcpy(g->ramData + ref->position, buffer, static_cast<size_t>(count));
    ref->position = static_cast<int32_t>(end);
    if (ref->position > g->ramSize) g->ramSize = ref->position;
    ref->size = g->ramSize;
    return count;
}

// Seeks lazily: the host offset is moved only when a transfer needs it.
int32_t host_transfer(FileGlobals* g, FileRef* ref, void* buffer, int32_t count, bool writing) {
    FileReadCache& c = cache_of(g, ref);
    if (c.hostAt != ref->position) {
        off_t at = lseek(ref->hostFile, static_cast<off_t>(ref->position), SEEK_SET);
        c.hostAt = at < 0 ? -1 : at;
        if (at < 0) {
            ref->position = -1;
            return 0;
        }
    }
    int32_t done = 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (done < count) {
        ssize_t n = writing ? write(ref->hostFile, bytes + done, static_cast<size_t>(count - done))
                            : read(ref->hostFile, bytes + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The host position is no longer certain; ask it next time.
            ref->position = -1;
            c.hostAt = -1;
            return done;
        }
        if (n == 0) break;
        done += static_cast<int32_t>(n);
    }
    ref->position += done;
    c.hostAt = ref->position;
    return done;
}

// Fills block b with the aligned block of the file holding offset at.
// False when the host fails.
bool fill_block(FileRef* ref, FileReadCache& c, int b, int32_t at) {
    int32_t start = at - at % kFileReadBlock;
    uint8_t* block = c.data + static_cast<size_t>(b) * kFileReadBlock;
    int32_t got = 0;
    while (got < kFileReadBlock) {
        ssize_t n = pread(ref->hostFile, block + got, static_cast<size_t>(kFileReadBlock - got),
                          static_cast<off_t>(start) + got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            c.length[b] = -1;
            return false;
        }
        if (n == 0) break;
        got += static_cast<int32_t>(n);
    }
    c.start[b] = start;
    c.length[b] = got;
    return true;
}

// The block holding offset at, filling the older one when neither does;
// -1 when the host fails.
int block_for(FileRef* ref, FileReadCache& c, int32_t at) {
    // A block shorter than a whole one ends at the end of the file.
    for (int b = 0; b < kFileReadBlocks; ++b)
        if (c.length[b] >= 0 && at >= c.start[b] && at - c.start[b] < kFileReadBlock) return b;
    int victim = (c.lastUsed + 1) % kFileReadBlocks;
    return fill_block(ref, c, victim, at) ? victim : -1;
}

// Reads through the blocks; the same results as reading the host file
// directly, since every change through this module empties them.
int32_t buffered_read(FileGlobals* g, FileRef* ref, void* buffer, int32_t count) {
    FileReadCache& c = cache_of(g, ref);
    // The first small read of a file is often its only one (a folder scan
    // reads a header and closes), so it goes straight to the host; the
    // blocks are made from the second on.
    if (!c.data && !c.readOnce) {
        c.readOnce = true;
        return host_transfer(g, ref, buffer, count, false);
    }
    if (!c.data && MEM_Alloc(&c.data, kFileReadBlock * kFileReadBlocks, 0, false, 0, kSrc,
                             __LINE__) != 0)
        return host_transfer(g, ref, buffer, count, false);
    auto* bytes = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        int32_t at = ref->position + done;
        int b = block_for(ref, c, at);
        if (b < 0) {
            ref->position = -1;
            c.hostAt = -1;
            return done;
        }
        c.lastUsed = b;
        int32_t inBlock = at - c.start[b];
        if (inBlock >= c.length[b]) break; // the end of the file
        int32_t n = c.length[b] - inBlock < count - done ? c.length[b] - inBlock : count - done;
        std::memcpy(bytes + done, c.data + static_cast<size_t>(b) * kFileReadBlock + inBlock,
                    static_cast<size_t>(n));
        done += n;
    }
    ref->position += done;
    return done;
}

void release(FileGlobals* g, FileRef* ref) {
    if (g_closeHook) g_closeHook(ref);
    int slot = slot_of(g, ref);
    if (slot >= 0) {
        // The blocks may hold deciphered records.
        if (g->readCache[slot].data)
            explicit_bzero(g->readCache[slot].data, kFileReadBlock * kFileReadBlocks);
        MEM_Free(&g->readCache[slot].data, 0, kSrc, __LINE__);
        g->open[slot] = nullptr;
    }
    if (!is_ram(ref)) {
        if (ref->mode != fileModeRead && slot >= 0 && slot < kFileMaxOpen)
            file_unhold_fd(g, ref->hostFile);
        struct stat st;
        bool known = fstat(ref->hostFile, &st) == 0;
        close(ref->hostFile);
        if (known) relock_others(g, st);
    }
    MEM_Free(&ref, 0, kSrc, __LINE__);
}

} // namespace

void file_relock(FileGlobals* g, dev_t device, ino_t inode) {
    struct stat closed {};
    closed.st_dev = device;
    closed.st_ino = inode;
    relock_others(g, closed);
}

FileGlobals* file_globals() {
    FileGlobals* g = nullptr;
    return MEM_GlobalsGet(&g, keyFiles) == 0 ? g : nullptr;
}

FileRef* file_checked(FileGlobals* g, FileRef* ref) {
    if (!g || !ref) return nullptr;
    for (FileRef* open : g->open)
        if (open == ref) return ref;
    return nullptr;
}

void FILE_FaultInject(int32_t writesBeforeFailure) {
    FAULT_Arm(writesBeforeFailure, FaultMode::failStopped, faultFileCalls);
}

void FILE_SetCloseHook(FileCloseHook hook) { g_closeHook = hook; }

uint32_t FILE_DateFromHost(int64_t secondsSince1970) {
    return static_cast<uint32_t>(static_cast<uint64_t>(secondsSince1970 + kFileDate1904To1970));
}

Err FILE_Init() {
    if (FileGlobals* g = file_globals()) {
        ++g->refCount;
        return errNone;
    }
    FileGlobals* g = nullptr;
    if (MEM_GlobalsNew(&g, keyFiles) != 0) return errFileNotStarted;
    const char* program = HOST().program_path();
    if (!program) program = "";
    size_t length = std::strlen(program) + 1;
    if (MEM_Alloc(&g->programPath, static_cast<int32_t>(length), 0, false, 0, kSrc, __LINE__) != 0) {
        MEM_GlobalsDelete(keyFiles);
        return errFileNotStarted;
    }
    std::memcpy(g->programPath, program, length);
    file_build_volumes(g);
    // The resource directory is read once, now that the program file can be
    // opened through the volumes.
    RES_Start();
    return errNone;
}

Err FILE_Shutdown() {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    if (g->refCount > 0) {
        --g->refCount;
        return errNone;
    }
    RES_Stop();
    for (FileRef* ref : g->open)
        if (ref) release(g, ref);
    file_release_holds(g);
    file_free_volumes(g);
    file_free_folder_drives(g);
    MEM_Free(&g->programPath, 0, kSrc, __LINE__);
    MEM_Free(&g->ramData, 0, kSrc, __LINE__);
    MEM_GlobalsDelete(keyFiles);
    return errNone;
}

namespace {

Err open_in_slot(FileRef** out, int16_t volume, const char* dir, const char* name, int16_t mode,
                  bool work) {
    if (out) *out = nullptr;
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    if (!out || !file_volume(g, volume) || mode < fileModeRead || mode > fileModeReadWrite)
        return errFileBadVolume;
    int slot = free_slot(g, work);
    if (slot < 0 || !name || name[0] == 0) return errFileCannotOpen;
    FileRef* ref = nullptr;
    Err err = MEM_Alloc(&ref, static_cast<int32_t>(sizeof(FileRef)), 0, true, 0, kSrc, __LINE__);
    if (err != 0) return err;
    ref->globals = g;
    ref->volume = volume;
    ref->mode = mode;
    ref->dbHeldIndex = -1;
    copy_name(ref->name, name, sizeof ref->name);
    FileReadCache& cache = g->readCache[slot];
    cache = FileReadCache{};
    empty_blocks(cache);
    err = volume == volRamDisk ? open_ram(g, ref, name, mode)
                               : open_host(g, ref, dir, name, mode, &cache, !work);
    if (err != errNone) {
        MEM_Free(&ref, 0, kSrc, __LINE__);
        return err;
    }
    g->open[slot] = ref;
    *out = ref;
    return errNone;
}

} // namespace

Err FILE_Open(FileRef** out, int16_t volume, const char* dir, const char* name, int16_t mode) {
    return open_in_slot(out, volume, dir, name, mode, false);
}

Err FILE_OpenWorkFile(FileRef** out, int16_t volume, const char* dir, const char* name,
                      int16_t mode) {
    return open_in_slot(out, volume, dir, name, mode, true);
}

Err FILE_OpenByRef(FileRef** out, int16_t /*volume*/, uint32_t /*dbRef*/, uint32_t /*reserved*/,
                   int16_t /*mode*/) {
    if (out) *out = nullptr;
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    return free_slot(g, false) < 0 ? errFileCannotOpen : errFileBadVolume;
}

Err FILE_Close(FileRef** var) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    if (!var || !*var) return errNone;
    FileRef* ref = file_checked(g, *var);
    if (!ref) return errFileBadVolume;
    release(g, ref);
    *var = nullptr;
    return errNone;
}

int32_t FILE_Read(FileRef* ref, void* buffer, int32_t count) {
    FileGlobals* g = file_globals();
    ref = file_checked(g, ref);
    if (!ref || !buffer || count <= 0) return 0;
    int32_t at = known_position(g, ref);
    if (at < 0) return 0;
    count = limit_count(at, count);
    if (is_ram(ref)) return ram_read(g, ref, buffer, count);
    // Reads of half a block or more gain nothing from the blocks (and the
    // database layer's chunks of just under a block would fill two).
    if (count >= kFileReadBlock / 2) return host_transfer(g, ref, buffer, count, false);
    return buffered_read(g, ref, buffer, count);
}

int32_t FILE_Write(FileRef* ref, const void* buffer, int32_t count) {
    FileGlobals* g = file_globals();
    ref = file_checked(g, ref);
    if (!ref || !buffer || count <= 0) return 0;
    if (!FAULT_Gate(faultWrite)) return 0;
    int32_t at = known_position(g, ref);
    if (at < 0) return 0;
    count = limit_count(at, count);
    if (is_ram(ref)) return ram_write(g, ref, buffer, count);
    int32_t done = host_transfer(g, ref, const_cast<void*>(buffer), count, true);
    forget_reads_of(g, ref);
    if (ref->position > ref->size) ref->size = ref->position;
    return done;
}

int16_t FILE_ReadByte(FileRef* ref) {
    uint8_t byte = 0;
    return FILE_Read(ref, &byte, 1) == 1 ? byte : -1;
}

Err FILE_WriteByte(FileRef* ref, uint8_t byte) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    if (!file_checked(g, ref)) return errFileBadVolume;
    return FILE_Write(ref, &byte, 1) == 1 ? errNone : errFileWriteFailed;
}

int32_t FILE_Seek(FileRef* ref, int32_t offset, int16_t origin) {
    FileGlobals* g = file_globals();
    ref = file_checked(g, ref);
    if (!ref) return -1;
    int32_t previous = known_position(g, ref);
    int64_t base = 0;
    if (origin == fileSeekCurrent) base = previous;
    if (origin == fileSeekEnd) base = FILE_Size(ref);
    int64_t target = base + offset;
    if (base < 0 || target < 0 || target > INT32_MAX) return previous;
    // A host file's descriptor follows when a transfer needs it.
    ref->position = static_cast<int32_t>(target);
    return previous;
}

int32_t FILE_Tell(FileRef* ref) {
    FileGlobals* g = file_globals();
    ref = file_checked(g, ref);
    return ref ? known_position(g, ref) : -1;
}

int32_t FILE_Size(FileRef* ref) {
    FileGlobals* g = file_globals();
    ref = file_checked(g, ref);
    if (!ref) return -1;
    if (is_ram(ref)) {
        ref->size = g->ramSize;
    } else {
        // Asking the host keeps the figure right when another of our open
        // files on the same host file changed its length.
        struct stat st;
        if (fstat(ref->hostFile, &st) != 0) return -1;
        ref->size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
    }
    return ref->size;
}

Err FILE_Truncate(FileRef* ref, int32_t length) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    ref = file_checked(g, ref);
    if (!ref) return errFileBadVolume;
    if (length < 0 || !FAULT_Gate(faultTruncate)) return errFileHostRefused;
    if (is_ram(ref)) {
        if (length < g->ramSize) g->ramSize = length;
        ref->size = g->ramSize;
        return errNone;
    }
    bool cut = ftruncate(ref->hostFile, length) == 0;
    forget_reads_of(g, ref);
    if (!cut) return errFileHostRefused;
    ref->size = length;
    return errNone;
}

Err FILE_Flush(FileRef* ref) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    ref = file_checked(g, ref);
    if (!ref) return errFileBadVolume;
    if (!FAULT_Gate(faultFlush)) return errFileWriteFailed;
    if (is_ram(ref)) return errNone;
    return fdatasync(ref->hostFile) == 0 ? errNone : errFileWriteFailed;
}

Err FILE_BuildHostPath(int16_t volume, const char* dir, const char* name, char* out, int32_t size) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    std::string path;
    if (!out || size <= 0 || !file_host_path(g, volume, dir, name, path) ||
        path.size() >= static_cast<size_t>(size))
        return errFileBadVolume;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return errNone;
}

bool FILE_SameFile(const FileRef* a, const FileRef* b) {
    FileGlobals* g = file_globals();
    if (!g || !a || !b) return false;
    int sa = slot_of(g, a);
    int sb = slot_of(g, b);
    if (sa < 0 || sb < 0) return false;
    if (is_ram(a) || is_ram(b)) return is_ram(a) && is_ram(b);
    const FileReadCache& ca = g->readCache[sa];
    const FileReadCache& cb = g->readCache[sb];
    return ca.device == cb.device && ca.inode == cb.inode;
}

const char* FILE_HostPath(const FileRef* ref) {
    FileGlobals* g = file_globals();
    if (!file_checked(g, const_cast<FileRef*>(ref))) return "";
    return ref->hostPath;
}
