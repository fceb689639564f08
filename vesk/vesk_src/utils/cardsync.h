// Card synchronisation: the sync targets, the file-level sync engine and the
// record-level three-way merge.
//
// Installations of the safe never talk to each other. They meet in a shared
// place (a CARDSYNC folder on a card, drive or the desktop, a mirror of a
// Windows Mobile folder, or a HotSync user's backup folder) where each one
// keeps an export of every database and, per other installation, a history
// copy of that installation's exports as last merged. One synchronisation
// is SYNC_GetDeviceId, SYNC_Open, SYNC_SyncFile for every local database and
// SYNC_Close. Every step is traced on the debug channel REPO.
//
// Everything found in a shared place comes from other devices: folder and
// file names that are not plain, acceptable names are passed over, damaged
// databases are merged as far as they can be read (never written), and a
// merge into a local database is all-or-nothing.
//
// Single-threaded. Long loops run SYS_PumpMessages between steps.
#pragma once

#include "vesk/common/errors.h"
#include "vesk/plat_src/file/dbase.h"
#include "vesk/vesk_src/utils/namelist.h"

struct Form;

// Results.
constexpr Err errSyncNoTarget = 0xF484;      // the shared place is not there
constexpr Err errSyncHeaderMismatch = 0xFFFD; // header records of L1 and R1 differ

// Database types the engine writes and reads.
constexpr FourCC kSyncTypeExport = FCC("CsL2");   // exports
constexpr FourCC kSyncTypeHistory = FCC("CsR2");  // history copies and seeds
constexpr FourCC kSyncTypeTime = FCC("CsTm");     // sync-time files
constexpr FourCC kSyncTypeIdentity = FCC("CsID"); // the installation identifier

// Decisions and queries of the filter, header and new-file callbacks.
constexpr FourCC kSyncAll = FCC("ALLL");
constexpr FourCC kSyncNone = FCC("NONE");
constexpr FourCC kSyncCopy = FCC("COPY");
constexpr FourCC kSyncQueryFile = FCC("FILE");
constexpr FourCC kSyncQueryUser = FCC("USER");
constexpr FourCC kSyncUpdate = FCC("UPDA");
constexpr FourCC kSyncUpdate2 = FCC("UPD2");
constexpr FourCC kSyncAdd = FCC("ADDD");
constexpr FourCC kSyncAdd2 = FCC("ADD2");
constexpr FourCC kSyncRemove = FCC("REMM");
constexpr FourCC kSyncRemove2 = FCC("REM2");
constexpr FourCC kSyncPairL1L2 = FCC("L1L2");
constexpr FourCC kSyncPairR1R2 = FCC("R1R2");
constexpr FourCC kSyncPairL1R1 = FCC("L1R1");

// Target volume numbers (see SyncTarget texts below).
constexpr int16_t kSyncVolSimulator = -500;   // -500 and below
constexpr int16_t kSyncVolActiveSync = -300;  // -499 .. -300
constexpr int16_t kSyncVolDriveBase = -135;   // drive X: is -135 - 'X' (-299 .. -200)
constexpr int16_t kSyncVolHotSyncBase = -100; // user k is -100 - k (-199 .. -100)
constexpr int16_t kSyncVolIgnore = -1;        // the target text is to be ignored

// Tags of SYNC_SyncFile.
constexpr uint32_t syncTagDisplayName = 1;  // text; default the file name
constexpr uint32_t syncTagHeaderCount = 2;  // 16-bit; default 0
constexpr uint32_t syncTagSort = 3;         // SyncSortFn
constexpr uint32_t syncTagSortData = 4;
constexpr uint32_t syncTagCompare = 5;      // SyncCompareFn
constexpr uint32_t syncTagCompareData = 6;  // 16-bit
constexpr uint32_t syncTagHeader = 7;       // SyncHeaderFn
constexpr uint32_t syncTagHeaderData = 8;
constexpr uint32_t syncTagMatch = 9;        // SyncMatchFn
constexpr uint32_t syncTagMatchData = 10;
constexpr uint32_t syncTagFilter = 11;      // SyncFilterFn
constexpr uint32_t syncTagFilterData = 12;
constexpr uint32_t syncTagProgress = 13;    // progress handle (SyncProgressOps)

