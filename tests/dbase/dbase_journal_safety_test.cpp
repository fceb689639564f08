// What the journal must never do: roll a replaced database back with the
// journal of the file it replaced, let a copy carry torn bytes or a half
// copy, take the callers' file slots, show up in listings, or leave the
// bytes it saved (the plain store, before an encipher) behind.
#include "tests/dbase/dbase_fixture.h"

#include "vesk/common/debug.h"
#include "vesk/plat_src/file/dbase_internal.h"

#include <filesystem>
#include <functional>
#include <set>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace fs = std::filesystem;

namespace {

// Lines handed to the reporter sink. They are held in a function-local static so the
// plain-function sink can reach them, and they outlive each test, hence the clearing in SetUp.
std::vector<std::string>& repo_lines() {
    static std::vector<std::string> lines;
    return lines;
}
void collect_repo(const char* line) { repo_lines().push_back(line); }

// One record per letter, that letter repeated size times, with the other record fields zero.
RawDb records_of(const std::string& letters, size_t size) {
    RawDb raw;
    for (char c : letters) raw.records.push_back({std::string(size, c), 0, 0});
    return raw;
}

class DbJournalSafety : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // The debug layer is started before the sink is installed, and every case begins with no
        // reported lines.
        ASSERT_EQ(DBG_Start(), 0);
        DBG_SetReporterSink(collect_repo);
        repo_lines().clear();
        // Four 6-byte records written as J.pdb; old_ keeps the bytes for later comparison.
        old_ = build_db(records_of("abcd", 6));
        path_ = put_file("J.pdb", old_);
    }
    void TearDown() override {
        // The sink is removed before the debug layer stops, the reverse of SetUp.
        DBG_SetReporterSink(nullptr);
        DBG_Stop();
        DbTest::TearDown();
    }

    // Leaves a pending journal of a change to J.pdb that the machine
    // stopped: the journal is written and flushed, the database untouched.
    void leave_pending_change() {
        FileRef* db = open("J.pdb");
        // A stop after 4 writes, the point where the journal is written and flushed but the
        // database is not yet changed; -1 then lets writes through again.
        FILE_FaultInject(4);
        EXPECT_NE(DB_InsertRecords(db, 0, 10, 1, nullptr), 0);
        FILE_FaultInject(-1);
        FILE_Close(&db);
        ASSERT_TRUE(journal_pending(path_));
    }

    // The same for an atomic operation, whose journal holds the whole file.
    void leave_pending_atomic() {
        FileRef* db = open("J.pdb");
        ASSERT_EQ(DB_BeginAtomic(db), 0);
        ASSERT_EQ(DB_WriteRecord(db, 1, 0, 3, "new"), 0);
        // With a stop at 0, the commit's first write fails and the journal stays pending.
        FILE_FaultInject(0);
        EXPECT_NE(DB_CommitAtomic(db), 0);
        FILE_FaultInject(-1);
        FILE_Close(&db);
        ASSERT_TRUE(journal_pending(path_));
    }

    std::string desktop_path(const char* name) {
        char out[kFileHostPathMax] = {};
        // Builds the host path of name at the desktop volume's root.
        EXPECT_EQ(FILE_BuildHostPath(volDesktop, "/", name, out, sizeof out), 0);
        return out;
    }

    std::vector<std::string> listing() {
        std::vector<std::string> names;
        DirListing* dir = nullptr;
        // An unopenable directory gives an empty list, which shows up as a mismatch in the
        // caller's check.
        if (FILE_DirOpen(&dir, volDocuments, "!") != 0) return names;
        char name[kFileListNameMax];
        while (FILE_DirNext(dir, name, nullptr, nullptr, nullptr, nullptr) == 0) names.push_back(name);
        FILE_DirClose(&dir);
        return names;
    }

    std::string old_;
    std::string path_;
};

// ---- A journal only for its own file -----------------------------------

