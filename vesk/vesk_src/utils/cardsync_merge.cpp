// The record merge: brings the other installation's changes (R1 against its
// history copy R2) into the local database L1, with this installation's last
// export L2 telling which side a difference came from.
#include "vesk/vesk_src/utils/cardsync.h"
#include "vesk/vesk_src/utils/cardsync_internal.h"

namespace {

using cardsync::RecordBytes;
using cardsync::read_record;
using cardsync::trace;

constexpr uint32_t kProgressEvery = 16;

// One merge in progress.
struct Merge {
    SyncContext* ctx;
    DbRef* l1;
    DbRef* l2;
    DbRef* r1;
    DbRef* r2;
    uint16_t headers;
    bool atomic;     // L1's changes are being collected in its journal
    Err failure;     // the journal could not be started
    int32_t insertPos;
    uint16_t added;
    uint16_t removed;
    uint16_t updated;
};

// L1 is changed only inside one atomic operation, started before the first
// change so that a merge without changes costs no journal.
bool begin_change(Merge& m) {
    if (m.atomic) return true;
    if (m.failure != errNone) return false;
    m.failure = DB_BeginAtomic(m.l1);
    m.atomic = m.failure == errNone;
    return m.atomic;
}

void progress_step(SyncContext* ctx, int32_t steps) {
    ctx->stepsDone += steps;
    if (ctx->recordCounter++ % kProgressEvery != 0) return;
    cardsync::pump();
    const SyncProgressOps* ops = cardsync::progress_ops();
    if (ctx->progress != nullptr && ops != nullptr && ops->update != nullptr)
        ops->update(ctx->progress, ctx->stepsTotal, ctx->stepsDone, ctx->displayName);
}

// Writes R1's record r into L1's record p (already of the right size) and
// gives it R1's attributes and unique id.
void copy_record(Merge& m, int32_t r, int32_t p, const RecordBytes& bytes) {
    const auto dst = static_cast<uint16_t>(p);
    if (bytes.size > 0) DB_WriteRecord(m.l1, dst, 0, bytes.size, bytes.data());
    uint16_t flags = 0;
    uint16_t category = 0;
    if (DB_RecordGetAttr(m.r1, static_cast<uint16_t>(r), &flags, &category) == errNone)
        DB_RecordSetAttr(m.l1, dst, &flags, &category);
    uint8_t uid[3];
    if (DB_RecordGetUniqueId(m.r1, static_cast<uint16_t>(r), uid) == errNone)
        DB_RecordSetUniqueId(m.l1, dst, uid);
}

// True when the two header records differ: the header callback answers 0,
// or, without one, the bytes differ. *copy is set for an answer COPY.
bool headers_differ(Merge& m, DbRef* a, DbRef* b, uint16_t i, FourCC query, bool* copy) {
    SyncContext* ctx = m.ctx;
    if (ctx->header == nullptr) return !SYNC_RecordsEqual(a, i, b, i);
    uint32_t answer = ctx->header(a, b, i, i, ctx->displayName, ctx->currentOther, query,
                                  ctx->headerData);
    if (copy != nullptr) *copy = answer == kSyncCopy;
    return answer == 0;
}

// Step 2 of the merge. False when L1 and R1 have different headers.
bool compare_headers(Merge& m) {
    for (uint16_t i = 0; i < m.headers; ++i) {
        if (m.l1 && m.l2 && headers_differ(m, m.l1, m.l2, i, kSyncPairL1L2, nullptr)) {
            trace("         Ignoring local history (local header changed)\n");
            m.l2 = nullptr;
        }
        if (m.r1 && m.r2 && headers_differ(m, m.r1, m.r2, i, kSyncPairR1R2, nullptr)) {
            trace("         Ignoring remote history (remote header changed)\n");
            m.r2 = nullptr;
        }
        if (!m.r1) continue;
        bool copy = false;
        if (headers_differ(m, m.l1, m.r1, i, kSyncPairL1R1, &copy)) {
            trace("         Skipping file sync (header mismatch)\n");
            return false;
        }
        if (!copy || !begin_change(m)) continue;
        RecordBytes bytes;
        if (!read_record(m.r1, i, &bytes) || i >= DB_RecordCount(m.l1)) continue;
        if (DB_ResizeRecord(m.l1, i, bytes.size, nullptr) == errNone && bytes.size > 0)
            DB_WriteRecord(m.l1, i, 0, bytes.size, bytes.data());
        cardsync::cache_changed(m.ctx, m.l1, i);
        trace("         Copying changes to record header %hd\n", i);
    }
    return true;
}

// The decision about one change: a sticky ALLL or NONE, else the default,
// which a filter callback may replace (its ALLL and NONE become sticky).
FourCC decide(Merge& m, FourCC* sticky, FourCC fallback, FourCC advised, FourCC plain,
              DbRef* db1, int32_t index1, DbRef* db2, int32_t index2) {
    if (*sticky == kSyncAll || *sticky == kSyncNone) return *sticky;
    SyncContext* ctx = m.ctx;
    FourCC decision = fallback;
    if (ctx->filter != nullptr) {
        FourCC answer = ctx->filter(fallback != 0 ? advised : plain, db1, index1, db2, index2,
                                    ctx->displayName, ctx->currentOther, ctx->filterData);
        if (answer != 0) decision = answer;
        if (answer == kSyncAll || answer == kSyncNone) *sticky = answer;
    }
    return decision;
}

bool not_in_history(Merge& m, int32_t r) {
    return m.r2 != nullptr && SYNC_FindRecord(m.ctx, m.r1, r, m.r2, m.headers, nullptr, true) < 0;
}

// True when R1's record r and its match p in L1 were both changed since the
// last synchronisation: the other side's version is not in its history, and
// this side's is neither in its own last export nor in the other side's
// history. Taking either version would lose the other.
bool changed_on_both_sides(Merge& m, int32_t r, int32_t p) {
    if (!not_in_history(m, r)) return false;
    SyncContext* ctx = m.ctx;
    if (SYNC_FindRecord(ctx, m.l1, p, m.r2, m.headers, nullptr, true) >= 0) return false;
    return m.l2 == nullptr || SYNC_FindRecord(ctx, m.l1, p, m.l2, m.headers, nullptr, true) < 0;
}

void update_record(Merge& m, int32_t r, int32_t p) {
    FourCC fallback = not_in_history(m, r) ? kSyncUpdate : 0;
    FourCC d = decide(m, &m.ctx->stickyUpdate, fallback, kSyncUpdate2, kSyncUpdate, m.r1, r,
                      m.l1, p);
    if (d != kSyncUpdate && d != kSyncUpdate2 && d != kSyncAll) return;
    if (!begin_change(m)) return;
    trace("            Updating old record %hd from remote database\n", p);
    m.insertPos = p;
    RecordBytes scratch;
    const RecordBytes& bytes = *cardsync::fetch(m.ctx, m.r1, r, &scratch);
    bool ok = DB_ResizeRecord(m.l1, static_cast<uint16_t>(p), bytes.size, nullptr) == errNone;
    ++m.updated;
    if (ok) copy_record(m, r, p, bytes);
    cardsync::cache_changed(m.ctx, m.l1, p);
}

void add_record(Merge& m, int32_t r) {
    FourCC fallback = not_in_history(m, r) ? kSyncAdd : 0;
    FourCC d = decide(m, &m.ctx->stickyAdd, fallback, kSyncAdd2, kSyncAdd, m.r1, r, m.l1, -1);
    if (d != kSyncAdd && d != kSyncAdd2 && d != kSyncAll) return;
    if (!begin_change(m)) return;
    trace("            Adding new record %hd from remote database\n", r);
    if (m.insertPos < m.headers) m.insertPos = m.headers;
    const int32_t count = DB_RecordCount(m.l1);
    if (m.insertPos > count) m.insertPos = count;
    RecordBytes scratch;
    const RecordBytes& bytes = *cardsync::fetch(m.ctx, m.r1, r, &scratch);
    bool ok = DB_InsertRecords(m.l1, static_cast<uint16_t>(m.insertPos), bytes.size, 1,
                               nullptr) == errNone;
    ++m.added;
    if (!ok) return;
    cardsync::cache_inserted(m.ctx, m.l1, m.insertPos);
    copy_record(m, r, m.insertPos, bytes);
}

// Step 3: every record of R1 that neither L2 nor L1 has is an update of a
// record the match callback finds in L1, or an addition. A record changed
// on both sides is added beside this side's version, as it is without a
// match callback.
void add_and_update(Merge& m) {
    SyncContext* ctx = m.ctx;
    for (int32_t r = DB_RecordCount(m.r1) - 1; r >= m.headers; --r) {
        progress_step(ctx, m.r2 ? 1 : 2);
        if (m.l2 && SYNC_FindRecord(ctx, m.r1, r, m.l2, m.headers, nullptr, true) >= 0) continue;
        if (SYNC_FindRecord(ctx, m.r1, r, m.l1, m.headers, &m.insertPos, true) >= 0) continue;
        int32_t p = -1;
        if (ctx->match != nullptr)
            p = SYNC_FindRecord(ctx, m.r1, r, m.l1, m.headers, nullptr, false);
        if (p >= 0 && changed_on_both_sides(m, r, p)) {
            trace("            Record %hd changed on both sides, keeping both\n", p);
            p = -1;
        }
        if (p >= 0)
            update_record(m, r, p);
        else
            add_record(m, r);
    }
}

// Step 5: a record of R2 that R1 no longer has and L1 still has unchanged
// was dropped by the other side.
void remove_dropped(Merge& m) {
    SyncContext* ctx = m.ctx;
    for (int32_t r = DB_RecordCount(m.r2) - 1; r >= m.headers; --r) {
        progress_step(ctx, 1);
        if (SYNC_FindRecord(ctx, m.r2, r, m.r1, m.headers, nullptr, true) >= 0) continue;
        int32_t p = SYNC_FindRecord(ctx, m.r2, r, m.l1, m.headers, nullptr, true);
        if (p < 0) continue;
        bool both = m.l2 == nullptr ||
                    SYNC_FindRecord(ctx, m.r2, r, m.l2, m.headers, nullptr, true) >= 0;
        FourCC d = decide(m, &ctx->stickyRemove, both ? kSyncRemove : 0, kSyncRemove2,
                          kSyncRemove, m.l1, p, nullptr, 0);
        if (d != kSyncRemove && d != kSyncRemove2 && d != kSyncAll) continue;
        if (!begin_change(m)) continue;
        trace("            Removing %hd from local database\n", p);
        if (DB_RemoveRecords(m.l1, static_cast<uint16_t>(p), 1, nullptr) == errNone)
            cardsync::cache_removed(ctx, m.l1, p);
        else
            cardsync::cache_forget(ctx, m.l1);
        ++m.removed;
    }
}

// Ends the merge: commits L1's changes, or undoes them all.
Err finish(Merge& m, Err result) {
    if (m.atomic) {
        if (result != errNone) {
            DB_RollbackAtomic(m.l1);
        } else {
            Err err = DB_CommitAtomic(m.l1);
            if (err != errNone) result = err;
        }
    } else if (result == errNone && m.failure != errNone) {
        result = m.failure;
    }
    return result;
}

// The merge's steps 2 to 5; L1's changes are committed or undone at the end.
Err run(Merge& m) {
    SyncContext* ctx = m.ctx;
    if (!compare_headers(m)) return finish(m, errSyncHeaderMismatch);
    if (m.r1 != nullptr) {
        add_and_update(m);
        // A record updated in place may belong elsewhere in the order as
        // much as an added one, so either calls for the sort.
        if (m.added + m.updated > 0 && ctx->sort != nullptr && ctx->compare == nullptr) {
            trace("            Sorting local database...\n");
            if (begin_change(m)) ctx->sort(m.l1, m.headers, ctx->sortData);
            cardsync::cache_forget(ctx, m.l1);
        }
        // Without the other side's current export nothing it dropped can be
        // told apart from what it never had.
        if (m.r2 != nullptr) remove_dropped(m);
    }
    return finish(m, errNone);
}

} // namespace

Err SYNC_MergeDatabases(SyncContext* ctx, DbRef* l1, DbRef* l2, DbRef* r1, DbRef* r2,
                        uint16_t headerCount) {
    if (ctx == nullptr || l1 == nullptr) return errFail;
    Merge m{ctx, l1, l2, r1, r2, headerCount, false, errNone, -1, 0, 0, 0};
    cardsync::pump();
    cardsync::RecordCache cache;
    DbRef* const dbs[4] = {l1, l2, r1, r2};
    cardsync::cache_begin(ctx, &cache, dbs, 4);
    Err err = run(m);
    cardsync::cache_end(ctx);
    if (err == errSyncHeaderMismatch) return err;
    if (err != errNone) {
        trace("         Local database left unchanged (error %hx)\n", err);
        return err;
    }
    if (ctx->outAdded) *ctx->outAdded = m.added;
    if (ctx->outRemoved) *ctx->outRemoved = m.removed;
    if (ctx->outUpdated) *ctx->outUpdated = m.updated;
    return errNone;
}
