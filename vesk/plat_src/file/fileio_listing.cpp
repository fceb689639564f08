// Directory listings (folders and the drive list of the computer volume)
// and the operations on directory entries: existence, deletion, renaming
// and making folders.
#include "vesk/plat_src/file/fileio_internal.h"

#include "vesk/common/fault.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/host/text_convert.h"

#include <algorithm>
#include <utility>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

// Source tag passed with __LINE__ to every MEM_Alloc and MEM_Free call in this file.
constexpr const char* kSrc = "../vesk/plat_src/file/fileio";

bool ends_with(const std::string& text, const char* tail) {
    size_t n = std::strlen(tail);
    // The strict ">" means text equal to the tail alone does not match: "-journal" by itself is
    // not a work file name, while "db-journal" is.
    return text.size() > n && text.compare(text.size() - n, n, tail) == 0;
}

bool listable(const std::string& name) {
    // Entries are kept only if they are not "." or "..", not "Storage Card", not a work file, and
    // short enough to fit a kFileListNameMax buffer with its NUL. The length is that of the
    // converted name.
    return name != "." && name != ".." && name != "Storage Card" &&
           name.size() < static_cast<size_t>(kFileListNameMax) &&
           !FILE_IsWorkFileName(name.c_str());
}

// One entry: its name in the program's character set and as the host
// spells it (the two differ when the host name has characters the program
// cannot show).
using EntryNames = std::pair<std::string, std::string>;

// Entries sorted by name, so that a listing does not depend on the order
// the host happens to keep.
bool read_folder(const std::string& path, std::vector<EntryNames>& names) {
    DIR* d = opendir(path.c_str());
    if (!d) return false;
    while (const dirent* e = readdir(d)) {
        // The host spelling is kept beside the converted name so that FILE_DirNext can stat the
        // entry by its real host bytes.
        std::string name = utf8_to_cp1252(e->d_name);
        if (listable(name)) names.emplace_back(name, e->d_name);
    }
    closedir(d);
    // Pairs sort by converted name first, then by host name. Two host names that convert to the
    // same text are both kept, in a fixed order.
    std::sort(names.begin(), names.end());
    return true;
}

// Drive roots as "X:/" for every drive whose space can be read.
void read_drives(FileGlobals* g, std::vector<EntryNames>& names) {
    for (int16_t i = 0; i < g->driveCount; ++i) {
        const FileDrive& drive = g->drives[i];
        struct statvfs st;
        // Drive C: stores "" for its path, so the host root "/" is used in its place.
        const char* path = drive.path[0] ? drive.path : "/";
        // Drives whose file system cannot be queried, such as a folder that is gone, are left out
        // of the list.
        if (statvfs(path, &st) != 0) continue;
        std::string root = std::string(1, drive.letter) + ":/";
        names.emplace_back(root, root);
    }
}

// Packs each entry as its name, NUL, its host name, NUL.
Err pack_names(DirListing* listing, const std::vector<EntryNames>& names) {
    // Each entry needs two NULs, and one more byte ends the block. For example, one entry ("a",
    // "a") needs 1 + 1 + 1 + 2 = 5 bytes, packed as "a\0a\0" plus the final byte. An empty listing
    // still gets a 1-byte block.
    size_t total = 1;
    for (const EntryNames& n : names) total += n.first.size() + n.second.size() + 2;
    Err err = MEM_Alloc(&listing->names, static_cast<int32_t>(total), 0, true, 0, kSrc, __LINE__);
    if (err != 0) return err;
    char* at = listing->names;
    for (const EntryNames& n : names) {
        std::memcpy(at, n.first.c_str(), n.first.size() + 1);
        at += n.first.size() + 1;
        std::memcpy(at, n.second.c_str(), n.second.size() + 1);
        at += n.second.size() + 1;
    }
    listing->entryCount = static_cast<int32_t>(names.size());
    return errNone;
}

