// The record merge: which side a difference came from, headers, the
// callbacks and sticky decisions, where additions land, progress, and that
// a failed merge leaves the local database as it was.
#include "tests/cardsync/sync_fixture.h"

#include <map>
#include <optional>

using namespace synctest;

namespace {

// Records are "key:version"; the match callback pairs records by key.
uint32_t match_by_key(DbRef* a, DbRef* b, uint16_t ia, uint16_t ib, const char*, const char*,
                      uint32_t, uintptr_t) {
    char x[8] = {}, y[8] = {};
    DB_ReadRecord(a, ia, 0, 1, x);
    DB_ReadRecord(b, ib, 0, 1, y);
    return x[0] == y[0];
}

int32_t compare_bytes(const void* a, int32_t an, const void* b, int32_t bn, uint16_t) {
    int c = std::memcmp(a, b, size_t(std::min(an, bn)));
    return c != 0 ? c : an - bn;
}

std::map<FourCC, int>& filter_calls() {
    static std::map<FourCC, int> calls;
    return calls;
}

// Answers the FourCC given as its data, and counts the queries.
FourCC answer_with(FourCC query, DbRef*, int32_t, DbRef*, int32_t, const char*, const char*,
                   uintptr_t data) {
    ++filter_calls()[query];
    return FourCC(data);
}

// Answers NONE to additions and 0 to everything else.
FourCC refuse_additions(FourCC query, DbRef*, int32_t, DbRef*, int32_t, const char*, const char*,
                        uintptr_t) {
    ++filter_calls()[query];
    return query == kSyncAdd || query == kSyncAdd2 ? kSyncNone : 0;
}

// Answers ALLL the first time it is asked about a record, NONE after
// that: once ALLL has been given, it must not be asked again.
FourCC all_then_none(FourCC query, DbRef*, int32_t, DbRef*, int32_t, const char*, const char*,
                     uintptr_t) {
    int asked = 0;
    for (const auto& [q, n] : filter_calls()) asked += n;
    ++filter_calls()[query];
    return asked == 0 ? kSyncAll : kSyncNone;
}

int sort_calls = 0;
Err count_sort(DbRef*, uint16_t, uintptr_t) {
    ++sort_calls;
    return 0;
}

// Header callback: COPY for record 0, "different" for record 1 of L1R1.
uint32_t copy_first_reject_second(DbRef*, DbRef*, uint16_t ia, uint16_t, const char*,
                                  const char*, FourCC query, uintptr_t) {
    if (query != kSyncPairL1R1) return 1;
    return ia == 0 ? kSyncCopy : 0;
}
uint32_t always_copy(DbRef*, DbRef*, uint16_t, uint16_t, const char*, const char*, FourCC query,
                     uintptr_t) {
    return query == kSyncPairL1R1 ? kSyncCopy : 1;
}

std::vector<std::pair<int32_t, int32_t>> progress_seen;
void* open_progress() { return &progress_seen; }
void update_progress(void*, int32_t total, int32_t done, const char*) {
    progress_seen.push_back({total, done});
}
void close_progress(void** h) { *h = nullptr; }

class Merge : public SyncTest {
  protected:
    void SetUp() override {
        SyncTest::SetUp();
        ctx_ = SyncContext{};
        ctx_.outAdded = &added_;
        ctx_.outRemoved = &removed_;
        ctx_.outUpdated = &updated_;
        filter_calls().clear();
        sort_calls = 0;
    }

