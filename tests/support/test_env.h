// Test fixtures shared by every test program.
#pragma once

#include <string>

// A fresh, empty home folder for one test: HOME and XDG_CONFIG_HOME point
// into it while the object lives, and the XDG folder overrides are cleared,
// so the program's documents and desktop folders land inside it. Removed
// with everything in it at the end.
class TempHome {
  public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string oldHome_;
    std::string oldConfig_;
};

// Reads a whole host file; empty when it cannot be read.
std::string read_host_file(const std::string& path);
// Writes a whole host file, creating its folders.
void write_host_file(const std::string& path, const std::string& bytes);

// Switches the library's debug mode on (level 1), as a developer does by
// typing the switching sequence; the debug module must be started. While it
// is on, resources missing from the container are read from the documents
// folder's bin/bin.eng. Leaves it on when it already is.
void switch_debug_mode_on();
