// The SDL backend's real window on an X server of our own (Xvfb): what the
// window shows is read back from the server and compared with the buffer
// the program drew.
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/graphics/surface.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/host/sdl/sdl_host.h"

#include "tests/graphics/reference_sheet.h"
#include "tests/support/pdb_oracle.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// SDL's X11 start-up keeps a D-Bus connection that libdbus never frees;
// that block is not ours to find.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace {

// How long the test waits for the X server before it calls a wait failed.
constexpr std::chrono::seconds kPatience{10};

bool on_path(const char* tool) {
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Starts Xvfb on the first free display from 90 on; 0 when none started.
pid_t start_xvfb(int* display) {
    for (int n = 90; n < 160; ++n) {
        std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
        if (exists("/tmp/.X" + std::to_string(n) + "-lock") || exists(sock)) continue;
        std::string name = ":" + std::to_string(n);
        const char* argv[] = {"Xvfb",       name.c_str(), "-screen", "0",
                              "800x600x24", "-nolisten",  "tcp",     nullptr};
        pid_t pid = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return 0;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (exists(sock)) {
                *display = n;
                return pid;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) break; // lost a race for the display
            usleep(50000);
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return 0;
}

// Reads a binary PPM (P6, 8 bits) into 0x00RRGGBB values.
std::vector<uint32_t> read_ppm(const std::string& path, int* width, int* height) {
    std::ifstream in(path, std::ios::binary);
    // The header is four words, between which comment lines may stand.
    auto word = [&in]() {
        std::string w;
        while (in >> w && w[0] == '#')
            std::getline(in, w);
        return w;
    };
    std::string magic = word();
    *width = std::atoi(word().c_str());
    *height = std::atoi(word().c_str());
    int maxValue = std::atoi(word().c_str());
    in.get();
    if (magic != "P6" || maxValue != 255 || *width <= 0 || *height <= 0) return {};
    std::vector<uint8_t> raw(static_cast<size_t>(*width) * *height * 3);
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    if (!in) return {};
    std::vector<uint32_t> out;
    for (size_t i = 0; i < raw.size(); i += 3)
        out.push_back(static_cast<uint32_t>(raw[i] << 16 | raw[i + 1] << 8 | raw[i + 2]));
    return out;
}

class XvfbWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!on_path("Xvfb") || !on_path("xwd") || !on_path("convert"))
            GTEST_SKIP() << "Xvfb, xwd or ImageMagick's convert is missing";
        xvfb_ = start_xvfb(&display_);
        ASSERT_NE(xvfb_, 0) << "no Xvfb server could be started";
        save("DISPLAY", ":" + std::to_string(display_));
        save("SDL_VIDEODRIVER", "x11");
        HOST_Install(&SDL_HOST());
        ASSERT_EQ(MEM_Init(), 0);
        started_ = true;
    }
    void TearDown() override {
        if (started_) {
            GFX_Stop();
            if (files_started_) {
                EXPECT_EQ(FILE_Shutdown(), 0);
            }
            MEM_Shutdown();
        }
        HOST_Install(&HEADLESS());
        for (auto& [name, value] : saved_) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        if (xvfb_) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
    }
    void save(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.push_back({name, old ? old : ""});
        setenv(name.c_str(), value.c_str(), 1);
    }
    // The whole X screen as the server shows it.
    std::vector<uint32_t> grab(const std::string& folder, int* w, int* h) {
        std::string ppm = folder + "/screen.ppm";
        std::string cmd = "xwd -root -silent -display :" + std::to_string(display_) +
                          " | convert xwd:- '" + ppm + "'";
        if (std::system(cmd.c_str()) != 0) return {};
        return read_ppm(ppm, w, h);
    }
    pid_t xvfb_ = 0;
    int display_ = 0;
    bool started_ = false;
    bool files_started_ = false;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(XvfbWindowTest, WindowShowsWhatWasDrawn) {
    TempHome home;
    ASSERT_EQ(GFX_Start(), 0);
    SdlHost& host = SDL_HOST();
    ASSERT_TRUE(host.has_window());
    bool painted = false;
    host.set_window_handler(
        [](const HostWindowMessage& m, void* ctx) {
            if (m.kind == HostMsg::Paint) *static_cast<bool*>(ctx) = true;
        },
        &painted);
    host.move_window(0, 0, 640, 400);
    host.show_window(true);
    const auto paintDeadline = std::chrono::steady_clock::now() + kPatience;
    while (!painted && std::chrono::steady_clock::now() < paintDeadline) {
        host.pump();
        host.sleep(20);
    }
    ASSERT_TRUE(painted) << "the shown window is painted";

    Surface* sheet = nullptr;
    Surface* screen = nullptr;
    ASSERT_EQ(SURF_Create(&sheet, 430, 290, 24, 0), 0);
    ASSERT_EQ(SURF_GetScreen(&screen), 0);
    draw_reference_sheet(sheet);
    GFX_FillRect(screen, nullptr, 0, 0, screen->width, screen->height, 0x404040, 0);
    ASSERT_EQ(SURF_Blit(screen, nullptr, 20, 30, 0, 0, 430, 290, sheet, nullptr, 0), 0);
    SURF_Free(&screen);
    SURF_Free(&sheet);

    // The X server shows the copy some time after it was made: read the
    // screen back until it matches the buffer, or give up after a while.
    int32_t wx = 0, wy = 0;
    ASSERT_TRUE(host.window_rect(&wx, &wy, nullptr, nullptr));
    HostPixels px = host.window_pixels();
    int w = 0, h = 0;
    std::vector<uint32_t> shown;
    int differ = -1;
    const auto showDeadline = std::chrono::steady_clock::now() + kPatience;
    do {
        host.pump();
        shown = grab(home.path(), &w, &h);
        ASSERT_FALSE(shown.empty()) << "the X screen could not be read";
        ASSERT_LE(wx + px.width, w);
        ASSERT_LE(wy + px.height, h);
        differ = 0;
        for (int y = 0; y < px.height; ++y)
            for (int x = 0; x < px.width; ++x) {
                const uint8_t* p = px.pixels + y * px.rowBytes + x * 3;
                uint32_t drawn = static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
                differ += shown[(wy + y) * w + wx + x] != drawn;
            }
    } while (differ != 0 && std::chrono::steady_clock::now() < showDeadline);
    EXPECT_EQ(differ, 0) << "pixels of the window that differ from the buffer";
    EXPECT_EQ(shown[(wy + 30 + 10) * w + wx + 20 + 10], 0xCC0000u) << "the red rectangle";
    EXPECT_EQ(shown[(wy + 5) * w + wx + 5], 0x404040u) << "the ground around the sheet";
}

