// The verbs that change stores: add, edit, rm and import, on plain and on
// enciphered stores, and export.
#include "tests/cli/cli_fixture.h"

#include <sys/stat.h>

namespace clitest {
namespace {

// Host file names of the test stores inside the app folder; each test creates only the ones it
// uses.
constexpr const char* kBank = "VaultrixData_102.PDB";
constexpr const char* kCard = "VaultrixData_105.PDB";
constexpr const char* kView = "VaultrixData_106.PDB";

// An entry record as the format defines it: the title and ten fields,
// each followed by its NUL. Missing fields are empty.
std::string entry(const std::string& title, std::vector<std::string> fields) {
    fields.resize(10);
    std::string out = title + '\0';
    for (const std::string& f : fields) out += f + '\0';
    return out;
}

// The first record is the store's header, made from header_text; dropping it leaves only the
// entries, and an empty list stays empty.
std::vector<std::string> entries_of(std::vector<std::string> recs) {
    if (!recs.empty()) recs.erase(recs.begin());
    return recs;
}

// What the whole flyer store exports, worked out by hand: the name and ten
// labels, then per entry its title, the three fields the layout shows, six
// empty columns and the memo.
const char kFlyerCsv[] =
    "\"Vielflieger\",\"Airline\",\"Nummer\",\"Einschr\xe4nkungen\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n"
    "\"Condor\",\"DE\",\"4711\",\"keine\",\"\",\"\",\"\",\"\",\"\",\"\",\"Gold bis 2027\"\n"
    "\"Lufthansa\",\"LH\",\"992 113\",\"Meilen verfallen\",\"\",\"\",\"\",\"\",\"\",\"\",\"Senator\"\n"
    "\"Swiss\",\"LX\",\"A-17\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n";

// Title and ten fields in the '#'-separated form that make_store takes, so "Swiss#LX#A-17########"
// has ten separators. Condor's x4 to x9 fill fields the layout does not show, and export drops
// them into the six empty columns.
const std::vector<std::string> kFlyerEntries = {
    "Condor#DE#4711#keine#x4#x5#x6#x7#x8#x9#Gold bis 2027",
    "Lufthansa#LH#992 113#Meilen verfallen#q4###q7###Senator", "Swiss#LX#A-17########"};

std::string flyer_header(const std::string& name = "Vielflieger") {
    return header_text(name, "LST3", {"Airline", "Nummer", "Einschr\xe4nkungen"});
}

class CliChange : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        // The two entries are already in title order, so each step's expected list shows where add
        // and edit place an entry.
        make_store(kBank, header_text("Bank", "LST3", {"Konto", "PIN", "Passwort"}),
                   {"Girokonto#DE12#4711#tresor-9#######Filiale Nord", "Sparbuch#DE34#########"});
    }
    std::string outside_file(const std::string& name, const std::string& bytes) {
        // Input files live outside the app folder, so they never show up among the store files.
        const std::string path = home() + "/outside/" + name;
        write_host_file(path, bytes);
        return path;
    }
};

TEST_F(CliChange, AddEditAndRmChangeTheEntriesAndKeepThemSorted) {
    struct Step {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> entries; // afterwards
    };
    const std::string giro = entry("Girokonto", {"DE12", "4711", "tresor-9", "", "", "", "", "", "", "Filiale Nord"});
    const std::string spar = entry("Sparbuch", {"DE34"});
    const Step steps[] = {
        {{"add", "Bank", "Festgeld", "--field", "1=DE56", "--field", "pin=0000", "--field", "10=Zins"},
         0,
         {entry("Festgeld", {"DE56", "0000", "", "", "", "", "", "", "", "Zins"}), giro, spar}},
        // A title that sorts first moves the entry there.
        {{"edit", "Bank", "Sparbuch", "--title", "Anlage", "--field", "Passwort=neu"},
         0,
         {entry("Anlage", {"DE34", "", "neu"}), entry("Festgeld", {"DE56", "0000", "", "", "", "", "", "", "", "Zins"}), giro}},
        {{"edit", "Bank", "2", "--field", "2="},
         0,
         {entry("Anlage", {"DE34", "", "neu"}), entry("Festgeld", {"DE56", "", "", "", "", "", "", "", "", "Zins"}), giro}},
        {{"rm", "Bank", "festgeld"}, 0, {entry("Anlage", {"DE34", "", "neu"}), giro}},
        // Failures leave the entries as they were.
        {{"rm", "Bank", "3"}, 1, {entry("Anlage", {"DE34", "", "neu"}), giro}},
        {{"edit", "Bank", "Kasse", "--title", "X"}, 1, {entry("Anlage", {"DE34", "", "neu"}), giro}},
        // An empty title becomes a blank, as the rename dialog makes it.
        {{"add", "Bank", ""}, 0, {entry(" ", {}), entry("Anlage", {"DE34", "", "neu"}), giro}},
    };
    for (const Step& s : steps) {
        const CliRun run = run_cli(s.args);
        EXPECT_EQ(run.status, s.status) << s.args[0] << " " << s.args[2] << ": " << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(entries_of(records(kBank)), s.entries) << s.args[0] << " " << s.args[2];
    }
}

