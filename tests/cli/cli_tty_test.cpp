// Passwords asked on the terminal: the prompt is shown, the typed password
// is not echoed, and the store opens with it.
#include "tests/cli/cli_fixture.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clitest {
namespace {

// Reads from fd until text appears or the child ends; what was read.
std::string read_until(int fd, const std::string& text) {
    std::string got;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;
        char buf[512];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
        if (!text.empty() && got.find(text) != std::string::npos) break;
    }
    return got;
}

class CliTty : public CliTest {};

TEST_F(CliTty, ThePasswordIsReadFromTheTerminalWithoutEcho) {
    make_store("VaultrixData_120.PDB", header_text("Mail", "LST2", {"Adresse", "Passwort"}),
               {"Privat#a@b#pw1#"});
    set_local_password("VaultrixData_120.PDB", "lokal-geheim");
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        unsetenv("VESK_HOST");
        execl(VAULTRIX_CLI_PROGRAM, VAULTRIX_CLI_PROGRAM, "show", "Mail", static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string prompt = read_until(master, "': ");
    EXPECT_NE(prompt.find("Password for store 'Mail': "), std::string::npos) << prompt;
    const std::string typed = "lokal-geheim\n";
    ASSERT_EQ(write(master, typed.data(), typed.size()), ssize_t(typed.size()));
    const std::string rest = read_until(master, "");
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << rest;
    EXPECT_NE(rest.find("1\tPrivat"), std::string::npos) << rest;
    EXPECT_EQ((prompt + rest).find("lokal-geheim"), std::string::npos) << prompt + rest;
}

} // namespace
} // namespace clitest
