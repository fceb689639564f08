// sync: every store synchronised through a target without dialogs.
#include "source/cli/cli.h"
#include "source/cli/cli_common.h"
#include "source/safe/safe_sync.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {

// The verb name passed to the argument parser and to every failure report of this verb.
constexpr char kVerb[] = "sync";

constexpr char kHelp[] =
    "usage: vaultrix-cli sync [OPTIONS] TARGET\n"
    "       vaultrix-cli sync [OPTIONS] --folder PATH\n"
    "\n"
    "Synchronises every store with the copies on a sync target, as the\n"
    "window's sync does, but without asking anything: a store whose header\n"
    "changed elsewhere is not taken. TARGET is a target as the Sync form\n"
    "lists it (its label, or a drive such as E:). The log goes to standard\n"
    "output. Exit status 0 when every store was merged, 1 when some could\n"
    "not be, 3 when the target is missing or unusable.\n"
    "\n"
    "  --mode all|smart|none  take every change, let the engine decide\n"
    "                         (default), or take nothing\n"
    "  --import-new           import stores that only other devices have\n"
    "  --folder PATH          use the folder PATH as a drive target\n";

constexpr CliOption kOptions[] = {
    {"--mode", nullptr, true},
    {"--import-new", nullptr, false},
    {"--folder", nullptr, true},
};

// Exit status for a target or folder that is missing or unusable; it is the 3 that the help text
// promises.
constexpr int kTargetMissing = 3;

// Log callback for SAFE_SyncUnattended. Each line becomes one output line in the terminal's
// encoding, a null line prints as an empty line, and the user pointer is unused.
void print_line(const char* line, void*) {
    std::printf("%s\n", CLI_ToTerminal(line != nullptr ? line : "").c_str());
}

// Returns false for any text other than the three names and leaves mode untouched, so the caller
// can report a usage error.
bool mode_from(const std::string& text, int16_t* mode) {
    if (text == "all") *mode = syncModeAll;
    else if (text == "smart") *mode = syncModeSmart;
    else if (text == "none") *mode = syncModeNone;
    else return false;
    return true;
}

} // namespace

int CLI_Sync(int argc, char** argv) {
    CliArgs args;
    if (!CLI_ParseArgs(kVerb, argc, argv, kOptions, std::size(kOptions), &args)) return kCliUsage;
    if (args.help) return CLI_Help(kHelp);
    int16_t mode = syncModeSmart;
    if (const std::string* text = args.value("--mode"); text != nullptr && !mode_from(*text, &mode))
        return CLI_Fail(kVerb, kCliUsage, "--mode must be all, smart or none");
    const std::string* folder = args.value("--folder");
    // At most one TARGET is accepted, and with none, --folder is required. TARGET and --folder may
    // both be given, and then both are passed on.
    if (args.positional.size() > 1 || (args.positional.empty() && folder == nullptr))
        return CLI_Fail(kVerb, kCliUsage, "needs TARGET or --folder PATH (see vaultrix-cli sync --help)");
    std::string target, hostFolder;
    // A TARGET that cannot be converted from the terminal's encoding counts as a missing target
    // (status 3), not as a usage error. Without TARGET, target stays empty.
    if (!args.positional.empty() && !CLI_FromTerminal(args.positional[0], &target))
        return CLI_Fail(kVerb, kTargetMissing, "no sync target '%s'", args.positional[0].c_str());
    if (folder != nullptr) {
        // realpath turns PATH into an absolute folder and fails when the folder does not exist.
        char resolved[PATH_MAX];
        if (realpath(folder->c_str(), resolved) == nullptr)
            return CLI_Fail(kVerb, kTargetMissing, "no folder '%s'", folder->c_str());
        hostFolder = resolved;
    }
    CliLibrary library;
    if (!library.start()) return CLI_Fail(kVerb, kCliFailed, "cannot start the library");
    // A negative result means the target was missing or unusable; a positive result is the number
    // of stores that were not merged.
    const int16_t failed =
        SAFE_SyncUnattended(target.c_str(), folder != nullptr ? hostFolder.c_str() : nullptr, mode,
                            args.has("--import-new"), print_line, nullptr);
    // Flushes the log lines written through print_line, so they are all out before any failure is
    // reported.
    std::fflush(stdout);
    if (failed < 0)
        return CLI_Fail(kVerb, kTargetMissing, "the sync target is missing or unusable");
    if (failed > 0) return CLI_Fail(kVerb, kCliFailed, "%d store(s) could not be merged", int(failed));
    return kCliOk;
}
