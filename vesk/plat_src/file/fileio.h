// The virtual file system: numbered volumes mapped onto host folders, files
// opened by volume, directory string and name, directory listings, range
// copies and the handheld's file dates.
//
// Volumes: -1 the RAM disk (one file held in memory), 0 "Documents" (the
// program's folder lives inside it), 1 "Desktop", 2 "Computer" (directory
// strings start "/C:/"; C: is the host's "/", further letters are mounted
// removable or network volumes, or the table in VESK_DRIVES="E:=/p;F:=/q").
//
// Directory strings are relative to the volume root, use "/" (a "\" is
// accepted too) and end with "/" when not empty. A first character "!",
// ":", "~" or "^" standing alone or before a separator names a special
// folder; a directory string that itself starts with ":" is a complete host
// path. Directory or name components ".." are refused, so that names taken
// from outside cannot leave the folder they are meant for.
//
// Every operation fails with errFileNotStarted (or its failure value: 0,
// -1, false, "") while the module is not started. Single-threaded.
#pragma once

#include "vesk/common/errors.h"
#include "vesk/common/strings.h"
#include "vesk/common/vesk_types.h"

// Error codes of the file family.
constexpr Err errFileHostRefused = 0xF600;   // host refused, or the volume kind cannot do it
constexpr Err errFileBadVolume = 0xF601;     // volume out of range, null FileRef, unsupported
constexpr Err errFileNotStarted = 0xF603;    // module not started
constexpr Err errFileNoMoreEntries = 0xF680; // listing exhausted
constexpr Err errFileCannotOpen = 0xF681;    // no free slot, host refused, RAM-disk name mismatch
constexpr Err errFileDirNotFound = 0xF682;   // directory does not exist
constexpr Err errFileReadShort = 0xF684;     // a read returned fewer bytes than asked
constexpr Err errFileWriteFailed = 0xF685;   // a write stored fewer bytes than asked
constexpr Err errFileCopyRefused = 0xF689;   // a volume does not allow the copy
constexpr Err errFileBadName = 0xF690;       // unacceptable file name or path
constexpr Err errFileInUse = 0xF68E;         // another of our programs is changing the file

// Volume numbers.
constexpr int16_t volRamDisk = -1;
constexpr int16_t volDocuments = 0;
constexpr int16_t volDesktop = 1;
constexpr int16_t volComputer = 2;

// Volume attribute bits with a meaning in the program.
constexpr uint32_t volAttrChooser = 0x1;        // offered in the file chooser
constexpr uint32_t volAttrCopyFrom = 0x100;     // files may be copied from it
constexpr uint32_t volAttrCopyTo = 0x200;       // files may be written to it
constexpr uint32_t volAttrCardName = 0x400000;  // extra volumes are "Card%hd"
constexpr uint32_t volAttrsRamDisk = 0x8E7760;
constexpr uint32_t volAttrsHostFolder = 0x8E776F;

// Open modes.
constexpr int16_t fileModeRead = 0;
constexpr int16_t fileModeWrite = 1;     // created when missing; never truncated
constexpr int16_t fileModeReadWrite = 2; // created when missing

// Seek origins.
constexpr int16_t fileSeekStart = 0;
constexpr int16_t fileSeekCurrent = 1;
constexpr int16_t fileSeekEnd = 2;

// Listing attribute bits.
constexpr uint32_t fileAttrDirectory = 0x1;
constexpr uint32_t fileAttrReadOnly = 0x2;

// Limits. Directory strings hold at most kFileDirMax - 1 characters; a
// FileRef keeps kFileNameKept - 1 characters of the name as given; listings
// report names shorter than kFileListNameMax (so a buffer of that size
// always holds one); host paths are at most kFileHostPathMax - 1 bytes.
constexpr int32_t kFileDirMax = 255;
constexpr int32_t kFileNameKept = 32;
constexpr int32_t kFileListNameMax = 80;
constexpr int32_t kFileHostPathMax = 1024;
constexpr int32_t kFileMaxOpen = 10;

