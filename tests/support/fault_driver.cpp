/*
 * Drives a write path through every fault point in turn and sorts the files each run leaves.
 * fault_every_call takes before and after snapshots around one clean run, then for each k restores
 * the old state through prepare, runs the operation with the gate armed at call k (run_killed in a
 * forked child, run_failing in this process), reopens the databases and hands a fresh snapshot to
 * classify. Snapshot keys pair a root's index with a path below it, so each_file and host_path_of
 * must agree on that form. repo_lines is filled by collect_repo and cleared at the start of each
 * reopen.
 */
#include "tests/support/fault_driver.h"

#include "tests/support/test_env.h"
#include "vesk/common/debug.h"
#include "vesk/plat_src/file/dbase.h"
#include "vesk/plat_src/file/fileio.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Only the first eight findings are kept, so a path that goes wrong at many k still prints a short
// report.
constexpr size_t kNotesKept = 8;
// A write path that needs more calls than this is looping.
constexpr int kCallsMax = 20000;

std::vector<std::string> repo_lines;

// Installed as the debug reporter sink only while databases are reopened; each collected line
// becomes a REPO entry in the trouble text.
void collect_repo(const char* line) { repo_lines.emplace_back(line); }

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The extension test ignores case, so "Memo.PDB" counts; names shorter than four characters never
// do.
bool is_database_name(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return ext == ".pdb" || ext == ".prc";
}

// Keys have the form "index:relative", e.g. "1:sub/a.pdb" for roots[1]/sub/a.pdb; a root that is
// not a directory is skipped, and iterator errors go into ec instead of throwing.
template <class Fn> void each_file(const std::vector<std::string>& roots, Fn fn) {
    for (size_t r = 0; r < roots.size(); ++r) {
        std::error_code ec;
        if (!fs::is_directory(roots[r], ec)) continue;
        for (const auto& e : fs::recursive_directory_iterator(roots[r], ec)) {
            if (!e.is_regular_file()) continue;
            fn(std::to_string(r) + ":" + fs::relative(e.path(), roots[r]).string(), e.path());
        }
    }
}

// Reverses each_file's key: "1:sub/a.pdb" splits at the first colon into roots[1] and "sub/a.pdb".
fs::path host_path_of(const std::vector<std::string>& roots, const std::string& key) {
    const size_t colon = key.find(':');
    return fs::path(roots[std::stoul(key.substr(0, colon))]) / key.substr(colon + 1);
}

// Runs the operation in a forked child that the gate ends at call k.
// Returns true when the child was ended there, false when it finished.
bool run_killed(const FaultCase& c, int k, std::string* trouble) {
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        FAULT_Arm(k, FaultMode::kill, c.mask);
        c.operation();
        // _exit skips atexit handlers and the flushing of stdio buffers inherited from the parent.
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        *trouble = "the child could not be run";
        return false;
    }
    // Exit 0 means the operation finished without reaching call k, which ends the loop in
    // fault_every_call; any other exit or a signal is reported as a crash.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kFaultKillStatus) return true;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        *trouble = "the child crashed (status " + std::to_string(status) + ")";
    return false;
}

// The result is whether the gate fired at call k; false ends the loop in fault_every_call.
bool run_failing(const FaultCase& c, int k, FaultMode mode) {
    FAULT_Arm(k, mode, c.mask);
    c.operation();
    const bool reached = FAULT_Reached();
    FAULT_Disarm();
    return reached;
}

void note(FaultTally* t, const std::string& text) {
    if (t->notes.size() < kNotesKept) t->notes.push_back(text);
}

// Sorts the touched files of one run into the tally.
void classify(const FaultCase& c, const FileSnapshot& before, const FileSnapshot& after,
              const FileSnapshot& now, int k, FaultTally* t) {
    // The union of keys lets files that appeared or vanished be judged too.
    std::set<std::string> keys;
    for (const auto* snap : {&before, &after, &now})
        for (const auto& [key, bytes] : *snap) keys.insert(key);
    for (const std::string& key : keys) {
        auto get = [&key](const FileSnapshot& s) -> const std::string* {
            auto it = s.find(key);
            return it == s.end() ? nullptr : &it->second;
        };
        const std::string* b = get(before);
        const std::string* a = get(after);
        const std::string* n = get(now);
        // Two null pointers count as the same, so a file absent in both snapshots compares equal.
        auto same = [](const std::string* x, const std::string* y) {
            return x == y || (x && y && *x == *y);
        };
        if (same(b, a) && same(n, b)) continue; // untouched
        // Checks run in order: OLD, NEW, the case's derived test, a file in neither snapshot that
        // is a "-journal" or one the case names as leftover, else OTHER with its size or absence
        // noted.
        if (same(n, b)) {
            ++t->old;
        } else if (same(n, a)) {
            ++t->fresh;
        } else if (n && c.derived && c.derived(key, now)) {
            ++t->derived;
        } else if (n && !b && !a && (ends_with(key, "-journal") || (c.leftover && c.leftover(key)))) {
            ++t->leftover;
            note(t, "k=" + std::to_string(k) + ": leftover " + key);
        } else {
            ++t->other;
            note(t, "k=" + std::to_string(k) + ": " + key +
                        (n ? " has " + std::to_string(n->size()) + " bytes" : " is missing"));
        }
    }
}

} // namespace

FileSnapshot fault_snapshot(const std::vector<std::string>& roots,
                            const std::function<bool(const std::string&)>& ignore) {
    FileSnapshot out;
    each_file(roots, [&](const std::string& key, const fs::path& path) {
        // Each file is read whole, so the snapshot holds every file's bytes in memory.
        if (!ignore || !ignore(key)) out[key] = read_host_file(path.string());
    });
    return out;
}