// Runs a command and returns what it printed on standard output.
std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

// The value of Key= in the desktop entry that the package installs.
std::string desktop_entry_value(const std::string& key) {
    std::ifstream in(test_source_dir() + "/packaging/de.brightfen.Vaultrix.desktop");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "";
}

// The task switcher finds the desktop entry, and with it the name and the
// icon, through the window's class; the window's own icon is the program's
// picture, clear where the picture lets the background through.
TEST_F(XvfbWindowTest, WindowCarriesTheDesktopEntrysClassAndTheProgramsIcon) {
    if (!on_path("xprop") || !on_path("xdotool")) GTEST_SKIP() << "xprop or xdotool is missing";
    const std::string wmClass = desktop_entry_value("StartupWMClass");
    ASSERT_FALSE(wmClass.empty()) << "the desktop entry names no StartupWMClass";
    TempHome home;
    // The class comes from the program's resources, which the file layer
    // opens.
    ASSERT_EQ(FILE_Init(), 0);
    files_started_ = true;
    ASSERT_EQ(GFX_Start(), 0);
    SdlHost& host = SDL_HOST();
    host.show_window(true);
    const std::string display = " -display :" + std::to_string(display_);
    std::string id;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (id.empty() && std::chrono::steady_clock::now() < deadline) {
        host.pump();
        std::istringstream found(command_output("xdotool search --classname '" + wmClass +
                                                "' 2>/dev/null"));
        found >> id;
        if (id.empty()) host.sleep(50);
    }
    ASSERT_FALSE(id.empty()) << "no window of class " << wmClass;
    EXPECT_EQ(command_output("xprop" + display + " -id " + id + " WM_CLASS"),
              "WM_CLASS(STRING) = \"" + wmClass + "\", \"" + wmClass + "\"\n");

    // _NET_WM_ICON: width, height, then one ARGB value per pixel, rows top
    // first. The expected colours are those of app_1x.xpm.
    std::string icon = command_output("xprop" + display + " -id " + id +
                                      " -notype -f _NET_WM_ICON 32c ' $0+' _NET_WM_ICON");
    std::replace(icon.begin(), icon.end(), ',', ' ');
    std::istringstream values(icon.substr(icon.find(' ') == std::string::npos ? 0 : icon.find(' ')));
    std::vector<uint32_t> argb;
    for (unsigned long v = 0; values >> v;) argb.push_back(static_cast<uint32_t>(v));
    ASSERT_GE(argb.size(), 2u) << icon;
    ASSERT_EQ(argb[0], 32u);
    ASSERT_EQ(argb[1], 32u);
    ASSERT_EQ(argb.size(), 2u + 32 * 32);
    auto at = [&argb](int x, int y) { return argb[2 + static_cast<size_t>(y) * 32 + x]; };
    EXPECT_EQ(at(0, 0) >> 24, 0u) << "the corner outside the rounded square is clear";
    EXPECT_EQ(at(4, 0), 0xFF333333u) << "the frame";
    EXPECT_EQ(at(4, 1), 0xFF336699u) << "the blue ground";
    EXPECT_EQ(at(15, 20), 0xFF333333u) << "the keyhole";
    EXPECT_EQ(at(10, 20), 0xFFFFCC33u) << "the padlock's body";
}

} // namespace
