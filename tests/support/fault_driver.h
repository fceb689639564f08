// Runs a write path with the fault gate armed at every call in turn and
// sorts what it leaves behind.
//
// For k = 0, 1, 2, ... the case's files are put back to their old state,
// the gate is armed at call k and the operation runs (in a forked child for
// FaultMode::kill, which ends at call k; the parent then inspects the
// files). The loop ends with the first k the operation never reaches. After
// each run every database under the case's folders is opened again through
// the database layer, which must roll a pending journal back without an
// error or a REPO line and leave no journal behind; the case's own reopen
// check runs next. Then every file the operation touches is compared with
// snapshots taken before and after one clean run: OLD, NEW or OTHER.
#pragma once

#include "vesk/common/fault.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// Relative path below a root (prefixed by the root's index) -> bytes.
using FileSnapshot = std::map<std::string, std::string>;

struct FaultCase {
    std::string name;
    // Host folders whose files are compared.
    std::vector<std::string> roots;
    // Puts the old state in place; runs before every run.
    std::function<void()> prepare;
    // The write path under test. Its result is not looked at: the files are.
    std::function<void()> operation;
    // Optional: opens the files again through the program's own code;
    // returns an empty text, or what went wrong.
    std::function<std::string()> reopen;
    // Optional: files left out of the comparison (by relative path).
    std::function<bool(const std::string&)> ignore;
    // Optional: whether a file found neither old nor new is a copy the
    // program keeps of other files as they now are (a sync's export of a
    // store that was left unchanged); it then counts as derived, not other.
    std::function<bool(const std::string& key, const FileSnapshot& now)> derived;
    // Optional: whether a file found neither old nor new is a work file that
    // the next run of the operation replaces (a copy or temporary file cut
    // short); it then counts as a leftover, not other. Journals that hold
    // nothing to roll back always count as leftovers.
    std::function<bool(const std::string& key)> leftover;
    uint32_t mask = faultFileCalls;
};

struct FaultTally {
    int runs = 0;  // values of k tried (each reached its fault)
    int old = 0;   // touched files found as before the operation
    int fresh = 0; // touched files found as after it
    int derived = 0; // touched files found as copies of others' present state
    int leftover = 0; // work files left behind that the next run replaces
    int other = 0; // touched files found in any other state
    std::vector<std::string> notes; // the first few OTHER findings
};

// Every regular file below the roots, except those ignore names.
FileSnapshot fault_snapshot(const std::vector<std::string>& roots,
                            const std::function<bool(const std::string&)>& ignore = {});

// Puts a snapshot's files back below the roots and removes every other
// regular file there (files ignore names are left alone).
void fault_restore(const std::vector<std::string>& roots, const FileSnapshot& snap,
                   const std::function<bool(const std::string&)>& ignore = {});

// Opens every database below the roots through the database layer and rolls
// a pending journal back; returns an empty text or what went wrong (an
// error, a REPO line, a journal left behind).
std::string fault_reopen_databases(const std::vector<std::string>& roots);

// Runs the case for every k in the mode and prints a count line.
FaultTally fault_every_call(const FaultCase& c, FaultMode mode);

const char* fault_mode_name(FaultMode mode);

// The modes every write path is run in: a failing call, a stopped machine
// and a killed process over the file calls, and a failing allocation.
using FaultParam = std::tuple<FaultMode, uint32_t>;
inline auto fault_params() {
    return ::testing::Values(FaultParam{FaultMode::failOnce, faultFileCalls},
                             FaultParam{FaultMode::failStopped, faultFileCalls},
                             FaultParam{FaultMode::kill, faultFileCalls},
                             FaultParam{FaultMode::failOnce, faultAlloc});
}
std::string fault_param_name(const ::testing::TestParamInfo<FaultParam>& info);
