/*
 * Runs the outside programs the smoke test needs and turns their output into data. run_tool spawns
 * a short-lived tool, reads its standard output through a pipe, then reaps it, all within one
 * deadline. Child keeps a long-running program whose output is appended to a log, and XServer
 * starts Xvfb and learns its display number through -displayfd. All three share reaped and
 * kill_and_reap, so no child is left as a zombie. photograph chains xwd and ImageMagick into a PPM
 * that read_ppm unpacks, and compare boxes where two such shots differ.
 */
#include "tests/smoke/x_session.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// This process's own environment, handed on by run_tool and XServer::start.
extern char** environ;

namespace smoke {
namespace {

using Clock = std::chrono::steady_clock;

// argv-style pointers into items, which must outlive them.
std::vector<char*> c_strings(const std::vector<std::string>& items) {
    std::vector<char*> out;
    // posix_spawn takes non-const char pointers, hence the cast; the trailing null ends the array.
    for (const std::string& s : items) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

// Reaps pid if it ended; true (with *status) when it did.
bool reaped(pid_t pid, int* status) {
    int s = 0;
    // With WNOHANG a child that still runs gives 0, which falls through to false.
    pid_t r = waitpid(pid, &s, WNOHANG);
    if (r == pid) {
        *status = s;
        return true;
    }
    // Somebody else reaped it, or it never was ours: it is gone either way.
    return r < 0 && errno == ECHILD;
}

void kill_and_reap(pid_t pid) {
    // kill with 0 or -1 would signal a whole process group or every process, so unset pids are
    // skipped.
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    // A blocking wait after SIGKILL, so the child is never left behind as a zombie.
    waitpid(pid, nullptr, 0);
}

// Reads what fd delivers until it closes or the deadline passes; false
// when the deadline passed first.
bool drain(int fd, std::string* out, Clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        // The time left is worked out again on every pass, so many short reads still end at the
        // one deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // 0 is end of file: every write end of the pipe has been closed.
        if (n <= 0) return true;
        if (out) out->append(buffer, static_cast<size_t>(n));
    }
}

} // namespace

bool on_path(const char* tool) {
    std::string out;
    // Both a zero status and some printed path are needed to count as found.
    return run_tool({"sh", "-c", std::string("command -v ") + tool}, &out) == 0 && !out.empty();
}

int run_tool(const std::vector<std::string>& argv, std::string* out, std::chrono::milliseconds limit,
             const std::string& errors) {
    int pipeFds[2];
    // O_CLOEXEC keeps the read end out of the child; dup2 onto descriptor 1 gives the child a copy
    // without that flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors.empty() ? "/dev/null" : errors.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args = c_strings(argv);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or drain would never see end of file.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return -1;
    }
    const auto deadline = Clock::now() + limit;
    // The pipe is read before the child is reaped: a tool that writes more than the pipe holds
    // would block forever if it were waited for first.
    const bool complete = drain(pipeFds[0], out, deadline);
    close(pipeFds[0]);
    int status = 0;
    // Skipped when drain ran out of time, so the tool is killed at once; otherwise it is polled
    // every 5 ms until it exits.
    while (complete && Clock::now() < deadline) {
        if (reaped(pid, &status)) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(5000);
    }
    kill_and_reap(pid);
    return -1;
}

bool Child::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in order: descriptor 2 becomes a copy of the log opened just before, so
    // both streams share one append offset.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args = c_strings(argv);
    std::vector<char*> envp = c_strings(env);
    // Unlike run_tool this does not search PATH, and the child gets only env, not this process's
    // environment.
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = 0;
    // A failed start counts as already ended, so running and kill_now do nothing.
    ended_ = pid_ == 0;
    return pid_ != 0;
}

bool Child::running() {
    if (ended_) return false;
    // ended_ latches, so a finished child's pid, which may be reused, is never waited for again.
    if (reaped(pid_, &status_)) ended_ = true;
    return !ended_;
}

bool Child::wait_exit(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (running()) {
        if (Clock::now() >= deadline) return false;
        usleep(20000);
    }
    return true;
}

void Child::kill_now() {
    if (running()) {
        kill_and_reap(pid_);
        ended_ = true;
    }
}

