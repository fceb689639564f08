// The two waits of the main screen a user notices, on the headless host:
//
// - StartToFirstFrame/20: from process start to the main screen on the
//   window with 20 stores. Each iteration starts this program again (fork
//   and exec) in a child mode that runs SAFE_Main as the program's entry
//   does; the child reports the moment of the last present before the
//   program first waits for input (the finished main screen) and is then
//   closed as the window manager closes it. The time runs from just before
//   the start of the child. "peak_MB" is the child's peak resident size
//   (ru_maxrss), "cpu_ms" the processor time it used up to the frame;
//   "to_main_ms" and "cpu_to_main_ms" are the parts spent loading the
//   program and its libraries, before its main function ran.
// - Rescan/200: one rescan of the list with 200 stores, as the main screen
//   does after creating, deleting or syncing: the chooser on form Main with
//   the main screen's tags and callbacks, whose action answers each timer
//   tick with "rescan"; an iteration is the scan, the sort and the redraw
//   of the list with its visible rows.
//
// The stores are made from the built-in templates with 10 to 40 entries
// each, in a home folder of their own per store count.
#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/dbase/template.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_mainscreen.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <ctime>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kPrepareMode = "--prepare-home";
constexpr const char* kFirstFrameMode = "--first-frame";
constexpr uint16_t kVkEscape = 27;

// ---- Child processes ------------------------------------------------------

