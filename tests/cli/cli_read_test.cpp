// The verbs that only read: usage, ls, show, search, generate, and how
// they meet unknown, ambiguous, protected and damaged stores.
#include "tests/cli/cli_fixture.h"

#include <set>

namespace clitest {
namespace {

// Files 101 and 102 are made in every SetUp. Files 103 and 104 exist only in the tests that make
// them, so the output of ls, search and the ambiguity test depends on which test is running.
constexpr const char* kFlyer = "VaultrixData_101.PDB";
constexpr const char* kBank = "VaultrixData_102.PDB";
constexpr const char* kLocal = "VaultrixData_103.PDB";
constexpr const char* kLocked = "VaultrixData_104.PDB";

// Windows-1252 as stored: "Einschränkungen", "Schlüssel".
const std::string kRestrictions = "Einschr\xe4nkungen";
const std::string kKeyLabel = "Schl\xfcssel";

class CliRead : public CliTest {
  protected:
    // Each flyer entry is a title and ten values joined by '#'. Condor, for example, splits into
    // eleven strings whose last one is the memo. Fields 4 to 9 carry x4 to x9 so that show can be
    // seen to leave them out.
    void SetUp() override {
        CliTest::SetUp();
        make_store(kFlyer, header_text("Vielflieger", "LST3", {"Airline", "Nummer", kRestrictions}),
                   {"Condor#DE#4711#keine#x4#x5#x6#x7#x8#x9#Gold bis 2027",
                    "Lufthansa#LH#992 113#Meilen verfallen#q4###q7###Senator",
                    "Swiss#LX#A-17########"},
                   storeNotProtected);
        // Made with default flags, so this store counts as globally protected in ls while the
        // flyer counts as plain.
        make_store(kBank, header_text("Bank", "LST3", {"Konto", "Online-PIN", kKeyLabel}),
                   {"Girokonto#DE12#4711#tresor-9#######Filiale Nord",
                    "Sparbuch#DE34###########"});
    }
};

// ---- Usage -------------------------------------------------------------------

TEST_F(CliRead, UsageErrorsExitTwoWithOneLineAndHelpExitsZero) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errStart; // the one line on stderr starts so ("" = stderr empty)
    };
    // Every usage error, from a missing verb to bad option values, argument counts, field numbers
    // and title length, exits with 2. Any form of help exits with 0.
    const Case cases[] = {
        {{}, 2, "vaultrix-cli: no verb given"},
        {{"frobnicate"}, 2, "vaultrix-cli: unknown verb 'frobnicate'"},
        {{"ls", "--bogus"}, 2, "vaultrix-cli ls: unknown option '--bogus'"},
        {{"ls", "extra"}, 2, "vaultrix-cli ls: takes no arguments"},
        {{"show"}, 2, "vaultrix-cli show: needs STORE [ENTRY]"},
        {{"generate", "--length", "4"}, 2, "vaultrix-cli generate: --length must be"},
        {{"generate", "--length", "65"}, 2, "vaultrix-cli generate: --length must be"},
        {{"generate", "--length", "1x"}, 2, "vaultrix-cli generate: --length must be"},
        {{"generate", "--length"}, 2, "vaultrix-cli generate: option --length needs a value"},
        {{"search", ""}, 2, "vaultrix-cli search: TEXT must hold"},
        {{"edit", "Bank", "1"}, 2, "vaultrix-cli edit: nothing to change"},
        {{"add", "Bank", "T", "--field", "11=x"}, 2, "vaultrix-cli add: no field '11'"},
        {{"add", "Bank", "T", "--field", "5=x"}, 2, "vaultrix-cli add: field 5 is not part"},
        {{"add", "Bank", std::string(32, 'T')}, 2, "vaultrix-cli add: the title is longer"},
        {{"sync", "--mode", "fast", "E:"}, 2, "vaultrix-cli sync: --mode must be"},
        {{"--help"}, 0, ""},
        {{"ls", "--help"}, 0, ""},
        {{"check", "-h"}, 0, ""},
    };
    for (const Case& c : cases) {
        const CliRun run = run_cli(c.args);
        std::string shown;
        // Joins the arguments so a failing case can be told apart in the message.
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(run.status, c.status) << shown << run.err;
        if (c.errStart.empty()) {
            EXPECT_EQ(run.err, "") << shown;
            EXPECT_NE(run.out.find("usage: vaultrix-cli"), std::string::npos) << shown;
        } else {
            // rfind(prefix, 0) == 0 checks that stderr starts with the expected text.
            EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << shown << ": " << run.err;
            // The only newline must be the last character, so the error is exactly one line.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << shown << ": " << run.err;
        }
    }
}

