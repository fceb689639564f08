// The records of a data store read and written through an open database.
#include "source/dbase/record_store.h"
#include "tests/support/test_env.h"
#include "vesk/common/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Each test gets a fresh temporary home with the memory and file layers started and the store file
// open read-write in db_. TearDown undoes SetUp in reverse order, so the file is closed before the
// layers shut down and before the home is reset.
class StoreRecords : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::make_unique<TempHome>();
        ASSERT_EQ(MEM_Init(), 0);
        ASSERT_EQ(FILE_Init(), 0);
        // A fatal assertion in SetUp makes gtest skip the test body, so no test runs against an
        // unopened db_.
        ASSERT_EQ(FILE_Open(&db_, volDocuments, "!", "VaultrixData_1.PDB", fileModeReadWrite), 0);
    }
    void TearDown() override {
        FILE_Close(&db_);
        FILE_Shutdown();
        MEM_Shutdown();
        home_.reset();
    }

    // A store with a header and the given entry titles.
    void make_store(std::initializer_list<const char*> titles) {
        StoreHeader head{};
        head.icon = FCC("@i03");
        // The header text declares layout LST2 with two labels. It becomes record 0, so the titles
        // appended below take indices 1, 2, … in the order given.
        ASSERT_EQ(SAFE_HeaderWrite(db_, &head, "#NM#Bank#BT#Memo#FM#LST2#L1#User#L2#Pass"), 0);
        for (const char* t : titles) {
            // Each title gets two fields. The hash-text append fills in the remaining fields as
            // empty strings.
            std::string line = std::string(t) + "#f1#f2";
            ASSERT_EQ(SAFE_EntryAppendHashText(db_, line.c_str(), nullptr), 0);
        }
    }

    // Only string 0 is requested: the aggregate initialisers leave the other pointers null and
    // their sizes 0. EXPECT is used instead of ASSERT because gtest's fatal assertions need a void
    // function, and this helper returns a value.
    std::string title(uint16_t index) {
        char t[32];
        char* out[kEntryStrings] = {t};
        int32_t sizes[kEntryStrings] = {sizeof t};
        EXPECT_EQ(SAFE_EntryRead(db_, index, out, sizes), 0);
        return t;
    }

    FileRef* db_ = nullptr;

  private:
    std::unique_ptr<TempHome> home_;
};

TEST_F(StoreRecords, HeaderWrittenIntoANewStoreReadsBack) {
    StoreHeader head{};
    head.cipherId = FCC("!AE!");
    head.flags = storeMode2;
    head.password.length = 8;
    const char* text = "#NM#Konten#BT#Notiz#FM#!SF3#L1#Acct #1:#L2##L3#PIN";
    ASSERT_EQ(SAFE_HeaderWrite(db_, &head, text), 0);
    EXPECT_EQ(DB_RecordCount(db_), 1);
    // Record 0 holds the packed head followed by the header text and its NUL. This text is 50
    // characters, so the record is kStoreHeadSize + 51 bytes.
    EXPECT_EQ(DB_RecordSize(db_, 0), int32_t(kStoreHeadSize + std::strlen(text) + 1));
    FourCC type = 0, creator = 0;
    DB_GetInfo(db_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &type, &creator);
    EXPECT_TRUE(SAFE_StoreTypeAccepted(type, creator));

    StoreHeader back;
    char read[128];
    ASSERT_EQ(SAFE_HeaderRead(db_, &back, read, sizeof read), 0);
    EXPECT_STREQ(read, text);
    EXPECT_EQ(back.cipherId, head.cipherId);
    EXPECT_EQ(back.flags, head.flags);
    EXPECT_EQ(back.password.length, 8);
}

