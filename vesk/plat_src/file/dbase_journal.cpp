// The rollback journal of the database layer and the atomic operations
// built on it.
//
// Journal file "<database>-journal", beside the database:
//   header (32 bytes): magic "VeskJrn1", nonce (u32), original size of the
//     database (u32), 12 reserved zero bytes, CRC-32 of bytes 0..27 (u32);
//   then records: offset (u32), length (u32), CRC-32 over the nonce, offset,
//     length and data (u32), then length bytes: what the database held at
//     that offset before the change.
// All numbers big-endian. A record is trusted only when its checksum holds,
// and the nonce ties records to their header, so a torn tail or the left
// overs of an older journal are never applied. Because the journal is
// flushed before the database is overwritten, a record that was torn never
// covers bytes that were changed.
//
// Rolling back writes every trusted record back, cuts the database to its
// original size and flushes it; then the journal's magic is wiped (flushed:
// from then on the change is final either way) and the file deleted.
//
// A change that completes wipes the magic the same way but keeps the file
// open for the next change of the same database, which writes its header
// and records over the old ones (their nonce no longer matches); the file
// is deleted when the last opener of the database closes.
#include "vesk/plat_src/file/crc32.h"
#include "vesk/plat_src/file/dbase_internal.h"

#include <chrono>
#include <cstring>

