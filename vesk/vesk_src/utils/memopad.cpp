// The handheld memo pad's database: appending text to memos and reading
// memos back.
#include "vesk/vesk_src/utils/memopad.h"

#include "vesk/common/memory.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kSrc = "../vesk/plat_src/file/memopad";

// Texts beyond this length are refused before any size arithmetic: no memo
// comes near it, and the record sizes stay far from overflowing.
constexpr size_t kTextMax = INT32_MAX / 4;

// The memo database's file name on volume 0, or null when there is none.
const char* memo_file_name() {
    for (const char* name : kMemoDbNames)
        if (FILE_Exists(volDocuments, kMemoDir, name)) return name;
    return nullptr;
}

// Opens the memo database in mode and checks that it is a sound database.
// The existence check comes first because the write modes of FILE_Open
// create a missing file, and a memo database must never be made up here.
Err open_memo_db(DbRef** out, int16_t mode) {
    *out = nullptr;
    const char* name = memo_file_name();
    if (name == nullptr) return errMemoNoDatabase;
    DbRef* db = nullptr;
    Err err = FILE_Open(&db, volDocuments, kMemoDir, name, mode);
    if (err != errNone) return err;
    err = DB_CheckStructure(db);
    if (err != errNone) {
        FILE_Close(&db);
        return err;
    }
    *out = db;
    return errNone;
}

// The text to append: text itself, or the format expanded into a buffer of
// formatSize bytes that *owned receives (the caller wipes and frees it).
Err expand_text(const char* text, int32_t formatSize, FmtArgs args, char** owned,
                const char** out) {
    *owned = nullptr;
    *out = text != nullptr ? text : "";
    if (formatSize <= 0) return errNone;
    char* buf = nullptr;
    if (MEM_Alloc(&buf, formatSize, 0, true, 0, kSrc, __LINE__) != errNone)
        return errMemoNoDatabase;
    STR_VPrintf(buf, formatSize, *out, args);
    *owned = buf;
    *out = buf;
    return errNone;
}

void wipe_and_free(char** buf) {
    if (*buf == nullptr) return;
    explicit_bzero(*buf, size_t(MEM_PtrSize(*buf)));
    MEM_Free(buf, 0, kSrc, __LINE__);
}

// Whether record index begins with the title and a line feed. Only those
// bytes are read.
bool has_title(DbRef* db, uint16_t index, const char* title, int32_t titleLen) {
    std::vector<char> head(size_t(titleLen) + 1);
    if (DB_ReadRecord(db, index, 0, titleLen + 1, head.data()) != errNone) return false;
    return std::memcmp(head.data(), title, size_t(titleLen)) == 0 && head[size_t(titleLen)] == '\n';
}

// Searches from the last memo to the first for the one to append to.
// *target is its index, or -1 when a new memo must be started: no memo
// carries the title, or the last one that does has no room for length more
// bytes. Deleted and private memos are never written to.
//
// The first line must equal the title, not merely begin with it: a store
// called "Bank" must not add its rows to the user's own memo "Bank hours".
Err find_target(DbRef* db, const char* title, int32_t length, int32_t* target) {
    *target = -1;
    const int32_t titleLen = int32_t(std::strlen(title));
    for (int32_t i = int32_t(DB_RecordCount(db)) - 1; i >= 0; --i) {
        const uint16_t index = uint16_t(i);
        const int32_t size = DB_RecordSize(db, index);
        if (size < titleLen + 2) continue;
        uint16_t flags = 0;
        Err err = DB_RecordGetAttr(db, index, &flags, nullptr);
        if (err != errNone) return err;
        if ((flags & (dbRecDeleted | dbRecSecret)) != 0) continue;
        if (!has_title(db, index, title, titleLen)) continue;
        if (size + length < kMemoMaxSize) *target = i;
        return errNone;
    }
    return errNone;
}

// Where a new memo goes: at the end, but before the run of deleted records
// that closes the database.
//
// A deleted record is the reusable place the search remembers, and it is
// reused as a position only: its contents are never overwritten. The
// handheld still has to learn at the next synchronisation that the memo
// was deleted (and may keep it archived), which a record turned into a
// fresh memo would hide from it. Inserting just before the deleted run
// keeps the order the handheld keeps itself, new records ahead of the
// deleted ones.
Err insert_position(DbRef* db, uint16_t* at) {
    uint16_t pos = DB_RecordCount(db);
    while (pos > 0) {
        uint16_t flags = 0;
        Err err = DB_RecordGetAttr(db, uint16_t(pos - 1), &flags, nullptr);
        if (err != errNone) return err;
        if ((flags & dbRecDeleted) == 0) break;
        --pos;
    }
    *at = pos;
    return errNone;
}

