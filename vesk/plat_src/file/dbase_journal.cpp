// The rollback journal of the database layer and the atomic operations
// built on it.
//
// Journal file "<database>-journal", beside the database:
//   header (40 bytes): magic "VeskJrn2", nonce (u32), original size of the
//     database (u32), CRC-32 of the whole original database (u32), device
//     (u64) and inode (u64) of the database file, CRC-32 of bytes 0..35
//     (u32);
//   then records: offset (u32), length (u32), CRC-32 over the nonce, offset,
//     length and data (u32), then length bytes: what the database held at
//     that offset before the change.
// All numbers big-endian. A record is trusted only when its checksum holds,
// and the nonce ties records to their header, so a torn tail or the left
// overs of an older journal are never applied. Because the journal is
// flushed before the database is overwritten, a record that was torn never
// covers bytes that were changed.
//
// A journal is applied only to the file it was made for. The database may
// have been replaced since the crash (a sync copy, a copy from another
// device): replaying old bytes into it would make a mixture that readers
// accept. So before anything is written the replay is worked out: the file
// it would give must have the original size and CRC-32, and the database
// must still be the same host file (device and inode). On FAT and exFAT,
// whose inode numbers change when a card is mounted again, the contents
// alone decide, unless the records cover the whole original file (then
// they say nothing about which file this is). A journal that fails the
// check is renamed aside ("<database>-journal.stale", or ".stale2" and on
// when that is taken), never deleted, and reported on the debug channel
// REPO and by errDbJournalStale.
//
// Rolling back writes every trusted record back, cuts the database to its
// original size and flushes it; then the journal's magic is wiped (flushed:
// from then on the change is final either way) and the file deleted.
//
// A change that completes wipes the magic the same way but keeps the file
// open for the next change of the same database, which writes its header
// and records over the old ones (their nonce no longer matches); the file
// is deleted when the last opener of the database closes (an opener that
// closes while another keeps the file wipes its contents). A journal holds
// the bytes of the database before the change (the plain records, before
// a store is enciphered), so it is overwritten with zeros, flushed and cut
// to nothing before it is deleted. Journal files are work files of the
// file system: they take slots of their own and never count against the
// callers' open files.
#include "vesk/plat_src/file/crc32.h"
#include "vesk/plat_src/file/dbase_internal.h"