namespace dbase {
namespace {

constexpr char kMagic[8] = {'V', 'e', 's', 'k', 'J', 'r', 'n', '1'};
constexpr int32_t kJournalHeader = 32;
constexpr int32_t kRecordHeader = 12;
constexpr int32_t kJournalChunk = 65536;

void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
uint32_t get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint32_t record_crc(uint32_t nonce, const uint8_t* head, const uint8_t* data, int32_t len) {
    uint8_t n[4];
    put32(n, nonce);
    uint32_t crc = crc32_update(0, n, 4);
    crc = crc32_update(crc, head, 8);
    return crc32_update(crc, data, size_t(len));
}

// Every state that is alive, to tell a journal that belongs to a change in
// progress in this process from one a crash left behind.
DbState* live_states = nullptr;

// Whether two open files are the same host file. Files of the RAM disk have
// no host path to tell them apart, and never count as the same.
bool same_file(const DbRef* a, const DbRef* b) {
    return a->hostPath[0] != '\0' && std::strcmp(a->hostPath, b->hostPath) == 0;
}

uint32_t next_nonce() {
    static uint32_t counter = 0;
    uint64_t t = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    uint32_t mix = uint32_t(t) * 2654435761u ^ uint32_t(t >> 32) ^ (++counter * 0x9E3779B9u);
    mix ^= uint32_t(reinterpret_cast<uintptr_t>(&counter) >> 4);
    return mix == 0 ? 1 : mix;
}

// The journal's directory string (a full host path) and name. False for
// the RAM disk, which has no journal.
bool journal_location(const DbRef* db, char* dir, int32_t dirSize, char* name,
                      int32_t nameSize) {
    const char* path = FILE_HostPath(db);
    if (path == nullptr || path[0] == '\0') return false;
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return false;
    size_t dirLen = size_t(slash - path) + 1;
    size_t baseLen = std::strlen(slash + 1);
    if (dirLen + 2 > size_t(dirSize) || baseLen + 9 > size_t(nameSize)) return false;
    dir[0] = ':';
    std::memcpy(dir + 1, path, dirLen);
    dir[dirLen + 1] = '\0';
    std::memcpy(name, slash + 1, baseLen);
    std::memcpy(name + baseLen, "-journal", 9);
    return true;
}

// Whether another live state holds a journal file of st's database, in use
// or kept for its next change.
bool journal_owned_elsewhere(const DbState* st) {
    for (const DbState* s = live_states; s != nullptr; s = s->nextLive) {
        if (s == st || (s->journal == nullptr && s->spareJournal == nullptr)) continue;
        if (same_file(s->ref, st->ref)) return true;
    }
    return false;
}

// Wipes the magic of an open journal: from the moment that write is done
// the change it guarded is final, so only the write decides the result.
// The flush that follows makes the wipe durable when the host can.
bool journal_invalidate(FileRef* j) {
    const uint8_t zero[8] = {};
    FILE_Seek(j, 0, fileSeekStart);
    if (FILE_Write(j, zero, 8) != 8) return false;
    FILE_Flush(j);
    return true;
}

// Deletes the journal file of db. The openers of the same database that
// kept the file for their next change let go of it first, so that none
// goes on writing a journal that no longer has a name.
void journal_delete(const DbRef* db) {
    char dir[kFileHostPathMax];
    char name[kFileHostPathMax];
    if (!journal_location(db, dir, sizeof dir, name, sizeof name)) return;
    for (DbState* s = live_states; s != nullptr; s = s->nextLive) {
        if (s->spareJournal == nullptr || !same_file(s->ref, db)) continue;
        FileRef* j = s->spareJournal;
        s->spareJournal = nullptr;
        FILE_Close(&j);
    }
    FILE_Delete(db->volume, dir, name);
}

// Checks the header of an open journal. True with the nonce and original
// size when it is intact.
bool read_header(FileRef* j, uint32_t* nonce, int32_t* origSize) {
    uint8_t h[kJournalHeader];
    FILE_Seek(j, 0, fileSeekStart);
    if (FILE_Read(j, h, kJournalHeader) != kJournalHeader) return false;
    if (std::memcmp(h, kMagic, 8) != 0) return false;
    if (crc32_update(0, h, 28) != get32(h + 28)) return false;
    uint32_t size = get32(h + 12);
    if (size > 0x7FFFFFFFu) return false;
    *nonce = get32(h + 8);
    *origSize = int32_t(size);
    return true;
}

// Writes every trusted record of j back into target and cuts target to its
// original size. False when target could not be written.
bool replay(FileRef* j, FileRef* target, uint32_t nonce, int32_t origSize) {
    std::vector<uint8_t> buf(kRecordHeader + kJournalChunk);
    int32_t at = kJournalHeader;
    for (;;) {
        FILE_Seek(j, at, fileSeekStart);
        if (FILE_Read(j, buf.data(), kRecordHeader) != kRecordHeader) break;
        uint32_t off = get32(buf.data());
        uint32_t len = get32(buf.data() + 4);
        if (len == 0 || len > uint32_t(kJournalChunk) || off > uint32_t(origSize) ||
            len > uint32_t(origSize) - off)
            break;
        uint8_t* data = buf.data() + kRecordHeader;
        if (FILE_Read(j, data, int32_t(len)) != int32_t(len)) break;
        if (record_crc(nonce, buf.data(), data, int32_t(len)) != get32(buf.data() + 8)) break;
        if (!write_at(target, int32_t(off), data, int32_t(len))) return false;
        at += kRecordHeader + int32_t(len);
    }
    if (FILE_Truncate(target, origSize) != errNone) return false;
    return FILE_Flush(target) == errNone;
}

// Rolls back the journal of st's file, if one is there. Detaches held
// records, whose bytes and places are no longer what they were taken from.
Err roll_back(DbState* st) {
    DbRef* db = st->ref;
    char dir[kFileHostPathMax];
    char name[kFileHostPathMax];
    if (!journal_location(db, dir, sizeof dir, name, sizeof name)) return errNone;
    if (!FILE_Exists(db->volume, dir, name)) return errNone;
    FileRef* j = nullptr;
    if (FILE_Open(&j, db->volume, dir, name, fileModeReadWrite) != errNone) return errDbJournal;
    uint32_t nonce = 0;
    int32_t origSize = 0;
    if (!read_header(j, &nonce, &origSize)) {
        // Torn before anything was changed, or already retired.
        FILE_Close(&j);
        journal_delete(db);
        return errNone;
    }
    FileRef* target = db;
    FileRef* own = nullptr;
    if (db->mode == fileModeRead) {
        const char* path = FILE_HostPath(db);
        const char* base = std::strrchr(path, '/') + 1;
        char dbDir[kFileHostPathMax];
        std::memcpy(dbDir, dir, std::strlen(dir) + 1);
        if (FILE_Open(&own, db->volume, dbDir, base, fileModeReadWrite) != errNone) {
            FILE_Close(&j);
            return errDbJournal;
        }
        target = own;
    }
    int32_t keep = FILE_Tell(db);
    bool ok = replay(j, target, nonce, origSize) && journal_invalidate(j);
    FILE_Close(&j);
    if (own != nullptr) FILE_Close(&own);
    if (!ok) return errDbJournal;
    journal_delete(db);
    FILE_Size(db); // the host's size, not the one recorded before
    FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
    detach_held(st);
    db->dbKind = dbKindUnknown;
    drop_caches(st);
    return errNone;
}

Err write_journal(DbState* st, const void* bytes, int32_t len) {
    FILE_Seek(st->journal, st->journalSize, fileSeekStart);
    if (FILE_Write(st->journal, bytes, len) != len) return errFileWriteFailed;
    st->journalSize += len;
    return errNone;
}

Err open_journal(DbState* st, int32_t origSize) {
    FileRef* j = st->spareJournal;
    st->spareJournal = nullptr;
    bool reused = j != nullptr;
    if (!reused) {
        char dir[kFileHostPathMax];
        char name[kFileHostPathMax];
        if (!journal_location(st->ref, dir, sizeof dir, name, sizeof name)) return errNone;
        Err err = FILE_Open(&j, st->ref->volume, dir, name, fileModeReadWrite);
        if (err != errNone) return err;
    }
    st->journal = j;
    st->journalSize = 0;
    st->nonce = next_nonce();
    if (!reused && FILE_Truncate(j, 0) != errNone) return errFileWriteFailed;
    uint8_t h[kJournalHeader] = {};
    std::memcpy(h, kMagic, 8);
    put32(h + 8, st->nonce);
    put32(h + 12, uint32_t(origSize));
    put32(h + 28, crc32_update(0, h, 28));
    return write_journal(st, h, kJournalHeader);
}

// Retires the journal after the change it guarded became final and keeps
// its file for the next change. A journal that cannot be invalidated is
// closed and left for recovery: false.
bool retire_journal(DbState* st) {
    if (st->journal == nullptr) return true;
    if (!journal_invalidate(st->journal)) {
        FILE_Close(&st->journal);
        return false;
    }
    st->spareJournal = st->journal;
    st->journal = nullptr;
    return true;
}

// Abandons the journal of a failed change and rolls the file back.
Err undo_now(DbState* st) {
    // Nothing of the image reached the file; what did is in the journal.
    image_drop(st);
    if (st->journal != nullptr) FILE_Close(&st->journal);
    st->atomicDepth = 0;
    Err err = roll_back(st);
    st->needsRecovery = err != errNone;
    return err;
}

} // namespace

bool in_atomic(const DbState* st) { return st->atomicDepth > 0; }

DbState* atomic_owner(DbState* st) {
    if (in_atomic(st)) return st;
    for (DbState* s = live_states; s != nullptr; s = s->nextLive)
        if (in_atomic(s) && same_file(s->ref, st->ref)) return s;
    return nullptr;
}

DbState* shared_image(const DbRef* db) {
    for (DbState* s = live_states; s != nullptr; s = s->nextLive)
        if (s->image != nullptr && s->ref != db && same_file(s->ref, db))
            return s;
    return nullptr;
}

DbState* first_live_state() { return live_states; }

void link_state(DbState* st) {
    st->nextLive = live_states;
    live_states = st;
}

void unlink_state(DbState* st) {
    for (DbState** p = &live_states; *p != nullptr; p = &(*p)->nextLive) {
        if (*p == st) {
            *p = st->nextLive;
            return;
        }
    }
}

void forget_journal(const FileRef* ref) {
    for (DbState* s = live_states; s != nullptr; s = s->nextLive) {
        // A retired journal needs nothing; its file is deleted when the
        // database is next opened.
        if (s->spareJournal == ref) s->spareJournal = nullptr;
        if (s->journal == ref) {
            // Closed from under its database (module shutdown): the
            // database is recovered when next opened.
            s->journal = nullptr;
            s->atomicDepth = 0;
            s->needsRecovery = true;
            image_drop(s);
        }
    }
}

void release_journal(DbState* st) {
    if (st->spareJournal == nullptr) return;
    FileRef* j = st->spareJournal;
    st->spareJournal = nullptr;
    FILE_Close(&j);
    if (!journal_owned_elsewhere(st)) journal_delete(st->ref);
}

Err recover(DbState* st) {
    if (journal_owned_elsewhere(st)) return errNone;
    Err err = roll_back(st);
    st->needsRecovery = err != errNone;
    return err;
}

Err journal_begin(DbState* st, int32_t origSize) {
    if (atomic_owner(st) != nullptr) return errNone;
    Err err = open_journal(st, origSize);
    if (err != errNone) {
        if (st->journal != nullptr) FILE_Close(&st->journal);
        journal_delete(st->ref);
    }
    return err;
}

Err journal_save(DbState* st, int32_t off, int32_t len, const uint8_t* data) {
    if (st->journal == nullptr || len <= 0 || in_atomic(st)) return errNone;
    std::vector<uint8_t> buf(size_t(kRecordHeader) + size_t(len < kJournalChunk ? len : kJournalChunk));
    while (len > 0) {
        int32_t n = len < kJournalChunk ? len : kJournalChunk;
        uint8_t* body = buf.data() + kRecordHeader;
        if (data != nullptr)
            std::memcpy(body, data, size_t(n));
        else if (!read_at(st->ref, off, body, n))
            return errFileReadShort;
        put32(buf.data(), uint32_t(off));
        put32(buf.data() + 4, uint32_t(n));
        put32(buf.data() + 8, record_crc(st->nonce, buf.data(), body, n));
        Err err = write_journal(st, buf.data(), kRecordHeader + n);
        if (err != errNone) return err;
        off += n;
        len -= n;
        if (data != nullptr) data += n;
    }
    return errNone;
}

Err journal_sync(DbState* st) {
    if (st->journal == nullptr || in_atomic(st)) return errNone;
    return FILE_Flush(st->journal) == errNone ? errNone : errFileWriteFailed;
}

Err journal_finish(DbState* st) {
    if (atomic_owner(st) != nullptr) return errNone;
    if (FILE_Flush(st->ref) != errNone) return journal_fail(st, errFileWriteFailed);
    if (!retire_journal(st)) return journal_fail(st, errFileWriteFailed);
    return errNone;
}

Err journal_fail(DbState* st, Err err) {
    if (DbState* owner = atomic_owner(st)) {
        // The atomic operation stays open and its journal keeps guarding the
        // file; its commit undoes everything and reports the failure.
        if (owner->atomicFailed == errNone) owner->atomicFailed = err;
        return err;
    }
    undo_now(st);
    return err;
}

Err abandon_changes(DbState* st) {
    if (st->journal == nullptr && !in_atomic(st)) return errNone;
    return undo_now(st);
}

} // namespace dbase

