// The search dialog as the user drives it: what is found and how it is
// listed, which stores are asked for their password, what a search leaves
// in the store files, the alerts for nothing to search and nothing found,
// and the jump into a found entry.
#include "tests/find/find_fixture.h"

#include "vesk/plat_src/security/encrypt.h"

namespace findtest {
namespace {

using Lines = std::vector<std::string>;

// Entries of "Bank": a hash-separated title and ten fields.
const std::vector<std::string> kBankEntries = {
    "Anna#kein Treffer##########",         // 0: nothing
    "GIROKONTO#1234#########",             // 1: title, upper case
    "Depot##Tagesgeldkonto des Vaters########", // 2: field 2, mixed case
    "Konto#KoNtO 2#kontO 3########",       // 3: title and two fields: one line
    "Memo##########im KONTOauszug",        // 4: field 10 (the memo)
    "Sparbuch#Kon#to########",             // 5: split over two strings: no match
    "Zwoelf##########x#konto",              // 6: only in a twelfth string: not the entry's
};

TEST_F(FindTest, LowerCaseTextFindsEveryMixOfCaseOnceEachEntry) {
    make("VaultrixData_1.PDB", "Bank", kBankEntries);
    const Outcome out = search("konto", false);
    EXPECT_EQ(out.lines, (Lines{"Bank: GIROKONTO", "Bank: Depot", "Bank: Konto", "Bank: Memo"}));
    EXPECT_EQ(out.files, Lines(4, "VaultrixData_1.PDB"));
    EXPECT_EQ(out.positions, (Lines{"1", "2", "3", "4"}));
    EXPECT_EQ(out.info, "Suche abgeschlossen.");
    EXPECT_TRUE(out.dialogs.empty());
}

TEST_F(FindTest, ResultsFromEveryStoreWithTheirFilesAndPositions) {
    make("VaultrixData_1.PDB", "Bank", kBankEntries);
    // Private stores are not hidden on this platform, so they are searched.
    make("VaultrixData_2.PDB", "Privat", {"Zugang#Login Konto########", "Post#x#########"}, true);
    const Outcome out = search("KONTO", false);
    // The listing's order decides the order of the stores; within a store
    // the entries come in list order.
    ASSERT_EQ(out.lines.size(), 5u);
    for (size_t i = 0; i < out.lines.size(); ++i) {
        const bool privat = out.files[i] == "VaultrixData_2.PDB";
        EXPECT_EQ(out.lines[i].rfind(privat ? "Privat: " : "Bank: ", 0), 0u) << out.lines[i];
        if (privat) {
            EXPECT_EQ(out.lines[i], "Privat: Zugang");
            EXPECT_EQ(out.positions[i], "0");
        }
    }
}

TEST_F(FindTest, ResultLinesAreCutAtEightyCharacters) {
    const std::string name(31, 'N');
    const std::string title(60, 't');
    make("VaultrixData_1.PDB", name, {title + "#x#########", "kurz#x#########"});
    const Outcome out = search("x", false);
    // 31 + 2 + 47 = 80 characters; the short one is whole.
    EXPECT_EQ(out.lines, (Lines{name + ": " + std::string(47, 't'), name + ": kurz"}));
}

TEST_F(FindTest, CaseIsFoldedForLettersAToZOnly) {
    make("VaultrixData_1.PDB", "Umlaut",
         {"\xC4rger#x#########", "[Klammer]#x#########", "@home#x#########"});
    struct Case {
        const char* text;
        Lines lines;
    };
    const Case cases[] = {
        {"\xE4rger", {}},                       // ä does not find Ä
        {"\xC4RGER", {"Umlaut: \xC4rger"}},     // the letters after it fold
        {"{klammer}", {}},                      // { and [ are different bytes
        {"`HOME", {}},                          // ` and @ too
        {"[KLAMMER]", {"Umlaut: [Klammer]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(search(c.text, false).lines, c.lines);
    }
}

TEST_F(FindTest, EmptyTextShowsAlertAndEmptiesTheLists) {
    make("VaultrixData_1.PDB", "Bank", kBankEntries);
    const Outcome out = search("", false);
    EXPECT_EQ(out.dialogs, Lines{"fTXT"});
    EXPECT_TRUE(out.lines.empty());
    EXPECT_TRUE(out.files.empty());
    EXPECT_TRUE(out.positions.empty());
}

TEST_F(FindTest, GotoWithoutResultsShowsAlert) {
    make("VaultrixData_1.PDB", "Bank", kBankEntries);
    // Before any search, and after a search that found nothing.
    for (const char* text : {"", "nirgends"}) {
        SCOPED_TRACE(text);
        bool clicked = false;
        Lines seen;
        const Outcome out = search(text, false, nullptr, [&](Form* top) {
            if (top == nullptr) return false;
            if (top->tag != FCC("Find")) {
                seen.push_back(tag_text(top->tag));
                pwtest::press_enter();
                return false;
            }
            if (!clicked) {
                pwtest::click(top, "Goto");
                clicked = true;
                return false;
            }
            return !seen.empty();
        });
        EXPECT_TRUE(out.lines.empty());
        EXPECT_EQ(seen, Lines{"fNUN"});
    }
}

TEST_F(FindTest, DamagedAndUnreadableStoresAreSkippedSilently) {
    make("VaultrixData_1.PDB", "Bank", kBankEntries);
    make("VaultrixData_2.PDB", "Kaputt", {"Konto#x#########"});
    make("VaultrixData_3.PDB", "Kurz", {"Konto#x#########"});
    {
        // A record count far beyond the file: the record list is damaged.
        std::fstream f(app_host_path("VaultrixData_2.PDB"),
                       std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(76);
        f.put(char(0x7F));
        f.put(char(0xFF));
    }
    // Cut inside the record list.
    std::filesystem::resize_file(app_host_path("VaultrixData_3.PDB"), 84);
    // Not a database at all.
    std::ofstream(app_host_path("VaultrixData_4.PDB")) << "kein Datenspeicher";
    const std::string damaged = file_bytes("VaultrixData_2.PDB");

    const Outcome out = search("konto", false);
    EXPECT_EQ(out.lines, (Lines{"Bank: GIROKONTO", "Bank: Depot", "Bank: Konto", "Bank: Memo"}));
    EXPECT_TRUE(out.dialogs.empty());
    EXPECT_EQ(file_bytes("VaultrixData_2.PDB"), damaged);
}

// ---- Enciphered stores -----------------------------------------------------

constexpr const char* kLocalFile = "VaultrixData_5.PDB";
constexpr const char* kGlobalFile = "VaultrixData_6.PDB";
const std::vector<std::string> kSecretEntries = {"Alarmanlage#Code 4711#########",
                                                 "Tresor#Kombination konto 12-34-56########",
                                                 std::string(3000, 'k') + "#KONTO#########"};

// The ciphers differ from the preferred one (Blowfish at the default
// index), so enciphering the store again with another cipher shows.
struct Protection {
    const char* file;
    const char* name;
    FourCC cipher;
    const char* password;
    bool local;
};
const Protection kProtections[] = {
    {kLocalFile, "Tresor lokal", kEncMdc, "lokal-Pw1", true},
    {kGlobalFile, "Tresor global", kEncAes, "global-Pw2", false},
};

TEST_F(FindTest, WithoutLocoEncipheredStoresGiveNothingAndAskNothing) {
    make("VaultrixData_1.PDB", "Bank", kBankEntries);
    for (const Protection& p : kProtections)
        make_enciphered(p.file, p.name, kSecretEntries, p.cipher, p.password, p.local);
    const std::string local = file_bytes(kLocalFile), global = file_bytes(kGlobalFile);

    const Outcome out = search("konto", false);
    EXPECT_EQ(out.lines, (Lines{"Bank: GIROKONTO", "Bank: Depot", "Bank: Konto", "Bank: Memo"}));
    EXPECT_TRUE(out.dialogs.empty());
    EXPECT_EQ(file_bytes(kLocalFile), local);
    EXPECT_EQ(file_bytes(kGlobalFile), global);
}

TEST_F(FindTest, WithLocoTheRightPasswordFindsAndLeavesTheFileAsItWas) {
    for (const Protection& p : kProtections) {
        SCOPED_TRACE(p.name);
        make_enciphered(p.file, p.name, kSecretEntries, p.cipher, p.password, p.local);
        const std::string before = file_bytes(p.file);
        Lines titles;
        const Outcome out = search("KONTO", true, [&](Form* top) {
            if (top->tag != FCC("PEnt")) return false;
            titles.push_back(GUI_FormGetTitle(top));
            pwtest::type_text(p.password);
            pwtest::press_enter();
            return true;
        });
        EXPECT_EQ(titles, Lines{p.name});
        const std::string n = p.name;
        EXPECT_EQ(out.lines,
                  (Lines{n + ": Tresor", n + ": " + std::string(80 - n.size() - 2, 'k')}));
        EXPECT_EQ(out.positions, (Lines{"1", "2"}));
        // Entries, header record, attributes, dates and the database header:
        // the whole file is what it was.
        EXPECT_EQ(file_bytes(p.file), before);
        EXPECT_STREQ(SAFE_LastPassword(), "");
        std::filesystem::remove(app_host_path(p.file));
    }
}

TEST_F(FindTest, WithLocoAWrongOrCancelledPasswordSearchesTheStoreAsStored) {
    make_enciphered(kLocalFile, "Tresor lokal", kSecretEntries, kEncMdc, "lokal-Pw1", true);
    const std::string before = file_bytes(kLocalFile);
    for (bool tryWrong : {true, false}) {
        SCOPED_TRACE(tryWrong ? "wrong, then cancelled" : "cancelled");
        bool wrongGiven = !tryWrong;
        const Outcome out = search("konto", true, [&](Form* top) {
            if (top->tag == FCC("PBad")) {
                pwtest::press_enter();
                return true;
            }
            if (top->tag != FCC("PEnt")) return false;
            if (!wrongGiven) {
                pwtest::type_text("falsch");
                pwtest::press_enter();
                wrongGiven = true;
            } else {
                pwtest::click(top, "CANC");
            }
            return true;
        });
        EXPECT_TRUE(out.lines.empty());
        EXPECT_EQ(out.dialogs.front(), "PEnt");
        EXPECT_EQ(std::count(out.dialogs.begin(), out.dialogs.end(), "PBad"), tryWrong ? 1 : 0);
        EXPECT_EQ(file_bytes(kLocalFile), before);
    }
}

// ---- Going to a result -------------------------------------------------------

TEST_F(FindTest, GotoOpensTheStoreAtTheChosenEntryWithTheSearchBehind) {
    make("VaultrixData_1.PDB", "Bank", kBankEntries);
    bool chosen = false;
    std::string viewTag, field1;
    int32_t selected = -2;
    bool searchBehind = false;
    search("konto", false, nullptr, [&](Form* top) {
        if (top == nullptr) return false;
        if (top->tag == FCC("Find")) {
            if (chosen) return !viewTag.empty();
            // The third line: entry 3 ("Konto").
            GUI_ControlSetValue(GUI_ObjectFind(top, FCC("List")), 2);
            pwtest::click(top, "Goto");
            chosen = true;
            return false;
        }
        if (top->tag != FCC("LST3")) return false;
        viewTag = "LST3";
        selected = GUI_ControlGetValue(GUI_ObjectFind(top, FCC("List")));
        field1 = pwtest::object_text(top, "Fld1");
        searchBehind = GUI_FormFind(int32_t(FCC("Find"))) != nullptr;
        pwtest::click(top, "OKAY");
        return false;
    });
    EXPECT_EQ(viewTag, "LST3");
    EXPECT_EQ(selected, 3);
    EXPECT_EQ(field1, "KoNtO 2");
    EXPECT_TRUE(searchBehind);
}

} // namespace
} // namespace findtest

namespace findtest {
namespace {

TEST_F(FindTest, ASecondSearchListsOnlyItsOwnResults) {
    make("VaultrixData_1.PDB", "Bank", kBankEntries);
    bool again = false;
    Outcome second;
    const Outcome first = search("konto", false, nullptr, [&](Form* top) {
        if (top == nullptr || top->tag != FCC("Find")) return false;
        if (!again) {
            GUI_ControlSetText(GUI_ObjectFind(top, FCC("Text")), 0, "DEPOT");
            GUI_ControlSetText(GUI_ObjectFind(top, FCC("Info")), 0, "");
            pwtest::click(top, "Find");
            again = true;
            return false;
        }
        if (pwtest::object_text(top, "Info") != "Suche abgeschlossen.") return false;
        second.lines = texts_of(top, "List");
        second.files = texts_of(top, "File");
        second.positions = texts_of(top, "Rcrd");
        return true;
    });
    EXPECT_EQ(first.lines.size(), 4u);
    EXPECT_EQ(second.lines, Lines{"Bank: Depot"});
    EXPECT_EQ(second.files, Lines{"VaultrixData_1.PDB"});
    EXPECT_EQ(second.positions, Lines{"2"});
}

} // namespace
} // namespace findtest