// Seconds from 1904-01-01 to 1970-01-01 (file dates count from 1904).
constexpr uint32_t kFileDate1904To1970 = 2082844800u;

// An open file. Allocated by FILE_Open, freed by FILE_Close; callers read
// the fields but change only the database layer's ones at the end.
struct FileRef {
    void* globals;     // the module globals it belongs to
    int16_t volume;
    int hostFile;      // host descriptor, -1 on the RAM disk
    int16_t mode;      // fileModeRead / Write / ReadWrite
    int32_t position;  // -1 when unknown (asked from the host when needed)
    int32_t size;      // -1 when unknown
    char name[kFileNameKept];
    char hostPath[kFileHostPathMax];
    // Kept by the database layer; zero after FILE_Open.
    int16_t dbKind;
    int32_t dbHeldIndex;
    void* dbPrivate;
};

// An open directory listing. The entries are taken when it opens (sorted by
// name) and examined one by one by FILE_DirNext. Freed by FILE_DirClose.
struct DirListing {
    int16_t volume;
    char dir[kFileDirMax];
    char hostPath[kFileHostPathMax];
    bool driveListing;  // the root of volume 2: entries are drive roots
    bool atEnd;
    int32_t nextIndex;  // index of the next entry (or drive) to report
    int32_t entryCount;
    char* names;        // per entry: its name, NUL, its host name, NUL
    int32_t nextOffset; // where the next name starts in names
    // The stamp of the entry FILE_DirNext reported last (see FileStamp).
    struct {
        uint64_t device, inode;
        int64_t size, modified, changed;
        bool valid;
    } lastStamp;
};

// One version of a host file: which file it is, its size, and when its
// contents (modified) and its inode (changed) last changed, in nanoseconds.
// While the stamp stays the same, what was read from the file stays true,
// as long as the stamp was settled when it was read (FILE_StampSettled).
struct FileStamp {
    uint64_t device = 0, inode = 0;
    int64_t size = 0;
    int64_t modified = 0;
    int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};

// Progress reports of long operations: before the work, after every chunk
// and at the end, the callback gets (total + totalBase, done + doneBase,
// user). A null record means no reports.
using ProgressFn = void (*)(int32_t total, int32_t done, uintptr_t user);
struct ProgressRecord {
    ProgressFn callback;
    uintptr_t user;
    int32_t totalBase;
    int32_t doneBase;
};

// ---- Module and volumes -------------------------------------------------

// Starts the module (the first call builds the globals under key 0xF600 and
// the volume table; later calls only count). Needs the memory manager.
// 0, or errFileNotStarted when the globals cannot be made.
Err FILE_Init();

// Counts one user less; the last call closes every file still open (their
// variables must not be used again), frees the volume table and the RAM
// disk and deletes the globals. 0, or errFileNotStarted.
Err FILE_Shutdown();

// Rebuilds the volume table (documents and desktop folders, drive table)
// and empties every current directory. Called when a card is inserted or
// removed. Does nothing while the module is not started.
void FILE_RebuildVolumes();

// Names the application folder on volume 0 ("!") for programs that share
// another program's folder (a command-line companion); null or "" goes back
// to the program file's name. Takes effect when the volume table is next
// built (FILE_Init, FILE_RebuildVolumes).
void FILE_SetAppFolderName(const char* name);
// Number of numbered volumes (0 .. count-1); the RAM disk is not counted.
int16_t FILE_VolumeCount();

// The attribute word of a volume (-1 included), 0 for one out of range.
uint32_t FILE_VolumeFlags(int16_t volume);

// Copies the display name ("RAMDISK", "Documents", "Desktop", "Computer")
// into buffer, at most size - 1 characters. 0 or errFileBadVolume.
Err FILE_VolumeName(int16_t volume, char* buffer, int32_t size);

// Reads the label from "VOLUME.NAM" at the volume root into buffer (at most
// size - 1 characters; "???" when the file is damaged before the label).
// 0 with the label; errFail (0xFFFF) with the display name when the file is
// missing; errFileBadVolume for a volume out of range.
Err FILE_VolumeLabel(int16_t volume, char* buffer, int32_t size);

