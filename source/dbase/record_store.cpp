// Reading and writing the records of an open data store.
#include "source/dbase/record_store.h"

#include <cstring>
#include <vector>

namespace {

// Whether the store's record list can be trusted: 0, or the database error
// (errDbDamaged above all), so that a damaged store is reported as such and
// never read as missing or blank records. A file that is not a database
// yet (a new store) passes; the operations themselves say what they make
// of it.
Err sound(DbRef* db) {
    // A file that is not a database yet counts as sound, so a new store can get its first record.
    // Any other result of the check, errDbDamaged included, stops the caller.
    Err err = DB_CheckStructure(db);
    return err == errDbNotDatabase ? errNone : err;
}

// The whole of record index, read into bytes. 0, 0xFFFF when the record is
// beyond the count, or the database error.
Err read_whole(DbRef* db, uint16_t index, std::vector<uint8_t>& bytes) {
    Err err = sound(db);
    if (err != errNone) return err;
    // Record 0 is the header, so asking for it in a store with no records fails here as well.
    if (index >= DB_RecordCount(db)) return errFail;
    // A zero-length record gives empty bytes without reading from the database.
    bytes.assign(size_t(DB_RecordSize(db, index)), 0);
    if (bytes.empty()) return errNone;
    return DB_ReadRecord(db, index, 0, int32_t(bytes.size()), bytes.data());
}

// Writes bytes as the whole of record index, resizing it first when its
// size differs; the two steps are all-or-nothing.
Err write_whole(DbRef* db, uint16_t index, const uint8_t* bytes, int32_t size) {
    // When the size is unchanged, one plain write is enough and there is nothing to undo.
    // Otherwise the resize and the write share one atomic operation, so a failed write rolls the
    // record back to its old size and bytes. A size of 0 only resizes.
    if (DB_RecordSize(db, index) == size) return DB_WriteRecord(db, index, 0, size, bytes);
    Err err = DB_BeginAtomic(db);
    if (err != errNone) return err;
    err = DB_ResizeRecord(db, index, size, nullptr);
    if (err == errNone && size > 0) err = DB_WriteRecord(db, index, 0, size, bytes);
    if (err != errNone) {
        DB_RollbackAtomic(db);
        return err;
    }
    return DB_CommitAtomic(db);
}

} // namespace

bool SAFE_StoreTypeAccepted(FourCC type, FourCC creator) {
    return creator == kStoreCreator && (type == kStoreType || type == kStoreTypeSync);
}

Err SAFE_HeaderRead(DbRef* db, StoreHeader* head, char* text, int32_t textSize) {
    // Head and text are cleared first, so every failure leaves a zeroed head and an empty text.
    std::memset(head, 0, sizeof *head);
    if (text != nullptr && textSize > 0) text[0] = '\0';
    std::vector<uint8_t> rec;
    Err err = read_whole(db, 0, rec);
    if (err != errNone) return err;
    // A record shorter than the head gives errFail in place of the unpack's own result.
    if (SAFE_HeadUnpack(rec.data(), int32_t(rec.size()), head) != errNone) return errFail;
    SAFE_HeaderTextFrom(rec.data(), int32_t(rec.size()), text, textSize);
    return errNone;
}

Err SAFE_HeaderWrite(DbRef* db, const StoreHeader* head, const char* text) {
    size_t len = text != nullptr ? std::strlen(text) : 0;
    // The record is head, text and one NUL. For example, text "#NM#a" gives kStoreHeadSize + 6
    // bytes. The vector is zero-filled, so an empty text still ends in a NUL.
    std::vector<uint8_t> rec(size_t(kStoreHeadSize) + len + 1, 0);
    SAFE_HeadPack(head, rec.data());
    if (len > 0) std::memcpy(rec.data() + kStoreHeadSize, text, len);
    // The record is built before the check, but nothing is written into a damaged store.
    Err err = sound(db);
    if (err != errNone) return err;
    // In an empty store, record 0 is inserted and filled as one atomic step, so the store never
    // keeps a blank header record.
    if (DB_RecordCount(db) == 0) {
        err = DB_BeginAtomic(db);
        if (err != errNone) return err;
        err = DB_InsertRecords(db, 0, int32_t(rec.size()), 1, nullptr);
        if (err == errNone) err = DB_WriteRecord(db, 0, 0, int32_t(rec.size()), rec.data());
        if (err != errNone) {
            DB_RollbackAtomic(db);
            return err;
        }
        return DB_CommitAtomic(db);
    }
    return write_whole(db, 0, rec.data(), int32_t(rec.size()));
}

