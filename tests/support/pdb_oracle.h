// The independent Palm database reader (Palm::PDB, through
// tests/dbase/pdb_oracle.pl) and the helpers the tests that use it share.
#pragma once

#include <string>

// The source tree: VESK_SOURCE_DIR when CTest sets it, else the folder the
// tests were built from.
std::string test_source_dir();

// Runs the reader in mode ("dump", "write", …) on a host file. Returns its
// standard output (with its error output too when withErrors, for failure
// messages); ok tells whether it exited with 0.
std::string pdb_oracle(const std::string& mode, const std::string& file, bool* ok,
                       bool withErrors = false);

// Bytes as lower-case hex, the way the reader prints record data.
std::string hex(const std::string& bytes);
