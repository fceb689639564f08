// check: sound stores, damaged ones and a pending journal, and that it
// never changes a file.
#include "tests/cli/cli_fixture.h"

#include <filesystem>
#include <functional>

namespace clitest {
namespace {

constexpr const char* kBank = "VaultrixData_102.PDB";
constexpr const char* kLocked = "VaultrixData_104.PDB";

class CliCheck : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        make_store(kBank, header_text("Bank", "LST3", {"Konto", "PIN", "Passwort"}),
                   {"Girokonto#DE12#4711#tresor-9#######Filiale Nord", "Sparbuch#DE34#########"});
        make_store(kLocked, header_text("Tresor", "LST2", {"A", "B"}), {"Eins#1#2"});
        encipher(kLocked, FCC("$BF$"), "pw");
    }

    // Replaces record index of the store with bytes, through the record
    // layer (so the database itself stays sound).
    void set_record(uint16_t index, const std::string& bytes) {
        DbRef* db = nullptr;
        ASSERT_EQ(FILE_Open(&db, volDocuments, "!", kBank, fileModeReadWrite), 0);
        ASSERT_EQ(DB_ResizeRecord(db, index, int32_t(bytes.size()), nullptr), 0);
        ASSERT_EQ(DB_WriteRecord(db, index, 0, int32_t(bytes.size()), bytes.data()), 0);
        FILE_Close(&db);
    }
};

TEST_F(CliCheck, SoundStoresAreOk) {
    const CliRun run = run_cli({"check"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "VaultrixData_102.PDB: ok\nVaultrixData_104.PDB: ok\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run_cli({"check", "Tresor"}).out, "VaultrixData_104.PDB: ok\n");
}

TEST_F(CliCheck, DamageIsReportedPerFileAndNothingIsChanged) {
    const std::string sound = file_bytes(kBank);
    const std::string head(34, '\0');
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string line;
    };
    const Case cases[] = {
        // 78-byte header, then 8 bytes per record entry: three records
        // need 102 bytes before the data starts.
        {"cut inside the record list", [&] { write_file_bytes(kBank, sound.substr(0, 90)); },
         "database header or record list is damaged"},
        // The last record runs to the end of the file: cut by 5 bytes,
        // "Sparbuch", "DE34" and four empty strings are left of eleven.
        {"cut inside the last record", [&] { write_file_bytes(kBank, sound.substr(0, sound.size() - 5)); },
         "entry 2 does not hold eleven strings"},
        {"record count's high bit flipped",
         [&] {
             std::string b = sound;
             b[76] = char(b[76] ^ 0x80);
             write_file_bytes(kBank, b);
         },
         "database header or record list is damaged"},
        {"type flipped",
         [&] {
             std::string b = sound;
             b[60] = char(b[60] ^ 0x20); // "Data" -> "data"
             write_file_bytes(kBank, b);
         },
         "not a data store (type or creator)"},
        {"header text without layout", [&] { set_record(0, head + "#NM#Bank#BT#Memo" + '\0'); },
         "header text names no layout"},
        {"header text without name", [&] { set_record(0, head + "#BT#Memo#FM#LST3" + '\0'); },
         "header text does not begin with #NM#"},
        {"labels out of order",
         [&] { set_record(0, head + "#NM#Bank#BT#Memo#FM#LST3#L2#b#L1#a" + '\0'); },
         "header labels are out of order"},
        {"head cut short", [&] { set_record(0, std::string(20, '\0')); },
         "header record is shorter than its head"},
        {"entry of two strings", [&] { set_record(2, std::string("Sparbuch\0DE34\0", 14)); },
         "entry 2 does not hold eleven strings"},
    };
    for (const Case& c : cases) {
        write_file_bytes(kBank, sound);
        c.damage();
        const std::string damaged = file_bytes(kBank);
        const CliRun run = run_cli({"check"});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.out, "VaultrixData_102.PDB: " + c.line + "\nVaultrixData_104.PDB: ok\n") << c.what;
        EXPECT_EQ(run.err, "vaultrix-cli check: 1 of 2 store files are not sound\n") << c.what;
        EXPECT_EQ(file_bytes(kBank), damaged) << c.what;
    }
}

TEST_F(CliCheck, APendingJournalIsReportedAndLeftInPlace) {
    // A journal as the database layer leaves it when a change is cut
    // short: taken while an atomic change is open, put back afterwards.
    const std::string journalPath = app_host_path(std::string(kBank) + "-journal");
    DbRef* db = nullptr;
    ASSERT_EQ(FILE_Open(&db, volDocuments, "!", kBank, fileModeReadWrite), 0);
    ASSERT_EQ(DB_BeginAtomic(db), 0);
    const std::string journal = read_host_file(journalPath);
    ASSERT_GT(journal.size(), 40u);
    ASSERT_EQ(DB_RollbackAtomic(db), 0);
    FILE_Close(&db);
    write_host_file(journalPath, journal);
    const std::string store = file_bytes(kBank);

    const std::string pending =
        "VaultrixData_102.PDB: an unfinished change is pending in VaultrixData_102.PDB-journal\n";
    // Named by file, by display name (which is read from a copy), or all.
    const std::vector<std::vector<std::string>> runs = {
        {"check", "VaultrixData_102.PDB"}, {"check", "Bank"}, {"check"}};
    for (const std::vector<std::string>& args : runs) {
        const CliRun run = run_cli(args);
        EXPECT_EQ(run.status, 1) << args.size();
        EXPECT_EQ(run.out, args.size() == 2 ? pending : pending + "VaultrixData_104.PDB: ok\n");
        EXPECT_EQ(read_host_file(journalPath), journal) << args.back();
        EXPECT_EQ(file_bytes(kBank), store) << args.back();
    }

    // A journal whose change completed (its magic wiped) is no problem.
    std::string done = journal;
    std::fill(done.begin(), done.begin() + 8, '\0');
    write_host_file(journalPath, done);
    EXPECT_EQ(run_cli({"check", "Bank"}).out, "VaultrixData_102.PDB: ok\n");
    EXPECT_EQ(read_host_file(journalPath), done);
}

} // namespace
} // namespace clitest