Err SAFE_HeadWrite(DbRef* db, const StoreHeader* head) {
    Err err = sound(db);
    if (err != errNone) return err;
    // Writes in place without resizing, so the text after the head is kept. A record too short to
    // hold the head is refused.
    if (DB_RecordCount(db) == 0 || DB_RecordSize(db, 0) < kStoreHeadSize) return errFail;
    uint8_t block[kStoreHeadSize];
    SAFE_HeadPack(head, block);
    return DB_WriteRecord(db, 0, 0, kStoreHeadSize, block);
}

Err SAFE_EntryRead(DbRef* db, uint16_t index, char* const out[kEntryStrings],
                   const int32_t outSizes[kEntryStrings]) {
    // All outputs are emptied before any check, so every failure leaves empty strings behind.
    for (int32_t n = 0; n < kEntryStrings; ++n)
        if (out[n] != nullptr && outSizes[n] > 0) out[n][0] = '\0';
    // Record 0 is the header and is never read as an entry.
    if (index == 0) return errFail;
    std::vector<uint8_t> rec;
    Err err = read_whole(db, index, rec);
    if (err != errNone) return err;
    for (int32_t n = 0; n < kEntryStrings; ++n)
        if (out[n] != nullptr) SAFE_EntryField(rec.data(), int32_t(rec.size()), n, out[n], outSizes[n]);
    return errNone;
}

Err SAFE_EntryWrite(DbRef* db, uint16_t index, const char* const strings[kEntryStrings]) {
    Err err = sound(db);
    if (err != errNone) return err;
    if (index == 0 || index >= DB_RecordCount(db)) return errFail;
    // The size comes from the strings. For example, title "ab" with ten null fields gives 3 + 10 =
    // 13 bytes.
    std::vector<uint8_t> rec(size_t(SAFE_EntrySize(strings)));
    SAFE_EntryCompose(strings, rec.data(), int32_t(rec.size()));
    return write_whole(db, index, rec.data(), int32_t(rec.size()));
}

Err SAFE_EntryAppendHashText(DbRef* db, const char* line, uint16_t* index) {
    // Runs in two passes: a size query with a null buffer, then the conversion into a buffer of
    // exactly that size.
    std::vector<uint8_t> rec(size_t(SAFE_EntryFromHashText(line, nullptr, 0)));
    SAFE_EntryFromHashText(line, rec.data(), int32_t(rec.size()));
    Err err = sound(db);
    if (err != errNone) return err;
    // The new entry goes after the last record. The insert and the write are undone together when
    // either fails.
    uint16_t at = DB_RecordCount(db);
    err = DB_BeginAtomic(db);
    if (err != errNone) return err;
    err = DB_InsertRecords(db, at, int32_t(rec.size()), 1, nullptr);
    if (err == errNone) err = DB_WriteRecord(db, at, 0, int32_t(rec.size()), rec.data());
    if (err != errNone) {
        DB_RollbackAtomic(db);
        return err;
    }
    err = DB_CommitAtomic(db);
    // index is set only after the commit has succeeded.
    if (err == errNone && index != nullptr) *index = at;
    return err;
}

int16_t SAFE_EntryCompareRecords(const void* a, int32_t aSize, const void* b, int32_t bSize,
                                 uintptr_t) {
    return SAFE_EntryCompare(static_cast<const uint8_t*>(a), aSize, static_cast<const uint8_t*>(b),
                             bSize);
}

// Sorting starts at record 1, so the header stays record 0. The user value 0 is ignored by the
// compare.
Err SAFE_EntriesSort(DbRef* db) { return DB_SortFrom(db, 1, SAFE_EntryCompareRecords, 0); }

Err SAFE_StoreCategoryGet(DbRef* db, uint16_t* category, bool* isPrivate) {
    uint16_t flags = 0, cat = 0;
    Err err = DB_RecordGetAttr(db, 0, &flags, &cat);
    // On failure, both outputs read as category 0 and not private.
    if (category != nullptr) *category = err == errNone ? cat : 0;
    if (isPrivate != nullptr) *isPrivate = err == errNone && (flags & dbRecSecret) != 0;
    return err;
}

Err SAFE_StoreCategorySet(DbRef* db, uint16_t category, bool isPrivate) {
    if (category >= kStoreCategoryCount) return errFail;
    uint16_t flags = 0;
    Err err = DB_RecordGetAttr(db, 0, &flags, nullptr);
    if (err != errNone) return err;
    // Only the secret bit follows isPrivate; the other flags read just before are written back as
    // they were.
    flags = uint16_t(isPrivate ? flags | dbRecSecret : flags & ~dbRecSecret);
    return DB_RecordSetAttr(db, 0, &flags, &category);
}
