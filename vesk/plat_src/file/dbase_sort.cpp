// Palm database files: sorting records.
//
// The order a sort produces is defined by passes over the file: from a
// start index d, the (at most) 20 smallest records that can be held are
// collected in comparison order (equal records in file order), put in
// place at d, d+1, ... (a single record of the same size as the one in its
// place is exchanged with it, anything else is moved there as a run,
// shifting the records in between), and d advances past them; a record at
// d that cannot be held (an empty one) is stepped over and stays.
//
// Doing that on the file would move bytes again and again. Instead the
// records are read once, ranked with one stable sort (so the comparison is
// called O(n log n) times), the passes are replayed on an array of record
// numbers with integer rank comparisons, and the resulting order is written
// once, from the first record that changes place to the last.
#include "vesk/plat_src/file/dbase_internal.h"

#include "vesk/common/memory.h"

#include <algorithm>
#include <cstring>

namespace dbase {
namespace {

constexpr int32_t kPassRecords = 20;

struct SortInput {
    std::vector<int32_t> size;
    std::vector<int32_t> rank; // equal records share a rank
    std::vector<bool> holdable;
};

// Ranks the holdable records among [first, count) by the comparison.
void rank_records(const Layout& lay, int32_t first, const std::vector<uint8_t>& region,
                  int32_t base, DbCompareFn compare, uintptr_t user, SortInput* in) {
    int32_t count = lay.count;
    in->size.assign(size_t(count), 0);
    in->rank.assign(size_t(count), 0);
    in->holdable.assign(size_t(count), false);
    std::vector<int32_t> ids;
    for (int32_t i = first; i < count; ++i) {
        in->size[size_t(i)] = data_end(lay, i) - data_begin(lay, i);
        // A record that the memory manager could not hand out as one block
        // cannot be held any more than an empty one.
        in->holdable[size_t(i)] = in->size[size_t(i)] > 0 && in->size[size_t(i)] <= kMemMaxBlock;
        if (in->holdable[size_t(i)]) ids.push_back(i);
    }
    auto bytes = [&](int32_t i) { return region.data() + (data_begin(lay, i) - base); };
    auto after = [&](int32_t a, int32_t b) {
        return compare(bytes(a), in->size[size_t(a)], bytes(b), in->size[size_t(b)], user) > 0;
    };
    std::stable_sort(ids.begin(), ids.end(), [&](int32_t x, int32_t y) { return after(y, x); });
    int32_t r = 0;
    for (size_t k = 0; k < ids.size(); ++k) {
        if (k > 0 && after(ids[k], ids[k - 1])) ++r;
        in->rank[size_t(ids[k])] = r;
    }
}

// Replays the passes on order (order[p] = record at position p).
void replay_passes(const SortInput& in, int32_t first, std::vector<int32_t>& order) {
    const int32_t count = int32_t(order.size());
    std::vector<int32_t> list;
    list.reserve(kPassRecords + 1);
    int32_t d = first;
    while (d < count - 1) {
        if (!in.holdable[size_t(order[size_t(d)])]) {
            ++d;
            continue;
        }
        list.assign(1, d);
        for (int32_t i = d + 1; i < count; ++i) {
            int32_t rec = order[size_t(i)];
            if (!in.holdable[size_t(rec)]) continue;
            int32_t r = in.rank[size_t(rec)];
            size_t place = list.size();
            while (place > 0 && in.rank[size_t(order[size_t(list[place - 1])])] > r) --place;
            if (place >= size_t(kPassRecords)) continue;
            list.insert(list.begin() + std::ptrdiff_t(place), i);
            if (list.size() > size_t(kPassRecords)) list.pop_back();
        }
        const int32_t f = int32_t(list.size());
        for (int32_t g = 0; g < f;) {
            const int32_t h = list[size_t(g)];
            const int32_t at = d + g;
            if (h == at) {
                ++g;
                continue;
            }
            int32_t j = 1;
            while (g + j < f && list[size_t(g + j)] == h + j) ++j;
            if (j == 1 && in.size[size_t(order[size_t(at)])] == in.size[size_t(order[size_t(h)])]) {
                std::swap(order[size_t(at)], order[size_t(h)]);
                for (int32_t k = g + 1; k < f; ++k)
                    if (list[size_t(k)] == at) list[size_t(k)] = h;
            } else {
                std::rotate(order.begin() + at, order.begin() + h, order.begin() + h + j);
                for (int32_t k = g + j; k < f; ++k)
                    if (list[size_t(k)] >= at && list[size_t(k)] < h) list[size_t(k)] += j;
            }
            g += j;
        }
        d += f;
    }
}

} // namespace
} // namespace dbase

using namespace dbase;

Err DB_SortFrom(DbRef* db, uint16_t first, DbCompareFn compare, uintptr_t user) {
    Err err = errNone;
    DbState* st = state_of(db, &err);
    if (st == nullptr) return err;
    int32_t keep = FILE_Tell(db);
    Layout lay;
    err = load_layout(db, &lay);
    if (err != errNone || int32_t(lay.count) - int32_t(first) < 2 || compare == nullptr) {
        FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
        return err;
    }
    const int32_t base = data_begin(lay, first);
    std::vector<uint8_t> region;
    SortInput in;
    std::vector<int32_t> order(lay.count);
    try {
        region.resize(size_t(lay.fileSize - base));
        if (!read_at(db, base, region.data(), int32_t(region.size()))) err = errFileReadShort;
        if (err == errNone) rank_records(lay, first, region, base, compare, user, &in);
    } catch (const std::bad_alloc&) {
        err = errMemNoMemory;
    }
    if (err != errNone) {
        FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
        return err;
    }
    for (int32_t p = 0; p < lay.count; ++p) order[size_t(p)] = p;
    replay_passes(in, first, order);

    int32_t lo = first;
    int32_t hi = lay.count;
    while (lo < hi && order[size_t(lo)] == lo) ++lo;
    while (hi > lo && order[size_t(hi - 1)] == hi - 1) --hi;
    if (lo == hi) {
        FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
        return errNone;
    }
    std::vector<int32_t> perm(order.begin() + lo, order.begin() + hi);
    const int32_t from = data_begin(lay, lo) - base;
    std::vector<uint8_t> part(region.begin() + from, region.begin() + (data_begin(lay, hi) - base));
    err = apply_order(st, lay, lo, perm, part, nullptr);
    drop_caches(st);
    FILE_Seek(db, keep < 0 ? 0 : keep, fileSeekStart);
    if (err == errNone) {
        std::vector<int32_t> where(size_t(lay.count));
        for (int32_t p = 0; p < lay.count; ++p) where[size_t(order[size_t(p)])] = p;
        remap_held_everywhere(st, [&](int32_t i) { return where[size_t(i)]; });
    }
    return err;
}

Err DB_Sort(DbRef* db, DbCompareFn compare, uintptr_t user) {
    return DB_SortFrom(db, 0, compare, user);
}
