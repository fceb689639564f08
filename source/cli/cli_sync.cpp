#include "source/cli/cli.h"

#include <cstdio>

// The sync verb arrives with the folder targets; until then it says so.
int CLI_Sync(int, char**) {
    std::fprintf(stderr, "vaultrix-cli sync: not available in this build\n");
    return 70;
}