using namespace dbase;

Err DB_BeginAtomic(DbRef* db) {
    Err err = errNone;
    DbState* st = state_of(db, &err);
    if (st == nullptr) return err;
    if (in_atomic(st)) {
        ++st->atomicDepth;
        return errNone;
    }
    // Another opener's operation already guards the file.
    if (atomic_owner(st) != nullptr) return errDbRun;
    int32_t size = file_size(db);
    if (size < 0) return errFileReadShort;
    int32_t keep = FILE_Tell(db);
    err = journal_begin(st, size);
    // A journaled file is worked on in memory until the commit.
    bool imaged = err == errNone && st->journal != nullptr && image_begin(st, size);
    if (err == errNone) err = journal_save(st, 0, size, imaged ? st->image : nullptr);
    if (err == errNone) err = journal_sync(st);
    FILE_Seek(db, keep, fileSeekStart);
    if (err != errNone) {
        image_drop(st);
        if (st->journal != nullptr) FILE_Close(&st->journal);
        journal_delete(db);
        return err;
    }
    st->atomicDepth = 1;
    st->atomicFailed = errNone;
    return errNone;
}

Err DB_CommitAtomic(DbRef* db) {
    Err err = errNone;
    DbState* st = state_of(db, &err);
    if (st == nullptr) return err;
    if (!in_atomic(st)) return errDbRun;
    if (--st->atomicDepth > 0) return st->atomicFailed;
    if (st->atomicFailed != errNone) {
        err = st->atomicFailed;
        st->atomicFailed = errNone;
        undo_now(st);
        return err;
    }
    if (image_write_back(st) != errNone || FILE_Flush(db) != errNone || !retire_journal(st)) {
        undo_now(st);
        return errFileWriteFailed;
    }
    return errNone;
}

Err DB_RollbackAtomic(DbRef* db) {
    Err err = errNone;
    DbState* st = state_of(db, &err);
    if (st == nullptr) return err;
    if (!in_atomic(st)) return errDbRun;
    if (--st->atomicDepth > 0) {
        // Only the outermost level acts; it must not commit any more.
        if (st->atomicFailed == errNone) st->atomicFailed = errFail;
        return errNone;
    }
    st->atomicFailed = errNone;
    return undo_now(st) == errNone ? errNone : errDbJournal;
}