TEST_F(StoreRecords, RewritingTheHeaderResizesRecordZeroOnly) {
    make_store({"b", "a"});
    StoreHeader head{};
    // A null text buffer with size 0 reads only the head fields.
    ASSERT_EQ(SAFE_HeaderRead(db_, &head, nullptr, 0), 0);
    head.flags |= storeViewOnly;
    ASSERT_EQ(SAFE_HeadWrite(db_, &head), 0);
    char text[128];
    ASSERT_EQ(SAFE_HeaderRead(db_, &head, text, sizeof text), 0);
    // make_store wrote a zero-initialised head, so after the rewrite the flags are exactly
    // storeViewOnly. The text read back shows that SAFE_HeadWrite kept the header text.
    EXPECT_EQ(head.flags, storeViewOnly);
    EXPECT_STREQ(text, "#NM#Bank#BT#Memo#FM#LST2#L1#User#L2#Pass");
    char longer[256];
    // SAFE_HeaderRest keeps the text from "#FM#" on, so only the name and caption change. The
    // longer text must grow record 0 without disturbing entries 1 and 2, which the title checks
    // below confirm.
    SAFE_HeaderComposeName(longer, sizeof longer, "A much longer store name", "Memo",
                           SAFE_HeaderRest(text));
    ASSERT_EQ(SAFE_HeaderWrite(db_, &head, longer), 0);
    ASSERT_EQ(SAFE_HeaderRead(db_, &head, text, sizeof text), 0);
    EXPECT_STREQ(text, longer);
    EXPECT_EQ(head.flags, storeViewOnly);
    EXPECT_EQ(title(1), "b");
    EXPECT_EQ(title(2), "a");
}

TEST_F(StoreRecords, EntriesWriteAndReadBackAtAnySize) {
    make_store({"one"});
    std::string big(kFieldEdit, 'M');
    // The null at index 4 is written as an empty string. All eleven slots are present, with the
    // last one holding the kFieldEdit-long memo.
    const char* strings[kEntryStrings] = {"Title", "a", "", "c", nullptr, "", "", "", "", "",
                                          big.c_str()};
    ASSERT_EQ(SAFE_EntryWrite(db_, 1, strings), 0);
    // The record holds the bytes of each string plus eleven NULs: "Title" is 5, "a" is 1, "c" is
    // 1, the memo is kFieldEdit, and the NULs add 11.
    EXPECT_EQ(DB_RecordSize(db_, 1), 5 + 1 + 1 + kFieldEdit + 11);
    char t[32], f1[8], memo[kFieldEdit + 1];
    // Null outputs with size 0 skip those strings, so only the title, field 1 and the memo are
    // copied.
    char* out[kEntryStrings] = {t, f1, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, memo};
    int32_t sizes[kEntryStrings] = {32, 8, 0, 0, 0, 0, 0, 0, 0, 0, kFieldEdit + 1};
    ASSERT_EQ(SAFE_EntryRead(db_, 1, out, sizes), 0);
    EXPECT_STREQ(t, "Title");
    EXPECT_STREQ(f1, "a");
    EXPECT_EQ(std::string(memo), big);
    const char* empty[kEntryStrings] = {};
    // An all-null string list shrinks the record to eleven NULs.
    ASSERT_EQ(SAFE_EntryWrite(db_, 1, empty), 0);
    EXPECT_EQ(DB_RecordSize(db_, 1), 11);
    EXPECT_EQ(SAFE_EntryWrite(db_, 0, empty), errFail) << "record 0 is the header";
    // Index 2 lies past the only entry, so the write fails instead of appending.
    EXPECT_EQ(SAFE_EntryWrite(db_, 2, empty), errFail);
    EXPECT_EQ(SAFE_EntryRead(db_, 0, out, sizes), errFail);
}

