// The sync engine: this installation's identifier, opening a sync context
// for a target, and synchronising one local database with every other
// installation's export of it.
#include "vesk/common/memory.h"
#include "vesk/common/sysinfo.h"
#include "vesk/common/timeutil.h"
#include "vesk/plat_src/machine/hotsync.h"
#include "vesk/plat_src/machine/rapi.h"
#include "vesk/vesk_src/utils/cardsync.h"
#include "vesk/vesk_src/utils/cardsync_internal.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kSrc = "../vesk/vesk_src/utils/cardsync";

using namespace cardsync;

constexpr const char kIdMagic[] = "DBLK????";
constexpr int32_t kIdMagicLength = 8;
// Record 0 of the identifier database is 41 bytes: the 8 magic bytes, then up to 33 identifier
// characters; the assertion ties kSyncIdMax to 34, so that 33 characters plus a NUL fill an id
// buffer.
constexpr int32_t kIdRecordSize = 41;
constexpr int32_t kIdChars = kSyncIdMax - 1;
static_assert(kIdRecordSize - kIdMagicLength == kIdChars, "the record holds the longest identifier");
// SYNC_GetDeviceId keeps only the last five decimal digits of the time in a new identifier, e.g.
// 1234567 gives 34567.
constexpr uint32_t kIdTimeModulo = 100000;
// find_others stops after this many directory entries, and files and skipped folders count towards
// the limit too.
constexpr int32_t kMaxFolderEntries = 500;
constexpr const char kActiveSyncFolder[] = "ActiveSync";
// open_activesync copies the device folder into "!"/ActiveSync on volDocuments and opens the
// standard layout at this path; SYNC_Close uploads it back.
constexpr const char kActiveSyncRoot[] = "!/ActiveSync/";

// What one synchronisation keeps about another installation O: the user
// block of O's entry in the context's list of others (zeros at first).
struct OtherState {
    // Taken the first time handle_other reads O's history sync time, so hold_history can put back
    // the values from before any write of this synchronisation.
    uint32_t a2;      // A and B of O's history sync time before this synchronisation
    uint32_t b2;
    uint8_t known;    // a2 and b2 have been read
    uint8_t advanced; // the history sync time was advanced in this synchronisation
    // Once set, later databases of O in the same synchronisation no longer advance O's history
    // sync time.
    uint8_t held;     // a merge with O did not happen: its history stays as it was
};

// ---- The identifier -------------------------------------------------------

// Bytes 8 to 40 of record 0 of a database; false when there are none.
bool read_identity(int16_t volume, const char* folder, const char* name, char* id) {
    // A missing file or one that does not open returns false and leaves id as it was; otherwise id
    // is zero-filled first.
    if (!FILE_Exists(volume, folder, name)) return false;
    FileRef* f = nullptr;
    if (FILE_Open(&f, volume, folder, name, fileModeRead) != errNone) return false;
    std::memset(id, 0, kSyncIdMax);
    // A database with no records gives size 0, so id stays empty and the result is false.
    int32_t size = DB_RecordCount(f) > 0 ? DB_RecordSize(f, 0) : 0;
    if (size > kIdMagicLength) {
        // At most 33 characters are read: a 41-byte record gives 33, a 20-byte record gives 12.
        int32_t n = size - kIdMagicLength < kIdChars ? size - kIdMagicLength : kIdChars;
        // A failed read empties id, so the function reports no identifier.
        if (DB_ReadRecord(f, 0, kIdMagicLength, n, id) != errNone) id[0] = 0;
    }
    id[kIdChars] = 0;
    FILE_Close(&f);
    return id[0] != 0;
}

// Looks through the folder for any identifier database.
void find_identity(int16_t volume, const char* folder, char* id) {
    DirListing* dir = nullptr;
    if (FILE_DirOpen(&dir, volume, folder) != errNone) return;
    char name[kFileListNameMax];
    uint32_t attrs = 0;
    // The loop ends at the first identity-typed database that yields an identifier; folders are
    // skipped.
    while (id[0] == 0 && FILE_DirNext(dir, name, nullptr, nullptr, &attrs, nullptr) == errNone) {
        FourCC type = 0;
        if ((attrs & fileAttrDirectory) == 0 && read_type(volume, folder, name, &type, nullptr) &&
            type == kSyncTypeIdentity)
            read_identity(volume, folder, name, id);
    }
    FILE_DirClose(&dir);
}

