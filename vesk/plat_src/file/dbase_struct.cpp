// Palm database files: structural changes. Each one works out the new
// record list in memory, saves every byte it will overwrite in the journal,
// shifts the data, writes the new list in one piece and flushes. A change
// that rewrites most of the file works on an image of it in memory: the
// file is then read once, for the journal and the shift alike, and what
// changed is written back in one piece.
#include "vesk/plat_src/file/dbase_internal.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace dbase {
namespace {

constexpr int32_t kInfoOffsets = 52; // app info and sort info offsets

uint32_t get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void restore(DbRef* db, int32_t keep) { FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart); }

// Writes entries [first, first + n) of lay and, with withCount, the count
// in front of the list.
bool write_list(DbRef* db, const Layout& lay, int32_t first, int32_t n, bool withCount) {
    std::vector<uint8_t> raw(2 + size_t(n) * size_t(lay.entrySize));
    raw[0] = uint8_t(lay.count >> 8);
    raw[1] = uint8_t(lay.count);
    for (int32_t i = 0; i < n; ++i)
        encode_entry(lay, lay.entries[size_t(first + i)],
                     raw.data() + 2 + size_t(i) * size_t(lay.entrySize));
    if (withCount && first == 0)
        return write_at(db, kDbHeaderSize - 2, raw.data(), int32_t(raw.size()));
    if (!write_at(db, kDbHeaderSize + first * lay.entrySize, raw.data() + 2, n * lay.entrySize))
        return false;
    return !withCount || write_at(db, kDbHeaderSize - 2, raw.data(), 2);
}

// Moves the app info and sort info offsets of the header along with the
// bytes they point at. shift(x) gives the new place of byte x.
template <class F> bool shift_info_offsets(DbRef* db, const Layout& lay, F shift) {
    uint8_t b[8];
    if (!read_at(db, kInfoOffsets, b, 8)) return false;
    bool changed = false;
    for (int k = 0; k < 2; ++k) {
        uint32_t x = get32(b + 4 * k);
        if (x < uint32_t(lay.listEnd) || x > uint32_t(lay.fileSize)) continue;
        uint32_t y = uint32_t(shift(int32_t(x)));
        if (y != x) {
            put32(b + 4 * k, y);
            changed = true;
        }
    }
    return !changed || write_at(db, kInfoOffsets, b, 8);
}

// The journal and the common frame of every structural change.
struct Change {
    DbState* st;
    DbRef* db;
    int32_t keep;
    Err err;
    bool imaged; // working on an image made for this change
};

Change change_start(DbRef* db) {
    Change c{nullptr, db, -1, errNone, false};
    c.st = state_of(db, &c.err);
    if (c.st != nullptr) c.keep = FILE_Tell(db);
    return c;
}

struct Range {
    int32_t from;
    int32_t to;
};

// Saves the header's info offsets and the ranges a change of a file of
// origSize bytes will overwrite, then flushes the journal. When the ranges
// are most of the file, the change (which may grow the file by growth
// bytes) is made on an image.
Err guard(Change& c, int32_t origSize, int32_t growth, std::initializer_list<Range> ranges) {
    int64_t saved = 0;
    for (Range r : ranges) saved += r.to > r.from ? r.to - r.from : 0;
    if (saved > 0 && saved * 2 >= origSize && atomic_owner(c.st) == nullptr &&
        image_of(c.db) == nullptr)
        c.imaged = image_begin(c.st, origSize, growth);
    Err err = journal_begin(c.st, origSize);
    if (err == errNone && origSize >= kInfoOffsets + 8)
        err = journal_save(c.st, kInfoOffsets, 8, nullptr);
    for (Range r : ranges)
        if (err == errNone && r.to > r.from) err = journal_save(c.st, r.from, r.to - r.from, nullptr);
    if (err == errNone) err = journal_sync(c.st);
    return err;
}

Err change_end(Change& c, bool ok, Err failure) {
    if (c.imaged) {
        // An image that could not grow was written out on the way, and the
        // change went on in the file; a failure there is the change's.
        if (c.st->atomicFailed != errNone) ok = false;
        c.st->atomicFailed = errNone;
        if (ok && image_write_back(c.st) != errNone) {
            ok = false;
            failure = errFileWriteFailed;
        }
    }
    Err err = ok ? journal_finish(c.st) : journal_fail(c.st, failure);
    drop_caches(c.st);
    restore(c.db, c.keep);
    return err;
}

