// State shared by the parts of the virtual file system. Private to
// vesk/plat_src/file/fileio*.cpp.
#pragma once

#include "vesk/plat_src/file/fileio.h"

#include <string>
#include <sys/types.h>

constexpr int16_t kFileVolumeSlots = 3;
constexpr int16_t kFileMaxDrives = 26;
// Slots for the library's own work files (FILE_OpenWorkFile), beyond the
// callers' ones: a journal for each open database and the two files a
// rollback opens.
constexpr int32_t kFileWorkSlots = kFileMaxOpen + 4;
constexpr int32_t kFileSlots = kFileMaxOpen + kFileWorkSlots;
enum class VolumeKind : int16_t { none = 0, ramDisk = 1, hostFolder = 2 };

struct FileVolume {
    VolumeKind kind;
    uint32_t attributes;
    int16_t number;      // its own volume number
    const char* displayName;
    char* root;          // host folder with a trailing "/" (allocated); null on volume 2
    char* appFolder;     // application sub-folder name with a trailing "/" (allocated), or null
    char curDir[kFileDirMax];
};

struct FileDrive {
    char letter;         // 'C' .. 'Z'
    char* path;          // host folder without a trailing "/" ("" for C:, which is "/")
};

// A host folder added as a drive at run time (FILE_AddFolderDrive). It
// keeps its letter across rebuilds of the drive table.
constexpr int16_t kFileMaxFolderDrives = 16;
constexpr size_t kFileFolderLabelMax = 64;
struct FileFolderDrive {
    char letter;
    char* label;         // allocated
    char* path;          // allocated; canonical host folder without a trailing "/"
};

// A lock held on one host file against our other processes: an exclusive
// flock on a descriptor of its own, counted for every user in this process
// (write-mode FileRefs and FILE_Hold calls). Kept apart from the fcntl
// locks of the open files, which the host drops whenever any descriptor of
// the file is closed.
constexpr int32_t kFileMaxHolds = 128;
struct FileHold {
    int fd;              // -1 when the slot is free
    int32_t count;
    dev_t device;
    ino_t inode;
    char hostPath[kFileHostPathMax];
};

// Small reads of an open host file are served from two recently read
// blocks of it. Any change made through this module to the bytes of the
// same host file empties the blocks of every open file on it, so a block
// never holds stale bytes.
constexpr int32_t kFileReadBlock = 32768;
constexpr int32_t kFileReadBlocks = 2;

struct FileReadCache {
    uint8_t* data;       // kFileReadBlocks blocks (allocated on first use), or null
    int32_t start[kFileReadBlocks];
    int32_t length[kFileReadBlocks]; // -1: the block holds nothing
    int32_t lastUsed;    // the block read from most recently
    bool readOnce;       // a small read went to the host before any block was made
    int64_t hostAt;      // where the host descriptor's offset is; -1 unknown
    dev_t device;        // identity of the host file
    ino_t inode;
};

struct FileGlobals {
    uint16_t refCount;
    char* programPath;   // the program file's full path (allocated)
    FileVolume ram;
    FileVolume volumes[kFileVolumeSlots];
    int16_t volumeCount;
    FileDrive drives[kFileMaxDrives];
    int16_t driveCount;
    FileFolderDrive folderDrives[kFileMaxFolderDrives];
    int16_t folderDriveCount;
    FileHold holds[kFileMaxHolds];
    // The callers' kFileMaxOpen slots first, then the work files' slots.
    FileRef* open[kFileSlots];
    FileReadCache readCache[kFileSlots]; // beside open[], slot for slot
    // The RAM disk's one file.
    bool ramHeld;
    char ramName[kFileDirMax];
    uint8_t* ramData;    // allocated, ramCapacity bytes
    int32_t ramSize;
    int32_t ramCapacity;
};

// The running module's globals, or null when it is not started.
FileGlobals* file_globals();

// The volume record for a number (-1 included), or null when out of range.
FileVolume* file_volume(FileGlobals* g, int16_t volume);

// Builds the host path for volume, directory string and name (name may be
// null or empty for the directory itself). False when the path is refused
// (a ".." component, an unknown drive, no host folder, too long).
bool file_host_path(FileGlobals* g, int16_t volume, const char* dir, const char* name,
                    std::string& out);

// True when the directory string's path resolves to the root of volume 2,
// which lists drives instead of a folder.
bool file_is_drive_root(FileGlobals* g, int16_t volume, const char* dir);

// True when text has a ".." component between separators ("/" or "\").
bool file_has_dotdot(const char* text);

// True when name is a plain name: not empty, no separator, not "." or "..".
bool file_is_plain_name(const char* name);

// Builds or frees the volume table and the drive table.
void file_build_volumes(FileGlobals* g);
void file_free_volumes(FileGlobals* g);

// The host path of a drive letter's root without a trailing "/", or null
// when the letter is not in the table.
const char* file_drive_path(FileGlobals* g, char letter);

// Frees the folder drives (module stop).
void file_free_folder_drives(FileGlobals* g);

// Takes one more hold on the open host file fd: the first one in this
// process takes the exclusive flock, waiting up to kFileLockWaitMs while
// another process has it. 0 (also, unheld, when every hold slot is taken);
// errFileInUse; errFileCannotOpen when the host refuses a descriptor.
Err file_hold_fd(FileGlobals* g, int fd);
// Gives back one hold on the file fd is open on; the last one lets the
// flock go.
void file_unhold_fd(FileGlobals* g, int fd);
// Lets every hold go (module stop).
void file_release_holds(FileGlobals* g);
// Takes the fcntl lock type on fd, waiting up to kFileLockWaitMs while
// another process holds a conflicting one. False when it still does.
bool file_lock_waiting(int fd, short type);
// Closing any descriptor of a file drops this process's fcntl locks on it:
// the open files of ours on that file take theirs back.
void file_relock(FileGlobals* g, dev_t device, ino_t inode);

// The open FileRef if ref is one of this module's open files, else null.
FileRef* file_checked(FileGlobals* g, FileRef* ref);
