// Palm database files: reading record data, held records and writes into
// records.
#include "vesk/plat_src/file/dbase_internal.h"

#include "vesk/common/memory.h"

#include <cstring>

namespace dbase {
namespace {

constexpr const char* kSrc = "../vesk/plat_src/file/dbase";
// The fill buffer starts at the smaller of the fill length and this size, and halves on each
// failed allocation while it is still at least kFillBufferMin bytes.
constexpr int32_t kFillBuffer = 32767;
constexpr int32_t kFillBufferMin = 2050;

// Puts the file position back where FILE_Tell found it; a negative saved position seeks to the
// start.
void restore(DbRef* db, int32_t keep) { FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart); }

// Where the held part of rec starts in the file now, after checking that
// [offset, offset + length) lies inside the held part and inside the
// record as it is now. -1 when it does not.
int32_t held_target(DbRecord* rec, int32_t offset, int32_t length, DbState** stOut) {
    if (rec == nullptr || rec->db == nullptr) return -1;
    if (offset < 0 || length <= 0 || offset > rec->length || length > rec->length - offset)
        return -1;
    Err err = errNone;
    DbState* st = state_of(rec->db, &err);
    if (st == nullptr) return -1;
    int32_t at = 0, size = 0;
    if (!record_span(st, rec->index, &at, &size)) return -1;
    // The span is looked up again because the record may have shrunk since it was held; the held
    // copy plus the range must still fit in the record's current size.
    if (rec->heldOffset + offset + length > size) return -1;
    *stOut = st;
    return at + rec->heldOffset + offset;
}

} // namespace

// Unlinks every held record and clears its db, so a later DB_ReleaseRecord only frees its memory
// and does not walk the list.
void detach_held(DbState* st) {
    while (st->held != nullptr) {
        DbRecord* r = st->held;
        st->held = r->nextHeld;
        r->nextHeld = nullptr;
        r->db = nullptr;
    }
    st->ref->dbHeldIndex = -1;
}

} // namespace dbase

using namespace dbase;

// Reads at most up to the record's end: with size 10, offset 4 and length 20, only 6 bytes are
// read. An offset at or past the end fails.
Err DB_ReadRecord(DbRef* db, uint16_t index, int32_t offset, int32_t length, void* dest) {
    if (length <= 0) return errDbNothingToRead;
    Err err = errNone;
    DbState* st = state_of(db, &err);
    if (st == nullptr) return err;
    if (is_damaged(st)) return errDbDamaged;
    int32_t at = 0, size = 0;
    bool ok = record_span(st, index, &at, &size) && offset >= 0 && offset < size;
    if (ok) {
        int32_t n = length < size - offset ? length : size - offset;
        ok = read_at(db, at + offset, dest, n);
    }
    return ok ? errNone : errFileReadShort;
}

void* DB_GetRecord(DbRecord** out, DbRef* db, uint16_t index, int32_t offset, int32_t length) {
    *out = nullptr;
    Err err = errNone;
    DbState* st = state_of(db, &err);
    // Only the record named in dbHeldIndex is refused; dbHeldIndex records just the first record
    // held when none was.
    if (st == nullptr || db->dbHeldIndex == int32_t(index) || is_damaged(st)) return nullptr;
    int32_t at = 0, size = 0;
    if (!record_span(st, index, &at, &size) || offset < 0 || offset >= size || length < 0)
        return nullptr;
    // A length of 0, or one past the end, takes the rest of the record: with size 100 and offset
    // 30, both give 70.
    int32_t len = (length == 0 || length > size - offset) ? size - offset : length;
    DbRecord* rec = nullptr;
    void* copy = nullptr;
    if (MEM_Alloc(&rec, int32_t(sizeof(DbRecord)), 0, true, 0, kSrc, __LINE__) != errNone)
        return nullptr;
    if (MEM_Alloc(&copy, len, 0, false, memHandle, kSrc, __LINE__) != errNone ||
        !read_at(db, at + offset, MEM_HandleLock(copy), len)) {
        MEM_Free(&copy, memHandle, kSrc, __LINE__);
        MEM_Free(&rec, 0, kSrc, __LINE__);
        return nullptr;
    }
    rec->db = db;
    rec->index = index;
    rec->dataOffset = at;
    rec->heldOffset = offset;
    rec->length = len;
    rec->copy = copy;
    // New records go to the front of the state's held list, which DB_ReleaseRecord and detach_held
    // walk.
    rec->nextHeld = st->held;
    st->held = rec;
    if (db->dbHeldIndex < 0) db->dbHeldIndex = index;
    *out = rec;
    return MEM_HandleLock(copy);
}