// Orders two records: negative, 0 or positive as a sorts before, with or
// after b. Records are given as their bytes and sizes; one byte past each
// record is readable and 0, so a text field that lacks its NUL ends there.
using SyncCompareFn = int32_t (*)(const void* a, int32_t aSize, const void* b, int32_t bSize,
                                  uint16_t data);
// Re-sorts the local database after records were added. Result ignored.
using SyncSortFn = Err (*)(DbRef* db, uint16_t headerCount, uintptr_t data);
// Compares header record ia of a with record ib of b: 0 different; COPY
// same, and the other side's header is copied into the local database;
// anything else same.
using SyncHeaderFn = uint32_t (*)(DbRef* a, DbRef* b, uint16_t ia, uint16_t ib,
                                  const char* displayName, const char* other, FourCC query,
                                  uintptr_t data);
// Non-zero when record ia of a and record ib of b are versions of one record.
using SyncMatchFn = uint32_t (*)(DbRef* a, DbRef* b, uint16_t ia, uint16_t ib,
                                 const char* displayName, const char* other, uint32_t reserved,
                                 uintptr_t data);
// Decides about a file, an installation or one record change; answers a
// FourCC or 0 (keep the engine's default). The file-level queries pass null
// databases and 0 indices.
using SyncFilterFn = FourCC (*)(FourCC query, DbRef* db1, int32_t index1, DbRef* db2,
                                int32_t index2, const char* displayName, const char* other,
                                uintptr_t data);
// SYNC_Close asks it about a database that only another installation has:
// 0 imports it (the type it gets may be changed through type first),
// anything else leaves it.
using SyncNewFileFn = int32_t (*)(int16_t volume, const char* folder, const char* fileName,
                                  const char* other, uint32_t reserved, uintptr_t data,
                                  FourCC* type);

// The progress display the engine and the target search drive. The
// progress dialog module installs its operations here; without them no
// progress is shown. open gives a handle or null; update shows total, done
// and a line of text; close frees the handle and clears the variable.
struct SyncProgressOps {
    void* (*open)();
    void (*update)(void* handle, int32_t total, int32_t done, const char* text);
    void (*close)(void** handle);
};
// Installs (null removes) the progress operations. The table must outlive
// its use.
void SYNC_SetProgressOps(const SyncProgressOps* ops);

// One folder the engine works with.
constexpr int32_t kSyncFolderMax = 255;
constexpr int32_t kSyncNameMax = 80;
constexpr int32_t kSyncSuffixMax = 5;
struct SyncLocation {
    int16_t volume;
    char folder[kSyncFolderMax];
    char fileName[kSyncNameMax];  // the file handled in this role (set per file)
    char syncTime[kSyncNameMax];  // this role's sync-time file
    char suffix[kSyncSuffixMax];  // role suffix, empty when roles are told apart by folder
    uint8_t derived;              // rebuilt for every other installation
};

enum SyncRole : int16_t {
    syncRoot = 0,
    syncRemote1 = 1, // the other installation's current exports
    syncRemote2 = 2, // this installation's history copies of them
    syncLocal2 = 3,  // this installation's exports
    syncLocal3 = 4,  // the other's history copies of this installation's exports
    syncInstall = 5, // HotSync install folder
    syncArchive = 6, // exports of databases deleted here
    syncRoleCount = 7
};

