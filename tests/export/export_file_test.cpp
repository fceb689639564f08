// Exporting from the record view to a CSV file: the exact bytes, the file's
// rights, the overwrite question, an export that fails part-way, and a
// standard CSV reader on the result.
#include "tests/export/export_fixture.h"

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <filesystem>

namespace exporttest {
namespace {

TEST_F(ExportTest, StoreExportOfThreeListEntriesWritesFourExactLinesReadableByOwnerOnly) {
    make(kStoreA, flyer_header(), flyer_entries());
    Script script;
    export_steps(script, "LST3", "FSto", "fDUN");
    ASSERT_TRUE(run_view(kStoreA, script));

    const std::string path = root_path(kCsvName);
    EXPECT_EQ(read_host_file(path), std::string(kFlyerCsv));
    EXPECT_EQ(file_mode(path), mode_t(0600));
    EXPECT_FALSE(std::filesystem::exists(path + kExportWorkSuffix));
}

TEST_F(ExportTest, AWorkFileLeftByAnExportCutShortIsStartedAfresh) {
    make(kStoreA, flyer_header(), flyer_entries());
    const std::string path = root_path(kCsvName);
    const std::string work = path + kExportWorkSuffix;
    // Longer than the export and readable by everyone.
    write_host_file(work, std::string(4096, 'x'));
    ASSERT_EQ(chmod(work.c_str(), 0644), 0);
    Script script;
    export_steps(script, "LST3", "FSto", "fDUN");
    ASSERT_TRUE(run_view(kStoreA, script));
    EXPECT_EQ(read_host_file(path), std::string(kFlyerCsv));
    EXPECT_EQ(file_mode(path), mode_t(0600));
    EXPECT_FALSE(std::filesystem::exists(work));
}

TEST_F(ExportTest, EntryExportWritesTheHeaderAndTheSelectedEntryOnly) {
    make(kStoreA, flyer_header(), flyer_entries());
    Script script;
    // The second entry is the one shown.
    script.on("LST3", [](Form* f) {
        GUI_ControlSetValue(GUI_ObjectFind(f, FCC("List")), 1);
        FormObject* list = GUI_ObjectFind(f, FCC("List"));
        GUI_FormSendMessage(f, formMsgControl, intptr_t(list->tag), intptr_t(list),
                            intptr_t(list->kind), -1, -1);
    });
    export_steps(script, "LST3", "FItm", "fDUN");
    ASSERT_TRUE(run_view(kStoreA, script));

    const std::string all = kFlyerCsv;
    const size_t first = all.find('\n') + 1;
    const size_t second = all.find('\n', first) + 1;
    const size_t third = all.find('\n', second) + 1;
    EXPECT_EQ(read_host_file(root_path(kCsvName)),
              all.substr(0, first) + all.substr(second, third - second));
}

TEST_F(ExportTest, RefusingTheOverwriteLeavesTheFileAndConfirmingReplacesItPrivately) {
    make(kStoreA, flyer_header(), flyer_entries());
    const std::string path = root_path(kCsvName);
    write_host_file(path, "old contents\n");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    Script refuse;
    refuse.on("LST3", [](Form* f) { menu_command(f, "FSto"); });
    refuse.on("fSTO", [](Form*) { pwtest::press_enter(); });
    refuse.on("iSav", [](Form* f) { pwtest::click(f, "OKAY"); });
    refuse.on("iExi", [](Form*) { pwtest::press_escape(); });
    refuse.on("LST3", [](Form* f) { pwtest::click(f, "OKAY"); });
    ASSERT_TRUE(run_view(kStoreA, refuse));
    EXPECT_EQ(read_host_file(path), "old contents\n");
    EXPECT_EQ(file_mode(path), mode_t(0644));

    Script confirm;
    confirm.on("LST3", [](Form* f) { menu_command(f, "FSto"); });
    confirm.on("fSTO", [](Form*) { pwtest::press_enter(); });
    confirm.on("iSav", [](Form* f) { pwtest::click(f, "OKAY"); });
    confirm.on("iExi", [](Form* f) {
        // The question names the file.
        EXPECT_NE(alert_message(f).find(kCsvName), std::string::npos);
        pwtest::press_enter();
    });
    confirm.on("fDUN", [](Form*) { pwtest::press_enter(); });
    confirm.on("LST3", [](Form* f) { pwtest::click(f, "OKAY"); });
    ASSERT_TRUE(run_view(kStoreA, confirm));
    EXPECT_EQ(read_host_file(path), std::string(kFlyerCsv));
    EXPECT_EQ(file_mode(path), mode_t(0600));
}

// Ways an export can fail part-way: the machine stops at the write of the
// lines, at making them durable or at putting the file in place (every
// write from then on fails), or the disk fills up after the first bytes of
// the lines (the writes after the full one would succeed again).
struct Failure {
    const char* what;
    int32_t failingWrite; // -1: the disk fills up instead
};

void arm(const Failure& f) {
    if (f.failingWrite >= 0) {
        FILE_FaultInject(f.failingWrite);
        return;
    }
    // A file may not grow beyond 64 bytes; the signal that would end the
    // process is ignored, so the write just comes up short.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &limit);
}

void disarm() {
    FILE_FaultInject(-1);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
}

TEST_F(ExportTest, AnExportThatFailsPartWayLeavesTheOldFileAndSaysSo) {
    make(kStoreA, flyer_header(), flyer_entries());
    const std::string path = root_path(kCsvName);
    const Failure failures[] = {{"machine stops at the lines", 0},
                                {"machine stops at making them durable", 1},
                                {"machine stops at the rename", 2},
                                {"disk full after 64 bytes", -1}};
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.what);
        write_host_file(path, "old contents\n");
        Script script;
        script.on("LST3", [](Form* f) { menu_command(f, "FSto"); });
        script.on("fSTO", [](Form*) { pwtest::press_enter(); });
        script.on("iSav", [](Form* f) { pwtest::click(f, "OKAY"); });
        script.on("iExi", [failure](Form*) {
            arm(failure);
            pwtest::press_enter();
        });
        // Whichever alert ends the export, the failure stops here.
        script.add([](Form* f) {
            if (f == nullptr || (f->tag != FCC("fErr") && f->tag != FCC("fDUN"))) return false;
            disarm();
            EXPECT_EQ(f->tag, FCC("fErr"));
            EXPECT_NE(alert_message(f).find(kCsvName), std::string::npos);
            pwtest::press_enter();
            return true;
        });
        script.on("LST3", [](Form* f) { pwtest::click(f, "OKAY"); });
        const bool ran = run_view(kStoreA, script);
        disarm();
        ASSERT_TRUE(ran);
        EXPECT_EQ(read_host_file(path), "old contents\n");
    }
}