Err mark_changed(DbRef* db, uint16_t index) {
    uint16_t flags = 0;
    Err err = DB_RecordGetAttr(db, index, &flags, nullptr);
    if (err != errNone) return err;
    flags = uint16_t(flags | dbRecDirty);
    return DB_RecordSetAttr(db, index, &flags, nullptr);
}

// Grows memo index by the text and writes it, with its NUL, over the old
// terminating NUL. A record from elsewhere that lacks the NUL keeps its
// last character: the text then goes after it. The memo is marked changed,
// or the handheld would never be given the added text.
Err append_to(DbRef* db, uint16_t index, const char* text, int32_t length) {
    const int32_t size = DB_RecordSize(db, index);
    char last = 0;
    Err err = DB_ReadRecord(db, index, size - 1, 1, &last);
    if (err != errNone) return err;
    const int32_t at = last == '\0' ? size - 1 : size;
    err = DB_ResizeRecord(db, index, at + length + 1, nullptr);
    if (err == errNone) err = DB_WriteRecord(db, index, at, length + 1, text);
    if (err == errNone) err = mark_changed(db, index);
    return err;
}

// Inserts a new memo at index at: the title and a line feed when there is
// a title, then the text and its NUL; marked changed.
Err insert_memo(DbRef* db, uint16_t at, const char* title, const char* text, int32_t length) {
    const int32_t titleLen = title != nullptr ? int32_t(std::strlen(title)) : 0;
    const int32_t head = title != nullptr ? titleLen + 1 : 0;
    Err err = DB_InsertRecords(db, at, head + length + 1, 1, nullptr);
    if (err == errNone && title != nullptr) {
        err = DB_WriteRecord(db, at, 0, titleLen, title);
        if (err == errNone) err = DB_WriteRecord(db, at, titleLen, 1, "\n");
    }
    if (err == errNone) err = DB_WriteRecord(db, at, head, length + 1, text);
    if (err == errNone) err = mark_changed(db, at);
    return err;
}

// Adds the text to the open memo database inside one atomic operation.
Err append_text(DbRef* db, const char* title, uint32_t flags, const char* text, int32_t length) {
    int32_t target = -1;
    if (title != nullptr && (flags & memoAppendNew) == 0) {
        Err err = find_target(db, title, length, &target);
        if (err != errNone) return err;
    }
    uint16_t at = 0;
    if (target < 0) {
        Err err = insert_position(db, &at);
        if (err != errNone) return err;
    }
    Err err = DB_BeginAtomic(db);
    if (err != errNone) return err;
    err = target >= 0 ? append_to(db, uint16_t(target), text, length)
                      : insert_memo(db, at, title, text, length);
    if (err == errNone) return DB_CommitAtomic(db);
    DB_RollbackAtomic(db);
    return err;
}

} // namespace

Err DB_MemoVAppend(const char* title, int32_t formatSize, uint32_t flags, const char* text,
                   FmtArgs args) {
    // An empty title is no title: a memo that starts with an empty line is
    // nobody's export, and none should be made.
    if (title != nullptr && title[0] == '\0') title = nullptr;
    if (title != nullptr && std::strlen(title) > kTextMax) return errDbCannotGrow;
    char* owned = nullptr;
    const char* body = nullptr;
    Err err = expand_text(text, formatSize, args, &owned, &body);
    if (err != errNone) return err;
    const size_t length = std::strlen(body);
    DbRef* db = nullptr;
    if (length > kTextMax)
        err = errDbCannotGrow;
    else
        err = open_memo_db(&db, fileModeReadWrite);
    if (err == errNone) err = append_text(db, title, flags, body, int32_t(length));
    FILE_Close(&db);
    wipe_and_free(&owned);
    return err;
}

Err DB_MemoOpen(DbRef** out) {
    return open_memo_db(out, fileModeRead);
}

uint16_t DB_MemoCount(DbRef* db) {
    return DB_RecordCount(db);
}

Err DB_MemoRead(DbRef* db, uint16_t index, char** text, int32_t* length, uint16_t* flags) {
    if (text != nullptr) *text = nullptr;
    uint16_t recFlags = 0;
    Err err = DB_RecordGetAttr(db, index, &recFlags, nullptr);
    if (err != errNone) return err;
    if (text != nullptr || length != nullptr) {
        const int32_t size = DB_RecordSize(db, index);
        char* buf = nullptr;
        err = MEM_Alloc(&buf, size + 1, 0, true, 0, kSrc, __LINE__);
        if (err != errNone) return err;
        if (size > 0) err = DB_ReadRecord(db, index, 0, size, buf);
        if (err != errNone) {
            wipe_and_free(&buf);
            return err;
        }
        if (length != nullptr) *length = int32_t(std::strlen(buf));
        if (text != nullptr)
            *text = buf;
        else
            wipe_and_free(&buf);
    }
    if (flags != nullptr) *flags = recFlags;
    return errNone;
}
