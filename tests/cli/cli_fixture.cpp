/*
 * Runs vaultrix-cli as a child process and builds the stores it is tested on. run_cli forks, wires
 * three pipes to the child's standard streams, writes the given input and closes it, then polls
 * stdout and stderr together until both reach end of file before collecting the exit status.
 * kSharedFolder sets the application folder name during static initialisation, so it is in place
 * before CliTest::SetUp asserts it and starts the StoreTest layers. The store helpers open files
 * through FILE_Open and the SAFE_ operations, so the tool reads stores written by the program's
 * own code.
 */
#include "tests/cli/cli_fixture.h"

#include "vesk/plat_src/file/fileio.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace clitest {

namespace {

// The tool works in the window program's folder; so do these tests.
const bool kSharedFolder = (FILE_SetAppFolderName("vaultrix"), true);

// Reads at most 4096 bytes per call. A return of zero (end of file) or an error marks the stream
// closed, so the poll loop stops waiting on it.
void drain(int fd, std::string* out, bool* open) {
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0)
        out->append(buf, size_t(n));
    else
        *open = false;
}

} // namespace

// If any pipe cannot be made, the run is returned as it stands: status -1 with empty out and err.
CliRun run_cli(const std::vector<std::string>& args, const std::string& input) {
    CliRun run;
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Closing every pipe end in the child leaves only descriptors 0, 1 and 2. A copy of in[1]
        // kept open here would mean the child's stdin never reaches end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        // As users start it: no test host.
        unsetenv("VESK_HOST");
        std::vector<char*> argv;
        // execv takes non-const char pointers, so the program path and each argument are copied
        // into strings that stay alive until execv runs.
        std::string program = VAULTRIX_CLI_PROGRAM;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit leaves without running the parent's exit handlers,
        // and the test then sees status 127.
        _exit(127);
    }
    // The parent drops the child's ends so that stdout and stderr report end of file once the
    // child exits.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) != ssize_t(input.size()))
        ADD_FAILURE() << "stdin not written";
    // stdin is closed after the single write. With empty input the child meets end of file at
    // once, which the password tests depend on.
    close(in[1]);
    bool outOpen = true, errOpen = true;
    // Both pipes are watched at once so that neither can fill up and block the child while the
    // other is being read. A hang-up also sets revents, and the read that follows returns zero.
    while (outOpen || errOpen) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) break;
        if (outOpen && fds[0].revents) drain(out[0], &run.out, &outOpen);
        if (errOpen && fds[1].revents) drain(err[0], &run.err, &errOpen);
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal is reported as 128 plus the signal number, in the same way shells
    // report it.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Reads each regular file below folder whole. Test cases use it to show that a deciphered value
// was never written anywhere under the home folder.
std::vector<std::string> files_containing(const std::string& folder, const std::string& needle) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        if (read_host_file(entry.path().string()).find(needle) != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

std::string header_text(const std::string& name, const std::string& layout,
                        std::vector<std::string> labels, const std::string& caption) {
    // Pads or truncates the labels to exactly ten. For example, {"A", "B"} gives "#L1#A#L2#B",
    // then "#L3#" through "#LA#" with nothing after each tag.
    labels.resize(10);
    std::string out = "#NM#" + name + "#BT#" + caption + "#FM#" + layout;
    const char* tags[10] = {"#L1#", "#L2#", "#L3#", "#L4#", "#L5#",
                            "#L6#", "#L7#", "#L8#", "#L9#", "#LA#"};
    for (int i = 0; i < 10; ++i) out += tags[i] + labels[size_t(i)];
    return out;
}

void CliTest::SetUp() {
    // A failed ASSERT returns from SetUp before StoreTest::SetUp runs.
    ASSERT_TRUE(kSharedFolder);
    StoreTest::SetUp();
}

std::string CliTest::app_folder() const {
    char out[kFileHostPathMax];
    // Passing nullptr as the file name asks for the folder's host path itself.
    EXPECT_EQ(FILE_BuildHostPath(volDocuments, "!", nullptr, out, sizeof out), 0);
    return out;
}

void CliTest::make_store(const char* file, const std::string& text,
                         const std::vector<std::string>& entries, uint32_t flags) {
    // The header is zero-initialised and only its flags are set. Flags of 0 make a store that ls
    // lists as "global", while storeNotProtected lists it as "plain".
    StoreHeader head{};
    head.flags = flags;
    make_test_store(file, head, text.c_str(), entries);
}

void CliTest::set_local_password(const char* file, const char* password) {
    DbRef* db = nullptr;
    ASSERT_EQ(FILE_Open(&db, volDocuments, "!", file, fileModeReadWrite), 0);
    StoreHeader head{};
    // Reads the header, replaces the password length and digest with those of password, and writes
    // the header back, all in one open.
    ASSERT_EQ(SAFE_HeaderRead(db, &head, nullptr, 0), 0);
    uint32_t words[4];
    ASSERT_EQ(SAFE_PasswordDigest(password, words), 0);
    head.password.length = uint16_t(std::strlen(password));
    std::memcpy(head.password.digest, words, sizeof words);
    ASSERT_EQ(SAFE_HeadWrite(db, &head), 0);
    FILE_Close(&db);
}

void CliTest::encipher(const char* file, FourCC cipher, const char* password) {
    ASSERT_EQ(SAFE_StoreCrypt(1, file, cipher, password, true), 0);
}

uint16_t CliTest::decipher(const char* file, const char* password) {
    // The result is returned without an assertion so a test can check that deciphering fails.
    return SAFE_StoreCrypt(0, file, 0, password, true);
}

std::string CliTest::file_bytes(const char* file) { return read_host_file(app_host_path(file)); }

void CliTest::write_file_bytes(const char* file, const std::string& bytes) {
    write_host_file(app_host_path(file), bytes);
}

} // namespace clitest