TEST_F(ExportTest, CancellingTheConfirmationOrTheChooserWritesNothing) {
    make(kStoreA, flyer_header(), flyer_entries());
    Script script;
    script.on("LST3", [](Form* f) { menu_command(f, "FSto"); });
    script.on("fSTO", [](Form*) { pwtest::press_escape(); });
    script.on("LST3", [](Form* f) { menu_command(f, "FItm"); });
    script.on("fITM", [](Form*) { pwtest::press_enter(); });
    script.on("iSav", [](Form* f) {
        EXPECT_EQ(text_of(f, "NAME"), kCsvName);
        pwtest::click(f, "CANC");
    });
    script.on("LST3", [](Form* f) { pwtest::click(f, "OKAY"); });
    ASSERT_TRUE(run_view(kStoreA, script));
    EXPECT_FALSE(std::filesystem::exists(root_path(kCsvName)));
}

// Runs Python's csv module (default dialect) on a file; the rows with their
// values separated by 0x1F and rows by 0x1E, bytes as in the file.
std::string python_csv_rows(const std::string& path) {
    const std::string command =
        "python3 -c \"import csv,sys; "
        "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='latin-1'))); "
        "sys.stdout.buffer.write(chr(30).join(chr(31).join(r) for r in rows).encode('latin-1'))\" '" +
        path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "<python3 did not start>";
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    const int status = pclose(pipe);
    return status == 0 ? out : "<python3 failed: " + out + ">";
}

TEST_F(ExportTest, AStandardCsvReaderReadsTheExportedValues) {
    // Commas, blanks, a semicolon and a character above 127 inside values:
    // all stand between the quotes.
    const std::string memo = cp1252("Zugang über Tür 3, dann links");
    make(kStoreA, header_text("Web, privat", "LST3", {"URL", "Login", "Passwort"}),
         {"Bank; Giro#https://bank.example/login#max.muster#p4ss, w0rd#######" + memo});
    Script script;
    export_steps(script, "LST3", "FSto", "fDUN");
    ASSERT_TRUE(run_view(kStoreA, script));

    const std::string expected =
        "Web, privat\x1fURL\x1fLogin\x1fPasswort\x1f\x1f\x1f\x1f\x1f\x1f\x1f\x1e"
        "Bank; Giro\x1fhttps://bank.example/login\x1fmax.muster\x1fp4ss, w0rd\x1f\x1f\x1f\x1f\x1f\x1f\x1f" +
        memo;
    EXPECT_EQ(python_csv_rows(root_path(kCsvName)), expected);
}

} // namespace
} // namespace exporttest