TEST_F(DbJournalSafety, AJournalIsNeverAppliedToADatabaseThatReplacedItsFile) {
    // Four records under another name, so its header differs from J.pdb's.
    RawDb other = records_of("pqrs", 6);
    other.name = "Other";
    // The same name and record count as J.pdb, with different record data.
    RawDb sameHeader = records_of("wxyz", 9);
    // byRename moves a new file into place through a rename; otherwise the old file is overwritten
    // where it is.
    struct Case {
        const char* what;
        std::function<void()> crash;
        std::string replacement;
        bool byRename;
    } cases[] = {
        {"another store copied over it", [this] { leave_pending_change(); }, build_db(other),
         false},
        {"a store with the same header put in its place",
         [this] { leave_pending_change(); }, build_db(sameHeader), true},
        {"an atomic operation's file put in its place", [this] { leave_pending_atomic(); },
         build_db(other), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the original store with no set-aside journal, so the checks after
        // it see only this case's journal.
        write_host_file(path_, old_);
        fs::remove(path_ + "-journal.stale");
        repo_lines().clear();
        c.crash();
        // The pending journal's bytes, to compare with what is set aside.
        const std::string journal = read_host_file(path_ + "-journal");
        if (c.byRename) {
            write_host_file(path_ + ".new", c.replacement);
            fs::rename(path_ + ".new", path_);
        } else {
            write_host_file(path_, c.replacement);
        }
        FileRef* db = open("J.pdb", fileModeRead);
        // The first call finds the journal is not the file's own and reports errDbJournalStale
        // instead of applying it.
        EXPECT_EQ(DB_GetInfo(db, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
                  errDbJournalStale);
        EXPECT_EQ(DB_RecordCount(db), 4) << "the next use goes ahead on the file as it is";
        FILE_Close(&db);
        EXPECT_EQ(read_host_file(path_), c.replacement);
        EXPECT_FALSE(journal_exists(path_));
        EXPECT_EQ(read_host_file(path_ + "-journal.stale"), journal) << "set aside, unchanged";
        // Exactly one reported line, and it names where the journal went.
        ASSERT_EQ(repo_lines().size(), 1u);
        EXPECT_NE(repo_lines()[0].find("J.pdb-journal.stale"), std::string::npos) << repo_lines()[0];
    }
}

TEST_F(DbJournalSafety, AnEarlierSetAsideJournalIsKeptAndAFirstFormatOneIsNeverApplied) {
    // An earlier set-aside journal under the plain stale name, which must not be overwritten.
    write_host_file(path_ + "-journal.stale", "kept from before");
    // A journal of the first format names no database, whatever follows.
    std::string first = "VeskJrn1" + std::string(24, '\0') + old_;
    write_host_file(path_ + "-journal", first);
    FileRef* db = open("J.pdb");
    EXPECT_EQ(DB_RecordCount(db), 0) << "the first use is refused";
    EXPECT_EQ(DB_RecordCount(db), 4);
    FILE_Close(&db);
    EXPECT_EQ(read_host_file(path_), old_);
    EXPECT_EQ(read_host_file(path_ + "-journal.stale"), "kept from before");
    // With .stale already taken, the refused journal goes to .stale2, byte for byte.
    EXPECT_EQ(read_host_file(path_ + "-journal.stale2"), first);
}

TEST_F(DbJournalSafety, TheFilesOwnJournalStillRollsItBack) {
    // The machine stops after every number of writes: each torn file must
    // be recognised as the journal's own and rolled back. Every byte of the
    // records differs from its neighbours, so that a byte the check gets
    // wrong shows.
    RawDb raw;
    // Four records of 30 to 33 bytes, with attribute i and third field i + 1. Byte b of record i
    // is 1 + (i * 61 + b * 7) % 251, so every byte lies in 1..251 and steps by 7 from its
    // neighbour; for example, record 0 starts 1, 8, 15.
    for (int i = 0; i < 4; ++i) {
        std::string data;
        for (int b = 0; b < 30 + i; ++b) data += char(1 + (i * 61 + b * 7) % 251);
        raw.records.push_back({data, uint8_t(i), uint32_t(i + 1)});
    }
    const std::string old = build_db(raw);
    // A removal, an insert and a resize, each changing both offsets and data.
    const std::function<Err(FileRef*)> ops[] = {
        [](FileRef* db) { return DB_RemoveRecords(db, 0, 2, nullptr); },
        [](FileRef* db) { return DB_InsertRecords(db, 1, 40, 2, nullptr); },
        [](FileRef* db) { return DB_ResizeRecord(db, 3, 2, nullptr); },
    };
    int torn = 0;
    for (const auto& op : ops) {
        // k is the number of writes allowed before the stop; raising it until the operation
        // succeeds covers every stopping point.
        for (int k = 0;; ++k) {
            write_host_file(path_, old);
            FileRef* db = open("J.pdb");
            FILE_FaultInject(k);
            Err err = op(db);
            FILE_FaultInject(-1);
            FILE_Close(&db);
            if (err == 0) break;
            // Guards against an operation that never gets to succeed.
            ASSERT_LT(k, 50);
            // A stop before the journal was flushed leaves nothing to roll back.
            if (!journal_pending(path_)) continue;
            // Counts the stops that left the database itself changed, not just the journal.
            torn += read_host_file(path_) != old;
            db = open("J.pdb", fileModeRead);
            EXPECT_EQ(DB_RecordCount(db), 4) << k;
            FILE_Close(&db);
            EXPECT_EQ(read_host_file(path_), old) << k;
            // The journal is the file's own, so it is applied, never set aside.
            EXPECT_FALSE(fs::exists(path_ + "-journal.stale")) << k;
            // Removed anyway, so a failure in this round does not spoil the next k.
            fs::remove(path_ + "-journal.stale");
        }
    }
    EXPECT_GT(torn, 0) << "no stop left a torn file";
}

// ---- Copies --------------------------------------------------------------

TEST_F(DbJournalSafety, ACopyOfATornDatabaseIsTheDatabaseBeforeTheChange) {
    bool sawTorn = false;
    const std::string copy = desktop_path("copy.pdb");
    // Stops from 4 writes upwards, until one leaves the database changed with its journal pending.
    for (int k = 4; k < 12 && !sawTorn; ++k) {
        write_host_file(path_, old_);
        FileRef* db = open("J.pdb");
        FILE_FaultInject(k);
        Err err = DB_InsertRecords(db, 1, 40, 2, nullptr);
        FILE_FaultInject(-1);
        FILE_Close(&db);
        if (err == 0) break;
        // Only a torn file, changed and with a pending journal, is of interest here.
        if (read_host_file(path_) == old_ || !journal_pending(path_)) continue;
        sawTorn = true;
        ASSERT_EQ(FILE_CopyFile(volDocuments, "!", "J.pdb", volDesktop, "/", "copy.pdb", nullptr), 0);
        EXPECT_EQ(read_host_file(copy), old_);
        EXPECT_EQ(read_host_file(path_), old_) << "rolled back in place";
        EXPECT_FALSE(journal_exists(path_));
    }
    EXPECT_TRUE(sawTorn) << "no stop left a torn file";
}

TEST_F(DbJournalSafety, ACopyCutShortLeavesTheOldDestination) {
    // Ten records of 3000 bytes, so the copy takes many writes.
    const std::string source = build_db(records_of("klmnopqrst", 3000));
    put_file("Big.pdb", source);
    const std::string dest = desktop_path("dest.pdb");
    const std::string before = build_db(records_of("xy", 50));
    for (int k = 0;; ++k) {
        // The destination is reset before each try, so any half copy would differ from before.
        write_host_file(dest, before);
        FILE_FaultInject(k);
        Err err = FILE_CopyFile(volDocuments, "!", "Big.pdb", volDesktop, "/", "dest.pdb", nullptr);
        FILE_FaultInject(-1);
        // After any stop the destination is either the whole source or untouched.
        ASSERT_EQ(read_host_file(dest), err == 0 ? source : before) << "stopped after " << k;
        if (err == 0) break;
        ASSERT_LT(k, 100);
    }
    DirListing* dir = nullptr;
    ASSERT_EQ(FILE_DirOpen(&dir, volDesktop, "/"), 0);
    char name[kFileListNameMax];
    std::set<std::string> names;
    while (FILE_DirNext(dir, name, nullptr, nullptr, nullptr, nullptr) == 0) names.insert(name);
    FILE_DirClose(&dir);
    EXPECT_EQ(names.count("dest.pdb"), 1u);
    // No working file is left behind under the -copying name.
    EXPECT_EQ(names.count("dest.pdb-copying"), 0u);
}

// ---- Slots -----------------------------------------------------------------

TEST_F(DbJournalSafety, JournalsTakeNoneOfTheCallersFileSlots) {
    // Fills every caller slot, and each database gets one change, so each keeps a journal.
    FileRef* dbs[kFileMaxOpen] = {};
    for (int i = 0; i < kFileMaxOpen; ++i) {
        std::string name = "S" + std::to_string(i) + ".pdb";
        put_file(name, old_);
        ASSERT_EQ(FILE_Open(&dbs[i], volDocuments, "!", name.c_str(), fileModeReadWrite), 0) << i;
        ASSERT_EQ(DB_InsertRecords(dbs[i], 0, 5, 1, nullptr), 0) << i;
    }
    // All ten changed databases keep their journals; a change still gets
    // one, and an atomic operation too.
    ASSERT_EQ(DB_BeginAtomic(dbs[0]), 0);
    ASSERT_EQ(DB_RemoveRecords(dbs[0], 0, 1, nullptr), 0);
    ASSERT_EQ(DB_CommitAtomic(dbs[0]), 0);
    FileRef* extra = nullptr;
    EXPECT_EQ(FILE_Open(&extra, volDocuments, "!", "J.pdb", fileModeRead), errFileCannotOpen)
        << "the callers' limit stays ten";
    for (FileRef*& db : dbs) {
        // dbs[0] had one record inserted and one removed, so it is back to four; the others keep
        // five.
        EXPECT_EQ(DB_RecordCount(db), db == dbs[0] ? 4 : 5);
        FILE_Close(&db);
    }
}

// ---- Listings --------------------------------------------------------------

TEST_F(DbJournalSafety, ListingsLeaveJournalsAndHalfCopiesOut) {
    // A journal whose first bytes look like a database header.
    write_host_file(path("Old.pdb") + "-journal", old_);
    // Set-aside, numbered set-aside and half-copy names, all of which listings must leave out.
    write_host_file(path("Old.pdb") + "-journal.stale", old_);
    write_host_file(path("Old.pdb") + "-journal.stale12", old_);
    write_host_file(path("Old.pdb") + "-copying", old_);
    // Names that only resemble them stay.
    for (const char* name : {"my-journal.txt", "journal", "Notes-journal.staleX"})
        put_file(name, "text");
    FileRef* db = open("J.pdb");
    ASSERT_EQ(DB_InsertRecords(db, 0, 5, 1, nullptr), 0);
    ASSERT_TRUE(journal_exists(path_)) << "kept while the database is open";
    std::vector<std::string> names = listing();
    FILE_Close(&db);
    std::set<std::string> got(names.begin(), names.end());
    // J.pdb's own live journal is left out as well.
    EXPECT_EQ(got, (std::set<std::string>{"J.pdb", "Notes-journal.staleX", "Old.pdb", "journal",
                                          "my-journal.txt"}));
}

// ---- Secrets -----------------------------------------------------------------

TEST_F(DbJournalSafety, ARemovedJournalIsOverwrittenFirst) {
    const std::string secret = "PLAIN-SECRET";
    std::string store = build_db(records_of("ab", 40));
    // The secret lands 30 bytes before the end, which is offset 10 of record 1, the last 40-byte
    // record.
    store.replace(store.size() - 30, secret.size(), secret);
    // A second name for the journal shows what stays on the disk once the
    // journal's own name is gone. The machine stops during the close after
    // k writes: the bytes are overwritten before the file is cut or gone.
    const std::string peek = path_ + ".peek";
    bool sawOverwritten = false;
    for (int k = 0;; ++k) {
        write_host_file(path_, store);
        FileRef* db = open("J.pdb");
        ASSERT_EQ(DB_BeginAtomic(db), 0);
        // A hard link to the journal keeps its bytes reachable after the journal's name is
        // removed.
        fs::create_hard_link(path_ + "-journal", peek);
        ASSERT_NE(read_host_file(peek).find(secret), std::string::npos) << "the journal holds it";
        // Twelve bytes written at offset 10 of record 1, exactly over the secret.
        ASSERT_EQ(DB_WriteRecord(db, 1, 10, int32_t(secret.size()), "enciphered!!"), 0);
        ASSERT_EQ(DB_CommitAtomic(db), 0);
        FILE_FaultInject(k);
        // The close is stopped after k writes while it wipes and removes the journal.
        FILE_Close(&db);
        FILE_FaultInject(-1);
        const std::string left = read_host_file(peek);
        fs::remove(peek);
        // The close finished, so whatever the link still sees must be empty.
        if (!journal_exists(path_)) {
            EXPECT_EQ(left, "") << "overwritten and cut to nothing";
            break;
        }
        // A journal still present but filled with zeros shows the overwrite comes before the cut.
        if (!left.empty() && left == std::string(left.size(), '\0')) sawOverwritten = true;
        // Cleared so the next k starts without a journal.
        fs::remove(path_ + "-journal");
        ASSERT_LT(k, 20);
    }
    EXPECT_TRUE(sawOverwritten);
}

TEST_F(DbJournalSafety, TheWorkingImageIsWipedBeforeItIsFreed) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "freed memory can be looked at only under AddressSanitizer";
#else
    const std::string secret = "PLAIN-SECRET";
    FileRef* db = open("J.pdb");
    ASSERT_EQ(DB_BeginAtomic(db), 0);
    // What a decipher does: plain bytes written over the stored ones.
    ASSERT_EQ(DB_ResizeRecord(db, 0, int32_t(secret.size()), nullptr), 0);
    ASSERT_EQ(DB_WriteRecord(db, 0, 0, int32_t(secret.size()), secret.data()), 0);
    // Reaches into the layer's private state to find the working image block.
    auto* st = static_cast<dbase::DbState*>(db->dbPrivate);
    ASSERT_NE(st->image, nullptr);
    // The image blocks to inspect once freed: the first one, and the one the growth moves the
    // image to.
    struct Block {
        uint8_t* at;
        int32_t size;
    } blocks[2] = {{st->image, st->imageCapacity}, {nullptr, 0}};
    // Growing past the room kept gives the image a new block.
    ASSERT_EQ(DB_InsertRecords(db, 4, 400000, 1, nullptr), 0);
    // Confirms the growth really moved the image, so there are two distinct blocks.
    ASSERT_NE(st->image, blocks[0].at);
    blocks[1] = {st->image, st->imageCapacity};
    ASSERT_EQ(DB_CommitAtomic(db), 0);
    FILE_Close(&db);
    // Freed blocks stay in the sanitizer's quarantine, unfilled.
    for (const Block& b : blocks) {
        // Unpoisoned only long enough to copy the freed bytes, then poisoned again so later stray
        // reads still trap.
        __asan_unpoison_memory_region(b.at, size_t(b.size));
        std::string bytes(reinterpret_cast<const char*>(b.at), size_t(b.size));
        __asan_poison_memory_region(b.at, size_t(b.size));
        EXPECT_EQ(bytes.find(secret), std::string::npos);
    }
#endif
}

} // namespace
