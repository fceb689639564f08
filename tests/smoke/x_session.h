// What the smoke test needs of the outside world: an X server of its own
// (Xvfb), child processes with a time limit, the X tools that find a window,
// type into it and photograph it (xdotool, xwd, ImageMagick), and the close
// request a window manager sends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace smoke {

// True when the program is found on PATH.
bool on_path(const char* tool);

// Runs argv (argv[0] looked up on PATH) to its end, with the environment
// of this process. Its standard output goes to *out (may be null); its
// standard error to the file errors (empty: thrown away). A run that takes
// longer than limit is killed. The exit status, or -1 when the program
// could not be started, was killed or was cut short.
int run_tool(const std::vector<std::string>& argv, std::string* out,
             std::chrono::milliseconds limit = std::chrono::seconds(15),
             const std::string& errors = "");

// A child started with its own environment (NAME=value entries) and both
// output streams appended to the file log. Killed (SIGKILL) and reaped when
// the object goes, unless it ended before.
class Child {
  public:
    Child() = default;
    ~Child() { kill_now(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // False when the program could not be started.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& log);
    // Whether the child still runs; reaps it when it ended.
    bool running();
    // Waits until the child ends or the limit passes; true when it ended.
    bool wait_exit(std::chrono::milliseconds limit);
    // The wait status of the ended child (valid after running() is false).
    int status() const { return status_; }
    pid_t pid() const { return pid_; }
    void kill_now();

  private:
    pid_t pid_ = 0;
    bool ended_ = false;
    int status_ = 0;
};

// An Xvfb server on a display it picks itself (-displayfd), stopped when
// the object goes.
class XServer {
  public:
    XServer() = default;
    ~XServer() { stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Starts the server with one screen of width x height x 24 and waits
    // until it accepts clients. False when it did not come up in time.
    bool start(int width, int height);
    void stop();
    // ":<n>", empty before start.
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = 0;
    std::string display_;
};

// The window's pixels as 0x00RRGGBB, row by row.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    bool empty() const { return pixels.empty(); }
    bool operator==(const Shot& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

// Where two shots of the same size differ: how many pixels, and the box
// around them (right and bottom exclusive; all 0 when none differ).
struct Difference {
    int64_t pixels = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
};
Difference compare(const Shot& a, const Shot& b);

// Photographs one window of the X server on display (xwd -id). With png
// not empty the picture is also kept as that PNG file. An empty shot when
// the window could not be read.
Shot photograph(const std::string& display, unsigned long window, const std::string& scratch,
                const std::string& png = "");

// Reads a binary PPM file (P6, 8 bits per channel); empty when it is not one.
Shot read_ppm(const std::string& path);

// Asks the window to close as a window manager does when the user clicks
// its close box: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
// False when the display could not be opened or the message not sent.
bool request_close(const std::string& display, unsigned long window);

} // namespace smoke