void fault_restore(const std::vector<std::string>& roots, const FileSnapshot& snap,
                   const std::function<bool(const std::string&)>& ignore) {
    // Extra files are collected first and removed after the walk, so the iterator never sees a
    // file deleted under it; then every snapshot file is rewritten.
    std::vector<fs::path> extra;
    each_file(roots, [&](const std::string& key, const fs::path& path) {
        if (!snap.count(key) && (!ignore || !ignore(key))) extra.push_back(path);
    });
    for (const fs::path& p : extra) fs::remove(p);
    for (const auto& [key, bytes] : snap) write_host_file(host_path_of(roots, key).string(), bytes);
}

std::string fault_reopen_databases(const std::vector<std::string>& roots) {
    std::vector<fs::path> databases;
    each_file(roots, [&](const std::string&, const fs::path& path) {
        const std::string name = path.filename().string();
        if (is_database_name(name)) {
            databases.push_back(path);
        } else if (ends_with(name, "-journal")) {
            // A database without an extension is known by its journal.
            const fs::path db = path.parent_path() / name.substr(0, name.size() - 8);
            // Names with a database extension are already found by the first branch, so skipping
            // them avoids opening one twice.
            if (!is_database_name(db.filename().string()) && fs::exists(db)) databases.push_back(db);
        }
    });
    std::string trouble;
    repo_lines.clear();
    // The previous sink is put back after the loop so later reports go where they went before.
    const DbgReporterSink previous = DBG_ReporterSink();
    DBG_SetReporterSink(collect_repo);
    for (const fs::path& path : databases) {
        const std::string dir = ":" + path.parent_path().string();
        DbRef* db = nullptr;
        if (FILE_Open(&db, volDocuments, dir.c_str(), path.filename().c_str(), fileModeReadWrite) != 0) {
            trouble += path.string() + " does not open; ";
            continue;
        }
        // The database is closed even when recovery fails.
        if (Err err = DB_Recover(db); err != 0) trouble += path.string() + " recovery error " + std::to_string(err) + "; ";
        FILE_Close(&db);
    }
    DBG_SetReporterSink(previous);
    for (const std::string& line : repo_lines) trouble += "REPO: " + line + "; ";
    // A journal whose magic is gone holds nothing to roll back; one that
    // still has it is pending, and a stale one was set aside.
    each_file(roots, [&](const std::string& key, const fs::path& path) {
        // rfind at position 0 tests whether the file starts with the magic.
        const bool pending = ends_with(key, "-journal") && read_host_file(path.string()).rfind("VeskJrn", 0) == 0;
        if (pending || key.find("-journal.stale") != std::string::npos)
            trouble += key + " left behind; ";
    });
    return trouble;
}

FaultTally fault_every_call(const FaultCase& c, FaultMode mode) {
    FaultTally t;
    c.prepare();
    const FileSnapshot before = fault_snapshot(c.roots, c.ignore);
    c.operation();
    std::string trouble = fault_reopen_databases(c.roots);
    EXPECT_EQ(trouble, "") << c.name << ": after a clean run";
    const FileSnapshot after = fault_snapshot(c.roots, c.ignore);
    // A clean run that changes nothing would make every faulted run look untouched.
    EXPECT_TRUE(before != after) << c.name << ": the clean run changed nothing";
    for (int k = 0; k < kCallsMax; ++k) {
        c.prepare();
        trouble.clear();
        // Trouble from run_killed (no child, or a crash) counts as other and ends the loop.
        const bool reached = mode == FaultMode::kill ? run_killed(c, k, &trouble) : run_failing(c, k, mode);
        if (!trouble.empty()) {
            ++t.other;
            note(&t, "k=" + std::to_string(k) + ": " + trouble);
            break;
        }
        // The first k the operation never reaches ends the loop and is not counted in runs.
        if (!reached) break;
        ++t.runs;
        trouble = fault_reopen_databases(c.roots);
        if (trouble.empty() && c.reopen) trouble = c.reopen();
        if (!trouble.empty()) {
            ++t.other;
            note(&t, "k=" + std::to_string(k) + " reopen: " + trouble);
        }
        // Files are classified even when reopening failed, so its tally still shows what was left.
        classify(c, before, after, fault_snapshot(c.roots, c.ignore), k, &t);
    }
    // The label reads e.g. "alloc fail-once" for an allocation mask.
    const std::string label = std::string(c.mask == faultAlloc ? "alloc " : "") + fault_mode_name(mode);
    std::printf("[faults] %-30s %-17s k tried %5d  old %5d  new %5d  derived %d  leftover %d  other %d\n",
                c.name.c_str(), label.c_str(), t.runs, t.old, t.fresh, t.derived, t.leftover, t.other);
    for (const std::string& n : t.notes) std::printf("[faults]   %s\n", n.c_str());
    std::fflush(stdout);
    return t;
}

const char* fault_mode_name(FaultMode mode) {
    switch (mode) {
    case FaultMode::failOnce: return "fail-once";
    case FaultMode::failStopped: return "fail-stopped";
    case FaultMode::kill: return "kill";
    default: return "off";
    }
}

std::string fault_param_name(const ::testing::TestParamInfo<FaultParam>& info) {
    // The allocation mask is checked before the mode, so {failOnce, faultAlloc} is named
    // "AllocFail".
    if (std::get<1>(info.param) == faultAlloc) return "AllocFail";
    switch (std::get<0>(info.param)) {
    case FaultMode::failOnce: return "FailOnce";
    case FaultMode::failStopped: return "FailStopped";
    default: return "Kill";
    }
}