// Space of the drive holding the host's current folder, in bytes clamped
// to 32 bits; any output may be null. 0; errFileBadVolume for a volume out
// of range; errFileHostRefused for the RAM disk or when the host refuses.
Err FILE_VolumeSpace(int16_t volume, uint32_t* used, uint32_t* free, uint32_t* total);
// The same in 64-bit byte counts, for displays that must stay right on
// drives of 4 GiB and more.
Err FILE_VolumeSpace64(int16_t volume, uint64_t* used, uint64_t* free, uint64_t* total);

// The volume's current directory into dir (at least kFileDirMax bytes).
// 0 or errFileBadVolume.
Err FILE_GetCurrentDir(int16_t volume, char* dir);

// Remembers dir as the volume's current directory. 0; errFileBadVolume for
// a bad volume, a null or too long string, or a ".." component.
Err FILE_SetCurrentDir(int16_t volume, const char* dir);

// Writes "/" into out (at least 2 bytes). 0 or errFileBadVolume.
Err FILE_RootDir(int16_t volume, char* out);

// True when dir is null, empty or one character long.
bool FILE_IsRootDir(int16_t volume, const char* dir);

// ---- Paths --------------------------------------------------------------

// Joins rel onto the directory string dir (a buffer of kFileDirMax bytes,
// changed in place); a null rel goes up one level. A leading "!", ":", "~"
// or "^" (alone or before a separator) starts from that special folder, a
// leading separator from the root. "\" becomes "/"; the result ends in "/".
// 0; errFail when going up from the root; errFileBadVolume for a volume
// that is negative or out of range; errFileBadName for a ".." component or
// a result that does not fit (dir unchanged).
Err FILE_PathJoin(int16_t volume, char* dir, const char* rel);

// Splits path at its last separator (a trailing one is ignored): dir gets
// everything up to and including it, name the rest without a trailing
// separator; with no separator dir is "/" and name the whole path. Both
// outputs hold kFileDirMax bytes; longer parts are cut. Returns 0.
Err FILE_PathSplit(int16_t volume, const char* path, char* dir, char* name);

// True when name contains none of  " * / : < > ? \ ` { | }  and does not
// begin with a space. With repair set those characters and a leading
// space become "_" in place (the result still reports the original).
bool FILE_CheckName(int16_t volume, char* name, bool repair);

// ---- Files --------------------------------------------------------------

// Opens name in directory dir of volume (mode: fileModeRead, Write or
// ReadWrite). Write modes create a missing file (owner-only permissions) and
// never truncate an existing one: writers that replace contents call
// FILE_Truncate afterwards. Position 0, size read at open. Other processes
// of ours are kept out by advisory locks: readers share, a writer excludes,
// and a write mode also holds the file (see FILE_Hold). A lock or hold of
// another process is waited for up to kFileLockWaitMs.
// On the RAM disk mode 1 discards the held file and starts an empty one
// under the new name, mode 2 keeps the held file of that name (or starts an
// empty one when none is held), mode 0 needs a held file of exactly that
// name. On success *out owns the FileRef until FILE_Close; on failure it is
// null. 0; errFileCannotOpen (10 files open, host refused, bad path, RAM
// disk holding another name); errFileInUse when another process of ours
// kept it through the wait; errFileBadVolume for a bad volume or mode;
// the allocator's error.
[[nodiscard]] Err FILE_Open(FileRef** out, int16_t volume, const char* dir, const char* name,
                            int16_t mode);

// As FILE_Open, for the library's own work files beside a file (the
// database journal): they take slots of their own and never count against
// the kFileMaxOpen files of the callers. Close them with FILE_Close.
[[nodiscard]] Err FILE_OpenWorkFile(FileRef** out, int16_t volume, const char* dir,
                                    const char* name, int16_t mode);

