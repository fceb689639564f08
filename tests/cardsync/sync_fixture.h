// Shared set-up of the sync tests: installations with their own home
// folders meeting on a fake memory card, database files built and read
// byte by byte, and the REPO trace captured line by line.
#pragma once

#include "tests/support/db_bytes.h"
#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/dbase.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/vesk_src/utils/cardsync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace synctest {

namespace fs = std::filesystem;

// ---- Database bytes ----------------------------------------------------------

using Rec = dbbytes::RawRecord;
using Db = dbbytes::RawDb;
using dbbytes::get_be;
using dbbytes::put_be;

inline std::string build(const Db& db) { return dbbytes::build_db(db); }
inline Db parse(const std::string& s) { return dbbytes::parse_db(s); }

inline std::vector<std::string> texts(const Db& db) {
    std::vector<std::string> out;
    for (const Rec& r : db.records) out.push_back(r.data);
    return out;
}

// A database of the given records, named "db".
inline Db data_db(const std::vector<std::string>& records) {
    Db db;
    db.name = "db";
    for (const std::string& r : records) db.records.push_back({r});
    return db;
}

// ---- Host files --------------------------------------------------------------

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void spill(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Files (not folders) below a folder, as paths relative to it, sorted.
inline std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

// ---- The trace -----------------------------------------------------------------

inline std::vector<std::string>& trace_lines() {
    static std::vector<std::string> lines;
    return lines;
}
inline void collect_trace(const char* line) { trace_lines().push_back(line); }
inline bool traced(const std::string& part) {
    for (const std::string& l : trace_lines())
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// ---- The fixture -----------------------------------------------------------------

// Modules started on a fresh temporary folder that holds every
// installation's home and the card; the headless clock at a fixed time.
class SyncTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_home_ = getenv_or("HOME");
        saved_config_ = getenv_or("XDG_CONFIG_HOME");
        saved_drives_ = getenv_or("VESK_DRIVES");
        std::string templ = (fs::temp_directory_path() / "vesk-sync-XXXXXX").string();
        base_ = mkdtemp(templ.data());
        card_ = base_ / "card";
        fs::create_directories(card_);
        setenv("VESK_DRIVES", ("E:=" + card_.string()).c_str(), 1);
        unsetenv("XDG_DOCUMENTS_DIR");
        unsetenv("XDG_DESKTOP_DIR");
        HEADLESS().set_local_time(kStartTime);
        ASSERT_EQ(MEM_Init(), 0);
        ASSERT_EQ(DBG_Start(), 0);
        DBG_SetReporterSink(collect_trace);
        trace_lines().clear();
        become("A");
    }
    void TearDown() override {
        FILE_Shutdown();
        DBG_SetReporterSink(nullptr);
        DBG_Stop();
        SYNC_SetProgressOps(nullptr);
        SYNC_SetSimulatorFolder(nullptr);
        MEM_Shutdown();
        restore("HOME", saved_home_);
        restore("XDG_CONFIG_HOME", saved_config_);
        restore("VESK_DRIVES", saved_drives_);
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    // Switches to the installation with this name: its own home folder,
    // with the file module restarted on it.
    void become(const std::string& name) {
        if (!current_.empty()) FILE_Shutdown();
        current_ = name;
        fs::path home = base_ / ("home-" + name);
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ASSERT_EQ(FILE_Init(), 0);
    }

    // The host folder of the current installation's databases ("!" of
    // volume 0).
    fs::path app_folder() {
        FileRef* f = nullptr;
        EXPECT_EQ(FILE_Open(&f, 0, "!", "probe.tmp", fileModeWrite), 0);
        fs::path p = fs::path(FILE_HostPath(f)).parent_path();
        FILE_Close(&f);
        fs::remove(p / "probe.tmp");
        return p;
    }

    void put_local(const std::string& file, const Db& db) { spill(app_folder() / file, build(db)); }
    Db local(const std::string& file) { return parse(slurp(app_folder() / file)); }
    bool has_local(const std::string& file) { return fs::exists(app_folder() / file); }
    Db on_card(const std::string& rel) { return parse(slurp(card_ / "CARDSYNC" / rel)); }
    bool card_has(const std::string& rel) { return fs::exists(card_ / "CARDSYNC" / rel); }

    // Reads a sync-time file's A and B.
    std::pair<uint32_t, uint32_t> sync_time(const std::string& rel) {
        Db db = on_card(rel);
        if (db.records.empty() || db.records[0].data.size() < 8) return {0, 0};
        return {get_be(db.records[0].data, 0, 4), get_be(db.records[0].data, 4, 4)};
    }

    static uint32_t start_1904() { return uint32_t(kStartTime + 2082844800LL); }

    static constexpr int64_t kStartTime = 1700000000; // a fixed local time
    fs::path base_;
    fs::path card_;
    std::string current_;

  private:
    static std::string getenv_or(const char* n) {
        const char* v = std::getenv(n);
        return v ? v : "";
    }
    static void restore(const char* n, const std::string& v) {
        if (v.empty())
            unsetenv(n);
        else
            setenv(n, v.c_str(), 1);
    }
    std::string saved_home_;
    std::string saved_config_;
    std::string saved_drives_;
};

} // namespace synctest
