// Import text from outside: malformed files read the way the import reads
// them (the file read within its limit, the rows added to a store), each
// with the entries it must give. AddressSanitizer watches that nothing is
// read or written outside the buffers.
#include "source/safe/safe_export_file.h"
#include "source/safe/safe_export_rows.h"
#include "tests/support/file_fixture.h"
#include "tests/support/store_maker.h"

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

constexpr const char* kStore = "VaultrixData_301.PDB";
constexpr const char* kFile = "input.csv";
const std::string kHeader = "\"Kopf\",\"L1\"\n";

std::string entry(const std::string& title, std::vector<std::string> fields) {
    fields.resize(10);
    std::string out = title + '\0';
    for (const std::string& f : fields) out += f + '\0';
    return out;
}

class ImportInputTest : public FileModuleTest {
  protected:
    void SetUp() override {
        FileModuleTest::SetUp();
        StoreHeader head{};
        make_test_store(kStore, head, "#NM#Ziel#BT##FM#LST3#L1##L2##L3##L4##L5##L6##L7##L8##L9##LA#",
                        {});
    }

    // Writes bytes as the file, reads it as the import does and adds its
    // rows to the store with every field shown. The entries afterwards.
    std::vector<std::string> import(const std::string& bytes, ImportRead* read,
                                    ExportShown shown = kExportShowsAll) {
        write_host_file(app + kFile, bytes);
        std::string text;
        *read = SAFE_ImportFileRead(volDocuments, "!", kFile, &text);
        DbRef* db = nullptr;
        EXPECT_EQ(FILE_Open(&db, volDocuments, "!", kStore, fileModeReadWrite), 0);
        if (*read == ImportRead::done) {
            const std::string_view csv = SAFE_CsvText(text.data(), text.size());
            ImportOutcome outcome{};
            EXPECT_EQ(SAFE_ImportLines(db, csv, SAFE_CsvFirstRow(csv), shown, &outcome), 0);
        }
        EXPECT_EQ(DB_CheckStructure(db), 0);
        std::vector<std::string> out;
        for (uint16_t i = 1; i < DB_RecordCount(db); ++i) {
            std::string rec(size_t(DB_RecordSize(db, i)), '\0');
            if (!rec.empty()) {
                EXPECT_EQ(DB_ReadRecord(db, i, 0, int32_t(rec.size()), rec.data()), 0);
            }
            out.push_back(rec);
        }
        FILE_Close(&db);
        return out;
    }
};

struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> entries;
};

