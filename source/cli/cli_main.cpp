#include "source/cli/cli.h"

#include <cstdio>
#include <cstring>

namespace {

struct VerbEntry {
    const char* name;
    CliVerb run;
    const char* summary;
};

constexpr VerbEntry kVerbs[] = {
    {"sync", CLI_Sync, "synchronise every store through a target"},
};

void usage(FILE* out) {
    std::fprintf(out, "usage: vaultrix-cli VERB [OPTIONS] ...\n\nverbs:\n");
    for (const VerbEntry& v : kVerbs) std::fprintf(out, "  %-10s %s\n", v.name, v.summary);
    std::fprintf(out, "\n'vaultrix-cli VERB --help' describes one verb.\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage(stderr);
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
