// CSV import into a store with the fault gate at each of its calls in turn
// (a failing call, a stopped machine, a killed process, a failing
// allocation): the store holds all the imported rows or none of them.
#include "source/safe/safe_export_file.h"
#include "source/safe/safe_export_rows.h"
#include "tests/support/fault_driver.h"
#include "tests/support/file_fixture.h"
#include "tests/support/store_maker.h"

#include <string>

namespace {

constexpr const char* kStore = "VaultrixData_302.PDB";

class ImportFaults : public FileModuleTest, public ::testing::WithParamInterface<FaultParam> {};

TEST_P(ImportFaults, ImportAddsEveryRowOrNone) {
    StoreHeader head{};
    make_test_store(kStore, head, "#NM#Ziel#BT##FM#LST3#L1#A#L2#B#L3##L4##L5##L6##L7##L8##L9##LA#",
                    {"Mitte#1#2########", "Zulu#3#4########"});
    const std::string text = "\"Kopf\",\"A\",\"B\"\n\"Neu1\",\"x\",\"y\"\n\"alpha\",\"" +
                             std::string(3000, 'z') + "\",\"\"\n\"Omega\",\"\",\"w\"\n";
    FaultCase fc;
    fc.name = "csv import";
    fc.roots = {app};
    const FileSnapshot old = fault_snapshot(fc.roots);
    fc.prepare = [&] { fault_restore(fc.roots, old); };
    fc.operation = [&] {
        DbRef* db = nullptr;
        if (FILE_Open(&db, volDocuments, "!", kStore, fileModeReadWrite) != 0) return;
        ImportOutcome outcome{};
        SAFE_ImportLines(db, text, SAFE_CsvFirstRow(text), kExportShowsAll, &outcome);
        FILE_Close(&db);
    };
    fc.mask = std::get<1>(GetParam());
    const FaultTally t = fault_every_call(fc, std::get<0>(GetParam()));
    EXPECT_GT(t.runs, 0);
    EXPECT_EQ(t.other, 0) << (t.notes.empty() ? "" : t.notes[0]);
}

INSTANTIATE_TEST_SUITE_P(Modes, ImportFaults, fault_params(), fault_param_name);

} // namespace