TEST_F(ImportInputTest, MalformedFilesGiveTheRowsBeforeTheFaultAndNothingElse) {
    const std::string eleven = "\"A\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"10\"";
    const Case cases[] = {
        {"empty file", "", {}},
        {"only a header", kHeader, {}},
        {"only a header without its line feed", "\"Kopf\",\"L1\"", {}},
        {"no line ends at all", "\"Kopf\"\"A\",\"1\"\"B\",\"2\"", {}},
        {"a row without its line feed", kHeader + "\"A\",\"1\"", {entry("A", {"1"})}},
        {"NUL ends the text",
         kHeader + "\"A\",\"1\"\n\"B\0\",\"2\"\n\"C\",\"3\"\n"s,
         {entry("A", {"1"})}},
        {"NUL inside the header", "\"Ko\0pf\"\n\"A\",\"1\"\n"s, {}},
        {"more than eleven values",
         kHeader + eleven + ",\"11\",\"12\"\n\"B\",\"x\"\n",
         {entry("A", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}), entry("B", {"x"})}},
        {"eleven values without the closing quote",
         kHeader + "\"A\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"10\n\"B\",\"x\"\n",
         {entry("A", {"1", "2", "3", "4", "5", "6", "7", "8", "9"})}},
        {"unterminated quote in a field",
         kHeader + "\"A\",\"1\"\n\"B\",\"2\n\"C\",\"3\"\n",
         {entry("A", {"1"}), entry("B", {})}},
        {"unterminated quote in the title", kHeader + "\"A\",\"1\"\n\"B\n\"C\"\n", {entry("A", {"1"})}},
        {"a line without a quote", kHeader + "\"A\"\nB,C\n\"D\"\n", {entry("A", {})}},
        {"a blank line between rows", kHeader + "\"A\"\n\n\"D\"\n", {entry("A", {})}},
        {"a lone quote", kHeader + "\"\n", {}},
        {"an empty title", kHeader + "\"\",\"x\"\n", {entry("", {"x"})}},
        {"a title with hash signs", kHeader + "\"Konto #1\",\"x\"\n", {entry("Konto #1", {"x"})}},
        {"a quote inside a value",
         kHeader + "\"A\"\"B\",\"say \"hi\"\"\n",
         {entry("A\"\"B", {"say "})}},
        {"a value of 5000 characters",
         kHeader + "\"A\",\"" + std::string(5000, 'v') + "\"\n",
         {entry("A", {std::string(4000, 'v')})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportRead read = ImportRead::unreadable;
        std::vector<std::string> got = import(c.bytes, &read);
        EXPECT_EQ(read, ImportRead::done);
        // Every case starts from the empty store.
        EXPECT_EQ(got, c.entries);
        DbRef* db = nullptr;
        ASSERT_EQ(FILE_Open(&db, volDocuments, "!", kStore, fileModeReadWrite), 0);
        if (DB_RecordCount(db) > 1) {
            ASSERT_EQ(DB_RemoveRecords(db, 1, uint16_t(DB_RecordCount(db) - 1), nullptr), 0);
        }
        FILE_Close(&db);
    }
}

TEST_F(ImportInputTest, TheLimitIsSixteenMegabytesAndALargerFileIsNotReadAtAll) {
    // A header line that fills the file: nothing to import, but read.
    std::string exact(size_t(kImportLimit) - 1, 'x');
    exact += '\n';
    ImportRead read = ImportRead::unreadable;
    EXPECT_TRUE(import(exact, &read).empty());
    EXPECT_EQ(read, ImportRead::done);

    std::string over = kHeader;
    const std::string row = "\"Zeile\",\"1\"\n";
    while (over.size() <= size_t(kImportLimit)) over += row;
    EXPECT_TRUE(import(over, &read).empty());
    EXPECT_EQ(read, ImportRead::tooLarge);

    std::string text = "kept";
    EXPECT_EQ(SAFE_ImportFileRead(volDocuments, "!", "missing.csv", &text), ImportRead::unreadable);
    EXPECT_TRUE(text.empty());
}

TEST_F(ImportInputTest, OnlyTheFieldsTheLayoutShowsAreKept) {
    ImportRead read = ImportRead::unreadable;
    // Fields 1 to 3 and the memo, as a three-field list layout keeps them.
    const ExportShown list3 = 0x1 | 0x2 | 0x4 | 0x8 | 0x400;
    const std::vector<std::string> got =
        import(kHeader + "\"A\",\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"M\"\n", &read,
               list3);
    EXPECT_EQ(got, std::vector<std::string>{entry("A", {"1", "2", "3", "", "", "", "", "", "", "M"})});
}

TEST_F(ImportInputTest, EntriesWithTitlesThatCompareEqualKeepTheirOrderFromTheFile) {
    ImportRead read = ImportRead::unreadable;
    // Of different sizes (the records are added grouped by size, which must
    // not reorder them) and of one size.
    const std::vector<std::string> got =
        import(kHeader + "\"Bank\",\"1\"\n\"Zeta\"\n\"bank\",\"22\"\n\"BANK\",\"3\"\n"
                         "\"Post\",\"a\"\n\"post\",\"b\"\n\"POST\",\"c\"\n",
               &read);
    const std::vector<std::string> expected = {
        entry("Bank", {"1"}), entry("bank", {"22"}), entry("BANK", {"3"}),
        entry("Post", {"a"}), entry("post", {"b"}),  entry("POST", {"c"}),
        entry("Zeta", {}),
    };
    EXPECT_EQ(got, expected);
}

TEST_F(ImportInputTest, ImportedEntriesAreSortedAmongTheOldOnesAndAFailedImportAddsNone) {
    DbRef* db = nullptr;
    ASSERT_EQ(FILE_Open(&db, volDocuments, "!", kStore, fileModeReadWrite), 0);
    ASSERT_EQ(SAFE_EntryAppendHashText(db, "mitte##########", nullptr), 0);
    FILE_Close(&db);
    ImportRead read = ImportRead::unreadable;
    const std::vector<std::string> got =
        import(kHeader + "\"Zulu\"\n\"alpha\"\n\"Mitte\"\n", &read);
    // Case is folded for A-Z only; equal titles keep their order.
    const std::vector<std::string> sorted = {entry("alpha", {}), entry("mitte", {}),
                                             entry("Mitte", {}), entry("Zulu", {})};
    EXPECT_EQ(got, sorted);

    // A write of the import fails, at each of its writes in turn: the
    // store stays as it was, until the writes run out and it succeeds.
    write_host_file(app + kFile, kHeader + "\"Neu1\"\n\"Neu2\"\n\"Neu3\"\n");
    std::string text;
    ASSERT_EQ(SAFE_ImportFileRead(volDocuments, "!", kFile, &text), ImportRead::done);
    for (int32_t failing = 0; failing < 100; ++failing) {
        SCOPED_TRACE(failing);
        ASSERT_EQ(FILE_Open(&db, volDocuments, "!", kStore, fileModeReadWrite), 0);
        FILE_FaultInject(failing);
        ImportOutcome outcome{};
        const Err err = SAFE_ImportLines(db, text, SAFE_CsvFirstRow(text), kExportShowsAll, &outcome);
        FILE_FaultInject(-1);
        FILE_Close(&db);
        if (err == errNone) {
            EXPECT_EQ(outcome.added, 3);
            EXPECT_GT(failing, 0);
            break;
        }
        EXPECT_EQ(outcome.added, 0);
        EXPECT_EQ(import("", &read), sorted);
    }
    EXPECT_EQ(import("", &read).size(), sorted.size() + 3);
}

} // namespace