#include "vesk/common/debug.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace dbase {
namespace {

constexpr char kMagic[8] = {'V', 'e', 's', 'k', 'J', 'r', 'n', '2'};
// The first format, without the identity of its database: never applied.
constexpr char kMagicV1[8] = {'V', 'e', 's', 'k', 'J', 'r', 'n', '1'};
constexpr int32_t kJournalHeader = 40;
constexpr int32_t kHeaderCrcAt = 36;
constexpr int32_t kStaleNames = 99;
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
void put64(uint8_t* p, uint64_t v) {
    put32(p, uint32_t(v >> 32));
    put32(p + 4, uint32_t(v));
}
uint64_t get64(const uint8_t* p) { return (uint64_t(get32(p)) << 32) | get32(p + 4); }

// Scratch that held database bytes is wiped before it is given back.
void wipe(std::vector<uint8_t>& buf) {
    if (!buf.empty()) explicit_bzero(buf.data(), buf.size());
}

// The host file behind an open database: device and inode, 0 when unknown.
struct HostId {
    uint64_t device;
    uint64_t inode;
};
HostId host_id(const DbRef* db) {
    struct stat st;
    if (db->hostFile < 0 || fstat(db->hostFile, &st) != 0) return HostId{0, 0};
    return HostId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

// What the journal knows of the database it was made for.
struct JournalHead {
    uint32_t nonce;
    int32_t origSize;
    uint32_t origCrc;
    HostId id;
};

// One trusted record: len bytes for offset off, kept at journal offset at.
struct Piece {
    int32_t off;
    int32_t len;
    int32_t at;
};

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

// Whether two open files are the same host file, by the same rule that
// keeps every opener's cached state in step (two spellings of one path are
// one file). Files of the RAM disk have no journal and never count as the
// same here.
bool same_file(const DbRef* a, const DbRef* b) {
    return a->hostPath[0] != '\0' && b->hostPath[0] != '\0' && FILE_SameFile(a, b);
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

// A database under a work-file name ("<file>-copying") is a copy still
// being written: nobody reads it until it is renamed into place, and
// whoever renames it flushes it first. Its changes need neither a journal
// nor flushes of their own; a crash leaves a work file that is thrown away.
bool scratch_file(const DbRef* db) {
    const char* path = FILE_HostPath(db);
    const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
    return slash != nullptr && FILE_IsWorkFileName(slash + 1);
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

// Whether another live state is in the middle of a change that st's
// journal file guards.
bool journal_active_elsewhere(const DbState* st) {
    for (const DbState* s = live_states; s != nullptr; s = s->nextLive)
        if (s != st && s->journal != nullptr && same_file(s->ref, st->ref)) return true;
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

// Overwrites the journal file with zeros, flushes it and cuts it to
// nothing, so that the bytes it saved do not stay on the disk once its name
// is gone. The magic goes first: a wipe cut short leaves no journal that
// would be applied.
void journal_wipe(int16_t volume, const char* dir, const char* name) {
    FileRef* j = nullptr;
    if (FILE_OpenWorkFile(&j, volume, dir, name, fileModeReadWrite) != errNone) return;
    int32_t size = FILE_Size(j);
    if (write_zeros(j, 0, size, nullptr) && FILE_Flush(j) == errNone)
        FILE_Truncate(j, 0);
    FILE_Close(&j);
}

// Deletes the journal file of db, wiped first. The openers of the same
// database that kept the file for their next change let go of it first,
// so that none goes on writing a journal that no longer has a name.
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
    journal_wipe(db->volume, dir, name);
    FILE_Delete(db->volume, dir, name);
}

// Checks the header of an open journal. True with what it knows of its
// database when it is intact.
bool read_header(FileRef* j, JournalHead* head) {
    uint8_t h[kJournalHeader];
    FILE_Seek(j, 0, fileSeekStart);
    if (FILE_Read(j, h, kJournalHeader) != kJournalHeader) return false;
    if (std::memcmp(h, kMagic, 8) != 0) return false;
    if (crc32_update(0, h, kHeaderCrcAt) != get32(h + kHeaderCrcAt)) return false;
    uint32_t size = get32(h + 12);
    if (size > 0x7FFFFFFFu) return false;
    head->nonce = get32(h + 8);
    head->origSize = int32_t(size);
    head->origCrc = get32(h + 16);
    head->id = HostId{get64(h + 20), get64(h + 28)};
    return true;
}

// Whether the journal is of the first format, whose database cannot be
// told.
bool is_first_format(FileRef* j) {
    uint8_t h[8];
    FILE_Seek(j, 0, fileSeekStart);
    return FILE_Read(j, h, 8) == 8 && std::memcmp(h, kMagicV1, 8) == 0;
}

// Collects the trusted records of j, in journal order; the first record
// that is torn or does not fit the original file ends them.
void trusted_pieces(FileRef* j, const JournalHead& head, std::vector<Piece>* pieces) {
    std::vector<uint8_t> buf(kRecordHeader + kJournalChunk);
    int32_t at = kJournalHeader;
    for (;;) {
        FILE_Seek(j, at, fileSeekStart);
        if (FILE_Read(j, buf.data(), kRecordHeader) != kRecordHeader) break;
        uint32_t off = get32(buf.data());
        uint32_t len = get32(buf.data() + 4);
        if (len == 0 || len > uint32_t(kJournalChunk) || off > uint32_t(head.origSize) ||
            len > uint32_t(head.origSize) - off)
            break;
        uint8_t* data = buf.data() + kRecordHeader;
        if (FILE_Read(j, data, int32_t(len)) != int32_t(len)) break;
        if (record_crc(head.nonce, buf.data(), data, int32_t(len)) != get32(buf.data() + 8)) break;
        pieces->push_back(Piece{int32_t(off), int32_t(len), at + kRecordHeader});
        at += kRecordHeader + int32_t(len);
    }
    wipe(buf);
}

// Whether the pieces cover every byte of [0, size).
bool covers_all(std::vector<Piece> pieces, int32_t size) {
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.off < b.off; });
    int32_t reached = 0;
    for (const Piece& p : pieces) {
        if (p.off > reached) return false;
        if (p.off + p.len > reached) reached = p.off + p.len;
    }
    return reached >= size;
}

// The CRC-32 of the file that replaying the pieces would give: the
// target's bytes (zeros past its end, as cutting to a longer length
// gives) under the pieces, later pieces over earlier ones, up to the
// original size. False when a read fails.
bool replayed_crc(FileRef* j, DbRef* target, const JournalHead& head,
                  const std::vector<Piece>& pieces, uint32_t* crc) {
    std::vector<uint8_t> buf(static_cast<size_t>(kJournalChunk));
    int32_t have = FILE_Size(target);
    bool ok = have >= 0;
    *crc = 0;
    for (int32_t pos = 0; ok && pos < head.origSize; pos += kJournalChunk) {
        int32_t n = head.origSize - pos < kJournalChunk ? head.origSize - pos : kJournalChunk;
        std::memset(buf.data(), 0, size_t(n));
        int32_t fromFile = have - pos < n ? have - pos : n;
        if (fromFile > 0) {
            FILE_Seek(target, pos, fileSeekStart);
            ok = FILE_Read(target, buf.data(), fromFile) == fromFile;
        }
        for (size_t k = 0; ok && k < pieces.size(); ++k) {
            const Piece& p = pieces[k];
            int32_t from = p.off > pos ? p.off : pos;
            int32_t to = p.off + p.len < pos + n ? p.off + p.len : pos + n;
            if (from >= to) continue;
            FILE_Seek(j, p.at + (from - p.off), fileSeekStart);
            ok = FILE_Read(j, buf.data() + (from - pos), to - from) == to - from;
        }
        if (ok) *crc = crc32_update(*crc, buf.data(), size_t(n));
    }
    wipe(buf);
    return ok;
}

// Whether the host keeps a file's inode number for the file's life. FAT
// and exFAT (memory cards, also through FUSE) make the numbers up anew when
// the card is mounted again, so there only the contents can tell.
bool lasting_inodes(const DbRef* db) {
    constexpr long kMsdos = 0x4d44, kExfat = 0x2011BAB0, kFuse = 0x65735546;
    struct statfs fs;
    if (fstatfs(db->hostFile, &fs) != 0) return false;
    long type = long(fs.f_type);
    return type != kMsdos && type != kExfat && type != kFuse;
}

// Whether the journal was made for the file db is open on now: replaying
// it must give back exactly the original file, and the database must be
// the same host file (device and inode). Where inode numbers do not last,
// the contents alone decide, unless the records cover all of the original
// file and so say nothing about which file this is.
bool journal_matches(FileRef* j, DbRef* db, const JournalHead& head,
                     const std::vector<Piece>& pieces) {
    uint32_t crc = 0;
    if (!replayed_crc(j, db, head, pieces, &crc) || crc != head.origCrc) return false;
    HostId now = host_id(db);
    if (now.device == head.id.device && now.inode == head.id.inode) return true;
    return !lasting_inodes(db) && !covers_all(pieces, head.origSize);
}

// Writes the pieces of j back into target and cuts target to its original
// size. False when target could not be written.
bool replay(FileRef* j, FileRef* target, const JournalHead& head,
            const std::vector<Piece>& pieces) {
    std::vector<uint8_t> buf(static_cast<size_t>(kJournalChunk));
    bool ok = true;
    for (size_t k = 0; ok && k < pieces.size(); ++k) {
        const Piece& p = pieces[k];
        FILE_Seek(j, p.at, fileSeekStart);
        ok = FILE_Read(j, buf.data(), p.len) == p.len && write_at(target, p.off, buf.data(), p.len);
    }
    wipe(buf);
    if (!ok || FILE_Truncate(target, head.origSize) != errNone) return false;
    return FILE_Flush(target) == errNone;
}

// Renames the journal of db aside (it does not belong to the file beside
// it) under the first free name of "<journal>.stale", "<journal>.stale2"
// and on, and reports it on REPO. False when it could not be renamed.
bool set_aside(const DbRef* db, const char* dir, const char* name) {
    char aside[kFileHostPathMax];
    bool moved = false;
    for (int32_t n = 1; !moved && n <= kStaleNames; ++n) {
        if (n == 1)
            STR_Printf(aside, sizeof aside, "%s.stale", name);
        else
            STR_Printf(aside, sizeof aside, "%s.stale%ld", name, long(n));
        if (FILE_Exists(db->volume, dir, aside)) continue;
        moved = FILE_Rename(db->volume, dir, name, aside) == errNone;
        if (!moved) break;
    }
    if (moved)
        DBG_Print(FCC("REPO"), 0, 0, 0,
                  "Journal %s does not belong to database %s: not applied, set aside as %s\n",
                  name, FILE_HostPath(db), aside);
    else
        DBG_Print(FCC("REPO"), 0, 0, 0,
                  "Journal %s does not belong to database %s: not applied, could not be set aside\n",
                  name, FILE_HostPath(db));
    return moved;
}

// Rolls back the journal of st's file, if one is there and belongs to it.
// Detaches held records, whose bytes and places are no longer what they
// were taken from. 0; errDbJournal when the rollback could not be done;
// errDbJournalStale when the journal was not the file's and was set aside
// (*settled tells whether it is out of the way now).
Err roll_back(DbState* st, bool* settled) {
    *settled = true;
    DbRef* db = st->ref;
    char dir[kFileHostPathMax];
    char name[kFileHostPathMax];
    if (!journal_location(db, dir, sizeof dir, name, sizeof name)) return errNone;
    if (!FILE_Exists(db->volume, dir, name)) return errNone;
    FileRef* j = nullptr;
    if (FILE_OpenWorkFile(&j, db->volume, dir, name, fileModeReadWrite) != errNone) {
        *settled = false;
        return errDbJournal;
    }
    JournalHead head{};
    if (!read_header(j, &head)) {
        bool old = is_first_format(j);
        FILE_Close(&j);
        if (old) {
            *settled = set_aside(db, dir, name);
            return errDbJournalStale;
        }
        // Torn before anything was changed, or already retired.
        journal_delete(db);
        return errNone;
    }
    std::vector<Piece> pieces;
    trusted_pieces(j, head, &pieces);
    if (!journal_matches(j, db, head, pieces)) {
        FILE_Close(&j);
        *settled = set_aside(db, dir, name);
        return errDbJournalStale;
    }
    FileRef* target = db;
    FileRef* own = nullptr;
    if (db->mode == fileModeRead) {
        const char* path = FILE_HostPath(db);
        const char* base = std::strrchr(path, '/') + 1;
        char dbDir[kFileHostPathMax];
        std::memcpy(dbDir, dir, std::strlen(dir) + 1);
        if (FILE_OpenWorkFile(&own, db->volume, dbDir, base, fileModeReadWrite) != errNone) {
            FILE_Close(&j);
            *settled = false;
            return errDbJournal;
        }
        target = own;
    }
    int32_t keep = FILE_Tell(db);
    bool ok = replay(j, target, head, pieces) && journal_invalidate(j);
    FILE_Close(&j);
    if (own != nullptr) FILE_Close(&own);
    if (!ok) {
        *settled = false;
        return errDbJournal;
    }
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

// The CRC-32 of the first size bytes of db's file as they are now (the
// image's when there is one). False when they cannot be read.
bool file_crc(DbRef* db, int32_t size, uint32_t* crc) {
    std::vector<uint8_t> buf(size_t(size < kJournalChunk ? (size > 0 ? size : 1) : kJournalChunk));
    bool ok = true;
    *crc = 0;
    for (int32_t pos = 0; ok && pos < size;) {
        int32_t n = size - pos < int32_t(buf.size()) ? size - pos : int32_t(buf.size());
        ok = read_at(db, pos, buf.data(), n);
        if (ok) *crc = crc32_update(*crc, buf.data(), size_t(n));
        pos += n;
    }
    wipe(buf);
    return ok;
}

Err open_journal(DbState* st, int32_t origSize) {
    if (scratch_file(st->ref)) return errNone;
    uint32_t origCrc = 0;
    if (!file_crc(st->ref, origSize, &origCrc)) return errFileReadShort;
    FileRef* j = st->spareJournal;
    st->spareJournal = nullptr;
    bool reused = j != nullptr;
    if (!reused) {
        char dir[kFileHostPathMax];
        char name[kFileHostPathMax];
        if (!journal_location(st->ref, dir, sizeof dir, name, sizeof name)) return errNone;
        Err err = FILE_OpenWorkFile(&j, st->ref->volume, dir, name, fileModeReadWrite);
        if (err != errNone) return err;
    }
    st->journal = j;
    st->journalSize = 0;
    st->nonce = next_nonce();
    if (!reused && FILE_Truncate(j, 0) != errNone) return errFileWriteFailed;
    HostId id = host_id(st->ref);
    uint8_t h[kJournalHeader] = {};
    std::memcpy(h, kMagic, 8);
    put32(h + 8, st->nonce);
    put32(h + 12, uint32_t(origSize));
    put32(h + 16, origCrc);
    put64(h + 20, id.device);
    put64(h + 28, id.inode);
    put32(h + kHeaderCrcAt, crc32_update(0, h, kHeaderCrcAt));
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
    bool settled = true;
    Err err = roll_back(st, &settled);
    st->needsRecovery = !settled;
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
    if (!journal_owned_elsewhere(st)) {
        journal_delete(st->ref);
        return;
    }
    // Another opener keeps the file for its next change, so it stays; but
    // what this opener's change saved in it must not outlive the change:
    // after a store is enciphered it would be the plain store beside the
    // enciphered one for as long as the other opener stays open. Only a
    // change in progress elsewhere still needs the file's contents.
    if (journal_active_elsewhere(st)) return;
    char dir[kFileHostPathMax];
    char name[kFileHostPathMax];
    if (journal_location(st->ref, dir, sizeof dir, name, sizeof name))
        journal_wipe(st->ref->volume, dir, name);
}

Err recover(DbState* st) {
    if (journal_owned_elsewhere(st)) return errNone;
    bool settled = true;
    Err err = roll_back(st, &settled);
    st->needsRecovery = !settled;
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
        if (err != errNone) {
            wipe(buf);
            return err;
        }
        off += n;
        len -= n;
        if (data != nullptr) data += n;
    }
    wipe(buf);
    return errNone;
}

Err journal_sync(DbState* st) {
    if (st->journal == nullptr || in_atomic(st)) return errNone;
    return FILE_Flush(st->journal) == errNone ? errNone : errFileWriteFailed;
}

Err journal_finish(DbState* st) {
    if (atomic_owner(st) != nullptr) return errNone;
    if (!scratch_file(st->ref) && FILE_Flush(st->ref) != errNone)
        return journal_fail(st, errFileWriteFailed);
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

Err DB_Recover(DbRef* db) {
    Err err = errNone;
    return state_of(db, &err) != nullptr ? errNone : err;
}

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
    if (image_write_back(st) != errNone || (!scratch_file(db) && FILE_Flush(db) != errNone) ||
        !retire_journal(st)) {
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
    Err undo = undo_now(st);
    return undo == errNone || undo == errDbJournalStale ? undo : errDbJournal;
}
