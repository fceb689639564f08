// generate: a random password from the program's password alphabet.
#include "source/cli/cli.h"
#include "source/cli/cli_common.h"
#include "source/safe/safe_password.h"

#include <cstdlib>

namespace {

// The verb name passed to the argument parser and to every error message, so failures are reported
// under "generate".
constexpr char kVerb[] = "generate";

constexpr char kHelp[] =
    "usage: vaultrix-cli generate [--length N]\n"
    "\n"
    "Prints a random password drawn from the operating system's random\n"
    "source. Its characters come from the program's password alphabet of 48\n"
    "letters and digits that cannot be mistaken for one another (no g, i, j,\n"
    "l, o, q, G, I, J, L, O, Q, 0 or 1).\n"
    "\n"
    "  --length N   5 to 64 characters (default 16)\n";

constexpr CliOption kOptions[] = {{"--length", "-l", true}};

constexpr int kDefaultLength = 16;
constexpr int kMinLength = 5;
constexpr int kMaxLength = 64;

// The length asked for, or 0 when the text is no number in range.
int length_from(const std::string& text) {
    // Rejects empty text, text over three characters and any non-digit before atoi runs, so atoi
    // never sees a sign or an overflowing number. For example "064" gives 64, while "65", "4" and
    // "-8" give 0.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int n = std::atoi(text.c_str());
    return n >= kMinLength && n <= kMaxLength ? n : 0;
}

} // namespace

int CLI_Generate(int argc, char** argv) {
    CliArgs args;
    if (!CLI_ParseArgs(kVerb, argc, argv, kOptions, std::size(kOptions), &args)) return kCliUsage;
    if (args.help) return CLI_Help(kHelp);
    if (!args.positional.empty())
        return CLI_Fail(kVerb, kCliUsage, "takes no arguments (see vaultrix-cli generate --help)");
    // The length stays 16 when no --length option is given; a given value replaces it only if
    // length_from accepts it.
    int length = kDefaultLength;
    if (const std::string* value = args.value("--length")) {
        length = length_from(*value);
        if (length == 0)
            return CLI_Fail(kVerb, kCliUsage, "--length must be a number from %d to %d",
                            kMinLength, kMaxLength);
    }
    // Room for the longest password, the newline stored after it at password[length], and one
    // further byte.
    char password[kMaxLength + 2];
    if (!SAFE_RandomPasswordText(password, int16_t(length)))
        return CLI_Fail(kVerb, kCliFailed, "the random source failed");
    // The newline overwrites the byte just after the password, so one write sends length + 1
    // bytes: 17 for the default length of 16.
    password[length] = '\n';
    // The write counts as done only if every byte was accepted and the flush succeeded, so an
    // error on standard output is reported as a failure.
    const bool written = std::fwrite(password, 1, size_t(length) + 1, stdout) == size_t(length) + 1 &&
                         std::fflush(stdout) == 0;
    // The buffer is wiped on both paths, before the result decides the exit status.
    explicit_bzero(password, sizeof password);
    return written ? kCliOk : CLI_Fail(kVerb, kCliFailed, "cannot write the password");
}
