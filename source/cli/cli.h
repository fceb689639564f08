// vaultrix-cli: the safe's stores, passwords and sync for scripts and
// terminals, without a window. Every verb takes the arguments after its
// name and returns the process's exit status (0 success; non-zero after a
// one-line message on standard error).
#pragma once

using CliVerb = int (*)(int argc, char** argv);

int CLI_Sync(int argc, char** argv);
