// The safe's store write paths with the fault gate at each of their calls in
// turn (a failing call, a stopped machine, a killed process, a failing
// allocation): enciphering and deciphering a store, the record view's entry
// write-back and the installation of templates leave every file as it was
// or as a clean run leaves it, and the next open finds nothing pending.
#include "tests/stores/store_gui_fixture.h"
#include "tests/support/fault_driver.h"
#include "tests/support/store_maker.h"

#include <filesystem>

namespace storetest {
namespace {

constexpr const char* kFile = "VaultrixData_300.PDB";
const char* const kText =
    "#NM#Meine Bank#BT#Notizen#FM#LST3#L1#Konto#L2#IBAN#L3#Ort#L4##L5##L6##L7##L8##L9##LA#";

const std::vector<std::string>& entries() {
    static const std::vector<std::string> e = {
        "Girokonto#4711 0815#Berlin#PIN 1234##########",
        "Depot#DE89 3704 0044 0532 0130 00#########",
        "Lang#" + std::string(5000, 'x') + "#ende########",
    };
    return e;
}

bool not_a_database(const std::string& key) {
    const std::string tail = key.size() >= 4 ? key.substr(key.size() - 4) : key;
    return tail != ".PDB" && tail != ".pdb";
}

class StoreFaults : public StoreGuiTest,
                    public ::testing::WithParamInterface<FaultParam> {
  protected:
    // Runs a case over the application folder and expects no file in any
    // state but the old or the new one.
    void expect_old_or_new(FaultCase fc) {
        fc.roots = {app_folder()};
        fc.ignore = not_a_database;
        fc.mask = std::get<1>(GetParam());
        const FaultTally t = fault_every_call(fc, std::get<0>(GetParam()));
        EXPECT_GT(t.runs, 0) << fc.name;
        EXPECT_EQ(t.other, 0) << fc.name << ": " << (t.notes.empty() ? "" : t.notes[0]);
    }
    // A case whose old state is the snapshot taken now of the folder.
    FaultCase from_here(const std::string& name) {
        FaultCase fc;
        fc.name = name;
        const std::vector<std::string> roots = {app_folder()};
        const FileSnapshot old = fault_snapshot(roots, not_a_database);
        fc.prepare = [roots, old] { fault_restore(roots, old, not_a_database); };
        return fc;
    }
};

TEST_P(StoreFaults, EncipheringAndDecipheringAStore) {
    StoreHeader head{};
    make_test_store(kFile, head, kText, entries());
    FaultCase enc = from_here("store: encipher");
    enc.operation = [] { SAFE_StoreCrypt(1, kFile, FCC("$BF$"), "Absturz", false); };
    expect_old_or_new(enc);

    enc.prepare();
    ASSERT_EQ(SAFE_StoreCrypt(1, kFile, FCC("$BF$"), "Absturz", false), 0);
    FaultCase dec = from_here("store: decipher");
    dec.operation = [] { SAFE_StoreCrypt(0, kFile, 0, "Absturz", false); };
    expect_old_or_new(dec);
}

TEST_P(StoreFaults, EntryWriteBackLongerAndShorter) {
    StoreHeader head{};
    make_test_store(kFile, head, kText, entries());
    struct Change {
        const char* name;
        uint16_t index;
        std::string field;
    } changes[] = {{"entry write-back: longer", 1, std::string(3000, 'L')},
                   {"entry write-back: shorter", 3, "kurz"}};
    for (const Change& ch : changes) {
        FaultCase fc = from_here(ch.name);
        fc.operation = [&ch] {
            DbRef* db = nullptr;
            if (FILE_Open(&db, volDocuments, "!", kFile, fileModeReadWrite) != 0) return;
            const char* strings[kEntryStrings] = {"Titel", ch.field.c_str(), "zwei"};
            for (const char*& s : strings)
                if (s == nullptr) s = "";
            SAFE_EntryWrite(db, ch.index, strings);
            FILE_Close(&db);
        };
        fc.reopen = [] {
            DbRef* db = nullptr;
            if (FILE_Open(&db, volDocuments, "!", kFile, fileModeRead) != 0) return std::string("no store");
            StoreHeader h{};
            char text[2048];
            const Err err = SAFE_HeaderRead(db, &h, text, sizeof text);
            FILE_Close(&db);
            return err == 0 ? std::string() : "header error " + std::to_string(err);
        };
        expect_old_or_new(fc);
    }
}

void answer_yes(uint32_t) { press_enter(); }

TEST_P(StoreFaults, InstallingMissingTemplates) {
    // A first start made the templates and the ready-made stores; the pick
    // list templates (each the only one of its layout) have gone since, so
    // the next start adds them back.
    press_enter();
    ASSERT_EQ(SAFE_TemplatesInstall(), 0);
    DbRef* db = nullptr;
    ASSERT_EQ(SAFE_TemplatesOpen(&db, true), 0);
    for (uint16_t i = DB_RecordCount(db); i-- > 0;) {
        std::string text(size_t(DB_RecordSize(db, i)), '\0');
        ASSERT_EQ(DB_ReadRecord(db, i, 0, int32_t(text.size()), text.data()), 0);
        if (text.find("#FM#!PL") != std::string::npos) {
            ASSERT_EQ(DB_RemoveRecords(db, i, 1, nullptr), 0);
        }
    }
    FILE_Close(&db);
    // New stores are numbered by the clock: every run starts at one time.
    const int64_t when = HOST().local_time();
    FaultCase fc = from_here("templates: install");
    const auto restore = fc.prepare;
    fc.prepare = [restore, when] {
        restore();
        HEADLESS().set_local_time(when);
    };
    fc.operation = [] {
        probe_soon(answer_yes);
        SAFE_TemplatesInstall();
        HEADLESS().kill_timer(kProbeTimer);
    };
    expect_old_or_new(fc);
}

INSTANTIATE_TEST_SUITE_P(Modes, StoreFaults, fault_params(), fault_param_name);

} // namespace
} // namespace storetest
