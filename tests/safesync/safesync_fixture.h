// Several installations of the safe on one machine: each has its own home
// folder and runs the program's start-up, main screen and shut-down; a
// folder standing in for a memory card (drive E:) is what they share. A
// sync is driven the way a user drives it, through the menu command, form
// Sync and scripted answers to the alerts it shows.
#pragma once

#include "source/safe/safe_sync.h"
#include "tests/mainscreen/mainscreen_fixture.h"
#include "tests/support/db_bytes.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace synctest {

namespace fs = std::filesystem;
using maintest::click;
using maintest::close_window;
using maintest::menu_command;
using maintest::on_main;
using maintest::Script;
using maintest::tag;

// The card's drive letter and its target code.
constexpr int16_t kCardCode = -135 - 'E';

// A dialog the sync showed, with every text on it.
struct Seen {
    FourCC tag = 0;
    std::string texts;
};

// How to answer an alert: its tag and the button (0 for the first).
struct Answer {
    const char* tag;
    int button;
};

inline std::string all_texts(Form* form) {
    std::string out;
    for (Node* n = form->objects.next; n != &form->objects; n = n->next) {
        const FormObject* o = reinterpret_cast<const FormObject*>(n);
        for (int16_t i = 0; i < o->textCount; ++i)
            if (o->texts[i] != nullptr) out += std::string(o->texts[i]) + "\n";
    }
    return out;
}

// Entries of a store as raw record bytes, sorted, so that two copies can be
// compared record by record whatever their order.
inline std::vector<std::string> entries_of(const std::string& host_path) {
    const dbbytes::RawDb db = dbbytes::parse_db(read_host_file(host_path));
    std::vector<std::string> out;
    for (size_t i = 1; i < db.records.size(); ++i) out.push_back(db.records[i].data);
    std::sort(out.begin(), out.end());
    return out;
}

// An entry record as the record layer writes a title-only entry: the title
// and ten empty fields.
inline std::string entry_bytes(const std::string& title) {
    return title + std::string(11, '\0');
}

// The entries a store holds when made of title-only entries, sorted as
// entries_of gives them.
inline std::vector<std::string> entry_set(const std::vector<std::string>& titles) {
    std::vector<std::string> out;
    for (const std::string& t : titles) out.push_back(entry_bytes(t));
    std::sort(out.begin(), out.end());
    return out;
}

// The store the two-installation tests share.
inline const std::string kSharedStore = "VaultrixData_1.PDB";

// Answers "Summ" whichever summary alert (Sync, Syn0, Syn1) a sync shows.
constexpr char kSummary[] = "Summ";

// Whether the dialog on top is the one a step waits for. Alert Sync and
// form Sync share a tag; the form is told apart by its target list.
inline bool matches(Form* top, FourCC want) {
    if (GUI_ObjectFind(top, tag("lvol")) != nullptr) return false;
    if (want == tag(kSummary))
        return top->tag == tag("Sync") || top->tag == tag("Syn0") || top->tag == tag("Syn1");
    return top->tag == want;
}

class SafeSyncTest : public maintest::MainScreenTest {
  public:
    // Runs the main screen with a script of the test's own.
    bool run_script(Script& script) { return run(script); }

  protected:
    void SetUp() override {
        const char* drives = std::getenv("VESK_DRIVES");
        savedDrives_ = drives ? drives : "";
        card_ = fs::path(home.path()) / "card";
        fs::create_directories(card_ / "CARDSYNC");
        setenv("VESK_DRIVES", ("E:=" + card_.string()).c_str(), 1);
    }
    void TearDown() override {
        MainScreenTest::TearDown();
        if (savedDrives_.empty())
            unsetenv("VESK_DRIVES");
        else
            setenv("VESK_DRIVES", savedDrives_.c_str(), 1);
    }

    // Stops the running installation and starts the one with this name in
    // its own home folder; a first start installs the templates, drops the
    // ready-made stores and points both sync choices at the card.
    void become(const std::string& name) {
        stop();
        const fs::path h = fs::path(home.path()) / ("home-" + name);
        const bool first = !fs::exists(h);
        fs::create_directories(h);
        setenv("HOME", h.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (h / ".config").c_str(), 1);
        start();
        if (first) {
            install_templates();
            delete_stores();
            SAFE_Prefs().syncDialogChoice = {kCardCode, syncModeSmart, 0};
            SAFE_Prefs().autoSyncChoice = {kCardCode, syncModeSmart, 0};
        }
    }

    // Moves the clock on, so that every sync has a start time of its own
    // (and every installation an identity of its own).
    void tick() { HEADLESS().set_local_time(clock_ += 1000); }

    // Every sync is a program run of its own, started after the clock moved.
    void fresh_run() {
        const SafePrefs prefs = SAFE_Prefs();
        restart();
        SAFE_Prefs() = prefs;
        tick();
    }

    // A manual sync through the menu and form Sync, answering the alerts in
    // order. Returns every dialog seen after form Sync; the log form SLog
    // appears among them as its Note text.
    std::vector<Seen> sync(const std::vector<Answer>& answers, bool* ok = nullptr) {
        fresh_run();
        std::vector<Seen> seen;
        std::string unexpected;
        Script script;
        on_main(script, [](Form*) { menu_command("Sync"); });
        script.add([](Form* top) {
            if (top == nullptr || top->tag != tag("Sync") ||
                GUI_ObjectFind(top, tag("lvol")) == nullptr)
                return false;
            click(top, "OKAY");
            return true;
        });
        for (const Answer& a : answers) {
            const FourCC want = tag(a.tag);
            const int button = a.button;
            script.add([&seen, &unexpected, want, button](Form* top) {
                if (top != nullptr && !matches(top, want) && top->tag != tag("Main") &&
                    unexpected.empty())
                    unexpected = std::string(reinterpret_cast<const char*>(&top->tag), 4) +
                                 ": " + all_texts(top);
                if (top == nullptr || !matches(top, want)) return false;
                seen.push_back({top->tag, all_texts(top)});
                if (want == tag("SLog"))
                    click(top, "OKAY");
                else
                    click(top, uint32_t(button + 1));
                return true;
            });
        }
        on_main(script, [](Form*) { close_window(); });
        const bool finished = run(script);
        if (ok != nullptr) *ok = finished;
        EXPECT_TRUE(finished) << "the dialogs of the sync were not the expected ones; seen "
                              << seen.size() << ", then:\n" << unexpected;
        return seen;
    }