// Whether name is one of the names the library keeps for its work files
// beside a file: "<file>-journal" (a database's journal),
// "<file>-journal.stale" and "<file>-journal.staleN" (a journal set aside
// because it did not belong to the file it sits beside), and
// "<file>-copying" (a copy being written). Listings never report them.
bool FILE_IsWorkFileName(const char* name);
// A copy is written under the destination's name and this, then renamed;
// listings leave such names out.
constexpr const char* kFileCopyingSuffix = "-copying";

// Opening by handheld database reference is not available here: *out is
// null and the result errFileCannotOpen with no free slot, else
// errFileBadVolume.
Err FILE_OpenByRef(FileRef** out, int16_t volume, uint32_t dbRef, uint32_t reserved, int16_t mode);

// Closes the file held by *var, frees it and clears *var; a null *var is
// left alone (0). Calls the close hook first. 0; errFileBadVolume when *var
// is not an open file of this module.
Err FILE_Close(FileRef** var);

// Called by FILE_Close with every file before it is freed, so that other
// layers can drop caches they keep for it. Null removes the hook.
using FileCloseHook = void (*)(FileRef* ref);
void FILE_SetCloseHook(FileCloseHook hook);

// Reads up to count bytes at the position and moves it by the bytes read.
// Returns the bytes read; 0 on error or at the end.
int32_t FILE_Read(FileRef* ref, void* buffer, int32_t count);

// Writes count bytes at the position, moving it and growing the size.
// Returns the bytes written (fewer, or 0, on failure).
int32_t FILE_Write(FileRef* ref, const void* buffer, int32_t count);

// The next byte 0..255, or -1 at the end or on error.
int16_t FILE_ReadByte(FileRef* ref);

// Writes one byte. 0, errFileWriteFailed, or errFileBadVolume for null.
Err FILE_WriteByte(FileRef* ref, uint8_t byte);

// Formats with the library formatter into buffer (size bytes; with a null
// buffer a scratch one of that size, or of the whole text when size <= 0)
// and writes the text without its terminator. 0; errFileWriteFailed when
// fewer bytes were written; errFileBadVolume for a null FileRef.
Err FILE_VPrintf(FileRef* ref, char* buffer, int32_t size, const char* format, FmtArgs args);

template <class... A>
Err FILE_Printf(FileRef* ref, char* buffer, int32_t size, const char* format, A... args) {
    const uintptr_t slots[sizeof...(A) + 1] = {vesk_slot(args)..., 0};
    return FILE_VPrintf(ref, buffer, size, format, FmtArgs(slots, sizeof...(A)));
}

// Sets the end of file at length, keeping the position. On the RAM disk
// only shrinking has an effect. 0; errFileHostRefused; errFileBadVolume
// for a null FileRef.
Err FILE_Truncate(FileRef* ref, int32_t length);

// Moves the position (origin fileSeekStart, Current or End) and returns the
// previous one (-1 for a null FileRef).
int32_t FILE_Seek(FileRef* ref, int32_t offset, int16_t origin);

// The position, -1 for a null FileRef or when the host cannot tell.
int32_t FILE_Tell(FileRef* ref);

// The size in bytes as the host reports it now (also recorded), -1 on error.
int32_t FILE_Size(FileRef* ref);

// Makes the file's data durable (fdatasync). 0; errFileWriteFailed;
// errFileBadVolume for a null FileRef.
Err FILE_Flush(FileRef* ref);

// The full host path of an open file ("" on the RAM disk or for null).
const char* FILE_HostPath(const FileRef* ref);

// Whether two open files are one file: the same host file however its path
// was spelled, or both on the RAM disk (which holds one file at a time).
// False when either is null or not open.
bool FILE_SameFile(const FileRef* a, const FileRef* b);

// Builds the host path of a folder or file from volume, directory string
// and name (null or "" for the folder itself) into out (size bytes). 0;
// 0xF603 without the module; 0xF601 when the path is refused (a ".."
// component, an unknown drive or volume, no host folder) or does not fit.
Err FILE_BuildHostPath(int16_t volume, const char* dir, const char* name, char* out, int32_t size);

