// The real program in a real window: started on an X server of its own with
// a fresh home folder, driven with real key and mouse events through the X
// server (xdotool), photographed (xwd), and closed the way a window manager
// closes a window. The pictures stay in build/<dir>/screens/smoke/.
#include "tests/smoke/x_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kWindowTitle = "^Vaultrix Desktop";
// An ASan build creating the ready-made stores on a busy machine is slow:
// waits are generous, and every one ends the test instead of hanging it.
constexpr auto kStartPatience = 60s;
constexpr auto kStepPatience = 20s;
constexpr auto kExitPatience = 10s;
// The window counts as settled when two shots this far apart are the same
// and the program used at most kIdleTicks clock ticks of processor time in
// between: a busy program (making stores, scanning) may show the same
// picture for a while before it draws the next one.
constexpr auto kSettleGap = 500ms;
constexpr long kIdleTicks = 2;
// The background of the selected row of the store list.
constexpr uint32_t kSelectedRow = 0x0066CC;

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds patience) {
    const auto deadline = Clock::now() + patience;
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && v[0] ? v : fallback;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Processor time (user and system, in clock ticks) the process has used;
// -1 when it cannot be read.
long cpu_ticks(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may hold blanks: count from its end.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::vector<std::string> fields;
    size_t at = close + 1;
    while (at < stat.size()) {
        const size_t start = stat.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        const size_t end = stat.find(' ', start);
        fields.push_back(stat.substr(start, end - start));
        at = end == std::string::npos ? stat.size() : end;
    }
    // Fields 14 and 15 of the line; the first after the name is field 3.
    if (fields.size() < 13) return -1;
    return std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
}

int count_stores(const fs::path& folder) {
    int n = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("VaultrixData_", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".PDB") == 0)
            ++n;
    }
    return n;
}

class SmokeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xwd", "convert"})
            ASSERT_TRUE(smoke::on_path(tool))
                << tool << " is missing: ./build.sh installs it (xvfb, xdotool, x11-apps, imagemagick)";
        screens_ = SMOKE_SCREENS_DIR;
        fs::create_directories(screens_);
        for (const auto& old : fs::directory_iterator(screens_)) fs::remove_all(old.path());
        std::string templ = (fs::temp_directory_path() / "vaultrix-smoke-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        home_ = templ;
        // A desktop user's home: the documents folder exists, nothing else.
        fs::create_directories(home_ / "Documents");
        appFolder_ = home_ / "Documents" / "vaultrix";
        ASSERT_TRUE(x_.start(800, 600)) << "no Xvfb server came up";
    }

    void TearDown() override {
        program_.kill_now();
        x_.stop();
        std::error_code ec;
        fs::remove_all(home_, ec);
    }

    // The program's environment: only what a desktop session would give it,
    // pointed at the fresh home and the test's X server. The SDL backend is
    // used (the headless host the other tests ask for is not).
    std::vector<std::string> program_env() const {
        const std::string home = home_.string();
        std::vector<std::string> env = {
            "PATH=" + env_or("PATH", "/usr/bin:/bin"),
            "HOME=" + home,
            "USER=" + env_or("USER", "smoke"),
            "LANG=" + env_or("LANG", "C.UTF-8"),
            "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_CACHE_HOME=" + home + "/.cache",
            "DISPLAY=" + x_.display(),
            "SDL_VIDEODRIVER=x11",
            // No sound card is needed; the click is played into nothing.
            "SDL_AUDIODRIVER=dummy",
            // No session bus: nothing may start one on the program's behalf.
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-session-bus",
            "LSAN_OPTIONS=suppressions=" + std::string(SMOKE_SOURCE_DIR) + "/tests/lsan.supp",
        };
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
        return env;
    }

    std::string log_text() const { return read_file(log_); }

    // The first visible window whose title starts with the program's name.
    unsigned long find_window() {
        std::string out;
        if (xdo({"search", "--onlyvisible", "--name", kWindowTitle}, &out) != 0) return 0;
        return std::strtoul(out.c_str(), nullptr, 10);
    }

    int xdo(std::vector<std::string> args, std::string* out = nullptr) {
        args.insert(args.begin(), {"env", "DISPLAY=" + x_.display(), "xdotool"});
        return smoke::run_tool(args, out);
    }

    smoke::Shot shot(const std::string& keep = "") {
        return smoke::photograph(x_.display(), window_, home_.string(),
                                 keep.empty() ? "" : (screens_ / keep).string());
    }

    // A shot taken once the window stopped changing (two shots a moment
    // apart are the same), kept as <keep>.png; empty when it never settled.
    smoke::Shot settled(const std::string& keep) {
        const auto deadline = Clock::now() + kStepPatience;
        long ticks = cpu_ticks(program_.pid());
        smoke::Shot last = shot();
        while (Clock::now() < deadline) {
            std::this_thread::sleep_for(kSettleGap);
            const long now = cpu_ticks(program_.pid());
            smoke::Shot next = shot();
            const bool idle = ticks >= 0 && now >= 0 && now - ticks <= kIdleTicks;
            if (idle && !next.empty() && next == last) return shot(keep + ".png");
            last = std::move(next);
            ticks = now;
        }
        return {};
    }

    // Waits until the window shows something other than `before`, then
    // until it settles.
    smoke::Shot changed_from(const smoke::Shot& before, const std::string& keep) {
        const bool moved = wait_until(
            [&] {
                smoke::Shot now = shot();
                return !now.empty() && !(now == before);
            },
            kStepPatience);
        if (!moved) return {};
        return settled(keep);
    }

    fs::path screens_, home_, appFolder_;
    std::string log_;
    smoke::XServer x_;
    smoke::Child program_;
    unsigned long window_ = 0;
};

