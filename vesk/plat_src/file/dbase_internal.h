// Shared inside the database layer only: the per-database state, the
// record-list reader, the journal and the byte-moving helpers.
#pragma once

#include "vesk/plat_src/file/dbase.h"

#include <vector>

namespace dbase {

constexpr int32_t kWindowEntries = 10;
constexpr int32_t kMaxEntrySize = 10;
constexpr int32_t kCopyChunk = 32767;

// A range of bytes [from, to) of a working image.
struct ImageSpan {
    int32_t from;
    int32_t to;
};
// Changed spans an image keeps apart before joining the nearest ones.
constexpr int32_t kImageSpans = 8;

// State kept for one open database (FileRef::dbPrivate). Allocated on the
// first use of a DbRef by this layer and freed by the close hook.
struct DbState {
    DbState* nextLive; // every live state, to tell whose journal is whose
    DbRef* ref;
    // Record count cache.
    bool countValid;
    uint16_t count;
    // Window of consecutive record-list entries.
    int32_t winFirst;
    int32_t winCount;
    uint8_t win[kWindowEntries * kMaxEntrySize];
    // Result of checking the header and the whole record list, kept until
    // the structure next changes.
    bool structureKnown;
    Err structure;
    // Journal of the change in progress (null when none).
    FileRef* journal;
    // The journal file of the last change, retired (its magic wiped) and
    // kept open for the next one until the database closes: deleting and
    // making it again for every change costs more than writing it.
    FileRef* spareJournal;
    uint32_t nonce;
    int32_t journalSize;  // bytes written to the journal so far
    int32_t atomicDepth;  // nesting of DB_BeginAtomic
    Err atomicFailed;     // first failure inside the atomic operation or imaged change
    bool needsRecovery;   // a failed change left a journal to roll back
    // Live held records of this database.
    DbRecord* held;
    // The working image of an atomic operation or of one structural change
    // (null when none): the whole file, allocated imageCapacity bytes of
    // which imageSize are the file. Bytes outside the changed spans are
    // still those of the file.
    uint8_t* image;
    int32_t imageSize;
    int32_t imageCapacity;
    ImageSpan changed[kImageSpans];
    int32_t changedCount;
};

// One list entry in a form common to both kinds of database.
struct Entry {
    uint32_t offset;
    uint8_t attr;     // record databases only
    uint8_t rest[6];  // unique id (3 bytes) or resource type and id (6 bytes)
};

// The parsed fixed header and record list of a database.
struct Layout {
    int16_t kind;        // dbKindRecords or dbKindResources
    int32_t entrySize;   // 8 or 10
    int32_t fileSize;
    uint16_t count;
    int32_t listEnd;     // first byte after the record list
    std::vector<Entry> entries;
};

// Returns the state of db, making it on first use: the held index is set
// to none, a pending journal of this file is rolled back and the close hook
// is installed. null only when memory is short or the journal could not be
// rolled back (err tells which).
DbState* state_of(DbRef* db, Err* err);

// Drops the count cache, the list window and the structure check of every
// opener of st's file in this process (st's own included): a change made
// through one opener must not leave another working from the old list.
// The other openers also learn the file's new size.
void drop_caches(DbState* st);

// Checks the header and the whole record list once after each change: the
// count fits the file, and every data offset lies between the end of the
// list and the end of the file, not below the one before it. 0;
// errDbNotDatabase; errDbDamaged; errFileReadShort.
Err check_structure(DbState* st);
// True when check_structure finds the database damaged.
bool is_damaged(DbState* st);

// The first of every live state (each links the next through nextLive).
DbState* first_live_state();

// Recognises the file as a database and sets db->dbKind (left 0 when it is
// not one). True for a database.
bool recognise(DbRef* db);

// Reads exactly len bytes at off / writes them. False on any shortfall.
bool read_at(DbRef* db, int32_t off, void* buf, int32_t len);
bool write_at(DbRef* db, int32_t off, const void* buf, int32_t len);

// The file size as the host reports it, -1 when unknown.
int32_t file_size(DbRef* db);

// Reads the whole record list and checks it: offsets not below the list's
// end, not above the file size, not decreasing. 0; errDbNotDatabase;
// errDbDamaged; errFileReadShort.
Err load_layout(DbRef* db, Layout* out);

// Entry bytes of the file format.
void encode_entry(const Layout& lay, const Entry& e, uint8_t* out);
Entry decode_entry(int32_t entrySize, const uint8_t* in);

// Offset and size of record index through the window. False when the
// index is at or beyond the count or its entry is damaged.
bool record_span(DbState* st, uint16_t index, int32_t* offset, int32_t* size);

// Writes len zero bytes from off on, growing the file when needed.
bool write_zeros(DbRef* db, int32_t off, int32_t len, const ProgressRecord* progress);

// Writes the 80-byte header of a new database into an empty file.
bool write_new_header(DbRef* db);

// The file size as the host reports it now (the image's size while there
// is one), -1 when unknown.
int32_t current_size(DbRef* db);

// Sets the file's length: cuts it, or grows it with zero bytes.
bool set_size(DbRef* db, int32_t length);

// Moves len bytes within the file; overlapping ranges come out right.
// Progress is reported as a range copy in chunks of chunk bytes reports it.
bool move_bytes(DbRef* db, int32_t from, int32_t to, int32_t len, int32_t chunk,
                const ProgressRecord* progress);

// ---- Working image -----------------------------------------------------
//
// While an atomic operation holds a journaled file, the database is worked
// on as an image in memory: the many shifts of a batch of structural changes
// then cost memory moves, not host reads and writes, and the file is written
// once when the operation commits. The journal still holds the whole
// original file, so a failure or crash at any point leaves the old database.
// Files too large for one block of memory are worked on in place.

// The state whose image stands for db's file: db's own, or that of
// another open database on the same host file, whose changes in progress
// every opener sees as before; null when there is none.
DbState* image_of(const DbRef* db);
// The live state other than db's own that has an image of db's host file.
DbState* shared_image(const DbRef* db);
// Counts the images that exist, so that files without one skip the search.
extern int32_t g_liveImages;
// Loads the file of size bytes into a new image with room for at least
// growth more. False when it does not fit or memory is short: the operation
// then works on the file itself.
bool image_begin(DbState* st, int32_t size, int32_t growth = 0);
// Writes what changed in the image over the file (cut to the image's
// length) and drops it; the file is not flushed. 0, or errFileWriteFailed.
Err image_write_back(DbState* st);
// Drops the image without writing it.
void image_drop(DbState* st);
// The byte operations of read_at, write_at, set_size and move_bytes on the
// image st, for db (whose position they move as the file's would).
bool image_read(DbRef* db, DbState* st, int32_t off, void* buf, int32_t len);
bool image_write(DbRef* db, DbState* st, int32_t off, const void* buf, int32_t len);
bool image_set_size(DbRef* db, DbState* st, int32_t length);
bool image_move(DbRef* db, DbState* st, int32_t from, int32_t to, int32_t len);

// ---- Journal -----------------------------------------------------------

// Starts the journal of a structural change to a file of origSize bytes
// (nothing inside an atomic operation, where the journal is already there).
Err journal_begin(DbState* st, int32_t origSize);
// Saves the bytes [off, off+len) of the file (as they are now) in the
// journal; from memory when data is given.
Err journal_save(DbState* st, int32_t off, int32_t len, const uint8_t* data);
// Flushes the journal so that the file may be overwritten.
Err journal_sync(DbState* st);
// Ends a structural change: flushes the file and retires the journal. On
// failure the change is rolled back (or left for recovery).
Err journal_finish(DbState* st);
// Ends a failed structural change: rolls it back now, or marks the state
// for recovery when that fails too. Returns err.
Err journal_fail(DbState* st, Err err);
// Adds / removes a state from the list of live states.
void link_state(DbState* st);
void unlink_state(DbState* st);
// Called when any file closes: a state whose journal it is lets go of it.
void forget_journal(const FileRef* ref);
// Closes the journal file kept for st's next change; the file is deleted
// unless another opener of the database holds it too.
void release_journal(DbState* st);
// Undoes an unfinished change or atomic operation (closing time).
Err abandon_changes(DbState* st);
// True when the change in progress is part of an atomic operation.
bool in_atomic(const DbState* st);
// The state whose atomic operation covers st's file: st's own, or that of
// another opener of the same file, whose journal already holds the whole
// original file; null when none. Changes made through any opener of the
// file then belong to that operation.
DbState* atomic_owner(DbState* st);
// Rolls a pending journal of this file back when no live state of this
// process owns it. 0, or errDbJournal.
Err recover(DbState* st);

// Held records follow structural changes: map(index) gives the new index
// of a record, or -1 when it was removed (its held copies are detached).
template <class F> void remap_held(DbState* st, F map) {
    DbRef* db = st->ref;
    if (db->dbHeldIndex >= 0) db->dbHeldIndex = map(db->dbHeldIndex);
    for (DbRecord** p = &st->held; *p != nullptr;) {
        DbRecord* r = *p;
        int32_t n = map(int32_t(r->index));
        if (n < 0) {
            r->db = nullptr;
            *p = r->nextHeld;
            r->nextHeld = nullptr;
            continue;
        }
        r->index = uint16_t(n);
        p = &r->nextHeld;
    }
}

// Calls fn(s) with st and then with the state of every other opener of
// st's file in this process.
template <class F> void each_opener(DbState* st, F fn) {
    fn(st);
    for (DbState* s = first_live_state(); s != nullptr; s = s->nextLive)
        if (s != st && FILE_SameFile(s->ref, st->ref)) fn(s);
}

// remap_held for every opener of st's file, so that the records they hold
// follow a structural change made through st.
template <class F> void remap_held_everywhere(DbState* st, F map) {
    each_opener(st, [&](DbState* s) { remap_held(s, map); });
}

// Detaches every held record of st (their places are no longer known).
void detach_held(DbState* st);

// Rewrites the records [lo, lo + perm.size()) of lay in the order perm
// (perm[k] is the old index of the record that ends up at lo + k): data,
// attributes and unique ids travel together. region holds the file's bytes
// from the data offset of record lo to the data end of the last record of
// the run. Journals, writes and finishes the change.
Err apply_order(DbState* st, const Layout& lay, int32_t lo, const std::vector<int32_t>& perm,
                const std::vector<uint8_t>& region, const ProgressRecord* progress);

// Data offset of record i of lay, and the end of its data.
int32_t data_begin(const Layout& lay, int32_t i);
int32_t data_end(const Layout& lay, int32_t i);

} // namespace dbase