// True when the file exists and can be opened for reading (takes no slot).
bool FILE_Exists(int16_t volume, const char* dir, const char* name);

// Deletes a file. 0; errFileHostRefused when the host refuses or the path
// is refused; errFileCannotOpen for a RAM-disk name that is not held;
// errFileBadVolume for a bad volume.
Err FILE_Delete(int16_t volume, const char* dir, const char* name);

// Renames oldName to newName (plain names) inside dir, replacing an
// existing newName atomically, and makes the change durable. 0;
// errFileBadName for a name that is not plain; errFileHostRefused when the
// host refuses; errFileCannotOpen for a RAM-disk name that is not held;
// errFileBadVolume for a bad volume.
Err FILE_Rename(int16_t volume, const char* dir, const char* oldName, const char* newName);

// Creates folder name (a plain, acceptable name) inside dir. 0;
// errFileBadName; errFileWriteFailed when the host refuses (also when it
// exists); errFileBadVolume for the RAM disk or a bad volume.
Err FILE_MakeDir(int16_t volume, const char* dir, const char* name);

// True when dir names an existing folder (the root of volume 2 always).
bool FILE_DirExists(int16_t volume, const char* dir);

// ---- Copies -------------------------------------------------------------

// Copies length bytes from srcOffset of src to dstOffset of dst (which may
// be the same file; overlapping ranges come out right). buffer (chunkSize
// bytes) may be null: then min(length, chunkSize) bytes are allocated,
// halved while that fails. Both positions are restored. 0 (also for length
// 0); errFileReadShort; errFileWriteFailed; the allocator's error when no
// buffer of at least 2,050 bytes can be had; errFileBadVolume for a null
// FileRef or a negative number.
Err FILE_CopyRange(FileRef* src, FileRef* dst, int32_t srcOffset, int32_t dstOffset,
                   int32_t length, void* buffer, int32_t chunkSize, const ProgressRecord* progress);

// Copies a whole file in 8192-byte chunks; the destination ends up exactly
// as long as the source. A database whose change was cut short (a pending
// journal beside it) is rolled back first, so that the copy is never torn.
// On a host folder the copy is written beside the destination
// ("<name>-copying"), flushed and renamed over it: the destination is
// either the old file or the whole copy, never half of one. 0;
// errFileCopyRefused when the source volume lacks volAttrCopyFrom or the
// destination volume volAttrCopyTo; the FILE_Open error; a FILE_CopyRange
// error; errFileHostRefused when the destination
// cannot be cut to length or the copy not renamed into place;
// errDbJournal (0xF68C) when the source's pending journal could not be
// rolled back (nothing is copied then); errFileInUse when another process
// of ours holds the destination (nothing is copied then).
Err FILE_CopyFile(int16_t srcVolume, const char* srcDir, const char* srcName, int16_t dstVolume,
                  const char* dstDir, const char* dstName, const ProgressRecord* progress);
// As FILE_CopyFile, and finish (when not null) works on the open copy after
// its bytes are written and before it is flushed and renamed into place, so
// that a copy that must be changed (a database stamped for its new place)
// appears whole and changed at once. A database opened under its work-file
// name keeps no journal and makes no flushes of its own, so the change
// costs no more than the copy. A finish error fails the copy like any
// other: the old destination stays.
using FileCopyFinish = Err (*)(FileRef* copy, void* user);
Err FILE_CopyFileThen(int16_t srcVolume, const char* srcDir, const char* srcName,
                      int16_t dstVolume, const char* dstDir, const char* dstName,
                      const ProgressRecord* progress, FileCopyFinish finish, void* user);

// ---- Listings -----------------------------------------------------------

// Opens a listing of dir on volume; the root of volume 2 lists the drives.
// Entries ".", "..", "Storage Card", names of kFileListNameMax characters
// or more and the library's work files (FILE_IsWorkFileName) are never
// reported. *out owns the listing until FILE_DirClose.
// 0; errFileDirNotFound; errFileBadVolume for the RAM disk or a bad volume.
[[nodiscard]] Err FILE_DirOpen(DirListing** out, int16_t volume, const char* dir);