Err change_abort(Change& c, Err err) {
    drop_caches(c.st);
    restore(c.db, c.keep);
    return err;
}

// Loads the layout; an empty file first becomes a new database (under the
// journal that the change then keeps using).
Err load_or_create(Change& c, Layout* lay, bool create, bool* journaled) {
    *journaled = false;
    if (create && file_size(c.db) == 0) {
        Err err = guard(c, 0, 0, {});
        if (err != errNone) return err;
        *journaled = true;
        c.db->dbKind = dbKindUnknown;
        if (!write_new_header(c.db)) return errFileWriteFailed;
    }
    return load_layout(c.db, lay);
}

} // namespace

int32_t data_begin(const Layout& lay, int32_t i) {
    return i < lay.count ? int32_t(lay.entries[size_t(i)].offset) : lay.fileSize;
}

int32_t data_end(const Layout& lay, int32_t i) { return data_begin(lay, i + 1); }

Err apply_order(DbState* st, const Layout& lay, int32_t lo, const std::vector<int32_t>& perm,
                const std::vector<uint8_t>& region, const ProgressRecord* progress) {
    DbRef* db = st->ref;
    int32_t hi = lo + int32_t(perm.size());
    int32_t base = data_begin(lay, lo);
    int32_t es = lay.entrySize;
    Layout next = lay;
    std::vector<uint8_t> data(region.size());
    int32_t at = 0;
    for (size_t k = 0; k < perm.size(); ++k) {
        int32_t r = perm[k];
        int32_t from = data_begin(lay, r) - base;
        int32_t len = data_end(lay, r) - data_begin(lay, r);
        std::memcpy(data.data() + at, region.data() + from, size_t(len));
        next.entries[size_t(lo) + k] = lay.entries[size_t(r)];
        next.entries[size_t(lo) + k].offset = uint32_t(base + at);
        at += len;
    }
    std::vector<uint8_t> oldList(perm.size() * size_t(es));
    for (size_t k = 0; k < perm.size(); ++k)
        encode_entry(lay, lay.entries[size_t(lo) + k], oldList.data() + k * size_t(es));
    int32_t listAt = kDbHeaderSize + lo * es;
    Err err = journal_begin(st, lay.fileSize);
    if (err == errNone) err = journal_save(st, listAt, int32_t(oldList.size()), oldList.data());
    if (err == errNone) err = journal_save(st, base, int32_t(region.size()), region.data());
    if (err == errNone) err = journal_sync(st);
    if (err != errNone) return journal_fail(st, err);
    if (progress != nullptr && progress->callback != nullptr)
        progress->callback(int32_t(data.size()) + progress->totalBase, progress->doneBase,
                           progress->user);
    bool ok = write_at(db, base, data.data(), int32_t(data.size())) &&
              write_list(db, next, lo, hi - lo, false);
    if (progress != nullptr && progress->callback != nullptr)
        progress->callback(int32_t(data.size()) + progress->totalBase,
                           int32_t(data.size()) + progress->doneBase, progress->user);
    if (!ok) return journal_fail(st, errFileWriteFailed);
    return journal_finish(st);
}

} // namespace dbase

using namespace dbase;