// One synchronisation. Allocated by SYNC_Open, freed by SYNC_Close.
constexpr int32_t kSyncIdMax = 34;  // an identifier: 33 characters and a NUL
struct SyncContext {
    SyncLocation loc[syncRoleCount];
    FourCC exportType;
    char identifier[kSyncNameMax];
    char currentOther[kSyncNameMax];
    char displayName[kSyncNameMax];
    char hotSyncUser[kSyncNameMax];
    uint16_t headerCount;
    SyncSortFn sort;
    uintptr_t sortData;
    SyncCompareFn compare;
    uint16_t compareData;
    SyncHeaderFn header;
    uintptr_t headerData;
    SyncMatchFn match;
    uintptr_t matchData;
    SyncFilterFn filter;
    uintptr_t filterData;
    uint16_t* outAdded;
    uint16_t* outRemoved;
    uint16_t* outUpdated;
    NameList* others;     // folder names of the other installations
    uint32_t startTime;   // seconds since 1904 when SYNC_Open ran
    void* progress;       // progress handle (tag 13)
    int32_t stepsTotal;
    int32_t stepsDone;
    uint32_t recordCounter;
    FourCC stickyUpdate;
    FourCC stickyAdd;
    FourCC stickyRemove;
    char deviceFolder[kSyncFolderMax]; // ActiveSync targets only
    void* recordCache;    // the running merge's record cache, null otherwise
};

// ---- Names of role files -------------------------------------------------

// The name of the local file localName (on localVolume) in role loc: the
// name in the role volume's naming (".PDB" kept or added on volumes that
// keep databases as files), every space as "_", and the role's suffix
// inserted before a final ".PDB" (any case) or appended. out holds
// kSyncNameMax bytes. 0, or errFileBadName when the result does not fit.
Err SYNC_ExportName(const SyncLocation* loc, int16_t localVolume, const char* localName,
                    char* out);

// The inverse as far as it goes: the role file's name in the local volume's
// naming with the role's suffix removed where it ends the name or stands
// just before a final ".PDB". Underscores stay. out holds kSyncNameMax
// bytes. 0, or errFileBadName when the result does not fit.
Err SYNC_LocalName(const SyncLocation* loc, int16_t localVolume, const char* roleName, char* out);

// True when suffix is not empty and its last occurrence in name (any case)
// ends the name or stands directly before ".PDB".
bool SYNC_HasRoleSuffix(const char* name, const char* suffix);

// The volume number of a SyncTarget text: the signed decimal number after
// its first line feed; -1 for null or a text without one.
int16_t SYNC_TargetVolume(const char* target);

// ---- The engine -----------------------------------------------------------

// Fills id (kSyncIdMax bytes) with this installation's identifier: read from
// the database fileName (".PDB" added) in folder of volume, else from any
// database of type CsID in that folder, else made from the computer's name,
// "_" and the time in seconds modulo 100000. The identifier is written back
// under fileName. Characters that cannot stand in a folder name become "_".
// Always 0.
Err SYNC_GetDeviceId(char* id, int16_t volume, const char* folder, const char* fileName);

// Opens a sync context for a target. target is a SyncTarget text or null;
// null, a text without a line feed or a number of -1 mean that volume and
// folder name the shared place directly. On success *out owns the context
// until SYNC_Close. 0; errSyncNoTarget when the shared place is not there
// (its folder missing and not creatable, no ActiveSync connection, a
// number that names no target, or a HotSync text without its folders);
// the allocator's error.
[[nodiscard]] Err SYNC_Open(SyncContext** out, int16_t volume, const char* folder,
                            const char* identifier, const char* syncTimeName, const char* target);

// Synchronises the local database fileName in folder of volume with every
// other installation's export of it, then exports it. The record counts
// (each may be null) are set to 0 and then to the counts of the last merge
// that ran; the installation counts (may be null) are incremented. Tags as
// listed above. 0 when at least one other installation's export was opened
// and merged; errFail when none was, and at once for an unknown tag; the
// error of a merge that failed (the local database is unchanged by it). A
// merge that failed or was skipped because the headers differ leaves that
// installation's history as it was (history copy and sync time, also for
// its other databases in this synchronisation), so that the next
// synchronisation merges the same changes again.
Err SYNC_SyncFile(SyncContext* ctx, int16_t volume, const char* folder, const char* fileName,
                  uint16_t* added, uint16_t* removed, uint16_t* updated, uint16_t* processed,
                  uint16_t* skipped, TagList tags = {});