// Reports the next entry: name (kFileListNameMax bytes), size (low 32 bits),
// date (seconds since 1904), attributes (fileAttr bits; drives 3) and
// reserved (0); any output may be null. 0, or errFileNoMoreEntries.
Err FILE_DirNext(DirListing* listing, char* name, uint32_t* size, uint32_t* date,
                 uint32_t* attributes, uint32_t* reserved);

// Frees the listing held by *var and clears *var. 0.
Err FILE_DirClose(DirListing** var);

// ---- File stamps -----------------------------------------------------------

// The stamp of a regular file on a host volume. False for a missing file,
// a folder or the RAM disk.
bool FILE_GetStamp(int16_t volume, const char* dir, const char* name, FileStamp* out);

// The stamp of the entry FILE_DirNext reported last, taken by the same look
// at the file (no further host call). False before the first entry, in the
// drive list and for an entry that could not be examined.
bool FILE_DirStamp(const DirListing* listing, FileStamp* out);

// Whether what is read from a file with this stamp may be kept and trusted
// for as long as the stamp stays the same. Host clocks stamp changes with a
// coarse tick, so a change made in the same tick as the read could leave
// the stamp as it was: only a stamp whose last change lies kFileStampSettleMs
// in the past is settled.
constexpr int32_t kFileStampSettleMs = 2000;
bool FILE_StampSettled(const FileStamp& stamp);

// ---- Folder drives -------------------------------------------------------

// Adds the host folder hostPath (absolute, an existing folder) as a drive
// of volume 2 under the next free letter, with label as the name shown for
// it, so that it can be used like a memory card. The folder keeps its
// letter when the drive table is rebuilt; the letters of mounted volumes
// move round it. Adding a folder that is already a drive changes nothing
// and reports its letter. letter (may be null) gets the drive letter.
// 0; errFileBadName for an empty label, a label of 64 characters or more
// or with a control character, or a path that is not absolute;
// errFileDirNotFound when the path is not an existing folder;
// errFileHostRefused when no letter is free; the allocator's error.
[[nodiscard]] Err FILE_AddFolderDrive(const char* label, const char* hostPath, char* letter);

// The label of drive letter when it is a folder drive, else null. Valid
// until the module stops.
const char* FILE_DriveLabel(char letter);

// ---- Holds between our programs ----------------------------------------------
//
// A file opened for writing (fileModeWrite, fileModeReadWrite) is held
// against our other processes until it is closed, and FILE_Hold keeps it
// held between opens (a store shown deciphered). Another process that
// wants to write it waits up to kFileLockWaitMs and then fails with
// errFileInUse; reading it is not held up by a hold.

constexpr int32_t kFileLockWaitMs = 2000;

// Holds the existing file name in dir of volume (counted: every call needs
// its FILE_Release). 0; errFileInUse when another process keeps it;
// errFileCannotOpen when the file does not exist or too many are held;
// errFileBadVolume for the RAM disk or a bad volume.
[[nodiscard]] Err FILE_Hold(int16_t volume, const char* dir, const char* name);

// Gives back one hold taken by FILE_Hold; the last one lets the file go.
// 0; errFileCannotOpen when the file is not held.
Err FILE_Release(int16_t volume, const char* dir, const char* name);

// ---- Dates and testing --------------------------------------------------

// A host time (UTC seconds since 1970) as a file date: seconds since
// 1904-01-01, low 32 bits.
uint32_t FILE_DateFromHost(int64_t secondsSince1970);

// Test switch, a short form of the fault gate (vesk/common/fault.h): after
// writesBeforeFailure more successful write-type calls (FILE_Write,
// FILE_WriteByte, FILE_Truncate, FILE_Flush, FILE_Delete, FILE_Rename)
// every further one fails as if the machine had stopped: nothing is written
// and the call returns its failure value. -1 disarms the gate.
// Process-wide; not reset by FILE_Init.
void FILE_FaultInject(int32_t writesBeforeFailure);