Err DB_InsertRecords(DbRef* db, uint16_t index, int32_t size, uint16_t count,
                     const ProgressRecord* progress) {
    Change c = change_start(db);
    if (c.st == nullptr) return c.err;
    if (size < 0) return change_abort(c, errDbRun);
    Layout lay;
    bool journaled = false;
    Err err = load_or_create(c, &lay, true, &journaled);
    if (err != errNone) return journaled ? change_end(c, false, err) : change_abort(c, err);
    if (index > lay.count || int32_t(lay.count) + count > kDbMaxRecords) {
        // A header just written for an empty file stays.
        err = journaled ? change_end(c, true, errNone) : change_abort(c, errNone);
        return err != errNone ? err : errDbRun;
    }
    if (count == 0) return journaled ? change_end(c, true, errNone) : change_abort(c, errNone);

    const int32_t es = lay.entrySize;
    const int64_t d1 = int64_t(count) * es;
    const int64_t d2 = int64_t(count) * (es + int64_t(size));
    if (int64_t(lay.fileSize) + d2 > std::numeric_limits<int32_t>::max()) {
        err = journaled ? change_end(c, true, errNone) : change_abort(c, errNone);
        return err != errNone ? err : errDbCannotGrow;
    }
    const int32_t fs = lay.fileSize;
    const int32_t e = data_begin(lay, index);
    if (!journaled) {
        err = guard(c, fs, int32_t(d2), {{kDbHeaderSize - 2, fs}});
        if (err != errNone) return change_end(c, false, err);
    }
    // Grow first, so that a full disk is found before anything moves (an
    // image finds it when written back, and the journal undoes the part
    // that was written).
    if (!write_zeros(db, fs, int32_t(d2), progress) || current_size(db) < fs + d2)
        return change_end(c, false, errDbCannotGrow);

    Layout next = lay;
    next.count = uint16_t(lay.count + count);
    next.entries.clear();
    for (int32_t i = 0; i < index; ++i) {
        next.entries.push_back(lay.entries[size_t(i)]);
        next.entries.back().offset += uint32_t(d1);
    }
    for (int32_t k = 0; k < count; ++k)
        next.entries.push_back(Entry{uint32_t(e + d1 + int64_t(k) * size), 0, {}});
    for (int32_t i = index; i < lay.count; ++i) {
        next.entries.push_back(lay.entries[size_t(i)]);
        next.entries.back().offset += uint32_t(d2);
    }
    bool ok = move_bytes(db, e, e + int32_t(d2), fs - e, kCopyChunk, progress) &&
              move_bytes(db, lay.listEnd, lay.listEnd + int32_t(d1), e - lay.listEnd, kCopyChunk,
                         progress) &&
              write_zeros(db, e + int32_t(d1), int32_t(d2 - d1), nullptr) &&
              write_list(db, next, 0, next.count, true) &&
              // A block that ends where record index begins (an empty one
              // at the first record's offset, or one at the end of a file
              // without records) stays in front of the new records.
              shift_info_offsets(db, lay, [&](int32_t x) {
                  return x <= e ? x + int32_t(d1) : x + int32_t(d2);
              });
    err = change_end(c, ok, errFileWriteFailed);
    if (err == errNone)
        remap_held_everywhere(c.st, [&](int32_t i) { return i >= index ? i + count : i; });
    return err;
}

Err DB_ResizeRecord(DbRef* db, uint16_t index, int32_t newSize, const ProgressRecord* progress) {
    Change c = change_start(db);
    if (c.st == nullptr) return c.err;
    Layout lay;
    bool journaled = false;
    Err err = load_or_create(c, &lay, false, &journaled);
    if (err != errNone) return change_abort(c, err);
    if (index >= lay.count || newSize < 0) return change_abort(c, errDbRun);
    const int32_t f = data_begin(lay, index);
    const int32_t old = data_end(lay, index) - f;
    const int32_t fs = lay.fileSize;
    const int64_t d = int64_t(newSize) - old;
    if (d == 0) return change_abort(c, errNone);
    if (int64_t(fs) + d > std::numeric_limits<int32_t>::max())
        return change_abort(c, errDbCannotGrow);
    const int32_t tail = f + old;
    const int32_t es = lay.entrySize;
    // The later list entries and everything after the kept part change.
    const int32_t listFrom = kDbHeaderSize + (index + 1) * es;
    const int32_t keptEnd = f + (old < newSize ? old : newSize);
    err = guard(c, fs, d > 0 ? int32_t(d) : 0,
                {{listFrom, kDbHeaderSize + lay.count * es}, {keptEnd, fs}});
    if (err != errNone) return change_end(c, false, err);

    bool ok;
    if (d > 0) {
        if (!write_zeros(db, fs, int32_t(d), progress) || current_size(db) < fs + d)
            return change_end(c, false, errDbCannotGrow);
        ok = move_bytes(db, tail, tail + int32_t(d), fs - tail, kCopyChunk, progress) &&
             write_zeros(db, tail, int32_t(d), nullptr);
    } else {
        ok = move_bytes(db, tail, tail + int32_t(d), fs - tail, kCopyChunk, progress) &&
             set_size(db, fs + int32_t(d));
    }
    Layout next = lay;
    for (int32_t i = index + 1; i < lay.count; ++i)
        next.entries[size_t(i)].offset = uint32_t(int64_t(next.entries[size_t(i)].offset) + d);
    ok = ok && write_list(db, next, index + 1, lay.count - index - 1, false) &&
         shift_info_offsets(db, lay, [&](int32_t x) {
             return x > f && x >= tail ? x + int32_t(d) : x;
         });
    return change_end(c, ok, errFileWriteFailed);
}

