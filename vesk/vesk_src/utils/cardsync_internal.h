// Shared inside the sync engine only: the trace, record reading, progress,
// and the folder and file helpers of the engine's locations.
#pragma once

#include "vesk/common/debug.h"
#include "vesk/vesk_src/utils/cardsync.h"

#include <cstdint>
#include <vector>

namespace cardsync {

constexpr FourCC kTraceChannel = FCC("REPO");

// One line of the sync trace.
template <class... A> void trace(const char* format, A... args) {
    DBG_Print(kTraceChannel, 0, 0, 0, format, args...);
}

// A record's bytes with one extra 0 byte after them (not counted in size),
// so that callbacks reading a text field stop inside the buffer.
struct RecordBytes {
    std::vector<uint8_t> bytes;
    int32_t size = 0;
    uint64_t hash = 0; // of the size bytes
    const uint8_t* data() const { return bytes.data(); }
};

// Reads record index of db; an absent database, an index beyond the count
// or a damaged record reads as empty. False when the record could not be
// read whole.
bool read_record(DbRef* db, int32_t index, RecordBytes* out);

// ---- The merge's record cache ------------------------------------------------
//
// A merge compares the same records many times; while it runs, the
// databases' records are read once and kept (their bytes up to a budget,
// their sizes and hashes always), so searches mostly work in memory. The
// merge reports every change it makes to a cached database.

struct CachedRecord {
    bool known = false; // size and hash are those of the record now
    bool held = false;  // the bytes are kept too
    RecordBytes record;
};
struct CachedDb {
    DbRef* db = nullptr;
    std::vector<CachedRecord> records;
};
struct RecordCache {
    CachedDb dbs[4];
    size_t heldBytes = 0;
};

// Starts caching the given databases (null ones are left out) for ctx, in
// storage, which the caller owns and keeps until cache_end.
void cache_begin(SyncContext* ctx, RecordCache* storage, DbRef* const* dbs, int count);
// Drops the cache.
void cache_end(SyncContext* ctx);
// Record index of db: the cached copy, or the record read into scratch;
// either way with its hash set.
const RecordBytes* fetch(SyncContext* ctx, DbRef* db, int32_t index, RecordBytes* scratch);
// True when record index of db has exactly the bytes of a, whose hash must
// be set (as fetch sets it): a search compares one record with many, so its
// hash is worked out once, not per candidate.
bool same_record(SyncContext* ctx, const RecordBytes& a, DbRef* db, int32_t index,
                 RecordBytes* scratch);
// Changes to a cached database: a record inserted at or removed from index,
// a record whose bytes changed, or any change at all (everything forgotten).
void cache_inserted(SyncContext* ctx, DbRef* db, int32_t index);
void cache_removed(SyncContext* ctx, DbRef* db, int32_t index);
void cache_changed(SyncContext* ctx, DbRef* db, int32_t index);
void cache_forget(SyncContext* ctx, DbRef* db);

// The installed progress operations (null when none).
const SyncProgressOps* progress_ops();

// Pending interface events run; never waits, since the engine has work to do.
void pump();

// ---- Names and folders ---------------------------------------------------

// True when the volume keeps databases as files named with ".PDB".
bool keeps_files(int16_t volume);

// True when name ends in ".PDB" (any case).
bool has_pdb(const char* name);

// True when name can stand as one file or folder name inside a folder of
// ours: not empty, not "." or "..", no separator or other character the
// file system refuses, no leading special-folder character.
bool is_plain_name(const char* name);

// Replaces every character that cannot stand in a plain name by "_".
void make_plain_name(char* name);

// dir (kSyncFolderMax bytes) joined with name, ending in "/". False when
// the join is refused (dir is then empty).
bool join_folder(int16_t volume, const char* base, const char* name, char* dir);

// Creates every missing folder of dir. True when dir exists afterwards.
bool make_folders(int16_t volume, const char* dir);

// Sets the folders of the derived roles for installation other (and
// remembers it as the current other). False when a folder could not be
// formed; the roles are then unusable for this installation.
bool derive_for(SyncContext* ctx, const char* other);

// Reads A and B of a sync-time file; a missing or damaged file, or one
// without a record of 8 bytes, reads as 0, 0.
void read_sync_time(int16_t volume, const char* folder, const char* name, uint32_t* a,
                    uint32_t* b);

// Writes A and B as the sync-time file's record 0 (type CsTm, backup set),
// replacing the file as a whole. True on success.
bool write_sync_time(int16_t volume, const char* folder, const char* name, uint32_t a,
                     uint32_t b);

// Copies a file over another: the copy is written beside the destination
// and renamed over it, so a failed copy leaves the old file whole. 0 or the
// copy error.
Err replace_copy(int16_t srcVolume, const char* srcFolder, const char* srcName,
                 int16_t dstVolume, const char* dstFolder, const char* dstName);

// A copy as replace_copy makes it, stamped before it is renamed into place:
// its type, the backup attribute and, on volumes that keep databases as
// files, its internal name (the file name without ".PDB"). So the copy
// appears whole and stamped at once, and the stamp costs no journal. A
// copy that is no database fails, leaving the old destination, when
// required, and stays unstamped otherwise; a stamp that cannot be written
// always fails the copy. 0 or the error.
Err stamped_copy(int16_t srcVolume, const char* srcFolder, const char* srcName,
                 int16_t dstVolume, const char* dstFolder, const char* dstName, FourCC type,
                 bool required);

// Copies a role's file into the install folder when one is set.
void copy_to_install(SyncContext* ctx, const SyncLocation& from, const char* name);

// Reads a database's type and creator; false when it does not open or is
// not a database.
bool read_type(int16_t volume, const char* folder, const char* name, FourCC* type,
               FourCC* creator);

} // namespace cardsync
