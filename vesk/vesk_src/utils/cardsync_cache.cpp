// The record cache of a running merge: every record of the merged databases
// is read once; its size and hash are kept, and its bytes as long as the
// budget allows, so that the many searches of a merge run in memory.
#include "vesk/vesk_src/utils/cardsync_internal.h"

#include <cstring>

namespace cardsync {

namespace {

// Held record bytes are capped at 16 << 20 = 16,777,216 bytes across all cached databases; past
// that only a record's size and hash are kept.
constexpr size_t kHeldBudget = 16u << 20;
constexpr uint64_t kFnvOffset = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// 64-bit FNV-1a: each byte is XORed into the hash before multiplying by the prime. An empty record
// hashes to the offset value.
uint64_t hash_of(const uint8_t* p, int32_t n) {
    uint64_t h = kFnvOffset;
    for (int32_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
    return h;
}

// Linear search of the cache's database slots; null when no merge cache is attached or the
// database was not cached, which sends callers to direct reads.
CachedDb* slot_of(SyncContext* ctx, DbRef* db) {
    auto* cache = static_cast<RecordCache*>(ctx ? ctx->recordCache : nullptr);
    if (cache == nullptr || db == nullptr) return nullptr;
    for (CachedDb& c : cache->dbs)
        if (c.db == db) return &c;
    return nullptr;
}

// heldBytes is reduced before the bytes are dropped, so it stays the sum of held records. Clearing
// known makes the next access read the record again.
void release(RecordCache* cache, CachedRecord& r) {
    if (r.held) cache->heldBytes -= r.record.bytes.size();
    r.record.bytes.clear();
    r.record.bytes.shrink_to_fit();
    r.held = false;
    r.known = false;
}

// The cached entry of a record, read when it is not known yet; null when
// the database is not cached or the index lies outside it.
CachedRecord* entry(SyncContext* ctx, DbRef* db, int32_t index, RecordBytes* scratch) {
    CachedDb* slot = slot_of(ctx, db);
    if (slot == nullptr || index < 0 || index >= static_cast<int32_t>(slot->records.size()))
        return nullptr;
    CachedRecord& r = slot->records[static_cast<size_t>(index)];
    if (r.known) return &r;
    // A failed read leaves the entry unknown and returns null, so a later call retries.
    if (!read_record(db, index, scratch)) return nullptr;
    scratch->hash = hash_of(scratch->data(), scratch->size);
    r.record.size = scratch->size;
    r.record.hash = scratch->hash;
    r.known = true;
    auto* cache = static_cast<RecordCache*>(ctx->recordCache);
    // Example: with heldBytes at the budget minus 100 and a 200-byte record, the bytes are not
    // kept, but size and hash still are.
    if (cache->heldBytes + scratch->bytes.size() <= kHeldBudget) {
        r.record.bytes = scratch->bytes;
        r.held = true;
        cache->heldBytes += r.record.bytes.size();
    }
    return &r;
}

} // namespace

// Caches at most four databases, skipping nulls; further ones stay uncached. Every entry starts
// unknown. The caller owns storage and must keep it alive until cache_end.
void cache_begin(SyncContext* ctx, RecordCache* storage, DbRef* const* dbs, int count) {
    int used = 0;
    for (int i = 0; i < count && used < 4; ++i) {
        if (dbs[i] == nullptr) continue;
        storage->dbs[used].db = dbs[i];
        storage->dbs[used].records.assign(DB_RecordCount(dbs[i]), CachedRecord{});
        ++used;
    }
    ctx->recordCache = storage;
}

// Only detaches the cache; storage is left as it is.
void cache_end(SyncContext* ctx) { ctx->recordCache = nullptr; }

// Returns the held copy, or else the record read and hashed into scratch. A held pointer is valid
// until that entry is released or its slot's vector changes.
const RecordBytes* fetch(SyncContext* ctx, DbRef* db, int32_t index, RecordBytes* scratch) {
    CachedRecord* r = entry(ctx, db, index, scratch);
    if (r != nullptr && r->held) return &r->record;
    read_record(db, index, scratch);
    scratch->hash = hash_of(scratch->data(), scratch->size);
    return scratch;
}

bool same_record(SyncContext* ctx, const RecordBytes& a, DbRef* db, int32_t index,
                 RecordBytes* scratch) {
    if (db == nullptr || index < 0 || index >= DB_RecordCount(db)) return false;
    CachedRecord* r = entry(ctx, db, index, scratch);
    // Size and hash settle most differences cheaply. When they match, held bytes are compared
    // directly, because equal hashes can still differ.
    if (r != nullptr) {
        if (r->record.size != a.size || r->record.hash != a.hash) return false;
        if (r->held)
            return a.size == 0 ||
                   std::memcmp(a.data(), r->record.data(), static_cast<size_t>(a.size)) == 0;
    } else if (DB_RecordSize(db, static_cast<uint16_t>(index)) != a.size) {
        return false;
    }
    // Unheld or uncached records are read again and compared byte by byte.
    if (!read_record(db, index, scratch)) return false;
    return scratch->size == a.size &&
           (a.size == 0 || std::memcmp(a.data(), scratch->data(), static_cast<size_t>(a.size)) == 0);
}

void cache_inserted(SyncContext* ctx, DbRef* db, int32_t index) {
    CachedDb* slot = slot_of(ctx, db);
    if (slot == nullptr) return;
    // index may equal the count, which means an append. An index beyond that resets the whole
    // database's entries.
    if (index < 0 || index > static_cast<int32_t>(slot->records.size())) {
        cache_forget(ctx, db);
        return;
    }
    // Inserting an unknown entry keeps cache indices in step with the database's.
    slot->records.insert(slot->records.begin() + index, CachedRecord{});
}

void cache_removed(SyncContext* ctx, DbRef* db, int32_t index) {
    CachedDb* slot = slot_of(ctx, db);
    if (slot == nullptr) return;
    if (index < 0 || index >= static_cast<int32_t>(slot->records.size())) {
        cache_forget(ctx, db);
        return;
    }
    // Released before erasing so that its held bytes leave the total.
    release(static_cast<RecordCache*>(ctx->recordCache), slot->records[static_cast<size_t>(index)]);
    slot->records.erase(slot->records.begin() + index);
}

void cache_changed(SyncContext* ctx, DbRef* db, int32_t index) {
    CachedDb* slot = slot_of(ctx, db);
    if (slot == nullptr || index < 0 || index >= static_cast<int32_t>(slot->records.size())) return;
    // The entry becomes unknown and is read again on next access.
    release(static_cast<RecordCache*>(ctx->recordCache), slot->records[static_cast<size_t>(index)]);
}

void cache_forget(SyncContext* ctx, DbRef* db) {
    CachedDb* slot = slot_of(ctx, db);
    if (slot == nullptr) return;
    auto* cache = static_cast<RecordCache*>(ctx->recordCache);
    for (CachedRecord& r : slot->records) release(cache, r);
    // Resized to the database's current record count, all unknown.
    slot->records.assign(DB_RecordCount(db), CachedRecord{});
}

} // namespace cardsync
