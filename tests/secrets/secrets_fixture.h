// A whole session of the program on the headless host with every debug
// channel writing, and a scanner that looks through every file the program
// keeps in the user's folders for the password, the bytes derived from it
// and the plain text of a secret field.
#pragma once

#include "source/dbase/store_keys.h"
#include "tests/mainscreen/mainscreen_fixture.h"
#include "vesk/common/debug.h"
#include "vesk/plat_src/security/encrypt.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace secrettest {

using maintest::StoreSpec;

// One thing that must not be found, as bytes.
struct Needle {
    std::string what;
    std::string bytes;
    // Where it is kept on purpose: the verification digest lives in the
    // saved preferences and in every store header, and a store under an
    // unlocked password is plain on disk.
    bool allowedInPrefs = false;
    bool allowedInStores = false;
};

// Four 32-bit words as bytes, in host order or big-endian.
inline std::string words_bytes(const uint32_t w[4], bool bigEndian) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b) {
            const int shift = bigEndian ? 24 - 8 * b : 8 * b;
            out.push_back(char((w[i] >> shift) & 0xFF));
        }
    return out;
}

// The needles of one password and one secret field text.
inline std::vector<Needle> needles_for(const std::string& password, const std::string& secret) {
    std::vector<Needle> out;
    out.push_back({"password text", password});
    uint32_t verify[4], key[4];
    ENC_Digest(verify, password.c_str(), 0, 1, kPasswordVerifyTag);
    ENC_Digest(key, password.c_str(), 0, kStoreKeyRounds, kStoreKeyTag);
    for (bool be : {false, true}) {
        out.push_back({be ? "verification digest (big-endian)" : "verification digest",
                       words_bytes(verify, be), true, true});
        out.push_back({be ? "store key (big-endian)" : "store key", words_bytes(key, be)});
    }
    out.push_back({"secret field text", secret, false, true});
    return out;
}

inline bool is_journal(const std::string& name) {
    return name.find("-journal") != std::string::npos;
}

inline bool is_store(const std::string& name) {
    return name.size() > 4 && name.substr(name.size() - 4) == ".PDB";
}

// The file a journal belongs to: its name up to "-journal".
inline std::string journal_owner(const std::string& path) {
    return path.substr(0, path.find("-journal"));
}

// Every finding of one scan, as "label: what in path".
inline std::vector<std::string> scan_folder(const std::string& root,
                                            const std::vector<Needle>& needles,
                                            const std::string& label, bool storesMayBePlain,
                                            std::vector<std::string>* journalsSeen = nullptr) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::end(it);
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string path = it->path().string();
        const std::string name = it->path().filename().string();
        const std::string bytes = read_host_file(path);
        const bool prefs = name.rfind("Saved_Preferences_", 0) == 0;
        const bool store = is_store(name);
        const bool journal = is_journal(name);
        if (journal && journalsSeen) journalsSeen->push_back(label + ": " + name);
        // A journal keeps the bytes its store had before a change: plain
        // text is acceptable in it only while the store itself is plain.
        const std::string owner = journal ? read_host_file(journal_owner(path)) : "";
        for (const Needle& n : needles) {
            if (bytes.find(n.bytes) == std::string::npos) continue;
            if (prefs && n.allowedInPrefs) continue;
            if (store && n.allowedInStores && (storesMayBePlain || n.allowedInPrefs)) continue;
            if (journal && n.allowedInStores && storesMayBePlain &&
                owner.find(n.bytes) != std::string::npos)
                continue;
            found.push_back(label + ": " + n.what + " in " + path);
        }
    }
    return found;
}

// Every finding in lines written to the developer console.
inline std::vector<std::string> scan_lines(const std::vector<std::string>& lines,
                                           const std::vector<Needle>& needles) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        for (const Needle& n : needles)
            if (line.find(n.bytes) != std::string::npos)
                found.push_back("console line holds " + n.what + ": " + line);
    return found;
}

// Lines the reporter channel wrote during the test.
inline std::vector<std::string>& console_lines() {
    static std::vector<std::string> lines;
    return lines;
}
inline void keep_console_line(const char* line) { console_lines().push_back(line); }

// Every file below root that is not 0600 and every folder that is not
// 0700, with its mode.
inline std::vector<std::string> loose_modes(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> loose;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::end(it);
         it.increment(ec)) {
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0) continue;
        const unsigned mode = st.st_mode & 07777;
        const unsigned want = S_ISDIR(st.st_mode) ? 0700u : 0600u;
        if (mode != want) {
            char text[16];
            std::snprintf(text, sizeof text, "%o", mode);
            loose.push_back(it->path().string() + " has mode " + text);
        }
    }
    return loose;
}

// The main screen as the program runs it, under umask 022, with debug
// mode on and the console's lines kept for the scan.
class SessionTest : public maintest::MainScreenTest {
  protected:
    void SetUp() override {
        oldMask_ = umask(022);
        console_lines().clear();
        DBG_SetReporterSink(keep_console_line);
        MainScreenTest::SetUp();
        switch_debug_mode_on();
        ASSERT_NE(DBG_Level(), 0);
    }
    void TearDown() override {
        MainScreenTest::TearDown();
        DBG_SetReporterSink(nullptr);
        umask(oldMask_);
    }

    // Scans every file of the home folder and the console lines so far;
    // findings are added to found_.
    void scan(const std::string& label, bool storesMayBePlain) {
        for (const std::string& f :
             scan_folder(home.path(), needles_, label, storesMayBePlain, &journals_))
            found_.push_back(f);
        for (const std::string& f : scan_lines(console_lines(), needles_)) found_.push_back(f);
    }

    std::vector<Needle> needles_;
    std::vector<std::string> found_;
    std::vector<std::string> journals_;

  private:
    mode_t oldMask_ = 022;
};

} // namespace secrettest
