// Palm database files: the working image of an atomic operation, and the
// size and move helpers that work on either the image or the file.
#include "vesk/plat_src/file/dbase_internal.h"

#include "vesk/common/memory.h"

#include <cstdint>
#include <cstring>
#include <string.h>

namespace dbase {
namespace {

constexpr const char* kSrc = "../vesk/plat_src/file/dbase";
// Room kept beyond the file when the image is made, so that a batch of
// insertions rarely has to grow it.
constexpr int32_t kImageSlack = 256 * 1024;

void report(const ProgressRecord* progress, int32_t total, int32_t done) {
    if (progress != nullptr && progress->callback != nullptr)
        progress->callback(total + progress->totalBase, done + progress->doneBase, progress->user);
}

int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }

// Frees an image block, wiped first: after a decipher it holds every
// secret of the store in the clear.
void free_wiped(uint8_t** image, int32_t capacity) {
    if (*image != nullptr && capacity > 0) explicit_bzero(*image, size_t(capacity));
    MEM_Free(image, 0, kSrc, __LINE__);
}

void forget_span(DbState* st, int32_t i) { st->changed[i] = st->changed[--st->changedCount]; }

// Adds [from, to) to the changed spans: spans it touches are joined with
// it, and when all places are taken it is joined with the nearest span.
void mark_changed(DbState* st, int32_t from, int32_t to) {
    if (to <= from) return;
    for (int32_t i = 0; i < st->changedCount;) {
        const ImageSpan& s = st->changed[i];
        if (s.from <= to && from <= s.to) {
            from = min32(from, s.from);
            to = max32(to, s.to);
            forget_span(st, i);
        } else {
            ++i;
        }
    }
    if (st->changedCount == kImageSpans) {
        int32_t nearest = 0;
        int64_t best = INT64_MAX;
        for (int32_t i = 0; i < st->changedCount; ++i) {
            const ImageSpan& s = st->changed[i];
            int64_t gap = s.from >= to ? int64_t(s.from) - to : int64_t(from) - s.to;
            if (gap < best) {
                best = gap;
                nearest = i;
            }
        }
        from = min32(from, st->changed[nearest].from);
        to = max32(to, st->changed[nearest].to);
        forget_span(st, nearest);
    }
    st->changed[st->changedCount++] = ImageSpan{from, to};
}

// Makes the image hold at least end bytes. False when it cannot: the image
// is then written to the file and dropped, and the operation goes on in
// place (a failed write is the atomic operation's failure).
bool image_room(DbState* st, int64_t end) {
    if (st->image == nullptr) return false;
    if (end <= st->imageCapacity) return true;
    if (end <= kMemMaxBlock) {
        int64_t grown = int64_t(st->imageCapacity) * 2;
        if (grown < end) grown = end;
        if (grown > kMemMaxBlock) grown = kMemMaxBlock;
        // Moved by hand: a reallocation would free the old block unwiped.
        uint8_t* bigger = nullptr;
        if (MEM_Alloc(&bigger, int32_t(grown), 0, false, 0, kSrc, __LINE__) == errNone) {
            std::memcpy(bigger, st->image, size_t(st->imageSize));
            free_wiped(&st->image, st->imageCapacity);
            st->image = bigger;
            st->imageCapacity = int32_t(grown);
            return true;
        }
    }
    Err err = image_write_back(st);
    if (err != errNone && st->atomicFailed == errNone) st->atomicFailed = err;
    return false;
}

} // namespace

int32_t g_liveImages = 0;

DbState* image_of(const DbRef* db) {
    if (g_liveImages == 0 || db == nullptr) return nullptr;
    auto* st = static_cast<DbState*>(db->dbPrivate);
    if (st != nullptr && st->image != nullptr) return st;
    return shared_image(db);
}

bool image_begin(DbState* st, int32_t size, int32_t growth) {
    int64_t room = growth > kImageSlack ? growth : kImageSlack;
    if (size < 0 || int64_t(size) + room > kMemMaxBlock) return false;
    int32_t capacity = int32_t(size + room);
    if (MEM_Alloc(&st->image, capacity, 0, false, 0, kSrc, __LINE__) != errNone) return false;
    st->imageCapacity = capacity;
    st->imageSize = size;
    st->changedCount = 0;
    ++g_liveImages;
    DbRef* db = st->ref;
    int32_t keep = FILE_Tell(db);
    FILE_Seek(db, 0, fileSeekStart);
    bool ok = FILE_Read(db, st->image, size) == size || size == 0;
    FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
    if (!ok) image_drop(st);
    return ok;
}

