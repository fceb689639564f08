// A folder named in the settings (SyncFolder.N = label;path) is offered as a
// sync target under its label, and two installations keep their stores in
// step through it as through a memory card.
#include "tests/safesync/safesync_fixture.h"

#include "vesk/common/debug.h"
#include "vesk/vesk_src/utils/cardsync.h"

namespace synctest {
namespace {

const std::string kBank = kSharedStore;

// Collects the lines written on the debug channel REPO while it lives.
class DebugCapture {
  public:
    DebugCapture() {
        lines().clear();
        DBG_SetReporterSink([](const char* line) { lines() += line; });
    }
    ~DebugCapture() { DBG_SetReporterSink(nullptr); }
    std::string text() const { return lines(); }

  private:
    static std::string& lines() {
        static std::string text;
        return text;
    }
};

class SyncFolder : public SafeSyncTest {
  protected:
    void SetUp() override {
        SafeSyncTest::SetUp();
        shared_ = fs::path(home.path()) / "Nextcloud" / "Tresor";
        fs::create_directories(shared_);
    }

    // Names the shared folder in the running installation's settings and
    // restarts it, as the user does after editing settings.ini.
    void name_folder(const std::string& label) {
        const std::string config = std::getenv("XDG_CONFIG_HOME");
        write_host_file(config + "/vaultrix/settings.ini",
                        "# shared with the laptop\nSyncFolder.1 = " + label + ";" +
                            shared_.string() + "\n");
        restart();
    }

    // The target list entries, as form Sync shows them.
    static std::vector<std::string> targets() {
        std::vector<std::string> out;
        NameList* entries = nullptr;
        if (SYNC_BuildTargetList(&entries, 0, nullptr, nullptr) != errNone) return out;
        for (int16_t i = 0; i < NL_Count(entries); ++i) {
            const char* text = nullptr;
            if (NL_Get(entries, i, &text, nullptr) == errNone && text != nullptr)
                out.push_back(text);
        }
        NL_Free(&entries);
        return out;
    }

    // Every file named file below folder.
    static int copies_below(const fs::path& folder, const std::string& file) {
        int n = 0;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file() && e.path().filename() == file) ++n;
        return n;
    }

    fs::path shared_;
};

// The card is E:, so the folder takes the first free letter, D:.
constexpr int16_t kFolderCode = -135 - 'D';

TEST_F(SyncFolder, TheFolderIsATargetUnderItsLabel) {
    become("A");
    name_folder("Teamordner");
    const std::vector<std::string> list = targets();
    EXPECT_NE(std::find(list.begin(), list.end(), "Teamordner\n" + std::to_string(kFolderCode)),
              list.end())
        << list.size();
    // The card is still offered as a drive of its own.
    EXPECT_NE(std::find(list.begin(), list.end(), "Disk E:/\n" + std::to_string(kCardCode)),
              list.end());
}

TEST_F(SyncFolder, AFolderThatIsNotThereIsLeftOutWithADebugLine) {
    become("A");
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    write_host_file(config + "/vaultrix/settings.ini",
                    "SyncFolder.1 = Fehlt;" + (fs::path(home.path()) / "none").string() +
                        "\nSyncFolder.2 = Zeile\x01;" + shared_.string() + "\n");
    DebugCapture capture;
    restart();
    EXPECT_NE(capture.text().find("none' left out"), std::string::npos) << capture.text();
    for (const std::string& t : targets()) {
        EXPECT_EQ(t.rfind("Fehlt", 0), std::string::npos) << t;
        EXPECT_EQ(t.rfind("Zeile", 0), std::string::npos) << t;
    }
}

TEST_F(SyncFolder, TwoInstallationsConvergeThroughTheFolder) {
    become("A");
    name_folder("Teamordner");
    SAFE_Prefs().syncDialogChoice.target = kFolderCode;
    make(kBank, "Bank", {"Giro"});
    sync({{"Syn0", 0}});
    // The export went to the folder, which now looks like a card.
    EXPECT_TRUE(fs::is_directory(shared_ / "CARDSYNC"));
    EXPECT_EQ(copies_below(shared_, kBank), 1);
    EXPECT_EQ(copies_below(card_, kBank), 0);

    become("B");
    name_folder("Teamordner");
    SAFE_Prefs().syncDialogChoice.target = kFolderCode;
    sync({{"SynM", 0}, {"Sync", 0}});
    ASSERT_TRUE(store_exists(kBank));
    append(kBank, "von B");
    sync({{kSummary, 0}});

    become("A");
    append(kBank, "von A");
    sync({{kSummary, 0}});
    EXPECT_EQ(entries(kBank), entry_set({"Giro", "von A", "von B"}));
    become("B");
    sync({{kSummary, 0}});
    EXPECT_EQ(entries(kBank), entry_set({"Giro", "von A", "von B"}));
    EXPECT_EQ(copies_below(card_, kBank), 0);
}

} // namespace
} // namespace synctest