Err DB_ReleaseRecord(DbRecord** var) {
    DbRecord* rec = *var;
    if (rec == nullptr) return errNone;
    if (rec->db != nullptr) {
        auto* st = static_cast<DbState*>(rec->db->dbPrivate);
        // Clears dbHeldIndex only when this record is the one it names, so DB_GetRecord can hold
        // that index again.
        if (rec->db->dbHeldIndex == int32_t(rec->index)) rec->db->dbHeldIndex = -1;
        if (st != nullptr) {
            for (DbRecord** p = &st->held; *p != nullptr; p = &(*p)->nextHeld) {
                if (*p == rec) {
                    *p = rec->nextHeld;
                    break;
                }
            }
        }
    }
    MEM_Free(&rec->copy, memHandle, kSrc, __LINE__);
    MEM_Free(&rec, 0, kSrc, __LINE__);
    *var = nullptr;
    return errNone;
}

Err DB_RecordWrite(DbRecord* rec, int32_t offset, const void* source, int32_t length) {
    if (rec == nullptr || source == nullptr) return 1;
    // A length of 0 means from offset to the end of the held copy.
    if (length == 0) length = rec->length - offset;
    DbState* st = nullptr;
    int32_t target = held_target(rec, offset, length, &st);
    if (target < 0) return 1;
    DbRef* db = rec->db;
    int32_t keep = FILE_Tell(db);
    // The file is written first, and the file position is restored whether or not the write
    // worked.
    bool ok = write_at(db, target, source, length);
    restore(db, keep);
    if (!ok) return 1;
    // The held copy is updated only after the file write succeeded, so copy and file stay equal on
    // failure.
    std::memmove(static_cast<uint8_t*>(MEM_HandleLock(rec->copy)) + offset, source, size_t(length));
    return errNone;
}

Err DB_RecordFill(DbRecord* rec, int32_t offset, uint8_t value, int32_t length) {
    if (rec == nullptr) return errFileWriteFailed;
    if (length == 0) length = rec->length - offset;
    DbState* st = nullptr;
    int32_t target = held_target(rec, offset, length, &st);
    if (target < 0) return errFileWriteFailed;
    DbRef* db = rec->db;
    int32_t keep = FILE_Tell(db);
    int32_t bufSize = length < kFillBuffer ? length : kFillBuffer;
    uint8_t* buf = nullptr;
    // For 100000 bytes the sizes tried are 32767, 16383, 8191 and 4095; the next, 2047, is below
    // the minimum, so the loop stops with no buffer.
    while (bufSize >= kFillBufferMin &&
           MEM_Alloc(&buf, bufSize, 0, false, 0, kSrc, __LINE__) != errNone)
        bufSize /= 2;
    bool ok = true;
    if (buf != nullptr) {
        std::memset(buf, value, size_t(bufSize));
        // Writes the filled buffer in buffer-sized pieces; the last piece is shorter when length
        // is not a multiple of bufSize.
        for (int32_t done = 0; ok && done < length;) {
            int32_t n = length - done < bufSize ? length - done : bufSize;
            ok = write_at(db, target + done, buf, n);
            done += n;
        }
        MEM_Free(&buf, 0, kSrc, __LINE__);
    } else {
        // Without any buffer, the fill goes out one byte per write.
        for (int32_t done = 0; ok && done < length; ++done) ok = write_at(db, target + done, &value, 1);
    }
    restore(db, keep);
    if (!ok) return errFileWriteFailed;
    std::memset(static_cast<uint8_t*>(MEM_HandleLock(rec->copy)) + offset, value, size_t(length));
    return errNone;
}

Err DB_WriteRecord(DbRef* db, uint16_t index, int32_t offset, int32_t length,
                   const void* source) {
    Err err = errNone;
    DbState* st = state_of(db, &err);
    if (st == nullptr) return err;
    // Writes go straight to the file and do not update any held copy; the record named in
    // dbHeldIndex is refused.
    if (db->dbHeldIndex == int32_t(index) || source == nullptr) return errDbCannotHold;
    int32_t keep = FILE_Tell(db);
    // A write into a damaged list could land anywhere.
    if (is_damaged(st)) {
        restore(db, keep);
        return errDbDamaged;
    }
    int32_t at = 0, size = 0;
    bool inside = record_span(st, index, &at, &size) && offset >= 0 && offset < size;
    if (inside && length == 0) length = size - offset;
    // Unlike DB_ReadRecord, a write that would pass the record's end is refused rather than
    // shortened.
    inside = inside && length > 0 && length <= size - offset;
    if (!inside) {
        restore(db, keep);
        return errDbCannotHold;
    }
    bool ok = write_at(db, at + offset, source, length);
    restore(db, keep);
    return ok ? errNone : errFileWriteFailed;
}