void copy_out(char* dst, const char* src, size_t size) {
    size_t n = std::strlen(src);
    // size must be at least 1. Longer text is cut to size - 1 bytes and always ends with a NUL.
    if (n > size - 1) n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

bool same_text(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// tv_sec is widened to 64 bits before the multiply, so the product cannot overflow where time_t is
// 32 bits.
int64_t nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

FileStamp stamp_of(const struct stat& st) {
    FileStamp s;
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    s.size = static_cast<int64_t>(st.st_size);
    s.modified = nanoseconds(st.st_mtim);
    s.changed = nanoseconds(st.st_ctim);
    return s;
}

bool acceptable_name(const char* name) {
    std::string copy = name;
    // FILE_CheckName takes a writable buffer, so it is handed a copy and the caller's name is
    // never touched.
    return FILE_CheckName(volDocuments, copy.data(), false);
}

// Makes a rename in dirPath survive a crash right after it.
void sync_folder(const std::string& dirPath) {
    // If the folder cannot be opened, the rename stands but may not be on disk yet; no error is
    // reported.
    int fd = open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

bool FILE_IsWorkFileName(const char* name) {
    if (!name) return false;
    const std::string text = name;
    if (ends_with(text, "-journal") || ends_with(text, kFileCopyingSuffix)) return true;
    // "<file>-journal.stale", then an optional number.
    size_t at = text.rfind("-journal.stale");
    // at == 0 rejects "-journal.stale" with no file name in front of it. The loop below then
    // allows only digits after the suffix, so "db-journal.stale3" matches and "db-journal.staleX"
    // does not.
    if (at == std::string::npos || at == 0) return false;
    for (size_t i = at + std::strlen("-journal.stale"); i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

Err FILE_DirOpen(DirListing** out, int16_t volume, const char* dir) {
    // *out is cleared first, so the caller sees null on every failure path.
    if (out) *out = nullptr;
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    const FileVolume* vol = file_volume(g, volume);
    // Only host-folder volumes can be listed; the RAM disk and unknown volumes get
    // errFileBadVolume.
    if (!out || !vol || vol->kind != VolumeKind::hostFolder) return errFileBadVolume;
    std::vector<EntryNames> names;
    std::string path;
    // At the computer volume's root the drives are listed instead of a folder. path stays empty,
    // so the listing's hostPath is "".
    bool drives = file_is_drive_root(g, volume, dir);
    if (drives) {
        read_drives(g, names);
    } else {
        if (!file_host_path(g, volume, dir, "", path)) return errFileDirNotFound;
        // The trailing "/" lets FILE_DirNext append a host name directly to hostPath.
        if (path.back() != '/') path += '/';
        if (path.size() >= static_cast<size_t>(kFileHostPathMax) || !read_folder(path, names))
            return errFileDirNotFound;
    }
    DirListing* listing = nullptr;
    Err err = MEM_Alloc(&listing, static_cast<int32_t>(sizeof(DirListing)), 0, true, 0, kSrc, __LINE__);
    if (err != 0) return err;
    err = pack_names(listing, names);
    // If packing fails, the half-built listing is freed and nothing is handed out.
    if (err != errNone) {
        MEM_Free(&listing, 0, kSrc, __LINE__);
        return err;
    }
    listing->volume = volume;
    copy_out(listing->dir, dir ? dir : "", sizeof listing->dir);
    copy_out(listing->hostPath, path.c_str(), sizeof listing->hostPath);
    listing->driveListing = drives;
    // An empty listing is marked at its end right away.
    listing->atEnd = listing->entryCount == 0;
    *out = listing;
    return errNone;
}

Err FILE_DirNext(DirListing* listing, char* name, uint32_t* size, uint32_t* date,
                 uint32_t* attributes, uint32_t* reserved) {
    if (!file_globals()) return errFileNotStarted;
    if (!listing) return errFileBadVolume;
    // Each pass takes the next packed entry (name, NUL, host name, NUL). The loop goes on past
    // entries that can no longer be stat'ed.
    while (listing->nextIndex < listing->entryCount) {
        const char* entry = listing->names + listing->nextOffset;
        const char* hostName = entry + std::strlen(entry) + 1;
        // The step is strlen(entry)+1 plus strlen(hostName)+1. For example, "ab\0ab\0" advances
        // nextOffset by 3 + 3 = 6.
        listing->nextOffset += static_cast<int32_t>(hostName - entry + std::strlen(hostName)) + 1;
        ++listing->nextIndex;
        // These defaults are what drive entries report: a read-only directory with size 0 and date
        // 0.
        uint32_t entrySize = 0, entryDate = 0, entryAttrs = fileAttrDirectory | fileAttrReadOnly;
        // The stamp is cleared before each entry, so FILE_DirStamp can never return the previous
        // entry's stamp.
        listing->lastStamp.valid = false;
        if (!listing->driveListing) {
            std::string path = std::string(listing->hostPath) + hostName;
            struct stat st;
            // An entry removed since the listing opened is passed over.
            if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) continue;
            const FileStamp stamp = stamp_of(st);
            listing->lastStamp = {stamp.device, stamp.inode, stamp.size,
                                  stamp.modified, stamp.changed, S_ISREG(st.st_mode)};
            // The size is cut to its low 32 bits, so a file of 4 GiB or more reports a wrapped
            // size.
            entrySize = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
            entryDate = FILE_DateFromHost(st.st_mtime);
            entryAttrs = (S_ISDIR(st.st_mode) ? fileAttrDirectory : 0) |
                         ((st.st_mode & 0222) == 0 ? fileAttrReadOnly : 0);
        }
        if (name) copy_out(name, entry, kFileListNameMax);
        if (size) *size = entrySize;
        if (date) *date = entryDate;
        if (attributes) *attributes = entryAttrs;
        if (reserved) *reserved = 0;
        return errNone;
    }
    // Once the entries run out, every later call returns errFileNoMoreEntries again.
    listing->atEnd = true;
    return errFileNoMoreEntries;
}

bool FILE_DirStamp(const DirListing* listing, FileStamp* out) {
    // This works only right after FILE_DirNext returned a regular file.
    if (!listing || !out || !listing->lastStamp.valid) return false;
    out->device = listing->lastStamp.device;
    out->inode = listing->lastStamp.inode;
    out->size = listing->lastStamp.size;
    out->modified = listing->lastStamp.modified;
    out->changed = listing->lastStamp.changed;
    return true;
}

bool FILE_GetStamp(int16_t volume, const char* dir, const char* name, FileStamp* out) {
    FileGlobals* g = file_globals();
    const FileVolume* vol = file_volume(g, volume);
    if (!vol || !out || !name || name[0] == 0 || vol->kind == VolumeKind::ramDisk) return false;
    std::string path;
    struct stat st;
    if (!file_host_path(g, volume, dir, name, path) || stat(path.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    *out = stamp_of(st);
    return true;
}

bool FILE_StampSettled(const FileStamp& stamp) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Both the change time and the modification time must be at least kFileStampSettleMs in the
    // past. A stamp dated in the future gives a negative age and is never settled.
    return nanoseconds(now) - stamp.changed >= int64_t{kFileStampSettleMs} * 1000000 &&
           nanoseconds(now) - stamp.modified >= int64_t{kFileStampSettleMs} * 1000000;
}

Err FILE_DirClose(DirListing** var) {
    // Passing null, or a pointer that is already null, does nothing. The names block is freed
    // before the listing that points to it.
    if (!var || !*var) return errNone;
    MEM_Free(&(*var)->names, 0, kSrc, __LINE__);
    MEM_Free(var, 0, kSrc, __LINE__);
    return errNone;
}

bool FILE_DirExists(int16_t volume, const char* dir) {
    FileGlobals* g = file_globals();
    const FileVolume* vol = file_volume(g, volume);
    if (!vol || vol->kind != VolumeKind::hostFolder) return false;
    // The drive-list root always exists, even when no drive is readable.
    if (file_is_drive_root(g, volume, dir)) return true;
    std::string path;
    struct stat st;
    return file_host_path(g, volume, dir, "", path) && stat(path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool FILE_Exists(int16_t volume, const char* dir, const char* name) {
    FileGlobals* g = file_globals();
    const FileVolume* vol = file_volume(g, volume);
    if (!vol || !name || name[0] == 0) return false;
    // The RAM disk holds at most one file. It exists only while held, and the name must match
    // exactly, case included.
    if (vol->kind == VolumeKind::ramDisk) return g->ramHeld && same_text(g->ramName, name);
    // Checked without opening: closing a descriptor would drop the lock
    // that another open file of ours holds on the same file.
    std::string path;
    struct stat st;
    return file_host_path(g, volume, dir, name, path) && stat(path.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

Err FILE_Delete(int16_t volume, const char* dir, const char* name) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    const FileVolume* vol = file_volume(g, volume);
    if (!vol) return errFileBadVolume;
    if (vol->kind == VolumeKind::ramDisk) {
        if (!name || !g->ramHeld || !same_text(g->ramName, name)) return errFileCannotOpen;
        // If FAULT_Gate refuses faultDelete, the RAM file is left as it was. On success only the
        // name and size are cleared; ramData and its capacity stay.
        if (!FAULT_Gate(faultDelete)) return errFileHostRefused;
        g->ramHeld = false;
        g->ramName[0] = 0;
        g->ramSize = 0;
        return errNone;
    }
    std::string path;
    // An empty name is refused, so the folder path itself is never passed to unlink.
    if (!name || name[0] == 0 || !file_host_path(g, volume, dir, name, path)) return errFileHostRefused;
    if (!FAULT_Gate(faultDelete) || unlink(path.c_str()) != 0) return errFileHostRefused;
    return errNone;
}

Err FILE_Rename(int16_t volume, const char* dir, const char* oldName, const char* newName) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    const FileVolume* vol = file_volume(g, volume);
    if (!vol) return errFileBadVolume;
    // Plain names only, so a rename cannot move a file into another folder.
    if (!file_is_plain_name(oldName) || !file_is_plain_name(newName)) return errFileBadName;
    if (vol->kind == VolumeKind::ramDisk) {
        if (!g->ramHeld || !same_text(g->ramName, oldName)) return errFileCannotOpen;
        // A new name too long for ramName is refused instead of being cut short.
        if (std::strlen(newName) >= sizeof g->ramName) return errFileBadName;
        if (!FAULT_Gate(faultRename)) return errFileHostRefused;
        copy_out(g->ramName, newName, sizeof g->ramName);
        return errNone;
    }
    std::string from, to, folder;
    // The folder path is needed to fsync the directory once the rename is done.
    if (!file_host_path(g, volume, dir, oldName, from) || !file_host_path(g, volume, dir, newName, to) ||
        !file_host_path(g, volume, dir, "", folder))
        return errFileBadName;
    // On POSIX hosts std::rename replaces an existing file named newName.
    if (!FAULT_Gate(faultRename) || std::rename(from.c_str(), to.c_str()) != 0) return errFileHostRefused;
    sync_folder(folder);
    return errNone;
}

Err FILE_MakeDir(int16_t volume, const char* dir, const char* name) {
    FileGlobals* g = file_globals();
    if (!g) return errFileNotStarted;
    const FileVolume* vol = file_volume(g, volume);
    if (!vol || vol->kind != VolumeKind::hostFolder) return errFileBadVolume;
    if (!file_is_plain_name(name) || !acceptable_name(name)) return errFileBadName;
    // A dir starting with ":" is a full host path and skips the ".." check, as in
    // FILE_SetCurrentDir.
    if (dir && dir[0] != ':' && file_has_dotdot(dir)) return errFileBadName;
    std::string path;
    // Owner-only, whatever the umask: the folder holds the user's stores.
    if (!file_host_path(g, volume, dir, name, path) || mkdir(path.c_str(), 0700) != 0)
        return errFileWriteFailed;
    return errNone;
}
