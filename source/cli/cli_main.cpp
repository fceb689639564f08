/*
 * Runs the command-line program. It first hardens the process. It then uses the first argument to
 * pick a verb from a fixed table and hands that verb's function the remaining arguments, with the
 * program and verb names removed. "--help" or "-h" prints the table as a summary of verbs. A
 * missing or unknown verb ends with status 2.
 */
#include "source/cli/cli.h"
#include "vesk/plat_src/machine/harden.h"

#include <cstdio>
#include <cstring>

namespace {

struct VerbEntry {
    const char* name;
    CliVerb run;
    const char* summary;
};

// The table order is the order of the usage listing and of the search in main. Each name appears
// once, so the first match is the only one.
constexpr VerbEntry kVerbs[] = {
    {"ls", CLI_Ls, "list the stores of the application folder"},
    {"show", CLI_Show, "show one entry of a store, or the titles of all"},
    {"search", CLI_Search, "find a text in the entries of every store"},
    {"add", CLI_Add, "add an entry to a store"},
    {"edit", CLI_Edit, "change the title or fields of an entry"},
    {"rm", CLI_Rm, "remove an entry from a store"},
    {"export", CLI_Export, "write a store's entries as CSV text"},
    {"import", CLI_Import, "add the entries of a CSV file to a store"},
    {"generate", CLI_Generate, "make a random password"},
    {"sync", CLI_Sync, "synchronise every store through a target"},
    {"check", CLI_Check, "verify store files without changing them"},
};

void usage(FILE* out) {
    std::fprintf(out, "usage: vaultrix-cli VERB [OPTIONS] ...\n\nverbs:\n");
    for (const VerbEntry& v : kVerbs) std::fprintf(out, "  %-10s %s\n", v.name, v.summary);
    std::fprintf(out, "\n'vaultrix-cli VERB --help' describes one verb.\n");
}

} // namespace

int main(int argc, char** argv) {
    // Passwords and deciphered entries pass through this process's memory:
    // no core dump may keep them.
    SYS_HardenProcess();
    // Status 2 is returned for both a missing verb and an unknown one.
    if (argc < 2) {
        std::fprintf(stderr, "vaultrix-cli: no verb given (see vaultrix-cli --help)\n");
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        usage(stdout);
        return 0;
    }
    for (const VerbEntry& v : kVerbs)
        if (!std::strcmp(argv[1], v.name)) return v.run(argc - 2, argv + 2);
    std::fprintf(stderr, "vaultrix-cli: unknown verb '%s' (see vaultrix-cli --help)\n", argv[1]);
    return 2;
}