    // Writes the databases, merges R1 into L1 and returns the result; the
    // merged L1 is then in merged().
    Err merge(const Db& l1, std::optional<Db> l2, std::optional<Db> r1, std::optional<Db> r2,
              uint16_t headers, const std::string& l1Name = "L1.PDB") {
        put_local(l1Name, l1);
        DbRef* refs[3] = {};
        const std::optional<Db>* parts[3] = {&l2, &r1, &r2};
        const char* names[3] = {"L2.PDB", "R1.PDB", "R2.PDB"};
        for (int i = 0; i < 3; ++i) {
            if (!*parts[i]) continue;
            put_local(names[i], **parts[i]);
            EXPECT_EQ(FILE_Open(&refs[i], 0, "!", names[i], fileModeRead), 0);
        }
        DbRef* a = nullptr;
        EXPECT_EQ(FILE_Open(&a, 0, "!", l1Name.c_str(), fileModeReadWrite), 0);
        Err err = SYNC_MergeDatabases(&ctx_, a, refs[0], refs[1], refs[2], headers);
        FILE_Close(&a);
        for (DbRef*& r : refs) FILE_Close(&r);
        return err;
    }
    std::vector<std::string> merged(const std::string& name = "L1.PDB") { return texts(local(name)); }

    SyncContext ctx_{};
    uint16_t added_ = 77, removed_ = 77, updated_ = 77;
};

TEST_F(Merge, ARecordChangedOnBothSidesKeepsBothVersions) {
    struct Case {
        const char* what;
        bool match;
        const char* here;           // L1's version of record a
        std::optional<Db> l2;       // this side's last export
        std::vector<std::string> expected;
        uint16_t added, updated;
    };
    const Db old = data_db({"H", "a:old", "x"});
    const std::vector<std::string> both{"H", "a:theirs", "a:mine", "x"};
    const std::vector<std::string> theirs{"H", "a:theirs", "x"};
    const Case cases[] = {
        {"changed on both sides", false, "a:mine", old, both, 1, 0},
        {"changed on both sides, matched", true, "a:mine", old, both, 1, 0},
        {"changed on both sides, matched, no local export", true, "a:mine", std::nullopt, both, 1, 0},
        {"changed there only, matched", true, "a:old", old, theirs, 0, 1},
        // This side's version went out with its last export, so the other
        // side's change may well be made on top of it.
        {"changed here before the last export, there since, matched", true, "a:mine",
         data_db({"H", "a:mine", "x"}), theirs, 0, 1},
        {"changed there only, matched, no local export", true, "a:old", std::nullopt, theirs, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trace_lines().clear();
        ctx_.match = c.match ? match_by_key : nullptr;
        ctx_.sort = count_sort;
        sort_calls = 0;
        ASSERT_EQ(merge(data_db({"H", c.here, "x"}), c.l2, data_db({"H", "a:theirs", "x"}), old, 1),
                  0);
        EXPECT_EQ(merged(), c.expected);
        EXPECT_EQ(added_, c.added);
        EXPECT_EQ(updated_, c.updated);
        // An updated record may belong elsewhere in the order as much as an
        // added one.
        EXPECT_EQ(sort_calls, 1);
        EXPECT_EQ(removed_, 0);
        EXPECT_EQ(traced("            Updating old record 1 from remote database\n"), c.updated == 1);
        EXPECT_EQ(traced("            Record 1 changed on both sides, keeping both\n"),
                  c.match && c.added == 1);
    }
}

TEST_F(Merge, RemovesOnlyWhatTheOtherSideDroppedAndThisSideKeptUnchanged) {
    Db l1 = data_db({"H", "a", "b:changed", "c"});
    Db l2 = data_db({"H", "a", "b", "c"});
    Db r1 = data_db({"H", "c"});
    Db r2 = data_db({"H", "a", "b", "c"});
    ASSERT_EQ(merge(l1, l2, r1, r2, 1), 0);
    EXPECT_EQ(merged(), (std::vector<std::string>{"H", "b:changed", "c"}));
    EXPECT_EQ(removed_, 1);
    EXPECT_TRUE(traced("            Removing 1 from local database\n"));

    // A record this side added after its last export is not the other
    // side's to remove.
    Db l2WithoutA = data_db({"H", "c"});
    ASSERT_EQ(merge(l1, l2WithoutA, r1, r2, 1), 0);
    EXPECT_EQ(merged(), (std::vector<std::string>{"H", "a", "b:changed", "c"}));
}

TEST_F(Merge, WithoutHistoryTheFilterDecidesEveryChange) {
    struct Case {
        FourCC answer;
        std::vector<std::string> expected;
        uint16_t added;
    };
    const Case cases[] = {
        {0, {"H", "x"}, 0},
        {kSyncAll, {"H", "n1", "n2", "x"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ctx_.stickyAdd = 0;
        ctx_.filter = answer_with;
        ctx_.filterData = c.answer;
        filter_calls().clear();
        ASSERT_EQ(merge(data_db({"H", "x"}), std::nullopt, data_db({"H", "n1", "n2", "x"}),
                        std::nullopt, 1),
                  0);
        EXPECT_EQ(merged(), c.expected);
        EXPECT_EQ(added_, c.added);
        // Without history the engine does not advise an addition.
        EXPECT_EQ(filter_calls()[kSyncAdd2], 0);
        EXPECT_GE(filter_calls()[kSyncAdd], 1);
    }
}

TEST_F(Merge, AdditionsLandAfterTheHeadersInTheOtherSidesOrder) {
    ASSERT_EQ(merge(data_db({"H1", "H2", "x"}), std::nullopt,
                    data_db({"H1", "H2", "n1", "n2", "n3", "x"}), data_db({"H1", "H2", "x"}), 2),
              0);
    EXPECT_EQ(merged(), (std::vector<std::string>{"H1", "H2", "n1", "n2", "n3", "x"}));
    EXPECT_EQ(added_, 3);
}

TEST_F(Merge, WithoutHeadersEveryRecordIsMergedAndHeadersNeverMismatch) {
    ASSERT_EQ(merge(data_db({"mine"}), std::nullopt, data_db({"theirs"}), data_db({}), 0), 0);
    EXPECT_EQ(merged(), (std::vector<std::string>{"theirs", "mine"}));
}

TEST_F(Merge, HeaderMismatchLeavesTheLocalDatabaseUnchangedAndCountsUnset) {
    ctx_.header = copy_first_reject_second;
    Db l1 = data_db({"H0", "H1", "a"});
    EXPECT_EQ(merge(l1, std::nullopt, data_db({"R0", "R1", "b"}), data_db({"R0", "R1"}), 2),
              errSyncHeaderMismatch);
    EXPECT_EQ(merged(), texts(l1));
    EXPECT_EQ(added_, 77);
    EXPECT_TRUE(traced("         Skipping file sync (header mismatch)\n"));

    // Without a header callback the header bytes decide.
    ctx_.header = nullptr;
    EXPECT_EQ(merge(l1, std::nullopt, data_db({"H0", "other", "b"}), std::nullopt, 2),
              errSyncHeaderMismatch);
    EXPECT_EQ(merged(), texts(l1));
}

TEST_F(Merge, HeaderCopyTakesTheOtherSidesHeader) {
    ctx_.header = always_copy;
    ASSERT_EQ(merge(data_db({"short", "a"}), std::nullopt, data_db({"a longer header", "a"}),
                    std::nullopt, 1),
              0);
    EXPECT_EQ(merged(), (std::vector<std::string>{"a longer header", "a"}));
    EXPECT_TRUE(traced("         Copying changes to record header 0\n"));
}

TEST_F(Merge, ChangedHeadersMakeTheHistoryCopiesCountAsAbsent) {
    // With the local history, "a" was never exported from here, so its
    // disappearance on the other side is not a removal...
    Db l1 = data_db({"H", "a"});
    Db r1 = data_db({"H"});
    Db r2 = data_db({"H", "a"});
    ASSERT_EQ(merge(l1, data_db({"H"}), r1, r2, 1), 0);
    EXPECT_EQ(merged(), (std::vector<std::string>{"H", "a"}));
    // ...but a local history whose header differs is ignored, and without
    // history both sides are taken to have had it.
    ASSERT_EQ(merge(l1, data_db({"H-old"}), r1, r2, 1), 0);
    EXPECT_EQ(merged(), (std::vector<std::string>{"H"}));
    EXPECT_TRUE(traced("         Ignoring local history (local header changed)\n"));

    // A remote history with another header means nothing is removed.
    ASSERT_EQ(merge(l1, std::nullopt, r1, data_db({"H-old", "a"}), 1), 0);
    EXPECT_EQ(merged(), (std::vector<std::string>{"H", "a"}));
    EXPECT_TRUE(traced("         Ignoring remote history (remote header changed)\n"));
}

TEST_F(Merge, NoneForAnAdditionStaysForTheWholeSynchronisation) {
    ctx_.filter = refuse_additions;
    Db r1 = data_db({"H", "new", "a:2"});
    Db r2 = data_db({"H", "a:1"});
    ctx_.match = match_by_key;
    ASSERT_EQ(merge(data_db({"H", "a:1"}), std::nullopt, r1, r2, 1), 0);
    EXPECT_EQ(merged(), (std::vector<std::string>{"H", "a:2"}));
    EXPECT_EQ(ctx_.stickyAdd, kSyncNone);
    int asked = filter_calls()[kSyncAdd] + filter_calls()[kSyncAdd2];
    EXPECT_EQ(asked, 1);

    // Another database of the same synchronisation: additions are refused
    // without asking; updates are still asked about.
    ASSERT_EQ(merge(data_db({"H", "a:1"}), std::nullopt, data_db({"H", "more", "a:3"}), r2, 1,
                    "Other.PDB"),
              0);
    EXPECT_EQ(merged("Other.PDB"), (std::vector<std::string>{"H", "a:3"}));
    EXPECT_EQ(filter_calls()[kSyncAdd] + filter_calls()[kSyncAdd2], asked);
    EXPECT_EQ(filter_calls()[kSyncUpdate2], 2);
}

TEST_F(Merge, AllForAChangeStaysForTheWholeSynchronisation) {
    // Without a history (or, for removals, with a local history that lacks
    // the records) the engine would not make these changes by itself.
    struct Case {
        const char* what;
        FourCC SyncContext::*sticky;
        Db l1;
        std::optional<Db> l2;
        Db r1;
        std::optional<Db> r2;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"additions", &SyncContext::stickyAdd, data_db({"H", "x"}), std::nullopt,
         data_db({"H", "p", "q", "x"}), std::nullopt, {"H", "p", "q", "x"}},
        {"updates", &SyncContext::stickyUpdate, data_db({"H", "a:1", "b:1"}), std::nullopt,
         data_db({"H", "a:2", "b:2"}), std::nullopt, {"H", "a:2", "b:2"}},
        {"removals", &SyncContext::stickyRemove, data_db({"H", "a", "b"}), data_db({"H"}),
         data_db({"H"}), data_db({"H", "a", "b"}), {"H"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx_.stickyAdd = ctx_.stickyUpdate = ctx_.stickyRemove = 0;
        ctx_.filter = all_then_none;
        ctx_.match = match_by_key;
        filter_calls().clear();
        ASSERT_EQ(merge(c.l1, c.l2, c.r1, c.r2, 1), 0);
        EXPECT_EQ(merged(), c.expected);
        EXPECT_EQ(ctx_.*c.sticky, kSyncAll);
        // The same changes in another database of the synchronisation are
        // made without asking.
        ASSERT_EQ(merge(c.l1, c.l2, c.r1, c.r2, 1, "Other.PDB"), 0);
        EXPECT_EQ(merged("Other.PDB"), c.expected);
        int asked = 0;
        for (const auto& [q, n] : filter_calls()) asked += n;
        EXPECT_EQ(asked, 1);
    }
}

TEST_F(Merge, ACompareCallbackInsertsInOrderWithoutSorting) {
    ctx_.compare = compare_bytes;
    ctx_.sort = count_sort;
    ASSERT_EQ(merge(data_db({"H", "b", "d"}), std::nullopt, data_db({"H", "a", "b", "c", "d", "e"}),
                    data_db({"H", "b", "d"}), 1),
              0);
    EXPECT_EQ(merged(), (std::vector<std::string>{"H", "a", "b", "c", "d", "e"}));
    EXPECT_EQ(sort_calls, 0);

    ctx_.compare = nullptr;
    ASSERT_EQ(merge(data_db({"H", "b"}), std::nullopt, data_db({"H", "a", "b"}), data_db({"H", "b"}),
                    1),
              0);
    EXPECT_EQ(sort_calls, 1);
    EXPECT_TRUE(traced("            Sorting local database...\n"));
}

TEST_F(Merge, CopiedRecordsKeepTheirAttributesAndUniqueIds) {
    Db r1 = data_db({"H", "x"});
    r1.records[1].attr = 0x55; // dirty, secret, category 5
    r1.records[1].uid = 0x123456;
    ASSERT_EQ(merge(data_db({"H"}), std::nullopt, r1, data_db({"H"}), 1), 0);
    Db got = local("L1.PDB");
    ASSERT_EQ(got.records.size(), 2u);
    EXPECT_EQ(got.records[1], r1.records[1]);
}

TEST_F(Merge, ProgressEverySixteenthRecord) {
    static const SyncProgressOps ops{open_progress, update_progress, close_progress};
    SYNC_SetProgressOps(&ops);
    progress_seen.clear();
    ctx_.progress = &progress_seen;
    ctx_.stepsTotal = 80;
    std::vector<std::string> many{"H"};
    for (int i = 0; i < 40; ++i) many.push_back("r" + std::to_string(i));
    const uint32_t before = HOST().ticks();
    ASSERT_EQ(merge(data_db(many), std::nullopt, data_db(many), std::nullopt, 1), 0);
    EXPECT_EQ(HOST().ticks(), before) << "the merge never idles while it has records to do";
    // 39 records, two steps each without history: updates at the 1st,
    // 17th and 33rd record.
    EXPECT_EQ(progress_seen,
              (std::vector<std::pair<int32_t, int32_t>>{{80, 2}, {80, 34}, {80, 66}}));
}

TEST_F(Merge, AFailingDiskLeavesTheLocalDatabaseWholeOrUnchanged) {
    std::vector<std::string> theirs{"H"};
    for (int i = 0; i < 12; ++i) theirs.push_back("new" + std::to_string(i));
    Db original = data_db({"H", "mine"});
    std::vector<std::string> whole = theirs;
    whole.push_back("mine");
    for (int failAfter : {0, 1, 3, 8, 20, 40}) {
        SCOPED_TRACE(failAfter);
        put_local("R1.PDB", data_db(theirs));
        put_local("R2.PDB", data_db({"H"}));
        put_local("L1.PDB", original);
        DbRef *a = nullptr, *r1 = nullptr, *r2 = nullptr;
        ASSERT_EQ(FILE_Open(&a, 0, "!", "L1.PDB", fileModeReadWrite), 0);
        ASSERT_EQ(FILE_Open(&r1, 0, "!", "R1.PDB", fileModeRead), 0);
        ASSERT_EQ(FILE_Open(&r2, 0, "!", "R2.PDB", fileModeRead), 0);
        added_ = 77;
        FILE_FaultInject(failAfter);
        Err err = SYNC_MergeDatabases(&ctx_, a, nullptr, r1, r2, 1);
        FILE_Close(&a);
        FILE_FaultInject(-1);
        FILE_Close(&r1);
        FILE_Close(&r2);
        // The next use of the database finishes any pending rollback.
        ASSERT_EQ(FILE_Open(&a, 0, "!", "L1.PDB", fileModeReadWrite), 0);
        DB_RecordCount(a);
        FILE_Close(&a);
        std::vector<std::string> got = merged();
        EXPECT_TRUE(got == texts(original) || got == whole) << got.size();
        // The result tells which: an error leaves the counts unset.
        if (got == whole) {
            EXPECT_EQ(err, 0);
            EXPECT_EQ(added_, 12);
        } else {
            EXPECT_NE(err, 0);
            EXPECT_EQ(added_, 77);
        }
        // Without a single write the journal cannot even start.
        if (failAfter == 0) {
            EXPECT_EQ(got, texts(original));
        }
    }
}

} // namespace