TEST_F(StoreRecords, HashTextAppendsAnEntryOfElevenStrings) {
    make_store({});
    uint16_t index = 0;
    // The line has ten '#' characters, giving eleven strings. Each '#' becomes a NUL and one NUL
    // ends the last string, so the 20 characters make a 21-byte record.
    ASSERT_EQ(SAFE_EntryAppendHashText(db_, "Konto#12345#########", &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(DB_RecordSize(db_, 1), 21);
    // The last buffer is preset to "junk" to prove that the empty last string is really copied
    // out.
    char t[16], v[16], last[16] = "junk";
    char* out[kEntryStrings] = {t, v, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, last};
    int32_t sizes[kEntryStrings] = {16, 16, 0, 0, 0, 0, 0, 0, 0, 0, 16};
    ASSERT_EQ(SAFE_EntryRead(db_, 1, out, sizes), 0);
    EXPECT_STREQ(t, "Konto");
    EXPECT_STREQ(v, "12345");
    EXPECT_STREQ(last, "");
}

TEST_F(StoreRecords, SortingOrdersEntriesAndKeepsTheHeaderFirst) {
    make_store({"zeta", "Alpha", "beta", "alpha", "\xC4rger", "Beta"});
    ASSERT_EQ(SAFE_EntriesSort(db_), 0);
    // Titles are compared case-folded, so "Alpha"/"alpha" and "beta"/"Beta" tie and keep their
    // input order. The byte 0xC4 compares unsigned, above every ASCII letter, so it sorts last.
    const char* want[] = {"Alpha", "alpha", "beta", "Beta", "zeta", "\xC4rger"};
    for (uint16_t i = 0; i < 6; ++i) EXPECT_EQ(title(uint16_t(i + 1)), want[i]) << i;
    StoreHeader head;
    char text[64];
    ASSERT_EQ(SAFE_HeaderRead(db_, &head, text, sizeof text), 0);
    // The icon set by make_store is still on record 0, which shows the sort moved only the
    // entries.
    EXPECT_EQ(head.icon, FCC("@i03"));
}

TEST_F(StoreRecords, StoreCategoryAndPrivateMarkLiveOnRecordZero) {
    make_store({"x"});
    // Setting the dirty flag first checks that the category setter keeps the record's other
    // attribute bits.
    uint16_t dirty = dbRecDirty;
    ASSERT_EQ(DB_RecordSetAttr(db_, 0, &dirty, nullptr), 0);
    ASSERT_EQ(SAFE_StoreCategorySet(db_, 12, true), 0);
    uint16_t cat = 0;
    bool priv = false;
    ASSERT_EQ(SAFE_StoreCategoryGet(db_, &cat, &priv), 0);
    EXPECT_EQ(cat, 12);
    EXPECT_TRUE(priv);
    uint16_t flags = 0;
    DB_RecordGetAttr(db_, 0, &flags, nullptr);
    EXPECT_EQ(flags, dbRecDirty | dbRecSecret) << "other flags stay";
    ASSERT_EQ(SAFE_StoreCategorySet(db_, 0, false), 0);
    ASSERT_EQ(SAFE_StoreCategoryGet(db_, &cat, &priv), 0);
    EXPECT_EQ(cat, 0);
    EXPECT_FALSE(priv);
    // Category 16 is refused, while 0 and 12 are accepted.
    EXPECT_EQ(SAFE_StoreCategorySet(db_, 16, false), errFail);
    DB_RecordGetAttr(db_, 1, nullptr, &cat);
    // Entry records keep kEntryCategoryPlain whatever category the store itself is given on record
    // 0.
    EXPECT_EQ(cat, kEntryCategoryPlain);
}

TEST_F(StoreRecords, MissingOrShortHeaderIsReported) {
    StoreHeader head;
    char text[8] = "junk";
    // An empty database has no record 0. The read fails and still empties the preset text.
    EXPECT_EQ(SAFE_HeaderRead(db_, &head, text, sizeof text), errFail) << "no records";
    EXPECT_STREQ(text, "");
    // A 10-byte record 0 is shorter than the packed head, so both the read and the head-only
    // rewrite fail.
    ASSERT_EQ(DB_InsertRecords(db_, 0, 10, 1, nullptr), 0);
    EXPECT_EQ(SAFE_HeaderRead(db_, &head, text, sizeof text), errFail) << "shorter than the head";
    EXPECT_EQ(SAFE_HeadWrite(db_, &head), errFail);
}

// A store whose record list is damaged says so: its header and entries do
// not read as missing or blank, and nothing writes blanks back into it.
TEST_F(StoreRecords, DamagedStoreIsReportedAsDamaged) {
    make_store({"alpha", "beta"});
    // The host path is taken while db_ is still open, because the file is closed next and its
    // bytes are patched directly.
    const std::string p = FILE_HostPath(db_);
    FILE_Close(&db_);
    const std::string good = read_host_file(p);
    // Writes v big-endian, high byte first, as the record list stores offsets.
    auto put_u32 = [](std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (24 - 8 * i));
    };
    std::string countPastEnd = good;
    // Byte 76 is the high byte of the 16-bit record count in the database header, so the record
    // list claims far more bytes than the file has.
    countPastEnd[76] = char(0x40); // 16,384 records: the list alone passes the end
    std::string offsetBackwards = good;
    // The list starts at byte 78 with 8-byte entries, and the first 4 bytes of each entry are the
    // data offset. The value written is 78 + 3·8 + 2 = 104, which lies before entry 1's data.
    put_u32(offsetBackwards, 78 + 8 * 2, 78 + 3 * 8 + 2); // entry 2 points back at record 0
    std::string offsetPastEnd = good;
    // Entry 1's offset points 10 bytes beyond the file's end.
    put_u32(offsetPastEnd, 78 + 8 * 1, uint32_t(good.size()) + 10);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"count past the end", countPastEnd},
                 {"offset backwards", offsetBackwards},
                 {"offset past the end", offsetPastEnd}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_host_file(p, c.bytes);
        // Each case is written to the host file and then reopened, so the store layer has to
        // detect the damage while opening and reading.
        ASSERT_EQ(FILE_Open(&db_, volDocuments, "!", "VaultrixData_1.PDB", fileModeReadWrite), 0);
        StoreHeader head;
        char text[64] = "junk";
        // Damage must be reported as errDbDamaged, not as errFail as for a missing header, and the
        // output is still emptied.
        EXPECT_EQ(SAFE_HeaderRead(db_, &head, text, sizeof text), errDbDamaged);
        EXPECT_STREQ(text, "");
        char t[32] = "junk";
        char* out[kEntryStrings] = {t};
        int32_t sizes[kEntryStrings] = {sizeof t};
        for (uint16_t i = 1; i <= 2; ++i) {
            EXPECT_EQ(SAFE_EntryRead(db_, i, out, sizes), errDbDamaged) << i;
            EXPECT_STREQ(t, "") << i;
        }
        const char* blank[kEntryStrings] = {};
        EXPECT_EQ(SAFE_EntryWrite(db_, 1, blank), errDbDamaged);
        EXPECT_EQ(SAFE_HeaderWrite(db_, &head, ""), errDbDamaged);
        EXPECT_EQ(SAFE_HeadWrite(db_, &head), errDbDamaged);
        EXPECT_EQ(SAFE_EntryAppendHashText(db_, "x#y", nullptr), errDbDamaged);
        EXPECT_EQ(SAFE_EntriesSort(db_), errDbDamaged);
        uint16_t category = 0;
        EXPECT_EQ(SAFE_StoreCategoryGet(db_, &category, nullptr), errDbDamaged);
        EXPECT_EQ(SAFE_StoreCategorySet(db_, 3, false), errDbDamaged);
        FILE_Close(&db_);
        // The file bytes are unchanged, which shows that none of the refused writes, appends or
        // sorts wrote anything.
        EXPECT_EQ(read_host_file(p), c.bytes) << "nothing written";
    }
}

} // namespace