TEST_F(CliChange, ViewOnlyStoresAndSingleEntryLayoutsRefuseChanges) {
    make_store(kView, header_text("Archiv", "LST2", {"A", "B"}), {"Alt#1#2"}, storeViewOnly);
    // The "!SF3" layout holds one entry with an empty title, taken from the text "#0800#123#x".
    make_store(kCard, header_text("Karte", "!SF3", {"Phone:", "Card #:", "Notizen:"}), {"#0800#123#x"});
    const std::string csv = outside_file("in.csv", std::string(kFlyerCsv));
    // Byte snapshots of both stores, used to show that every refusal below leaves the files
    // untouched.
    const std::string viewBefore = file_bytes(kView), cardBefore = file_bytes(kCard);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"add", "Archiv", "Neu"}, "vaultrix-cli add: view-only store is never changed: 'Archiv'\n"},
        {{"rm", "Archiv", "1"}, "vaultrix-cli rm: view-only store is never changed: 'Archiv'\n"},
        {{"import", "Archiv", csv}, "vaultrix-cli import: view-only store is never changed: 'Archiv'\n"},
        {{"add", "Karte", "Zweite"}, "vaultrix-cli add: store 'Karte' holds a single entry in its layout\n"},
        {{"import", "Karte", csv}, "vaultrix-cli import: store 'Karte' holds a single entry in its layout\n"},
    };
    for (const Case& c : cases) {
        const CliRun run = run_cli(c.args);
        EXPECT_EQ(run.status, 1) << c.args[0];
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(file_bytes(kView), viewBefore);
    EXPECT_EQ(file_bytes(kCard), cardBefore);
    // The page layout's one entry can be edited.
    EXPECT_EQ(run_cli({"edit", "Karte", "1", "--field", "2=999"}).status, 0);
    EXPECT_EQ(entries_of(records(kCard)), std::vector<std::string>{entry("", {"0800", "999", "x"})});
}

TEST_F(CliChange, ExportWritesTheHandWorkedCsvToStdoutOrAPrivateFile) {
    make_store(kCard, flyer_header(), kFlyerEntries);
    const CliRun out = run_cli({"export", "Vielflieger"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, kFlyerCsv);
    const std::string path = home() + "/export/flyer.csv";
    ASSERT_EQ(mkdir((home() + "/export").c_str(), 0700), 0);
    const CliRun file = run_cli({"export", "-o", path, "Vielflieger"});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, "");
    EXPECT_EQ(read_host_file(path), kFlyerCsv);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Masking with 07777 drops the file-type bits and keeps every permission bit, so a setuid or
    // group bit would also fail the check.
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    // A folder that does not exist is an error and writes nothing.
    const CliRun bad = run_cli({"export", "-o", home() + "/nowhere/x.csv", "Vielflieger"});
    EXPECT_EQ(bad.status, 1);
    // rfind with position 0 succeeds only for a match at the very start, which makes it a prefix
    // test on the error text.
    EXPECT_EQ(bad.err.rfind("vaultrix-cli export: cannot write", 0), 0u) << bad.err;
}

