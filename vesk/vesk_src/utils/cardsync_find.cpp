// Finding the record of one database that corresponds to a record of
// another: byte equality, the application's match callback, and a binary
// search over databases the compare callback keeps sorted.
#include "vesk/vesk_src/utils/cardsync.h"
#include "vesk/vesk_src/utils/cardsync_internal.h"

#include <cstring>

namespace cardsync {

// Every exit leaves out holding one 0 byte, so data() is never null; a missing database, an index
// outside the record count or a record of size 0 counts as a successful read of an empty record,
// and only a failed read returns false.
bool read_record(DbRef* db, int32_t index, RecordBytes* out) {
    out->size = 0;
    out->bytes.assign(1, 0);
    if (db == nullptr || index < 0 || index >= DB_RecordCount(db)) return true;
    int32_t size = DB_RecordSize(db, static_cast<uint16_t>(index));
    if (size <= 0) return true;
    // One byte more than the record, left 0, so text read by callbacks ends inside the buffer.
    out->bytes.assign(static_cast<size_t>(size) + 1, 0);
    if (DB_ReadRecord(db, static_cast<uint16_t>(index), 0, size, out->bytes.data()) != errNone) {
        out->bytes.assign(1, 0);
        return false;
    }
    out->size = size;
    return true;
}

} // namespace cardsync

namespace {

using cardsync::RecordBytes;
using cardsync::fetch;
using cardsync::read_record;

// What the comparison of a binary search over the target needs.
struct SearchState {
    SyncContext* ctx;
    const RecordBytes* source;
    DbRef* target;
    // The key and the probe need separate scratch buffers because compare_key holds both results
    // at once, and fetch may read into whichever buffer it is given.
    RecordBytes probe; // scratch for the target record being compared
    RecordBytes key;   // scratch for a key taken from the target itself
};

// A negative key stands for the source record, which lies in another database; a key of 0 or more
// is a record of the target itself.
int32_t compare_key(void* context, int32_t key, int32_t probe) {
    auto* st = static_cast<SearchState*>(context);
    const RecordBytes* k = key >= 0 ? fetch(st->ctx, st->target, key, &st->key) : st->source;
    const RecordBytes* p = fetch(st->ctx, st->target, probe, &st->probe);
    return st->ctx->compare(k->data(), k->size, p->data(), p->size, st->ctx->compareData);
}

// The test a candidate must pass: the match callback for a non-exact search
// when there is one, byte equality otherwise.
bool passes(SyncContext* ctx, DbRef* src, int32_t srcIndex, const RecordBytes& source,
            DbRef* target, int32_t index, bool exact, RecordBytes* scratch) {
    if (!exact && ctx != nullptr && ctx->match != nullptr) {
        return ctx->match(src, target, static_cast<uint16_t>(srcIndex),
                          static_cast<uint16_t>(index), ctx->displayName, ctx->currentOther, 0,
                          ctx->matchData) != 0;
    }
    return cardsync::same_record(ctx, source, target, index, scratch);
}

// The binary search only lands on some record that the compare callback ranks equal. The two loops
// then test its equal neighbours downwards and upwards, because the record that passes may be any
// of them. insertPos receives the search result even when no record passes.
int32_t find_sorted(SyncContext* ctx, DbRef* src, int32_t srcIndex, const RecordBytes& source,
                    DbRef* target, int32_t first, int32_t last, int32_t* insertPos, bool exact) {
    SearchState st{ctx, &source, target, {}, {}};
    int32_t pos = SYNC_SearchSorted(-1, first, last, compare_key, &st,
                                    exact ? 0 : syncSearchExactOnly);
    if (insertPos != nullptr) *insertPos = pos;
    // A result past last is only an insertion point after the final record, so there is no
    // candidate to test.
    if (pos < 0 || pos > last) return -1;
    RecordBytes scratch;
    if (passes(ctx, src, srcIndex, source, target, pos, exact, &scratch)) return pos;
    for (int32_t i = pos - 1; i >= first && compare_key(&st, -1, i) == 0; --i)
        if (passes(ctx, src, srcIndex, source, target, i, exact, &scratch)) return i;
    for (int32_t i = pos + 1; i <= last && compare_key(&st, -1, i) == 0; ++i)
        if (passes(ctx, src, srcIndex, source, target, i, exact, &scratch)) return i;
    return -1;
}

} // namespace

// A pair of empty records counts as equal; a read failure on either side counts as unequal.
bool SYNC_RecordsEqual(DbRef* a, int32_t indexA, DbRef* b, int32_t indexB) {
    if (a == nullptr || b == nullptr) return false;
    RecordBytes ra;
    RecordBytes rb;
    if (!read_record(a, indexA, &ra) || !read_record(b, indexB, &rb)) return false;
    return ra.size == rb.size &&
           (ra.size == 0 || std::memcmp(ra.data(), rb.data(), static_cast<size_t>(ra.size)) == 0);
}

// Trace with key -1, low 0 and high 3, where the key ranks above records 0 and 1 and below 2 and
// 3: mid 1 sets low 1, mid 2 sets high 2, and mid 1 sets low 2. The last probe is below the key,
// so the result is 2, the insertion position.
int32_t SYNC_SearchSorted(int32_t key, int32_t low, int32_t high, SyncSearchFn compare,
                          void* context, uint16_t flags) {
    const int32_t low0 = low;
    const int32_t high0 = high;
    int32_t mid = (low + high) / 2;
    // An empty range returns low as the insertion point.
    if (high < low) return low;
    // The key's own record is never its own probe; step to a neighbour.
    auto probe_of = [&](int32_t m, int32_t hi) {
        if (m != key) return m;
        return key < hi ? key + 1 : key - 1;
    };
    while (high > low) {
        int32_t c = compare(context, key, probe_of(mid, high));
        if (c == 0) break;
        if (c > 0)
            low = mid == low ? low + 1 : mid;
        else
            high = mid == high ? high - 1 : mid;
        mid = (low + high) / 2;
    }
    int32_t probe = probe_of(mid, high0);
    // A probe outside the original range counts as equal.
    int32_t c = probe >= low0 && probe <= high0 ? compare(context, key, probe) : 0;
    if (c > 0) ++mid;
    if ((flags & syncSearchExactOnly) != 0 && c != 0) return -1;
    // When the key is itself a record in the range, positions past it shift down by one once it is
    // taken out.
    if (mid > key && key >= 0) return mid - 1;
    return mid;
}

int32_t SYNC_FindRecord(SyncContext* ctx, DbRef* src, int32_t srcIndex, DbRef* target,
                        int32_t first, int32_t* insertPos, bool exact) {
    if (src == nullptr || target == nullptr) return -2;
    const int32_t count = DB_RecordCount(target);
    RecordBytes read;
    const RecordBytes& source = *fetch(ctx, src, srcIndex, &read);
    RecordBytes scratch;
    if (first < 0) first = 0;
    // An exact search first tries the record at the source's own index, which needs only one
    // comparison.
    if (exact && srcIndex >= 0 && srcIndex < count &&
        cardsync::same_record(ctx, source, target, srcIndex, &scratch))
        return srcIndex;
    if (ctx != nullptr && ctx->compare != nullptr)
        return find_sorted(ctx, src, srcIndex, source, target, first, count - 1, insertPos, exact);
    // With no compare callback every candidate is tested, from the last record down, so the
    // highest passing index wins and insertPos stays unset.
    for (int32_t i = count - 1; i >= first; --i)
        if (passes(ctx, src, srcIndex, source, target, i, exact, &scratch)) return i;
    return -1;
}
