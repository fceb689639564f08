// Importing a CSV file into the store shown in the record view: a file the
// export wrote, Windows line ends, a value holding the separator, a file
// over the limit, and deleting a file from the import chooser.
#include "tests/export/export_fixture.h"

#include <filesystem>

namespace exporttest {
namespace {

std::string list_header(const std::string& name) {
    return header_text(name, "LST3", {"Airline", "Nummer", "Status"});
}

TEST_F(ExportTest, AStoreExportedAndImportedIntoAnotherOfItsLayoutGivesTheSameEntriesSorted) {
    make(kStoreA, list_header("Quelle"),
         {"Lufthansa#LH#992 113#Senator#q4###q7###Meilen bis 2027",
          "Condor#DE#4711#keine#x4#x5#x6#x7#x8#x9#Notiz",
          "Swiss#LX#A-17########"});
    make(kStoreB, list_header("Ziel"), {"Air Berlin#AB#1########", "Zeppelin#ZP#9########"});

    Script exporting;
    export_steps(exporting, "LST3", "FSto", "fDUN");
    ASSERT_TRUE(run_view(kStoreA, exporting));
    Script importing;
    import_steps(importing, "LST3", 'S');
    ASSERT_TRUE(run_view(kStoreB, importing));

    // The three entries as the layout keeps them (fields 4 to 9 are not in
    // it), among the two that were there, in title order.
    const std::vector<std::string> expected = {
        entry_bytes("Air Berlin", {"AB", "1"}),
        entry_bytes("Condor", {"DE", "4711", "keine", "", "", "", "", "", "", "Notiz"}),
        entry_bytes("Lufthansa",
                    {"LH", "992 113", "Senator", "", "", "", "", "", "", "Meilen bis 2027"}),
        entry_bytes("Swiss", {"LX", "A-17"}),
        entry_bytes("Zeppelin", {"ZP", "9"}),
    };
    EXPECT_EQ(entries(kStoreB), expected);
}

// Writes a CSV file at the root of the documents volume.
void put_csv(const std::string& path, const std::string& bytes) { write_host_file(path, bytes); }

TEST_F(ExportTest, WindowsLineEndsImportTheSameAsLineFeeds) {
    const std::string lf = "\"Kopf\",\"A\",\"B\",\"C\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n"
                           "\"Nord\",\"n1\",\"n2\",\"n3\",\"\",\"\",\"\",\"\",\"\",\"\",\"Memo N\"\n"
                           "\"Ost\",\"o1\",\"\",\"o3\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // A blank line after the header is passed over too.
    crlf.insert(crlf.find('\n') + 1, "\r\n");
    const std::vector<std::string> expected = {
        entry_bytes("Nord", {"n1", "n2", "n3", "", "", "", "", "", "", "Memo N"}),
        entry_bytes("Ost", {"o1", "", "o3"}),
    };
    for (const std::string& bytes : {lf, crlf}) {
        SCOPED_TRACE(bytes.size());
        std::filesystem::remove(app_host_path(kStoreB));
        make(kStoreB, list_header("Ziel"), {});
        put_csv(root_path("Windows.csv"), bytes);
        // An empty list store asks for its first entry's name when it opens.
        Script script;
        script.on("RenI", [](Form*) { pwtest::press_enter(); });
        import_steps(script, "LST3", 'W');
        ASSERT_TRUE(run_view(kStoreB, script));
        std::vector<std::string> got = entries(kStoreB);
        ASSERT_EQ(got.size(), 3u);
        // The default title, which sorts first.
        EXPECT_EQ(got[0].substr(0, 16), std::string("Neuer Datensatz", 16));
        got.erase(got.begin());
        EXPECT_EQ(got, expected);
    }
}

TEST_F(ExportTest, AValueHoldingTheSeparatorSplitsAndALineWithoutAQuoteEndsTheImport) {
    make(kStoreB, list_header("Ziel"), {"Alt#a#########"});
    put_csv(root_path("Split.csv"),
            "\"Kopf\"\n"
            "\"Konto\",\"PIN 12\",\"34\",\"Rest\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\n"
            "nicht in Anführungszeichen\n"
            "\"Danach\",\"d1\"\n");
    Script script;
    import_steps(script, "LST3", 'S');
    ASSERT_TRUE(run_view(kStoreB, script));
    // "PIN 12","34" was meant as one value: it became fields 1 and 2, and
    // "Rest" moved on to field 3.
    const std::vector<std::string> expected = {
        entry_bytes("Alt", {"a"}),
        entry_bytes("Konto", {"PIN 12", "34", "Rest"}),
    };
    EXPECT_EQ(entries(kStoreB), expected);
}

TEST_F(ExportTest, AFileOverTheLimitIsRefusedWithAnAlertAndChangesNothing) {
    make(kStoreB, list_header("Ziel"), {"Alt#a#########"});
    const std::vector<std::string> before = records(kStoreB);
    // Valid rows all the way, one byte more than an import reads.
    std::string big = "\"Kopf\"\n";
    const std::string row = "\"Zeile\",\"1\",\"2\",\"3\"\n";
    while (big.size() + row.size() <= size_t(kImportLimit)) big += row;
    big += std::string(size_t(kImportLimit) + 1 - big.size(), '\n');
    put_csv(root_path("Gross.csv"), big);

    Script script;
    script.on("LST3", [](Form* f) { menu_command(f, "FImp"); });
    script.on("iLod", [](Form*) { HEADLESS().push_char('G'); });
    script.on("iLod", [](Form* f) { pwtest::click(f, "OKAY"); });
    script.on("iBig", [](Form* f) {
        EXPECT_NE(alert_message(f).find("Gross.csv"), std::string::npos);
        pwtest::press_enter();
    });
    script.on("LST3", [](Form* f) { pwtest::click(f, "OKAY"); });
    ASSERT_TRUE(run_view(kStoreB, script));
    EXPECT_EQ(records(kStoreB), before);
}

TEST_F(ExportTest, DeleteInTheImportChooserRemovesTheChosenFileAfterAsking) {
    make(kStoreB, list_header("Ziel"), {"Alt#a#########"});
    const std::string kept = root_path("Behalten.csv"), gone = root_path("Weg.csv");
    put_csv(kept, "\"Kopf\"\n\"Neu\",\"n\"\n");
    put_csv(gone, "\"Kopf\"\n\"Neu\",\"n\"\n");
    const std::vector<std::string> before = records(kStoreB);

    Script script;
    // Refused first, then confirmed.
    for (const bool confirm : {false, true}) {
        script.on("LST3", [](Form* f) { menu_command(f, "FImp"); });
        script.on("iLod", [](Form*) { HEADLESS().push_char('W'); });
        script.on("iLod", [](Form* f) { pwtest::click(f, "Dele"); });
        script.on("fDel", [confirm](Form* f) {
            EXPECT_NE(alert_message(f).find("Weg.csv"), std::string::npos);
            if (confirm)
                pwtest::press_enter();
            else
                pwtest::press_escape();
        });
    }
    script.on("LST3", [](Form* f) { pwtest::click(f, "OKAY"); });
    ASSERT_TRUE(run_view(kStoreB, script));
    EXPECT_FALSE(std::filesystem::exists(gone));
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(records(kStoreB), before);
}

} // namespace
} // namespace exporttest