TEST_F(CliChange, ImportAddsTheExportedEntriesAndRefusesTextThatIsNotOurs) {
    make_store(kCard, flyer_header("Kopie"), {});
    // The first line of good.csv names Vielflieger, not Kopie, and the import still accepts it.
    const std::string good = outside_file("good.csv", kFlyerCsv);
    const std::string crlf = outside_file("crlf.csv",
                                          "\"Kopie\",\"A\",\"B\",\"C\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"
                                          "\"Zulu\",\"1\",\"2\",\"3\",\"\",\"\",\"\",\"\",\"\",\"\",\"m\"\r\n");
    const std::string headerOnly = outside_file("header.csv", "\"Kopie\",\"A\"\n");
    const std::string foreign = outside_file("foreign.csv", "Name;Nummer\nCondor;4711\n");
    // The first line is a proper header, but the line after it is not a quoted entry, so the file
    // holds no entry line.
    const std::string noRows = outside_file("norows.csv",
                                            "\"Kopie\",\"A\",\"B\",\"C\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n"
                                            "Condor;4711\n");
    const std::string bytesBefore = file_bytes(kCard);
    struct Case {
        std::string file;
        int status;
        std::string out, errStart;
    };
    const Case refusals[] = {
        {foreign, 1, "", "vaultrix-cli import: '" + foreign + "' is not CSV text as the program exports it"},
        {headerOnly, 1, "", "vaultrix-cli import: '" + headerOnly + "' is not CSV text"},
        {noRows, 1, "", "vaultrix-cli import: '" + noRows + "' holds no entry line"},
        {home() + "/outside/missing.csv", 1, "", "vaultrix-cli import: cannot read"},
    };
    for (const Case& c : refusals) {
        const CliRun run = run_cli({"import", "Kopie", c.file});
        EXPECT_EQ(run.status, c.status) << c.file;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
    }
    // None of the four refusals changed a single byte of the store.
    EXPECT_EQ(file_bytes(kCard), bytesBefore);

    const CliRun run = run_cli({"import", "Kopie", good});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "3 entries imported\n");
    // Fields the layout does not show (4 to 9) come back empty.
    const std::vector<std::string> flyer = {
        entry("Condor", {"DE", "4711", "keine", "", "", "", "", "", "", "Gold bis 2027"}),
        entry("Lufthansa", {"LH", "992 113", "Meilen verfallen", "", "", "", "", "", "", "Senator"}),
        entry("Swiss", {"LX", "A-17"})};
    EXPECT_EQ(entries_of(records(kCard)), flyer);
    // CRLF line ends are accepted, and Zulu is sorted after Swiss.
    EXPECT_EQ(run_cli({"import", "Kopie", crlf}).out, "1 entries imported\n");
    std::vector<std::string> withZulu = flyer;
    withZulu.push_back(entry("Zulu", {"1", "2", "3", "", "", "", "", "", "", "m"}));
    EXPECT_EQ(entries_of(records(kCard)), withZulu);
}

