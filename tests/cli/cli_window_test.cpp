// The tool's export against the record view's own: for the same store the
// bytes must be the same.
#include "tests/cli/cli_fixture.h"
#include "tests/export/export_fixture.h"

namespace clitest {
namespace {

using exporttest::ExportTest;

class CliWindowExport : public ExportTest {};

TEST_F(CliWindowExport, TheToolWritesExactlyWhatTheWindowWrites) {
    struct Case {
        const char* file;
        std::string header;
        std::vector<std::string> entries;
        uint32_t flags;
        const char* form; // the form the view runs
    };
    const Case cases[] = {
        {"VaultrixData_301.PDB", exporttest::flyer_header(), exporttest::flyer_entries(), 0, "LST3"},
        // A page layout: no entry list, so the title column stays empty.
        {"VaultrixData_302.PDB",
         exporttest::header_text("Einzelkarte", "!SF3", {"Phone:", "Card #:", "Notizen:"}),
         {"Karte#0800 123#4711-0815#PIN am Automaten"}, 0, "!SF3"},
        // A view-only store runs the read-only form; a long name is cut in
        // the title as the view shows it.
        {"VaultrixData_303.PDB",
         exporttest::header_text("Ein sehr langer Datenspeichername", "LST2", {"A", "B"}),
         {"Zwei#3#4", "Eins#1#2#x#y########Memo"}, storeViewOnly, "lst2"},
    };
    for (const Case& c : cases) {
        StoreHeader head{};
        head.flags = c.flags;
        make_test_store(c.file, head, c.header.c_str(), c.entries);
        exporttest::Script script;
        export_steps(script, c.form, "FSto", "fDUN");
        ASSERT_TRUE(run_view(c.file, script)) << c.file;
        const std::string window = read_host_file(root_path(exporttest::kCsvName));
        ASSERT_FALSE(window.empty()) << c.file;

        const CliRun run = run_cli({"export", c.file});
        EXPECT_EQ(run.status, 0) << c.file << run.err;
        EXPECT_EQ(run.out, window) << c.file;
        ASSERT_EQ(FILE_Delete(volDocuments, "/", exporttest::kCsvName), 0);
    }
}

} // namespace
} // namespace clitest