bool XServer::start(int width, int height) {
    // Xvfb picks a free display itself and writes its number to the
    // descriptor once it accepts clients, so parallel tests never race
    // for a display number.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    // The child sees the pipe's write end as descriptor 3, without close-on-exec.
    constexpr int kDisplayFd = 3;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], kDisplayFd);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // For example 800 and 600 give 800x600x24.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::vector<std::string> argv = {"Xvfb",     "-displayfd", std::to_string(kDisplayFd),
                                           "-screen",  "0",          screen,
                                           "-nolisten", "tcp",       "-noreset"};
    std::vector<char*> args = c_strings(argv);
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, a server that dies makes read return 0 and the loop stop.
    close(pipeFds[1]);
    if (rc != 0) {
        pid_ = 0;
        close(pipeFds[0]);
        return false;
    }
    std::string number;
    // The server closes its end only when it ends; one line is all it says.
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    char c = 0;
    while (Clock::now() < deadline) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        // One byte at a time up to the newline; end of file or an error leaves c not equal to
        // newline.
        if (read(pipeFds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    close(pipeFds[0]);
    // For example "5\n" gives the display ":5"; without a newline and a number the spawned server
    // is stopped.
    if (c != '\n' || number.empty()) {
        stop();
        return false;
    }
    display_ = ":" + number;
    return true;
}

void XServer::stop() {
    if (pid_ <= 0) return;
    // SIGTERM first, then SIGKILL if it has not ended within five seconds.
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (!reaped(pid_, &status)) {
        if (Clock::now() >= deadline) {
            kill_and_reap(pid_);
            break;
        }
        usleep(20000);
    }
    // Cleared so a later stop, such as the destructor's after TearDown, returns at once.
    pid_ = 0;
    display_.clear();
}

Difference compare(const Shot& a, const Shot& b) {
    Difference d;
    if (a.width != b.width || a.height != b.height) {
        // -1 marks shots of different sizes; the box stays all zero.
        d.pixels = -1;
        return d;
    }
    // left and top start past the last pixel so min finds the first difference; for example one
    // changed pixel at (3,2) gives the box 3,2 to 4,3.
    d.left = a.width;
    d.top = a.height;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const size_t i = static_cast<size_t>(y) * a.width + x;
            if (a.pixels[i] == b.pixels[i]) continue;
            ++d.pixels;
            d.left = std::min(d.left, x);
            d.top = std::min(d.top, y);
            d.right = std::max(d.right, x + 1);
            d.bottom = std::max(d.bottom, y + 1);
        }
    // Without differences left and top would still hold width and height, so they go back to 0.
    if (d.pixels == 0) d.left = d.top = 0;
    return d;
}

Shot read_ppm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The header is four words, between which comment lines may stand.
    auto word = [&in]() {
        std::string w;
        while (in >> w && w[0] == '#') std::getline(in, w);
        return w;
    };
    Shot shot;
    const std::string magic = word();
    shot.width = std::atoi(word().c_str());
    shot.height = std::atoi(word().c_str());
    const int maxValue = std::atoi(word().c_str());
    // Takes the single whitespace byte between the maximum value and the pixel data.
    in.get();
    if (magic != "P6" || maxValue != 255 || shot.width <= 0 || shot.height <= 0) return {};
    std::vector<uint8_t> raw(static_cast<size_t>(shot.width) * shot.height * 3);
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    if (!in) return {};
    shot.pixels.reserve(raw.size() / 3);
    for (size_t i = 0; i < raw.size(); i += 3)
        shot.pixels.push_back(static_cast<uint32_t>(raw[i] << 16 | raw[i + 1] << 8 | raw[i + 2]));
    return shot;
}

Shot photograph(const std::string& display, unsigned long window, const std::string& scratch,
                const std::string& png) {
    const std::string xwd = scratch + "/shot.xwd";
    const std::string ppm = scratch + "/shot.ppm";
    // Old files are removed so a failing tool cannot leave an earlier picture to be read as new.
    std::remove(xwd.c_str());
    std::remove(ppm.c_str());
    if (run_tool({"xwd", "-silent", "-display", display, "-id", std::to_string(window), "-out", xwd},
                 nullptr) != 0)
        return {};
    if (run_tool({"convert", "xwd:" + xwd, "ppm:" + ppm}, nullptr) != 0) return {};
    // The PNG is converted separately from the same xwd file, only when one is asked for.
    if (!png.empty() && run_tool({"convert", "xwd:" + xwd, "png:" + png}, nullptr) != 0) return {};
    return read_ppm(ppm);
}

} // namespace smoke