    // Runs the main screen and closes it (automatic syncs run at its start
    // and end), answering the alerts in order.
    bool open_and_close(const std::vector<Answer>& answers = {},
                        std::vector<Seen>* seen = nullptr) {
        fresh_run();
        Script script;
        for (const Answer& a : answers) {
            const FourCC want = tag(a.tag);
            const int button = a.button;
            script.add([seen, want, button](Form* top) {
                if (top == nullptr || !matches(top, want)) return false;
                if (seen) seen->push_back({top->tag, all_texts(top)});
                click(top, uint32_t(button + 1));
                return true;
            });
        }
        on_main(script, [](Form*) { close_window(); });
        return run(script);
    }

    // A makes the shared store and syncs; B syncs and imports it.
    void share_bank(const std::vector<std::string>& titles) {
        become("A");
        make(kSharedStore, "Bank", titles);
        sync({{"Syn0", 0}});
        become("B");
        sync({{"SynM", 0}, {"Sync", 0}});
        ASSERT_TRUE(store_exists(kSharedStore));
    }

    // The bank store shared, then changed on both sides: A adds and removes
    // an entry and syncs; B, the running installation afterwards, adds one
    // and has not synced since. What a sync of B must merge.
    void diverge_bank() {
        share_bank({"Eins", "Zwei", "Drei"});
        become("A");
        append(kSharedStore, "Vier von A");
        remove(kSharedStore, "Zwei");
        sync({{kSummary, 0}});
        become("B");
        append(kSharedStore, "Fuenf von B");
    }

    // A store made with the record layer: title-only entries.
    static void make(const std::string& file, const std::string& name,
                     const std::vector<std::string>& titles, uint32_t flags = 0) {
        StoreHeader head{};
        head.flags = flags;
        const std::string text = "#NM#" + name + "#BT#Memo#FM#LBNK#L1#Eins:#L2#Zwei:";
        make_test_store(file.c_str(), head, text.c_str(), titles);
    }

    static StoreHeader head_of(const std::string& file) {
        StoreHeader head{};
        DbRef* db = nullptr;
        EXPECT_EQ(FILE_Open(&db, volDocuments, "!", file.c_str(), fileModeRead), 0);
        if (db != nullptr) {
            EXPECT_EQ(SAFE_HeaderRead(db, &head, nullptr, 0), 0);
        }
        FILE_Close(&db);
        return head;
    }

    static std::vector<std::string> entries(const std::string& file) {
        return entries_of(app_host_path(file));
    }

    // The record layer's own edits, as the record view makes them.
    static void append(const std::string& file, const std::string& title) {
        DbRef* db = nullptr;
        ASSERT_EQ(FILE_Open(&db, volDocuments, "!", file.c_str(), fileModeReadWrite), 0);
        ASSERT_EQ(SAFE_EntryAppendHashText(db, title.c_str(), nullptr), 0);
        FILE_Close(&db);
    }
    static void retitle(const std::string& file, const std::string& from, const std::string& to) {
        DbRef* db = nullptr;
        ASSERT_EQ(FILE_Open(&db, volDocuments, "!", file.c_str(), fileModeReadWrite), 0);
        const uint16_t index = find(db, from);
        ASSERT_NE(index, 0) << from;
        const char* strings[kEntryStrings] = {to.c_str()};
        ASSERT_EQ(SAFE_EntryWrite(db, index, strings), 0);
        FILE_Close(&db);
    }
    static void remove(const std::string& file, const std::string& title) {
        DbRef* db = nullptr;
        ASSERT_EQ(FILE_Open(&db, volDocuments, "!", file.c_str(), fileModeReadWrite), 0);
        const uint16_t index = find(db, title);
        ASSERT_NE(index, 0) << title;
        ASSERT_EQ(DB_RemoveRecords(db, index, 1, nullptr), 0);
        FILE_Close(&db);
    }
    static uint16_t find(DbRef* db, const std::string& title) {
        for (uint16_t i = 1; i < DB_RecordCount(db); ++i) {
            char text[64] = "";
            char* out[kEntryStrings] = {text};
            int32_t sizes[kEntryStrings] = {int32_t(sizeof text)};
            if (SAFE_EntryRead(db, i, out, sizes) == 0 && title == text) return i;
        }
        return 0;
    }

    // Every file below the card, with its bytes.
    std::map<std::string, std::string> card_files() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(card_))
            if (e.is_regular_file())
                out[fs::relative(e.path(), card_).string()] = read_host_file(e.path().string());
        return out;
    }

    // True when some copy of file on the card holds exactly these entries.
    bool card_has_copy_with(const std::string& file, const std::vector<std::string>& want) const {
        for (const auto& e : fs::recursive_directory_iterator(card_))
            if (e.is_regular_file() && e.path().filename() == file &&
                entries_of(e.path().string()) == want)
                return true;
        return false;
    }

    fs::path card_;
    int64_t clock_ = 1700000000;

  private:
    std::string savedDrives_;
};

} // namespace synctest
