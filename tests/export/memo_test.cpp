// Exporting to the handheld's memo pad and importing from a memo, with the
// memo database written and read as raw bytes, independently of the
// database layer.
#include "tests/export/export_fixture.h"
#include "tests/support/db_bytes.h"
#include "vesk/vesk_src/utils/memopad.h"

#include <filesystem>

namespace exporttest {
namespace {

using dbbytes::RawDb;
using dbbytes::RawRecord;

// Record attribute bits as the raw memo database stores them. put_memos writes them unchanged, so
// tests can stage deleted and private memos, and the memo the export adds is expected to carry
// kDirty.
constexpr uint8_t kDeleted = 0x80, kDirty = 0x40, kPrivate = 0x10;

// Each memo's text ends with a NUL, so expected records match the bytes the export writes,
// terminator included. The third member stays zero.
RawRecord memo(const std::string& text, uint8_t attr = 0) { return {text + '\0', attr, 0}; }

class MemoExportTest : public ExportTest {
  protected:
    static std::string memo_path() { return app_host_path("MemoDB"); }
    // Builds the whole memo database file from scratch, replacing any earlier one, so each test
    // starts from exactly the records it passes. An empty vector still leaves a database file in
    // place.
    static void put_memos(std::vector<RawRecord> records) {
        RawDb raw;
        raw.name = "MemoDB";
        raw.type = FCC("DATA");
        raw.creator = FCC("memo");
        raw.records = std::move(records);
        write_host_file(memo_path(), dbbytes::build_db(raw));
    }
    // Reads the records straight from the file bytes, so what the export wrote is checked without
    // going through the database layer.
    static std::vector<RawRecord> memos() { return dbbytes::parse_records(read_host_file(memo_path())); }
};

TEST_F(MemoExportTest, StoreExportWritesOneNewMemoTitledWithTheStoresName) {
    make(kStoreA, flyer_header(), flyer_entries());
    // An older export of the same store is not appended to: the export
    // starts a memo of its own.
    put_memos({memo("Einkauf\nMilch"), memo("Vielflieger\n\"alt\"\n")});
    Script script;
    script.on("LST3", [](Form* f) { view_command(f, "XSto"); });
    script.on("xSTO", [](Form*) { pwtest::press_enter(); });
    script.on("xDUN", [](Form*) { pwtest::press_enter(); });
    script.on("LST3", [](Form* f) { pwtest::click(f, "OKAY"); });
    ASSERT_TRUE(run_view(kStoreA, script));

    // The two old memos are left as they were, including the earlier export under the same title.
    // The new memo comes last, marked dirty, with the store's name on its first line and the CSV
    // text after it.
    const std::vector<RawRecord> expected = {memo("Einkauf\nMilch"),
                                             memo("Vielflieger\n\"alt\"\n"),
                                             memo(std::string("Vielflieger\n") + kFlyerCsv, kDirty)};
    EXPECT_EQ(memos(), expected);
}

TEST_F(MemoExportTest, EntryExportWritesTheHeaderAndTheEntryShown) {
    make(kStoreA, flyer_header(), flyer_entries());
    put_memos({});
    Script script;
    script.on("LST3", [](Form* f) { view_command(f, "XItm"); });
    script.on("xITM", [](Form*) { pwtest::press_enter(); });
    script.on("xDUN", [](Form*) { pwtest::press_enter(); });
    script.on("LST3", [](Form* f) { pwtest::click(f, "OKAY"); });
    ASSERT_TRUE(run_view(kStoreA, script));

    const std::string all = kFlyerCsv;
    // Finds the end of the second line. If the text were "H\nR1\nR2\n", the first find gives 1,
    // the second gives 4, and second is 5, so the substr is "H\nR1\n": the header plus the one
    // entry shown.
    const size_t second = all.find('\n', all.find('\n') + 1) + 1;
    EXPECT_EQ(memos(), std::vector<RawRecord>{memo("Vielflieger\n" + all.substr(0, second), kDirty)});
}

TEST_F(MemoExportTest, WithoutAMemoDatabaseTheMemoCommandsDoNothing) {
    // Entries as the layout keeps them, so that closing the view writes
    // nothing either.
    make(kStoreA, flyer_header(), {"Condor#DE#4711#keine#######Gold", "Swiss#LX#A-17########"});
    // The entries are already in the form the layout keeps them, so an unchanged before/after
    // comparison means no command wrote anything.
    const std::vector<std::string> before = records(kStoreA);
    Script script;
    // Each command is issued while no memo database exists. let_run lets it finish before the next
    // one is registered.
    for (const char* command : {"XSto", "XItm", "Impo"}) {
        script.on("LST3", [command](Form* f) { view_command(f, command); });
        let_run(script);
    }
    script.on("LST3", [](Form* f) { pwtest::click(f, "OKAY"); });
    ASSERT_TRUE(run_view(kStoreA, script));
    EXPECT_FALSE(std::filesystem::exists(memo_path()));
    EXPECT_EQ(records(kStoreA), before);
}

TEST_F(MemoExportTest, ImportListsTheMemosAndReadsTheRowsOfTheChosenOne) {
    make(kStoreB, header_text("Ziel", "LST3", {"A", "B", "C"}), {"Alt#a#########"});
    const std::string exported = std::string("Vielflieger\n") + kFlyerCsv;
    put_memos({memo("Einkauf: Milch, Brot, Butter, Eier, Mehl und Zucker\nrest"),
               memo("geheim", kPrivate), memo("weg", kDeleted), memo(exported)});
    std::vector<std::string> rows;
    Script script;
    script.on("LST3", [](Form* f) { view_command(f, "Impo"); });
    script.on("Impo", [&rows](Form* f) {
        FormObject* list = GUI_ObjectFind(f, FCC("List"));
        for (int16_t i = 0; list != nullptr && i < list->textCount; ++i) rows.push_back(list->texts[i]);
        // Picks index 3, which the expected rows show to be the exported memo.
        GUI_ControlSetValue(list, 3);
        pwtest::click(f, "OKAY");
    });
    script.on("LST3", [](Form* f) { pwtest::click(f, "OKAY"); });
    ASSERT_TRUE(run_view(kStoreB, script));

    // Only a memo's first line is listed, cut to 40 characters ("Einkauf: … Mehl" drops " und
    // Zucker"). The private and the deleted memo both appear as 28 slashes instead of their text.
    const std::vector<std::string> expectedRows = {"Einkauf: Milch, Brot, Butter, Eier, Mehl",
                                                   std::string(28, '/'), std::string(28, '/'),
                                                   "Vielflieger"};
    EXPECT_EQ(rows, expectedRows);
    // The title and the header line are passed over; the layout keeps
    // fields 1 to 3 and the memo.
    const std::vector<std::string> expected = {
        entry_bytes("Alt", {"a"}),
        entry_bytes("Condor", {"DE", "4711", "keine", "", "", "", "", "", "", "Gold bis 2027"}),
        entry_bytes("Lufthansa",
                    {"LH", "992 113", "Meilen verfallen", "", "", "", "", "", "", "Senator"}),
        entry_bytes("Swiss", {"LX", "A-17"}),
    };
    // The chosen memo's title line and CSV header are skipped, and the other rows are sorted in
    // among the existing entry.
    EXPECT_EQ(entries(kStoreB), expected);
    // The memo database is only read.
    EXPECT_EQ(memos().size(), 4u);
}

} // namespace
} // namespace exporttest