TEST_F(CliRead, EveryVerbHasHelp) {
    for (const char* verb : {"ls", "show", "search", "add", "edit", "rm", "export", "import",
                             "generate", "sync", "check"}) {
        const CliRun run = run_cli({verb, "--help"});
        EXPECT_EQ(run.status, 0) << verb;
        // Each verb's help must start with its own usage line, for example "usage: vaultrix-cli
        // sync".
        EXPECT_EQ(run.out.rfind(std::string("usage: vaultrix-cli ") + verb, 0), 0u) << run.out;
    }
}

// ---- generate ------------------------------------------------------------------

TEST_F(CliRead, GenerateDrawsFromThePasswordAlphabetAtTheLengthAsked) {
    // 48 characters: 20 lower-case letters, 20 upper-case letters and the digits 2 to 9. Letters
    // such as g, i, l, o and the digits 0 and 1 are not in it.
    const std::string alphabet = "abcdefhkmnprstuvwxyzABCDEFHKMNPRSTUVWXYZ23456789";
    struct Case {
        std::vector<std::string> args;
        size_t length;
    };
    // Without --length the password is 16 characters long. The three option spellings are all
    // accepted, and 5 and 64 pass where 4 and 65 fail in the usage test.
    const Case cases[] = {{{"generate"}, 16}, {{"generate", "--length", "5"}, 5},
                          {{"generate", "--length=64"}, 64}, {{"generate", "-l", "20"}, 20}};
    std::set<char> seen;
    for (const Case& c : cases) {
        const CliRun run = run_cli(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        // One extra byte for the newline that ends the output.
        ASSERT_EQ(run.out.size(), c.length + 1) << run.out;
        EXPECT_EQ(run.out.back(), '\n');
        for (size_t i = 0; i < c.length; ++i) {
            EXPECT_NE(alphabet.find(run.out[i]), std::string::npos) << run.out;
            seen.insert(run.out[i]);
        }
    }
    // 105 characters drawn: a generator stuck on a few characters shows.
    EXPECT_GT(seen.size(), 20u);
    // Two default passwords are 16 draws from 48 characters each, so an identical pair points to a
    // fixed seed rather than to chance.
    EXPECT_NE(run_cli({"generate"}).out, run_cli({"generate"}).out);
}

// ---- ls --------------------------------------------------------------------------

TEST_F(CliRead, LsShowsNameFileLayoutEntriesProtectionAndCategory) {
    // The local password makes Mail list as "local". Enciphering makes Tresor list as
    // "enciphered", with "-" in place of its layout.
    make_store(kLocal, header_text("Mail", "LST2", {"Adresse", "Passwort"}), {"Privat#a@b#pw1#"});
    set_local_password(kLocal, "lokal");
    make_store(kLocked, header_text("Tresor", "LST2", {"A", "B"}), {"Eins#1#2", "Zwei#3#4"});
    encipher(kLocked, FCC("$BF$"), "global-pw");
    // Record 0's category 2 is "Kategorie B" by default.
    DbRef* db = nullptr;
    ASSERT_EQ(FILE_Open(&db, volDocuments, "!", kBank, fileModeReadWrite), 0);
    ASSERT_EQ(SAFE_StoreCategorySet(db, 2, false), 0);
    FILE_Close(&db);

    const CliRun run = run_cli({"ls"});
    EXPECT_EQ(run.status, 0) << run.err;
    // One tab-separated line per store, in file order: name, file, layout, entry count, protection
    // and category.
    EXPECT_EQ(run.out,
              "Vielflieger\tVaultrixData_101.PDB\tLST3\t3\tplain\tNicht abgelegt\n"
              "Bank\tVaultrixData_102.PDB\tLST3\t2\tglobal\tKategorie B\n"
              "Mail\tVaultrixData_103.PDB\tLST2\t1\tlocal\tNicht abgelegt\n"
              // The layout is enciphered with the rest of the header text.
              "Tresor\tVaultrixData_104.PDB\t-\t2\tenciphered\tNicht abgelegt\n");

    const CliRun json = run_cli({"ls", "--json"});
    EXPECT_EQ(json.status, 0);
    // Only the Bank object is looked for, which also checks the categoryNumber and viewOnly keys
    // that the text output does not have.
    EXPECT_NE(json.out.find("{\"name\": \"Bank\", \"file\": \"VaultrixData_102.PDB\", \"layout\": "
                            "\"LST3\", \"entries\": 2, \"protection\": \"global\", \"category\": "
                            "\"Kategorie B\", \"categoryNumber\": 2, \"viewOnly\": false}"),
              std::string::npos)
        << json.out;
}

// ---- show ------------------------------------------------------------------------

TEST_F(CliRead, ShowListsTitlesAndShowsOneEntryWithSecretsMasked) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    // A store is found by exact name, by name in any case ("vielflieger") or by file name. An
    // entry is found by its number from 1 or by its title in any case ("swiss").
    const Case cases[] = {
        {{"show", "Vielflieger"}, 0, "1\tCondor\n2\tLufthansa\n3\tSwiss\n"},
        // The layout shows three fields and the memo; fields 4 to 9 are
        // not part of it. Labels arrive as UTF-8.
        {{"show", "vielflieger", "2"},
         0,
         "Title\tLufthansa\nAirline\tLH\nNummer\t992 113\nEinschr\xc3\xa4nkungen\tMeilen "
         "verfallen\nNotizen\tSenator\n"},
        {{"show", "VaultrixData_101.PDB", "swiss"},
         0,
         "Title\tSwiss\nAirline\tLX\nNummer\tA-17\nEinschr\xc3\xa4nkungen\t\nNotizen\t\n"},
        // PIN and Schlüssel name secrets; an empty secret stays empty.
        {{"show", "Bank", "Girokonto"},
         0,
         "Title\tGirokonto\nKonto\tDE12\nOnline-PIN\t********\nSchl\xc3\xbcssel\t********\n"
         "Notizen\tFiliale Nord\n"},
        {{"show", "Bank", "Sparbuch"},
         0,
         "Title\tSparbuch\nKonto\tDE34\nOnline-PIN\t\nSchl\xc3\xbcssel\t\nNotizen\t\n"},
        {{"show", "--show-secrets", "Bank", "1"},
         0,
         "Title\tGirokonto\nKonto\tDE12\nOnline-PIN\t4711\nSchl\xc3\xbcssel\ttresor-9\n"
         "Notizen\tFiliale Nord\n"},
        // The last entry by number, and one past it.
        {{"show", "Bank", "2"},
         0,
         "Title\tSparbuch\nKonto\tDE34\nOnline-PIN\t\nSchl\xc3\xbcssel\t\nNotizen\t\n"},
        {{"show", "Bank", "3"}, 1, ""},
        {{"show", "Bank", "4"}, 1, ""},
        {{"show", "Bank", "0"}, 1, ""},
        {{"show", "Bank", "Festgeld"}, 1, ""},
        {{"show", "Kasse"}, 1, ""},
    };
    for (const Case& c : cases) {
        const CliRun run = run_cli(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.back() << run.err;
        EXPECT_EQ(run.out, c.out) << c.args.back();
        // stderr holds a message exactly when the run fails. Entries 0, 3 and 4, an unknown title
        // and an unknown store all exit with 1 and print nothing to stdout.
        EXPECT_EQ(run.err.empty(), c.status == 0) << run.err;
    }
    EXPECT_EQ(run_cli({"show", "Kasse"}).err, "vaultrix-cli show: no store 'Kasse' (see vaultrix-cli ls)\n");
    EXPECT_EQ(run_cli({"show", "Bank", "4"}).err, "vaultrix-cli show: no entry 4 (the store has 2)\n");
}

TEST_F(CliRead, ShowJsonCarriesTheSameFields) {
    const CliRun run = run_cli({"show", "--json", "Bank", "1"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Only layout fields 1 to 3 and the memo (number 10) are listed. Each field has a masked flag
    // that is true for the two secret labels.
    EXPECT_EQ(run.out,
              "{\"store\": \"Bank\", \"file\": \"VaultrixData_102.PDB\", \"title\": \"Girokonto\", "
              "\"fields\": [\n"
              "  {\"number\": 1, \"label\": \"Konto\", \"value\": \"DE12\", \"masked\": false},\n"
              "  {\"number\": 2, \"label\": \"Online-PIN\", \"value\": \"********\", \"masked\": true},\n"
              "  {\"number\": 3, \"label\": \"Schl\xc3\xbcssel\", \"value\": \"********\", \"masked\": true},\n"
              "  {\"number\": 10, \"label\": \"Notizen\", \"value\": \"Filiale Nord\", \"masked\": false}\n"
              "]}\n");
}

TEST_F(CliRead, AnAmbiguousStoreNameListsTheCandidates) {
    // Adds two stores whose names differ from the existing "Bank" only in case.
    make_store(kLocal, header_text("bank", "LST2", {"A", "B"}), {"X#1#2"});
    make_store(kLocked, header_text("bank", "LST2", {"A", "B"}), {"Y#1#2"});
    // "Bank" matches one store exactly; "BANK" all three without case;
    // "bank" two exactly.
    EXPECT_EQ(run_cli({"show", "Bank"}).out, "1\tGirokonto\n2\tSparbuch\n");
    const CliRun loose = run_cli({"show", "BANK"});
    EXPECT_EQ(loose.status, 1);
    // The candidates are named by file, in file order, and the tool stops without listing entries.
    EXPECT_EQ(loose.err, "vaultrix-cli show: store name 'BANK' is ambiguous: VaultrixData_102.PDB, "
                         "VaultrixData_103.PDB, VaultrixData_104.PDB\n");
    const CliRun exact = run_cli({"show", "bank"});
    EXPECT_EQ(exact.status, 1);
    EXPECT_EQ(exact.err, "vaultrix-cli show: store name 'bank' is ambiguous: VaultrixData_103.PDB, "
                         "VaultrixData_104.PDB\n");
}

// ---- protected stores ----------------------------------------------------------

TEST_F(CliRead, ProtectedStoresNeedTheirPasswordAndAreReadWithoutChangingTheFile) {
    make_store(kLocal, header_text("Mail", "LST2", {"Adresse", "Passwort"}), {"Privat#a@b#pw1#"});
    set_local_password(kLocal, "lokal");
    make_store(kLocked, header_text("Tresor", "LST2", {"A", "B"}), {"Eins#1#2", "Zwei#3#4"});
    encipher(kLocked, FCC("$AE$"), "global-pw");
    const std::string lockedBefore = file_bytes(kLocked);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string out, err;
    };
    // A password is one line of stdin, and "\r\n" is stripped as well as "\n". Empty stdin gives
    // its own error, and a store's other password ("lokal" for Tresor) counts as wrong.
    const Case cases[] = {
        {{"show", "--password-stdin", "Mail"}, "lokal\n", 0, "1\tPrivat\n", ""},
        {{"show", "--password-stdin", "Mail"}, "falsch\n", 1, "",
         "vaultrix-cli show: wrong password for store 'Mail'\n"},
        {{"show", "--password-stdin", "Mail"}, "", 1, "",
         "vaultrix-cli show: standard input holds no further password 'Mail'\n"},
        {{"show", "--password-stdin", "Tresor", "Zwei"}, "global-pw\r\n", 0,
         // List layouts keep the memo in a hidden field.
         "Title\tZwei\nA\t3\nB\t4\nNotizen\t\n", ""},
        {{"show", "--password-stdin", "Tresor"}, "lokal\n", 1, "",
         "vaultrix-cli show: wrong password for store 'Tresor'\n"},
    };
    for (const Case& c : cases) {
        const CliRun run = run_cli(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << c.args.back() << " " << run.err;
        EXPECT_EQ(run.out, c.out) << c.args.back();
        EXPECT_EQ(run.err, c.err);
    }
    // Reading the enciphered store leaves its file byte for byte as it was, and the deciphered
    // title "Zwei" appears in no file under home.
    EXPECT_EQ(file_bytes(kLocked), lockedBefore);
    EXPECT_TRUE(files_containing(home(), "Zwei").empty());
}

// ---- search ----------------------------------------------------------------------

TEST_F(CliRead, SearchFindsEachEntryOnceAndAsksForEncipheredStoresOnlyWhenAllowed) {
    make_store(kLocked, header_text("Tresor", "LST2", {"A", "B"}), {"Eins#de-1#2", "Zwei#3#4"});
    encipher(kLocked, FCC("$BF$"), "geheim");
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string out;
    };
    // A match in the title and in several fields of the same entry still gives one line per entry.
    // Matching ignores case, as "KEINE" shows.
    const Case cases[] = {
        // "de" is in Condor's field 1 ("DE") and title, Girokonto's field 1
        // and Sparbuch's field 1; each entry once. Field 4 ("keine") is
        // not shown by the layout but still searched, as the dialog does.
        {{"search", "de"}, "", 0, "Vielflieger\tCondor\nBank\tGirokonto\nBank\tSparbuch\n"},
        {{"search", "KEINE"}, "", 0, "Vielflieger\tCondor\n"},
        {{"search", "Meilen verfallen"}, "", 0, "Vielflieger\tLufthansa\n"},
        {{"search", "nirgends"}, "", 0, ""},
        {{"search", "--ask-local", "--password-stdin", "de-1"}, "geheim\n", 0, "Tresor\tEins\n"},
        {{"search", "--ask-local", "--password-stdin", "de"}, "geheim\n", 0,
         "Vielflieger\tCondor\nBank\tGirokonto\nBank\tSparbuch\nTresor\tEins\n"},
        {{"search", "de-1"}, "", 0, ""},
        {{"search", "--ask-local", "--password-stdin", "de"}, "falsch\n", 1,
         "Vielflieger\tCondor\nBank\tGirokonto\nBank\tSparbuch\n"},
    };
    for (const Case& c : cases) {
        const CliRun run = run_cli(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << c.args.back() << " " << run.err;
        EXPECT_EQ(run.out, c.out) << c.args.back();
    }
    EXPECT_EQ(run_cli({"search", "--ask-local", "--password-stdin", "x"}, "falsch\n").err,
              "vaultrix-cli search: wrong password for store 'Tresor'; not searched\n");
}

// ---- damaged stores ---------------------------------------------------------------

TEST_F(CliRead, DamagedStoresGiveAClearErrorAndStayAsTheyWere) {
    const std::string sound = file_bytes(kBank);
    // At least 100 bytes, so the offsets 77 and 79 and the cut at 84 below all fall inside the
    // file.
    ASSERT_GT(sound.size(), 100u);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = sound;
    flipped[77] = char(flipped[77] ^ 0x40); // the record count's low byte
    std::string offset = sound;
    offset[79] = char(offset[79] ^ 0x80); // record 0's data offset
    const Case cases[] = {
        {"truncated in the record list", sound.substr(0, 84)},
        {"truncated in the header", sound.substr(0, 40)},
        {"count bit flipped", flipped},
        {"offset bit flipped", offset},
    };
    for (const Case& c : cases) {
        write_file_bytes(kBank, c.bytes);
        const CliRun run = run_cli({"show", "VaultrixData_102.PDB", "1"});
        // Each damage must make show fail with no partial output and a "vaultrix-cli show: "
        // error, and must leave the damaged bytes unchanged.
        EXPECT_NE(run.status, 0) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(run.err.rfind("vaultrix-cli show: ", 0), 0u) << c.what << run.err;
        EXPECT_EQ(file_bytes(kBank), c.bytes) << c.what;
    }
}

} // namespace
} // namespace clitest
