// vaultrix-cli: the safe's stores, passwords and sync for scripts and
// terminals, without a window. Every verb takes the arguments after its
// name and returns the process's exit status (0 success; non-zero after a
// one-line message on standard error; 2 for a usage error).
#pragma once

using CliVerb = int (*)(int argc, char** argv);

int CLI_Ls(int argc, char** argv);
int CLI_Show(int argc, char** argv);
int CLI_Search(int argc, char** argv);
int CLI_Add(int argc, char** argv);
int CLI_Edit(int argc, char** argv);
int CLI_Rm(int argc, char** argv);
int CLI_Export(int argc, char** argv);
int CLI_Import(int argc, char** argv);
int CLI_Generate(int argc, char** argv);
int CLI_Sync(int argc, char** argv);
int CLI_Check(int argc, char** argv);