// Finishes a synchronisation: archives the exports of databases deleted
// from folder of volume (files of the given creator), drops stale history
// copies, offers databases that only another installation has to
// newFile and imports those it accepts with dataType, asks HotSync to
// install the written files, uploads an ActiveSync mirror, and frees the
// context (*var is cleared). dataType 0 skips the archiving and the import.
// A database whose export is archived here is not offered in the same
// call. imported (may be null) receives the number of databases imported
// (those that arrived in folder). A step that fails is traced and the
// others still run; the result is 0, or the error of the first failure
// (archiving, importing, the HotSync install request, the ActiveSync
// upload). A null *var does nothing and gives 0.
Err SYNC_Close(SyncContext** var, int16_t volume, const char* folder, FourCC dataType,
               FourCC creator, SyncNewFileFn newFile, uintptr_t newFileData, uint16_t* imported);

// ---- The record merge -----------------------------------------------------

// Merges the changes of R1 (the other installation's export) into L1 (the
// local database), with L2 (this installation's last export) and R2 (the
// history copy of the other's export) as ancestors; any but L1 may be null.
// Records 0 .. headerCount-1 are compared as headers, never merged. L1
// changes all-or-nothing. The counts go through the context's out pointers
// on success. 0; errSyncHeaderMismatch (L1 unchanged, counts not stored);
// the database layer's error when L1 could not be changed safely (L1
// unchanged).
Err SYNC_MergeDatabases(SyncContext* ctx, DbRef* l1, DbRef* l2, DbRef* r1, DbRef* r2,
                        uint16_t headerCount);

// The index of the record of target that corresponds to record srcIndex of
// src, searching from index first: byte-equal when exact is set, else as
// the match callback says (byte-equal without one). With a compare callback
// the search is binary and the position where the record is or would be
// inserted goes to insertPos (may be null). -2 when a database is absent,
// -1 when there is no such record.
int32_t SYNC_FindRecord(SyncContext* ctx, DbRef* src, int32_t srcIndex, DbRef* target,
                        int32_t first, int32_t* insertPos, bool exact);

// True when both records have the same size and the same bytes. A record
// beyond a database's count reads as empty; a null database equals nothing.
bool SYNC_RecordsEqual(DbRef* a, int32_t indexA, DbRef* b, int32_t indexB);

// The comparison of SYNC_SearchSorted: the key against the record at probe,
// as a compare callback would answer. key -1 stands for the searched record.
using SyncSearchFn = int32_t (*)(void* context, int32_t key, int32_t probe);
constexpr uint16_t syncSearchExactOnly = 2; // -1 unless the last comparison was equal

// Binary search between low and high for the place of key (an index of the
// searched array, skipped as a probe, or -1). Returns the insertion
// position, or -1 with syncSearchExactOnly when no equal record was found.
int32_t SYNC_SearchSorted(int32_t key, int32_t low, int32_t high, SyncSearchFn compare,
                          void* context, uint16_t flags);

// ---- Sync targets ---------------------------------------------------------

// The simulator's CARDSYNC folder on volume 2 (a build setting; empty means
// no simulator target). Tests may replace it; null restores the setting.
void SYNC_SetSimulatorFolder(const char* folder);
const char* SYNC_SimulatorFolder();

// Builds the entries of the target list as SyncTarget texts, in list order:
// the simulator, drives that carry VOLUME.NAM, CARD, DCIM or CARDSYNC
// (never A: or B:), HotSync users from the last down, "ActiveSync" and
// "Windows Desktop". selected receives the index of the entry whose number
// is volume, or of the last entry when none is (or volume is 0). diskWord
// (null: "Disk") starts the label of a drive entry. The caller frees *out
// with NL_Free. 0, or the allocator's error.
[[nodiscard]] Err SYNC_BuildTargetList(NameList** out, int16_t volume, int16_t* selected,
                                       const char* diskWord);

// Fills the list control listTag of form with the target list (its items
// become the entries, in order; items it had beyond them are removed),
// selects the entry whose number is volume (the last one, Windows Desktop,
// when none is or volume is 0) and makes that entry's whole text the label
// of the popup trigger triggerTag; only its first line shows. A control
// tagged $Dsk gives the word of drive labels by its first item. A missing
// control or a shortage of memory leaves that part out. Returns 0.
Err SYNC_FillTargetList(Form* form, FourCC listTag, FourCC triggerTag, int16_t volume);