// Writes the identifier as record 0 of the named file, unless it already
// holds exactly that, and marks the file as the identifier database.
void store_identity(int16_t volume, const char* folder, const char* name, const char* id) {
    FileRef* f = nullptr;
    // Nothing is written when the file cannot be opened for read and write.
    if (FILE_Open(&f, volume, folder, name, fileModeReadWrite) != errNone) return;
    FourCC kind = 0;
    DB_GetInfo(f, &kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Only a non-empty file of another kind is deleted and reopened; an empty file is kept and
    // filled.
    if (kind != kDbKindPalm && FILE_Size(f) > 0) {
        // A damaged identifier file would make a new identifier at every
        // start; it is replaced.
        FILE_Close(&f);
        FILE_Delete(volume, folder, name);
        if (FILE_Open(&f, volume, folder, name, fileModeReadWrite) != errNone) return;
    }
    // The record holds the identifier's characters after the magic; the
    // longest identifier fills it without a terminating NUL, just as the
    // reader expects.
    uint8_t record[kIdRecordSize] = {};
    std::memcpy(record, kIdMagic, kIdMagicLength);
    // strnlen caps the copy at 33 bytes; a shorter identifier leaves the rest of the record zero
    // from its initialiser.
    std::memcpy(record + kIdMagicLength, id, strnlen(id, kIdRecordSize - kIdMagicLength));
    uint8_t current[kIdRecordSize] = {};
    // Only the bytes after the magic are compared, so a record holding the same identifier is left
    // as it is.
    bool same = DB_RecordCount(f) > 0 && DB_RecordSize(f, 0) == kIdRecordSize &&
                DB_ReadRecord(f, 0, 0, kIdRecordSize, current) == errNone &&
                std::memcmp(current + kIdMagicLength, record + kIdMagicLength,
                            kIdRecordSize - kIdMagicLength) == 0;
    if (!same) {
        // An empty database gets one 41-byte record inserted at index 0; otherwise record 0 is
        // resized; the record is written only when one of these succeeded.
        bool room = DB_RecordCount(f) == 0 ? DB_InsertRecords(f, 0, kIdRecordSize, 1, nullptr) == errNone
                                            : DB_ResizeRecord(f, 0, kIdRecordSize, nullptr) == errNone;
        if (room) DB_WriteRecord(f, 0, 0, kIdRecordSize, record);
    }
    uint16_t attrs = 0;
    DB_GetInfo(f, nullptr, nullptr, &attrs, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The backup attribute and the identity type are set on every call, also when the record was
    // unchanged.
    attrs = static_cast<uint16_t>(attrs | dbAttrBackup);
    const FourCC type = kSyncTypeIdentity;
    DB_SetInfo(f, 0, nullptr, &attrs, nullptr, nullptr, nullptr, nullptr, &type, nullptr);
    FILE_Close(&f);
}

// ---- Opening --------------------------------------------------------------

void set_location(SyncLocation& loc, int16_t volume, const char* folder, bool derived) {
    loc.volume = volume;
    // Only volume, folder and the derived flag change; fileName, suffix and syncTime keep their
    // values.
    STR_CopyN(loc.folder, folder, kSyncFolderMax);
    loc.derived = derived ? 1 : 0;
}

// Lines of a target text; line 1 is index 0.
std::vector<std::string> split_lines(const char* text) {
    // The last segment is always pushed: "a\nb" gives two lines, "a\n" gives "a" and "", and an
    // empty text gives one empty line.
    std::vector<std::string> lines;
    std::string cur;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    lines.push_back(cur);
    return lines;
}

// A shared place with the standard layout (root/ID/, root/O/, ...).
Err open_folder_target(SyncContext* ctx, int16_t volume, const char* folder) {
    SyncLocation* loc = ctx->loc;
    // The root is recorded before its folders are made, so find_others can list it.
    set_location(loc[syncRoot], volume, folder, false);
    if (!make_folders(volume, folder)) return errSyncNoTarget;
    set_location(loc[syncLocal2], volume, "", false);
    // This installation's export folder is the root joined with its identifier.
    if (!join_folder(volume, folder, ctx->identifier, loc[syncLocal2].folder))
        return errSyncNoTarget;
    // The other four roles get the root's volume and an empty folder, marked as derived.
    for (int role : {syncRemote1, syncRemote2, syncLocal3, syncArchive})
        set_location(loc[role], volume, "", true);
    return errNone;
}

Err open_activesync(SyncContext* ctx) {
    // Without a device connection there is no target.
    if (SYS_RapiConnect() != errNone) return errSyncNoTarget;
    SYS_RapiDeviceFolder(ctx->deviceFolder, kSyncFolderMax);
    FILE_MakeDir(volDocuments, "!", kActiveSyncFolder);
    SYS_RapiDownload(ctx->deviceFolder, volDocuments, "!", kActiveSyncFolder, true, true);
    SYS_RapiDisconnect();
    return open_folder_target(ctx, volDocuments, kActiveSyncRoot);
}

Err open_drive(SyncContext* ctx, int16_t number) {
    // The volume number turns into a drive letter by subtraction from kSyncVolDriveBase; a result
    // outside A to Z is no target, otherwise the folder is "/<letter>:/CARDSYNC/".
    int letter = kSyncVolDriveBase - number;
    if (letter < 'A' || letter > 'Z') return errSyncNoTarget;
    char folder[kSyncFolderMax];
    STR_Printf(folder, kSyncFolderMax, "/%c:/CARDSYNC/", letter);
    return open_folder_target(ctx, volComputer, folder);
}

Err open_hotsync(SyncContext* ctx, const char* target) {
    // The HotSync target text needs five lines: index 2 names the backup folder, index 3 the
    // install folder and index 4 the user, which must not be empty.
    std::vector<std::string> lines = split_lines(target);
    if (lines.size() < 5) return errSyncNoTarget;
    char backup[kSyncFolderMax];
    char install[kSyncFolderMax];
    if (!SYS_HotSyncComputerDir(lines[2].c_str(), backup, kSyncFolderMax) ||
        !SYS_HotSyncComputerDir(lines[3].c_str(), install, kSyncFolderMax) || lines[4].empty())
        return errSyncNoTarget;
    STR_CopyN(ctx->hotSyncUser, lines[4].c_str(), kSyncNameMax);
    // The user becomes the only other installation, at index 0; find_others then returns at once
    // because the list is not empty.
    Err err = NL_Set(ctx->others, 0, ctx->hotSyncUser, nullptr);
    if (err != errNone) return err;
    // The table is indexed by the role's value, so it serves only roles whose value is below 5.
    static const char* const kSuffix[] = {"", "_L2", "_L3", "_R1", "_R2"};
    SyncLocation* loc = ctx->loc;
    for (int role : {syncRemote1, syncRemote2, syncLocal2, syncLocal3}) {
        // All four roles share the backup folder and are told apart only by their suffixes.
        set_location(loc[role], volComputer, backup, false);
        STR_CopyN(loc[role].suffix, kSuffix[role], kSyncSuffixMax);
        // The sync-time names of remote1, remote2 and local2 get the role's suffix as well; local3
        // has no sync-time file.
        if (role != syncLocal3) STR_CatN(loc[role].syncTime, kSuffix[role], kSyncNameMax);
    }
    // A non-empty install folder makes SYNC_Close flag the HotSync user for installation.
    set_location(loc[syncInstall], volComputer, install, false);
    return errNone;
}

Err open_simulator(SyncContext* ctx, const char* target) {
    std::vector<std::string> lines = split_lines(target);
    // A simulator target needs three lines; index 2 is the folder on volComputer.
    if (lines.size() < 3) return errSyncNoTarget;
    return open_folder_target(ctx, volComputer, lines[2].c_str());
}

Err open_target(SyncContext* ctx, int16_t volume, const char* folder, const char* target) {
    // Without a target, or with a volume number of 0 or more, the given folder holds the standard
    // layout. The checks below run in order, each catching numbers at or below its bound that
    // earlier checks let through, so their bounds must rise from one check to the next.
    int16_t number = target ? SYNC_TargetVolume(target) : kSyncVolIgnore;
    if (number == kSyncVolIgnore || number >= 0) return open_folder_target(ctx, volume, folder);
    if (number <= kSyncVolSimulator) return open_simulator(ctx, target);
    if (number <= kSyncVolActiveSync) return open_activesync(ctx);
    if (number <= -200) return open_drive(ctx, number);
    if (number <= kSyncVolHotSyncBase) return open_hotsync(ctx, target);
    // -99 .. -2 name no place at all; nothing may be written then.
    return errSyncNoTarget;
}

// Every folder of the root but this installation's own is another
// installation.
Err find_others(SyncContext* ctx) {
    const SyncLocation& root = ctx->loc[syncRoot];
    // The list is built only once and only when there is a root; a HotSync target has no root and
    // already lists its user.
    if (NL_Count(ctx->others) > 0 || root.folder[0] == 0) return errNone;
    DirListing* dir = nullptr;
    // remote1's volume is the root's volume for every folder target, because open_folder_target
    // gives all roles the same volume. A folder that does not open leaves the list empty without
    // an error.
    if (FILE_DirOpen(&dir, ctx->loc[syncRemote1].volume, root.folder) != errNone) return errNone;
    trace("   Searching for other user folders (in '%s')\n", root.folder);
    char name[kFileListNameMax];
    uint32_t attrs = 0;
    Err err = errNone;
    for (int32_t n = 0; err == errNone && n < kMaxFolderEntries &&
                        FILE_DirNext(dir, name, nullptr, nullptr, &attrs, nullptr) == errNone;
         ++n) {
        if ((attrs & fileAttrDirectory) == 0 || name[0] == 0) continue;
        // Plain files, this installation's own folder and names that are not plain names are not
        // other installations.
        if (std::strcmp(name, ctx->identifier) == 0 || !is_plain_name(name)) continue;
        trace("      Saving Folder [ %s ]\n", name);
        // A failure to append ends the scan and is returned.
        err = NL_Set(ctx->others, NL_Count(ctx->others), name, nullptr);
    }
    FILE_DirClose(&dir);
    return err;
}

// ---- One file ---------------------------------------------------------------

Err read_tags(SyncContext* ctx, TagList tags) {
    // Every callback and its data are cleared so that tags given for an earlier file do not carry
    // over to this one.
    ctx->headerCount = 0;
    ctx->sort = nullptr;
    ctx->sortData = 0;
    ctx->compare = nullptr;
    ctx->compareData = 0;
    ctx->header = nullptr;
    ctx->headerData = 0;
    ctx->match = nullptr;
    ctx->matchData = 0;
    ctx->filter = nullptr;
    ctx->filterData = 0;
    for (const Tag& t : tags) {
        switch (t.tag) {
        // A tag of 0 ends the list before its end.
        case 0: return errNone;
        case syncTagDisplayName:
            if (t.value != 0)
                STR_CopyN(ctx->displayName, reinterpret_cast<const char*>(t.value), kSyncNameMax);
            break;
        case syncTagHeaderCount: ctx->headerCount = static_cast<uint16_t>(t.value); break;
        case syncTagSort: ctx->sort = reinterpret_cast<SyncSortFn>(t.value); break;
        case syncTagSortData: ctx->sortData = t.value; break;
        case syncTagCompare: ctx->compare = reinterpret_cast<SyncCompareFn>(t.value); break;
        // The compare data is narrowed to 16 bits.
        case syncTagCompareData: ctx->compareData = static_cast<uint16_t>(t.value); break;
        case syncTagHeader: ctx->header = reinterpret_cast<SyncHeaderFn>(t.value); break;
        case syncTagHeaderData: ctx->headerData = t.value; break;
        case syncTagMatch: ctx->match = reinterpret_cast<SyncMatchFn>(t.value); break;
        case syncTagMatchData: ctx->matchData = t.value; break;
        case syncTagFilter: ctx->filter = reinterpret_cast<SyncFilterFn>(t.value); break;
        case syncTagFilterData: ctx->filterData = t.value; break;
        case syncTagProgress: ctx->progress = reinterpret_cast<void*>(t.value); break;
        // An unknown tag gives TAG_BadParams' result; SYNC_SyncFile turns any error here into
        // errFail.
        default: return TAG_BadParams("SYNC_SyncFile", errFail);
        }
    }
    return errNone;
}

// Whether the location names a file and the file is there.
bool location_exists(const SyncLocation& loc) {
    // An empty folder or file name counts as absent without asking the file system.
    return loc.folder[0] != 0 && loc.fileName[0] != 0 &&
           FILE_Exists(loc.volume, loc.folder, loc.fileName);
}

bool open_db(const SyncLocation& loc, int16_t mode, FileRef** out) {
    *out = nullptr;
    return location_exists(loc) &&
           FILE_Open(out, loc.volume, loc.folder, loc.fileName, mode) == errNone;
}

uint16_t record_count_of(const SyncLocation& loc) {
    FileRef* f = nullptr;
    // A database that is absent or does not open counts as 0 records.
    if (!open_db(loc, fileModeRead, &f)) return 0;
    uint16_t n = DB_RecordCount(f);
    FILE_Close(&f);
    return n;
}

constexpr const char kToRem2[] = "            (Rem2) to '%s' (in %hd:'%s')\n";
constexpr const char kToLoc2[] = "            (Loc2) to '%s' (in %hd:'%s')\n";
constexpr const char kToLoc3[] = "            (Loc3) to '%s' (in %hd:'%s')\n";

// The two lines of a backup; toFormat names the destination's role.
void log_backup(const SyncLocation& from, const char* fromName, const char* toFormat,
                const SyncLocation& to) {
    trace("            Backed up '%s' (in %hd:'%s')\n", fromName, from.volume, from.folder);
    trace(toFormat, to.fileName, to.volume, to.folder);
}

// Replaces the role's file by a stamped copy, and copies it on to the
// install folder.
bool copy_into_role(SyncContext* ctx, int16_t volume, const char* folder, const char* name,
                    const SyncLocation& to, FourCC type) {
    // On a failed copy nothing goes to the install folder.
    if (stamped_copy(volume, folder, name, to.volume, to.folder, to.fileName, type, false) !=
        errNone)
        return false;
    copy_to_install(ctx, to, to.fileName);
    return true;
}

// Step 5.4: whether installation O is processed now.
bool decide_user(SyncContext* ctx, uint32_t a1, uint32_t a2, uint32_t b2) {
    if (ctx->filter != nullptr) {
        // An answer of kSyncQueryUser or kSyncAll forces processing, any other non-zero answer
        // skips O, and 0 leaves the choice to the times.
        FourCC answer = ctx->filter(kSyncQueryUser, nullptr, 0, nullptr, 0, ctx->displayName,
                                    ctx->currentOther, ctx->filterData);
        if (answer == kSyncQueryUser || answer == kSyncAll) return true;
        if (answer != 0) return false;
    }
    // O is processed when its current A differs from the A in its history sync time, or when the
    // history's B equals this synchronisation's start time. handle_other writes (a1, startTime)
    // after a merge, so for a1=5, a2=5 and b2=startTime O's remaining databases are still
    // processed.
    return a1 != a2 || b2 == ctx->startTime;
}

// The state of one SYNC_SyncFile call, shared by the merges with every other installation.
struct FileRun {
    SyncContext* ctx;
    FileRef* l1;
    FileRef* l2;
    // Starts as errFail and becomes errNone only once some other installation's export opens, so a
    // file that merged with nobody reports errFail.
    Err result;
    Err failure;  // the first merge that failed, 0 when none did
    uint16_t* processed;
    uint16_t* skipped;
};

// Merges remote1's file into local1. errNone also when remote1 has no such
// file (there is nothing to merge then); errSyncHeaderMismatch; the error
// of a merge that failed. A file that is there but does not open (another
// process is writing it, it cannot be read) has not been merged: that is a
// failure, so that O's history stays and its changes come next time.
Err merge_with(FileRun& run) {
    SyncContext* ctx = run.ctx;
    SyncLocation* loc = ctx->loc;
    FileRef* r1 = nullptr;
    const SyncLocation& from = loc[syncRemote1];
    const bool there = location_exists(from);
    const Err opened =
        there ? FILE_Open(&r1, from.volume, from.folder, from.fileName, fileModeRead) : errNone;
    if (!there || opened != errNone) {
        trace("         Open remote1 (NO) - ('%s' in %hd:'%s')\n", from.fileName, from.volume,
              from.folder);
        return opened;
    }
    run.result = errNone;
    trace("         Open remote1 (OK) - ('%s' in %hd:'%s')\n", loc[syncRemote1].fileName,
          loc[syncRemote1].volume, loc[syncRemote1].folder);
    FileRef* r2 = nullptr;
    if (open_db(loc[syncRemote2], fileModeRead, &r2)) {
        trace("         Open remote2 (OK) - ('%s' in %hd:'%s')\n", loc[syncRemote2].fileName,
              loc[syncRemote2].volume, loc[syncRemote2].folder);
    } else {
        trace("         Open remote2 (NO) - ('%s' in %hd:'%s')\n", loc[syncRemote2].fileName,
              loc[syncRemote2].volume, loc[syncRemote2].folder);
        // The history folder is made so that the history copy written after the merge has a place
        // to go.
        make_folders(loc[syncRemote2].volume, loc[syncRemote2].folder);
    }
    trace("         Synching file...\n");
    // r2 is null when there is no history copy yet.
    Err err = SYNC_MergeDatabases(ctx, run.l1, run.l2, r1, r2, ctx->headerCount);
    // Matches the 2 steps per record of remote1 that sync_with_others adds to stepsTotal.
    ctx->stepsDone += 2 * DB_RecordCount(r1);
    FILE_Close(&r1);
    FILE_Close(&r2);
    return err;
}

// Writes A and B of remote2's sync-time file and passes it on to the
// install folder.
void set_history_time(SyncContext* ctx, uint32_t a, uint32_t b) {
    const SyncLocation& r2 = ctx->loc[syncRemote2];
    // The install folder gets a copy only when the write succeeded.
    if (write_sync_time(r2.volume, r2.folder, r2.syncTime, a, b))
        copy_to_install(ctx, r2, r2.syncTime);
}

// After a merge that did not happen (headers differ, or the merge failed)
// the history of O stays as it was, so that the next synchronisation
// merges the same changes again: its history copy is not replaced, and its
// sync time is not advanced in this synchronisation, also not by O's other
// databases (one written earlier in this synchronisation is put back).
void hold_history(SyncContext* ctx, OtherState* state) {
    // held is set first so that O's later databases leave its history alone as well.
    state->held = 1;
    if (!state->advanced) return;
    // The times taken before any write of this synchronisation are written back.
    set_history_time(ctx, state->a2, state->b2);
    state->advanced = 0;
}

void handle_other(FileRun& run, const char* other, OtherState* state) {
    SyncContext* ctx = run.ctx;
    SyncLocation* loc = ctx->loc;
    pump();
    // An installation whose roles cannot be derived is neither processed nor counted as skipped.
    if (!derive_for(ctx, other)) return;
    uint32_t a1 = 0, b1 = 0, a2 = 0, b2 = 0;
    read_sync_time(loc[syncRemote1].volume, loc[syncRemote1].folder, loc[syncRemote1].syncTime,
                   &a1, &b1);
    // An installation without a sync-time file in its folder is skipped.
    if (a1 == 0) {
        trace("      Skipped User [%s] (No %s in %s)\n", other, loc[syncRemote1].syncTime,
              loc[syncRemote1].folder);
        if (run.skipped) ++*run.skipped;
        return;
    }
    read_sync_time(loc[syncRemote2].volume, loc[syncRemote2].folder, loc[syncRemote2].syncTime,
                   &a2, &b2);
    // Only the first database of O captures the times; later reads may return this
    // synchronisation's own write.
    if (!state->known) {
        state->a2 = a2;
        state->b2 = b2;
        state->known = 1;
    }
    // An A of 0 means there is no history sync time yet, so the history folder is made.
    if (a2 == 0) make_folders(loc[syncRemote2].volume, loc[syncRemote2].folder);
    if (!decide_user(ctx, a1, a2, b2)) {
        trace("      Skipped User [%s] (%lx,%lx-%lx,%lx)\n", other, a1, ctx->startTime, a2, b2);
        if (run.skipped) ++*run.skipped;
        return;
    }
    trace("      Process User [%s] (%lx,%lx-%lx,%lx)\n", other, a1, ctx->startTime, a2, b2);
    if (run.processed) ++*run.processed;
    Err merged = merge_with(run);
    if (merged != errNone) {
        // Differing headers hold the history but do not count as a failure; only the first real
        // failure is kept.
        if (merged != errSyncHeaderMismatch && run.failure == errNone) run.failure = merged;
        hold_history(ctx, state);
        return;
    }
    if (!state->held) {
        // Writing startTime as B is what makes decide_user process O's later databases in this
        // synchronisation.
        set_history_time(ctx, a1, ctx->startTime);
        state->advanced = 1;
    }
    const SyncLocation& r1 = loc[syncRemote1];
    // The history copy becomes equal to O's export, the state the next synchronisation compares
    // against.
    if (location_exists(r1)) {
        log_backup(r1, r1.fileName, kToRem2, loc[syncRemote2]);
        copy_into_role(ctx, r1.volume, r1.folder, r1.fileName, loc[syncRemote2],
                       kSyncTypeHistory);
    }
}

// Step 7: the export, and the seed of the last other installation's history
// copy of it.
void export_file(SyncContext* ctx, int16_t volume, const char* folder, const char* fileName) {
    SyncLocation* loc = ctx->loc;
    // local1 serves only as the source shown in the log lines; its file name stays empty.
    SyncLocation local1{};
    local1.volume = volume;
    STR_CopyN(local1.folder, folder, kSyncFolderMax);
    log_backup(local1, fileName, kToLoc2, loc[syncLocal2]);
    // The export is written whether or not any merge happened.
    copy_into_role(ctx, volume, folder, fileName, loc[syncLocal2], kSyncTypeExport);
    const SyncLocation& l3 = loc[syncLocal3];
    const SyncLocation& r1 = loc[syncRemote1];
    // local3 is seeded only when it has a folder, has no copy yet and remote1's file exists, with
    // loc still holding the roles of the last installation that sync_with_others handled.
    if (l3.folder[0] == 0 || FILE_Exists(l3.volume, l3.folder, l3.fileName) ||
        !location_exists(r1))
        return;
    log_backup(local1, fileName, kToLoc3, l3);
    make_folders(l3.volume, l3.folder);
    copy_into_role(ctx, volume, folder, fileName, l3, kSyncTypeHistory);
}

void sync_with_others(FileRun& run) {
    SyncContext* ctx = run.ctx;
    SyncLocation* loc = ctx->loc;
    // A first pass adds up the steps of every other installation so that the total is known before
    // any merge; the second pass merges.
    const int16_t n = NL_Count(ctx->others);
    for (int16_t i = 0; i < n; ++i) {
        const char* other = nullptr;
        NL_Get(ctx->others, i, &other, nullptr);
        if (derive_for(ctx, other)) ctx->stepsTotal += 2 * record_count_of(loc[syncRemote1]);
    }
    for (int16_t i = 0; i < n; ++i) {
        const char* other = nullptr;
        void* state = nullptr;
        NL_Get(ctx->others, i, &other, &state);
        handle_other(run, other, static_cast<OtherState*>(state));
    }
}

} // namespace

Err SYNC_GetDeviceId(char* id, int16_t volume, const char* folder, const char* fileName) {
    // The buffer is cleared so that a failed read leaves an empty identifier.
    std::memset(id, 0, kSyncIdMax);
    char name[kSyncNameMax];
    // Four characters are kept free for the ".PDB" appended below.
    STR_CopyN(name, fileName, kSyncNameMax - 4);
    if (keeps_files(volume) && !has_pdb(name)) STR_Cat(name, ".PDB");
    // The named file is read first; only without an identifier there is the whole folder searched.
    if (!read_identity(volume, folder, name, id)) find_identity(volume, folder, id);
    if (id[0] == 0) {
        char computer[kSyncIdMax] = {};
        SYS_ComputerName(computer);
        // A new identifier is the computer name, an underscore and five time digits, e.g.
        // name_34567, cut to kSyncIdMax.
        STR_Printf(id, kSyncIdMax, "%s_%ld", computer, TIM_Now() % kIdTimeModulo);
    }
    // The identifier names folders in shared places.
    make_plain_name(id);
    // The identifier is written back also when it was read, so one found in another database lands
    // in the named file.
    store_identity(volume, folder, name, id);
    return errNone;
}

Err SYNC_Open(SyncContext** out, int16_t volume, const char* folder, const char* identifier,
              const char* syncTimeName, const char* target) {
    *out = nullptr;
    SyncContext* ctx = nullptr;
    Err err = MEM_Alloc(&ctx, static_cast<int32_t>(sizeof(SyncContext)), 0, true, 0, kSrc,
                        __LINE__);
    if (err != errNone) return err;
    // Each entry of the list of others carries an OtherState block, which handle_other uses as O's
    // state.
    err = NL_New(&ctx->others, static_cast<int32_t>(sizeof(OtherState)));
    if (err != errNone) {
        MEM_Free(&ctx, 0, kSrc, __LINE__);
        return err;
    }
    STR_CopyN(ctx->identifier, identifier, kSyncIdMax);
    if (!is_plain_name(ctx->identifier)) make_plain_name(ctx->identifier);
    ctx->exportType = kSyncTypeExport;
    ctx->startTime = TIM_Now();
    for (int role : {syncRemote1, syncRemote2, syncLocal2})
        STR_CopyN(ctx->loc[role].syncTime, syncTimeName, kSyncNameMax - kSyncSuffixMax - 4);
    // An empty identifier would name no folder of its own in a shared place.
    if (ctx->identifier[0] == 0) err = errSyncNoTarget;
    if (err == errNone) err = open_target(ctx, volume, folder, target);
    if (err == errNone) {
        for (int role : {syncRemote1, syncRemote2, syncLocal2})
            if (keeps_files(ctx->loc[role].volume)) STR_Cat(ctx->loc[role].syncTime, ".PDB");
        trace("----------------------------------------\n");
        trace(" Syncing User [ %s ] to device %hd\n", ctx->identifier,
              ctx->loc[syncRemote1].volume);
        trace("----------------------------------------\n");
        err = find_others(ctx);
    }
    // On any failure the list of others and the context are freed and *out stays null.
    if (err != errNone) {
        NL_Free(&ctx->others);
        MEM_Free(&ctx, 0, kSrc, __LINE__);
        return err;
    }
    *out = ctx;
    return errNone;
}

Err SYNC_SyncFile(SyncContext* ctx, int16_t volume, const char* folder, const char* fileName,
                  uint16_t* added, uint16_t* removed, uint16_t* updated, uint16_t* processed,
                  uint16_t* skipped, TagList tags) {
    if (ctx == nullptr || fileName == nullptr) return errFail;
    ctx->stepsTotal = 0;
    ctx->stepsDone = 0;
    // progress is cleared before the tags are read, so a tag can set it for this file only.
    ctx->progress = nullptr;
    STR_CopyN(ctx->displayName, fileName, kSyncNameMax);
    if (read_tags(ctx, tags) != errNone) return errFail;
    pump();
    trace("   ----------------------------------------------------\n");
    SyncLocation* loc = ctx->loc;
    for (int role : {syncRemote1, syncRemote2, syncLocal2, syncLocal3})
        if (SYNC_ExportName(&loc[role], volume, fileName, loc[role].fileName) != errNone)
            loc[role].fileName[0] = 0;
    // The counters are kept in the context so that the merge can report added, removed and updated
    // records.
    ctx->outAdded = added;
    ctx->outRemoved = removed;
    ctx->outUpdated = updated;
    for (uint16_t* count : {added, removed, updated})
        if (count) *count = 0;

    FileRun run{ctx, nullptr, nullptr, errFail, errNone, processed, skipped};
    // Without a local database there is no merge and no export, but local2's sync time below is
    // still written.
    if (!FILE_Exists(volume, folder, fileName) ||
        FILE_Open(&run.l1, volume, folder, fileName, fileModeReadWrite) != errNone) {
        trace("   Open local1 (NO) '%s' ('%s' in %hd:'%s')\n", ctx->displayName, fileName, volume,
              folder);
    } else {
        trace("   Open local1 (OK) '%s' ('%s' in %hd:'%s')\n", ctx->displayName, fileName, volume,
              folder);
        FourCC answer = ctx->filter ? ctx->filter(kSyncQueryFile, nullptr, 0, nullptr, 0,
                                                  ctx->displayName, ctx->currentOther,
                                                  ctx->filterData)
                                    : 0;
        // The file is merged when there is no filter or the filter answers 0, kSyncQueryFile or
        // kSyncAll; otherwise only the export is written.
        if (answer == 0 || answer == kSyncQueryFile || answer == kSyncAll) {
            const SyncLocation& l2 = loc[syncLocal2];
            if (open_db(l2, fileModeRead, &run.l2)) {
                trace("   Open local2 (OK) '%s' ('%s' in %hd:'%s')\n", ctx->displayName,
                      l2.fileName, l2.volume, l2.folder);
            } else {
                trace("   Open local2 (NO) '%s' ('%s' in %hd:'%s')\n", ctx->displayName,
                      l2.fileName, l2.volume, l2.folder);
                make_folders(l2.volume, l2.folder);
            }
            sync_with_others(run);
        }
        // Both local databases are closed before export_file copies local1.
        FILE_Close(&run.l2);
        FILE_Close(&run.l1);
        export_file(ctx, volume, folder, fileName);
    }
    const SyncLocation& l2 = loc[syncLocal2];
    // local2's sync time becomes (startTime, 0) after each file, and is copied on to the install
    // folder.
    if (l2.folder[0] != 0 && make_folders(l2.volume, l2.folder) &&
        write_sync_time(l2.volume, l2.folder, l2.syncTime, ctx->startTime, 0))
        copy_to_install(ctx, l2, l2.syncTime);
    // A real merge failure wins over the result.
    return run.failure != errNone ? run.failure : run.result;
}
