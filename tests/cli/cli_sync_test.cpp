// sync through a folder: two installations, each a home of its own, come
// to the same entries with nothing but the tool, and a target that is not
// there changes nothing.
#include "tests/cli/cli_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace clitest {
namespace {

constexpr char kBank[] = "VaultrixData_101.PDB";

class CliSync : public CliTest {
  protected:
    // Runs the tool as the installation whose home is folder.
    CliRun run_as(const std::string& folder, const std::vector<std::string>& args) {
        const std::string home = std::getenv("HOME");
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const std::string oldConfig = config != nullptr ? config : "";
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
        CliRun run = run_cli(args);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        return run;
    }
};

TEST_F(CliSync, TwoInstallationsConvergeThroughAFolder) {
    make_store(kBank, header_text("Bank", "LST2", {"Konto", "Notiz"}), {"Giro#DE12#Nord"});
    const std::string shared = home() + "/shared";
    const std::string other = home() + "/other";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(other);

    CliRun a = run_cli({"sync", "--folder", shared});
    ASSERT_EQ(a.status, 0) << a.err;
    // An installation's identity is made from the computer's name and the
    // second it first syncs: the second one must come a second later.
    usleep(1100 * 1000);
    // A store only the other installation has arrives only when asked for.
    CliRun b = run_as(other, {"sync", "--folder", shared});
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_NE(run_as(other, {"show", "Bank"}).status, 0);
    // Within one second the other side's sync time has not moved; "all"
    // processes it all the same.
    b = run_as(other, {"sync", "--folder", shared, "--import-new", "--mode", "all"});
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(run_as(other, {"show", "Bank"}).out, "1\tGiro\n");

    // Each side changes the store; after B, A, B synced both hold both changes.
    ASSERT_EQ(run_as(other, {"add", "Bank", "Spar", "--field", "1=DE34"}).status, 0);
    ASSERT_EQ(run_cli({"edit", "Bank", "Giro", "--field", "2=Sued"}).status, 0);
    for (bool onB : {true, false, true}) {
        const std::vector<std::string> sync{"sync", "--folder", shared, "--mode", "all"};
        const CliRun run = onB ? run_as(other, sync) : run_cli(sync);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const std::string expected = "Title\tGiro\nKonto\tDE12\nNotiz\tSued\n";
    // A merged store is sorted when the window next opens it; until then
    // the tool lists its entries in the order the merge left them.
    const std::string a1 = run_cli({"show", "Bank"}).out;
    EXPECT_TRUE(a1 == "1\tGiro\n2\tSpar\n" || a1 == "1\tSpar\n2\tGiro\n") << a1;
    const std::string b1 = run_as(other, {"show", "Bank"}).out;
    EXPECT_TRUE(b1 == "1\tGiro\n2\tSpar\n" || b1 == "1\tSpar\n2\tGiro\n") << b1;
    EXPECT_EQ(run_cli({"show", "Bank", "Giro"}).out.substr(0, expected.size()), expected);
    EXPECT_EQ(run_as(other, {"show", "Bank", "Giro"}).out.substr(0, expected.size()), expected);
}

TEST_F(CliSync, AMissingTargetChangesNothing) {
    make_store(kBank, header_text("Bank", "LST2", {"Konto", "Notiz"}), {"Giro#DE12#Nord"});
    const std::string before = file_bytes(kBank);
    struct Case {
        std::vector<std::string> args;
        std::string errStart;
    };
    const Case cases[] = {
        {{"sync", "--folder", home() + "/nowhere"}, "vaultrix-cli sync: no folder"},
        {{"sync", "Q:"}, "vaultrix-cli sync: the sync target is missing"},
        {{"sync", "Kein Ziel"}, "vaultrix-cli sync: the sync target is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const CliRun run = run_cli(c.args);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
        EXPECT_EQ(file_bytes(kBank), before);
    }
    EXPECT_FALSE(std::filesystem::exists(home() + "/nowhere"));
}

} // namespace
} // namespace clitest