TEST_F(SmokeTest, RealWindowShowsAboutTextOpensAStoreAndClosesCleanly) {
    log_ = (screens_ / "program.log").string();
    ASSERT_TRUE(program_.start({VAULTRIX_PROGRAM}, program_env(), log_)) << VAULTRIX_PROGRAM;

    // First start: the window appears and the template database is built;
    // then the question about the ready-made stores waits for an answer.
    ASSERT_TRUE(wait_until(
        [&] {
            window_ = program_.running() ? find_window() : 0;
            return window_ != 0 || !program_.running();
        },
        kStartPatience));
    ASSERT_TRUE(program_.running()) << "the program ended before its window appeared:\n" << log_text();
    ASSERT_NE(window_, 0u) << "no window titled " << kWindowTitle;
    ASSERT_TRUE(wait_until([&] { return fs::exists(appFolder_ / "Vaultrix_Templates.PDB"); },
                           kStartPatience))
        << "no template database in " << appFolder_;
    const smoke::Shot question = settled("1-first-start");
    ASSERT_FALSE(question.empty()) << "the window never settled";
    EXPECT_EQ(count_stores(appFolder_), 0) << "stores were made before the question was answered";

    // Keyboard focus on the window, as a click into it would give.
    ASSERT_EQ(xdo({"mousemove", "--window", std::to_string(window_), "20", "60"}), 0);
    ASSERT_EQ(xdo({"windowfocus", std::to_string(window_)}), 0);
    // Enter answers with the default button ("Erstellen"): the ready-made
    // stores are made and the main screen lists them.
    ASSERT_EQ(xdo({"key", "Return"}), 0);
    ASSERT_TRUE(wait_until([&] { return count_stores(appFolder_) > 0; }, kStepPatience))
        << "the answer to the first-start question made no store:\n" << log_text();
    const smoke::Shot main = changed_from(question, "2-main-screen");
    ASSERT_FALSE(main.empty()) << "the main screen never settled";

    // The right mouse button opens the menu bar across the top of the window.
    ASSERT_EQ(xdo({"mousemove", "--window", std::to_string(window_), std::to_string(main.width / 2),
                   std::to_string(main.height / 2), "click", "3"}),
              0);
    const smoke::Shot menu = changed_from(main, "3-menu");
    ASSERT_FALSE(menu.empty()) << "the right button opened nothing";
    const smoke::Difference menuChange = smoke::compare(main, menu);
    EXPECT_EQ(menuChange.top, 0) << "the menu bar starts at the window's top edge";
    EXPECT_EQ(menuChange.left, 0);
    EXPECT_EQ(menuChange.right, main.width) << "the menu bar spans the window";

    // Tab moves to the second menu ("Optionen"), Up from no item to its last
    // item ("Über Vaultrix"), Enter chooses it.
    ASSERT_EQ(xdo({"key", "--delay", "150", "Tab", "Up"}), 0);
    const smoke::Shot options = changed_from(menu, "4-menu-options");
    ASSERT_FALSE(options.empty()) << "Tab and Up changed nothing in the menu";
    ASSERT_EQ(xdo({"key", "Return"}), 0);
    const smoke::Shot about = changed_from(options, "5-about");
    ASSERT_FALSE(about.empty()) << "choosing 'Über Vaultrix' showed nothing";

    // The text viewer is a dialog centred in the window, over the main
    // screen, and the menu is gone.
    const smoke::Difference aboutChange = smoke::compare(main, about);
    ASSERT_GT(aboutChange.pixels, 0);
    EXPECT_GT(aboutChange.top, 0) << "the menu bar is still shown";
    EXPECT_NEAR(aboutChange.left, main.width - aboutChange.right, 4) << "the viewer is centred";
    EXPECT_NEAR(aboutChange.top, main.height - aboutChange.bottom, 4) << "the viewer is centred";
    // The text viewer is a large dialog (most of a 640 x 400 window), far
    // larger than an alert that would only say the text is missing.
    EXPECT_GT(aboutChange.right - aboutChange.left, main.width / 2) << "no text viewer";
    EXPECT_GT(aboutChange.bottom - aboutChange.top, main.height * 3 / 4) << "no text viewer";

    // Escape closes the viewer and the main screen is shown as before.
    ASSERT_EQ(xdo({"key", "Escape"}), 0);
    const smoke::Shot back = changed_from(about, "6-main-again");
    ASSERT_FALSE(back.empty()) << "Escape did not close the text viewer";
    const smoke::Difference left = smoke::compare(main, back);
    EXPECT_EQ(left.pixels, 0) << "differs from the main screen in the box (" << left.left << ","
                              << left.top << ")-(" << left.right << "," << left.bottom << ")";

    // A real click on the selected row (the last store, "-Vaultrix Info-",
    // selected after every scan) opens that store in its layout, which
    // takes the whole window.
    int rowY = -1;
    for (int y = 0; y < back.height && rowY < 0; ++y)
        if (back.pixels[static_cast<size_t>(y) * back.width + back.width / 3] == kSelectedRow) rowY = y;
    ASSERT_GE(rowY, 0) << "no row is selected on the main screen";
    ASSERT_EQ(xdo({"mousemove", "--window", std::to_string(window_), std::to_string(back.width / 3),
                   std::to_string(rowY + 6), "click", "1"}),
              0);
    const smoke::Shot view = changed_from(back, "7-info-store");
    ASSERT_FALSE(view.empty()) << "clicking the store showed nothing";
    const smoke::Difference viewChange = smoke::compare(back, view);
    EXPECT_GT(viewChange.pixels, int64_t{back.width} * back.height / 4)
        << "the record view does not fill the window";
    EXPECT_EQ(viewChange.top, 0) << "the record view has its own title";

    // Return ends the read-only view with its OK button; the main screen
    // comes back with the store still selected.
    ASSERT_EQ(xdo({"key", "Return"}), 0);
    const smoke::Shot after = changed_from(view, "8-main-after-view");
    ASSERT_FALSE(after.empty()) << "Return did not close the record view";
    const smoke::Difference afterChange = smoke::compare(main, after);
    EXPECT_EQ(afterChange.pixels, 0) << "differs from the main screen in the box ("
                                     << afterChange.left << "," << afterChange.top << ")-("
                                     << afterChange.right << "," << afterChange.bottom << ")";

    // The preferences are saved at shut-down only, so their file proves the
    // program went through its shut-down instead of being torn down.
    const fs::path prefs = appFolder_ / "Saved_Preferences_VxRb";
    EXPECT_FALSE(fs::exists(prefs)) << "the preferences were saved before the program ended";
    ASSERT_TRUE(smoke::request_close(x_.display(), window_));
    ASSERT_TRUE(program_.wait_exit(kExitPatience)) << "the program did not end after the close request";
    ASSERT_TRUE(WIFEXITED(program_.status())) << "ended by signal " << WTERMSIG(program_.status())
                                              << ":\n" << log_text();
    EXPECT_EQ(WEXITSTATUS(program_.status()), 0) << log_text();
    EXPECT_TRUE(fs::exists(prefs)) << "no preferences file after the program ended";
    EXPECT_GT(fs::exists(prefs) ? fs::file_size(prefs) : 0, 0u);
    const std::string log = log_text();
    for (const char* fault : {"AddressSanitizer", "LeakSanitizer", "runtime error"})
        EXPECT_EQ(log.find(fault), std::string::npos) << log;
}

} // namespace