Err DB_RemoveRecords(DbRef* db, uint16_t index, uint16_t count, const ProgressRecord* progress) {
    Change c = change_start(db);
    if (c.st == nullptr) return c.err;
    Layout lay;
    bool journaled = false;
    Err err = load_or_create(c, &lay, false, &journaled);
    if (err != errNone) return change_abort(c, err);
    if (int32_t(index) + count > lay.count) return change_abort(c, errDbRun);
    if (count == 0) return change_abort(c, errNone);
    const int32_t es = lay.entrySize;
    const int32_t d1 = count * es;
    const int32_t f0 = data_begin(lay, index);
    const int32_t f1 = data_begin(lay, index + count);
    const int32_t removed = f1 - f0;
    const int32_t fs = lay.fileSize;
    err = guard(c, fs, 0, {{kDbHeaderSize - 2, fs}});
    if (err != errNone) return change_end(c, false, err);

    Layout next = lay;
    next.count = uint16_t(lay.count - count);
    next.entries.clear();
    for (int32_t i = 0; i < lay.count; ++i) {
        if (i >= index && i < index + count) continue;
        next.entries.push_back(lay.entries[size_t(i)]);
        next.entries.back().offset -= uint32_t(i < index ? d1 : d1 + removed);
    }
    bool ok = move_bytes(db, lay.listEnd, lay.listEnd - d1, f0 - lay.listEnd, kCopyChunk,
                         progress) &&
              move_bytes(db, f1, f1 - d1 - removed, fs - f1, kCopyChunk, progress) &&
              write_list(db, next, 0, next.count, true) && set_size(db, fs - d1 - removed) &&
              shift_info_offsets(db, lay, [&](int32_t x) {
                  if (x < f0) return x - d1;
                  return x < f1 ? f0 - d1 : x - d1 - removed;
              });
    err = change_end(c, ok, errFileWriteFailed);
    if (err == errNone)
        remap_held_everywhere(c.st, [&](int32_t i) {
            if (i < index) return i;
            return i < index + count ? -1 : i - int32_t(count);
        });
    return err;
}

Err DB_MoveRecords(DbRef* db, uint16_t from, uint16_t to, uint16_t count,
                   const ProgressRecord* progress) {
    Change c = change_start(db);
    if (c.st == nullptr) return c.err;
    Layout lay;
    bool journaled = false;
    Err err = load_or_create(c, &lay, false, &journaled);
    if (err != errNone) return change_abort(c, err);
    int32_t n = count;
    if (int32_t(to) + n > lay.count) n = lay.count - int32_t(to);
    if (n < 0 || int32_t(from) + n > lay.count) return change_abort(c, errDbRun);
    if (n == 0 || from == to) return change_abort(c, errNone);
    const int32_t lo = from < to ? from : to;
    const int32_t hi = (from < to ? to : from) + n;
    // Old indices in their new order: the others close up around the run.
    std::vector<int32_t> perm;
    for (int32_t i = lo; i < hi; ++i)
        if (i < from || i >= from + n) perm.push_back(i);
    std::vector<int32_t> run;
    for (int32_t k = 0; k < n; ++k) run.push_back(from + k);
    perm.insert(perm.begin() + (to - lo), run.begin(), run.end());
    const int32_t base = data_begin(lay, lo);
    std::vector<uint8_t> region(size_t(data_begin(lay, hi) - base));
    if (!read_at(db, base, region.data(), int32_t(region.size())))
        return change_abort(c, errFileReadShort);
    err = apply_order(c.st, lay, lo, perm, region, progress);
    drop_caches(c.st);
    restore(db, c.keep);
    if (err == errNone) {
        std::vector<int32_t> where(size_t(hi - lo));
        for (size_t k = 0; k < perm.size(); ++k) where[size_t(perm[k] - lo)] = lo + int32_t(k);
        remap_held_everywhere(c.st, [&](int32_t i) {
            return i < lo || i >= hi ? i : where[size_t(i - lo)];
        });
    }
    return err;
}