// The plain texts of the enciphered store's entries never reach its file
// or anything beside it, whatever is changed; the window's code still
// deciphers it afterwards.
TEST_F(CliChange, ChangesToEncipheredStoresNeverPutPlainBytesOnDisk) {
    struct Store {
        const char* file;
        FourCC cipher;
        const char* local; // local password, or null for the global one
    };
    // Three ciphers; the $AE$ store has a local password of its own, while the other two use the
    // global one.
    const Store stores[] = {{"VaultrixData_110.PDB", FCC("$BF$"), nullptr},
                            {"VaultrixData_111.PDB", FCC("$AE$"), "lokal-pw"},
                            {"VaultrixData_112.PDB", FCC("$XO$"), nullptr}};
    const std::string csv = outside_file("in.csv",
                                         "\"Tresor\",\"Konto\",\"PIN\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n"
                                         "\"Importiert\",\"IMPORTKONTO\",\"IMPORTPIN\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n");
    for (const Store& s : stores) {
        make_store(s.file, header_text("Tresor", "LST2", {"Kontonummer", "Geheimzahl"}),
                   {"Alpha#ALPHAKONTO#ALPHAPIN", "Beta#BETAKONTO#BETAPIN"});
        const char* password = s.local != nullptr ? s.local : "global-pw";
        // The local password must be set before enciphering, so that encipher uses it.
        if (s.local != nullptr) set_local_password(s.file, s.local);
        encipher(s.file, s.cipher, password);
        // The header record from before any change is kept so that the cipher id and password
        // block can be compared once every change is done.
        const StoreHeader headBefore = [&] {
            StoreHeader h{};
            const std::string r0 = records(s.file)[0];
            SAFE_HeadUnpack(reinterpret_cast<const uint8_t*>(r0.data()), int32_t(r0.size()), &h);
            return h;
        }();
        // The password goes to stdin with a newline, to be read as one line by --password-stdin.
        const std::string pw = std::string(password) + "\n";
        const std::vector<std::vector<std::string>> changes = {
            {"add", "--password-stdin", "Tresor", "Gamma", "--field", "1=GAMMAKONTO", "--field", "geheimzahl=GAMMAPIN"},
            {"edit", "--password-stdin", "Tresor", "Alpha", "--field", "2=NEUERPIN"},
            {"rm", "--password-stdin", "Tresor", "Beta"},
            {"import", "--password-stdin", "Tresor", csv},
        };
        for (const std::vector<std::string>& args : changes) {
            const CliRun run = run_cli(args, pw);
            EXPECT_EQ(run.status, 0) << s.file << " " << args[0] << ": " << run.err;
            // The label "Geheimzahl" is searched for as well, so the header's labels must stay
            // enciphered too. Every file in the app folder is scanned after each command.
            for (const char* plain : {"ALPHAKONTO", "ALPHAPIN", "NEUERPIN", "BETAKONTO", "GAMMAKONTO",
                                      "GAMMAPIN", "IMPORTKONTO", "IMPORTPIN", "Geheimzahl"})
                EXPECT_EQ(files_containing(app_folder(), plain), std::vector<std::string>{})
                    << s.file << " " << args[0] << " " << plain;
        }
        // A wrong password changes nothing.
        const std::string before = file_bytes(s.file);
        EXPECT_EQ(run_cli({"rm", "--password-stdin", "Tresor", "1"}, "falsch\n").status, 1);
        EXPECT_EQ(file_bytes(s.file), before);

        const std::vector<std::string> recs = records(s.file);
        StoreHeader head{};
        SAFE_HeadUnpack(reinterpret_cast<const uint8_t*>(recs[0].data()), int32_t(recs[0].size()), &head);
        // Changes keep the store's cipher and password block exactly as they were before.
        EXPECT_EQ(head.cipherId, headBefore.cipherId) << s.file;
        EXPECT_EQ(std::memcmp(&head.password, &headBefore.password, sizeof head.password), 0);
        ASSERT_EQ(decipher(s.file, password), 0) << s.file;
        // Beta was removed, Alpha's second field replaced, and Gamma and Importiert added, all
        // kept in title order.
        EXPECT_EQ(entries_of(records(s.file)),
                  (std::vector<std::string>{entry("Alpha", {"ALPHAKONTO", "NEUERPIN"}),
                                            entry("Gamma", {"GAMMAKONTO", "GAMMAPIN"}),
                                            entry("Importiert", {"IMPORTKONTO", "IMPORTPIN"})}))
            << s.file;
        // Remove it again so that the next store's scan starts clean.
        ASSERT_EQ(FILE_Delete(volDocuments, "!", s.file), 0);
    }
}

TEST_F(CliChange, AnEncipheredStoreExportsAsTheSamePlainStoreDoes) {
    make_store(kCard, flyer_header(), kFlyerEntries);
    encipher(kCard, FCC("$MD$"), "pw");
    const std::string before = file_bytes(kCard);
    const CliRun run = run_cli({"export", "--password-stdin", "Vielflieger"}, "pw\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kFlyerCsv);
    // Exporting leaves the enciphered file byte for byte unchanged.
    EXPECT_EQ(file_bytes(kCard), before);
}

} // namespace
} // namespace clitest