// This program's environment with the home folder and the headless host
// set as the tests set them.
std::vector<std::string> child_env(const std::string& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (key == "HOME" || key == "XDG_CONFIG_HOME" || key == "XDG_DOCUMENTS_DIR" ||
            key == "VESK_HOST" || key == "SDL_VIDEODRIVER" || key == "SDL_AUDIODRIVER")
            continue;
        env.push_back(entry);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    env.push_back("VESK_HOST=headless");
    env.push_back("SDL_VIDEODRIVER=dummy");
    env.push_back("SDL_AUDIODRIVER=dummy");
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& items) {
    std::vector<char*> out;
    for (std::string& s : items) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts this program in a child mode; reportFd (or -1) is handed on as
// descriptor 3. 0 when it could not be started.
pid_t start_child(const std::string& home, std::vector<std::string> args, int reportFd) {
    std::vector<std::string> argv = {"/proc/self/exe"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = child_env(home);
    std::vector<char*> argp = pointers(argv), envp = pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (reportFd >= 0) posix_spawn_file_actions_adddup2(&actions, reportFd, 3);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

// ---- Preparing a home folder (child mode) ---------------------------------

std::string entry_line(int store, int entry) {
    std::string line = "Eintrag " + std::to_string(entry) + "#Benutzer " + std::to_string(store);
    line += "#geheim-" + std::to_string(store * 1000 + entry) + "#https://example.org/" +
            std::to_string(entry) + "#Notiz zum Eintrag";
    return line + "######";
}

// Gives the store file `entries` entries.
bool fill_store(const std::string& file, int store, int entries) {
    DbRef* db = nullptr;
    if (FILE_Open(&db, volDocuments, kStoreDir, file.c_str(), fileModeReadWrite) != 0) return false;
    bool ok = true;
    for (int e = 0; e < entries && ok; ++e)
        ok = SAFE_EntryAppendHashText(db, entry_line(store, e).c_str(), nullptr) == 0;
    FILE_Close(&db);
    return ok;
}

// The first start of the program in this home: the templates are
// installed (the ready-made stores declined with Escape; the information
// store is made anyway), then stores are made from the templates in turn
// until there are `stores`.
int prepare_home(int stores) {
    if (SAFE_Init() != 0) return 1;
    HEADLESS().push_key(kVkEscape);
    int rc = SAFE_TemplatesInstall() == 0 ? 0 : 2;
    int made = static_cast<int>(SAFE_StoreFiles(kStoreType).size());
    for (int i = made; rc == 0 && i < stores; ++i) {
        const std::vector<std::string> before = SAFE_StoreFiles(kStoreType);
        const std::string name = "Datenspeicher " + std::to_string(i + 1);
        if (SAFE_StoreCreate(static_cast<int16_t>(i % 30), 0, 0, name.c_str(), nullptr) != 0) {
            rc = 3;
            break;
        }
        for (const std::string& file : SAFE_StoreFiles(kStoreType))
            if (std::find(before.begin(), before.end(), file) == before.end() &&
                !fill_store(file, i, 10 + (i * 7) % 31))
                rc = 4;
    }
    if (rc == 0 && static_cast<int>(SAFE_StoreFiles(kStoreType).size()) != stores) rc = 5;
    SAFE_Shutdown();
    return rc;
}

// A home folder holding `stores` stores, made once per run and removed at
// the end.
std::map<int, std::string>& homes() {
    static std::map<int, std::string> made;
    return made;
}

const std::string& home_with(int stores) {
    auto found = homes().find(stores);
    if (found != homes().end()) return found->second;
    std::string templ = (fs::temp_directory_path() / "vaultrix-bench-XXXXXX").string();
    if (!mkdtemp(templ.data())) std::abort();
    fs::create_directories(fs::path(templ) / "Documents");
    const pid_t pid = start_child(templ, {kPrepareMode, std::to_string(stores)}, -1);
    int status = 0;
    if (pid == 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "preparing %d stores failed (status %d)\n", stores, status);
        std::abort();
    }
    // A user's stores are seldom seconds old: wait until the new files'
    // stamps are settled, as they are at any later start.
    usleep(useconds_t(kFileStampSettleMs) * 1000 + 100000);
    return homes().emplace(stores, templ).first->second;
}

// ---- Start to the first frame (child mode) ----------------------------------

// What the child reports: when its main function began, when the finished
// main screen was presented (steady clock, nanoseconds), and the processor
// time it had used by then.
struct FirstFrameReport {
    int64_t mainStart;
    int64_t cpuAtMain;
    int64_t frame;
    int64_t cpuAtFrame;
};

int64_t cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// The headless host that notes the last present before the program first
// sleeps for want of input, reports it, and then closes the window.
class FirstFrameHost : public HeadlessHost {
  public:
    explicit FirstFrameHost(int reportFd) : reportFd_(reportFd) {
        report_.mainStart = Clock::now().time_since_epoch().count();
        report_.cpuAtMain = cpu_now();
    }
    void present(int32_t x, int32_t y, int32_t width, int32_t height) override {
        HeadlessHost::present(x, y, width, height);
        if (reported_) return;
        report_.frame = Clock::now().time_since_epoch().count();
        report_.cpuAtFrame = cpu_now();
    }
    void sleep(uint32_t milliseconds) override {
        if (!reported_ && report_.frame != 0) {
            reported_ = true;
            if (write(reportFd_, &report_, sizeof report_) != sizeof report_) std::abort();
            push_message({HostMsg::Close, 0, 0, 0, 0});
        }
        HeadlessHost::sleep(milliseconds);
    }

  private:
    int reportFd_;
    bool reported_ = false;
    FirstFrameReport report_{};
};

int first_frame_child() {
    static FirstFrameHost host(3);
    HOST_Install(&host);
    SAFE_Main(FCC("NORM"), 0, 0);
    return 0;
}

void BM_StartToFirstFrame(benchmark::State& state) {
    const std::string& home = home_with(static_cast<int>(state.range(0)));
    double peakMb = 0, toMain = 0, cpu = 0, cpuToMain = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
        const int64_t start = Clock::now().time_since_epoch().count();
        const pid_t pid = start_child(home, {kFirstFrameMode}, fds[1]);
        close(fds[1]);
        FirstFrameReport report{};
        const bool got = pid != 0 && read(fds[0], &report, sizeof report) == sizeof report;
        close(fds[0]);
        int status = 0;
        rusage usage{};
        if (pid == 0 || wait4(pid, &status, 0, &usage) != pid || !got || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child did not show the main screen and end cleanly");
            break;
        }
        state.SetIterationTime(double(report.frame - start) / 1e9);
        peakMb = std::max(peakMb, double(usage.ru_maxrss) / 1024.0);
        toMain += double(report.mainStart - start) / 1e6;
        cpu += double(report.cpuAtFrame) / 1e6;
        cpuToMain += double(report.cpuAtMain) / 1e6;
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["peak_MB"] = peakMb;
    // Loading the program and its libraries, before its main function runs.
    state.counters["to_main_ms"] = toMain / n;
    // Processor time the child used up to the frame: the wall time above
    // also holds the waits of a busy machine.
    state.counters["cpu_ms"] = cpu / n;
    state.counters["cpu_to_main_ms"] = cpuToMain / n;
}

// ---- One rescan (in this process) -------------------------------------------

benchmark::State* rescanState = nullptr;
bool rescanRunning = false;

// The main screen's action, except that every timer tick asks for a
// rescan while the benchmark wants more, and closes the form after.
int16_t rescan_action(FourCC formTag, Form* form, GetFileState* st, FourCC* result, int16_t code,
                      intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e, intptr_t f) {
    const int16_t answer = SAFE_MainEvent(formTag, form, st, result, code, a, b, c, d, e, f);
    if (code != 0 || *result != 0) return answer;
    if (rescanState->KeepRunning()) {
        rescanRunning = true;
        return gfRescan;
    }
    *result = FCC("CANC");
    return 1;
}

void BM_Rescan(benchmark::State& state) {
    const std::string& home = home_with(static_cast<int>(state.range(0)));
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    HOST_Install(&HEADLESS());
    if (SAFE_Init() != 0) {
        state.SkipWithError("start-up failed");
        return;
    }
    rescanState = &state;
    rescanRunning = false;
    int16_t volume = 0;
    char path[kGfPathSize] = "!";
    char name[kGfNameSize] = "";
    FourCC exitTag = 0;
    GUI_DialogGetFile(FCC("Main"), &exitTag, &volume, path, name,
                      {{gfTagFlags, gfSortByExtraText | gfDragBar | gfPageMoves},
                       {gfTagTimer, 5000},
                       {gfTagType, FCC("Data")},
                       {gfTagCreator, FCC("VxRb")},
                       {gfTagDescribe, SAFE_MainDescribe},
                       {gfTagFilter, SAFE_MainFilter},
                       {gfTagAction, rescan_action}});
    SAFE_Shutdown();
    if (!rescanRunning) state.SkipWithError("the main screen never ticked");
}

BENCHMARK(BM_StartToFirstFrame)->Arg(20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Rescan)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kPrepareMode) == 0)
        return prepare_home(std::atoi(argv[2]));
    if (argc == 2 && std::strcmp(argv[1], kFirstFrameMode) == 0) return first_frame_child();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    for (const auto& [stores, home] : homes()) fs::remove_all(home, ec);
    return 0;
}