Err image_write_back(DbState* st) {
    uint8_t* image = st->image;
    int32_t size = st->imageSize;
    if (image == nullptr) return errNone;
    // From here on every byte operation goes to the file.
    st->image = nullptr;
    --g_liveImages;
    DbRef* db = st->ref;
    int32_t keep = FILE_Tell(db);
    bool ok = true;
    for (int32_t i = 0; ok && i < st->changedCount; ++i) {
        int32_t from = st->changed[i].from;
        int32_t to = min32(st->changed[i].to, size);
        if (from < to) ok = write_at(db, from, image + from, to - from);
    }
    st->changedCount = 0;
    ok = ok && FILE_Truncate(db, size) == errNone;
    FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
    free_wiped(&image, st->imageCapacity);
    st->imageSize = 0;
    st->imageCapacity = 0;
    return ok ? errNone : errFileWriteFailed;
}

void image_drop(DbState* st) {
    if (st->image != nullptr) {
        free_wiped(&st->image, st->imageCapacity);
        --g_liveImages;
    }
    st->image = nullptr;
    st->imageSize = 0;
    st->imageCapacity = 0;
}

bool image_read(DbRef* db, DbState* st, int32_t off, void* buf, int32_t len) {
    int32_t got = off >= st->imageSize ? 0 : (st->imageSize - off < len ? st->imageSize - off : len);
    if (got > 0) std::memcpy(buf, st->image + off, size_t(got));
    // The position ends where a read of the file would leave it.
    FILE_Seek(db, off + got, fileSeekStart);
    return got == len;
}

bool image_write(DbRef* db, DbState* st, int32_t off, const void* buf, int32_t len) {
    // A file opened for reading cannot be written, image or not.
    if (db->mode == fileModeRead) return false;
    int64_t end = int64_t(off) + len;
    if (!image_room(st, end)) return write_at(db, off, buf, len);
    if (off > st->imageSize) std::memset(st->image + st->imageSize, 0, size_t(off - st->imageSize));
    std::memcpy(st->image + off, buf, size_t(len));
    mark_changed(st, min32(off, st->imageSize), int32_t(end));
    if (end > st->imageSize) st->imageSize = int32_t(end);
    FILE_Seek(db, int32_t(end), fileSeekStart);
    return true;
}

bool image_set_size(DbRef* db, DbState* st, int32_t length) {
    if (length < 0 || db->mode == fileModeRead) return false;
    if (!image_room(st, length)) return set_size(db, length);
    if (length > st->imageSize)
        std::memset(st->image + st->imageSize, 0, size_t(length - st->imageSize));
    mark_changed(st, st->imageSize, length);
    st->imageSize = length;
    return true;
}

bool image_move(DbRef* db, DbState* st, int32_t from, int32_t to, int32_t len) {
    if (int64_t(from) + len > st->imageSize || db->mode == fileModeRead) return false;
    int64_t end = int64_t(to) + len;
    if (!image_room(st, end)) return move_bytes(db, from, to, len, kCopyChunk, nullptr);
    if (to > st->imageSize) std::memset(st->image + st->imageSize, 0, size_t(to - st->imageSize));
    std::memmove(st->image + to, st->image + from, size_t(len));
    mark_changed(st, min32(to, st->imageSize), int32_t(end));
    if (end > st->imageSize) st->imageSize = int32_t(end);
    return true;
}

int32_t current_size(DbRef* db) {
    DbState* st = image_of(db);
    return st != nullptr ? st->imageSize : FILE_Size(db);
}

bool set_size(DbRef* db, int32_t length) {
    if (DbState* st = image_of(db)) return image_set_size(db, st, length);
    return FILE_Truncate(db, length) == errNone;
}

bool move_bytes(DbRef* db, int32_t from, int32_t to, int32_t len, int32_t chunk,
                const ProgressRecord* progress) {
    if (len <= 0 || from == to) return true;
    DbState* st = image_of(db);
    if (st == nullptr)
        return FILE_CopyRange(db, db, from, to, len, nullptr, chunk, progress) == errNone;
    // The same reports as a range copy of the file gives.
    report(progress, len, 0);
    bool ok = image_move(db, st, from, to, len);
    if (ok && progress != nullptr && progress->callback != nullptr) {
        int32_t piece = len < chunk ? len : chunk;
        for (int32_t done = piece; done < len; done += piece) report(progress, len, done);
        report(progress, len, len);
    }
    report(progress, len, len);
    return ok;
}

} // namespace dbase
