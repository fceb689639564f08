// What every verb of vaultrix-cli shares: the library started without a
// window, the one-line failure report, option parsing, text conversion at
// the terminal's edge, password input and finding a store by name.
//
// Single-threaded; one verb runs per process.
#pragma once

#include "source/safe/safe_secret.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Exit statuses shared by every verb.
constexpr int kCliOk = 0;
constexpr int kCliFailed = 1;
constexpr int kCliUsage = 2;

// ---- Start and stop ------------------------------------------------------

// The library without a window: memory, files with the resource container,
// debug output, SafePrefs (read, never written back) and the settings file.
// No graphics, text or input module is started. Stops what it started when
// it goes out of scope.
class CliLibrary {
  public:
    CliLibrary() = default;
    CliLibrary(const CliLibrary&) = delete;
    CliLibrary& operator=(const CliLibrary&) = delete;
    ~CliLibrary();
    // False when a module could not be started (everything started is
    // stopped again).
    bool start();

  private:
    int started_ = 0;
};

// ---- Reports -------------------------------------------------------------

// Writes "vaultrix-cli VERB: message" (message formatted like printf) and a
// line feed to standard error and returns status.
int CLI_Fail(const char* verb, int status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// ---- Options -------------------------------------------------------------

// One option a verb takes: its long name with "--" (and a short one, or
// null), and whether a value follows it.
struct CliOption {
    const char* name;
    const char* shortName;
    bool takesValue;
};

// The options given, in order, and the remaining arguments.
struct CliArgs {
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> positional;
    bool help = false;

    bool has(const char* name) const;
    // The last value given for name, or null.
    const std::string* value(const char* name) const;
    // Every value given for name, in order.
    std::vector<std::string> values(const char* name) const;
};

// Parses argv against the known options ("--name value", "--name=value", "-x value";
// "--" ends the options; "--help"/"-h" set help). On an unknown option or a
// missing value reports a usage error for verb and returns false.
bool CLI_ParseArgs(const char* verb, int argc, char** argv, const CliOption* known,
                   size_t knownCount, CliArgs* out);

// Prints the help text of a verb to standard output; returns kCliOk.
int CLI_Help(const char* text);

// ---- Text at the terminal's edge -------------------------------------------

// Stored text is Windows-1252; the terminal speaks UTF-8.
std::string CLI_ToTerminal(std::string_view cp1252);
// UTF-8 from the command line into Windows-1252. False when the text holds
// a character that Windows-1252 cannot hold (out then holds only part of it).
bool CLI_FromTerminal(std::string_view utf8, std::string* out);
// The same into a fixed buffer of size bytes (NUL-terminated), for secrets:
// no copy is left in the heap. False for a character without a code or a
// text that does not fit.
bool CLI_FromTerminalInto(const char* utf8, char* out, size_t size);

// A JSON string literal (quotes included) of UTF-8 text.
std::string CLI_Json(std::string_view utf8);

// ---- Passwords -----------------------------------------------------------

// Reads passwords: from the terminal without echo (/dev/tty), or, with
// --password-stdin, one line of standard input per password asked, in
// order. Never from the command line.
class CliPasswords {
  public:
    explicit CliPasswords(bool fromStdin) : fromStdin_(fromStdin) {}
    // Asks with prompt (UTF-8) and puts the password, in Windows-1252, into
    // out. False with a reason in *error when none could be read (no
    // terminal, end of input, a character without a code, an empty line).
    bool read(const std::string& prompt, SecretText* out, std::string* error);

  private:
    bool fromStdin_;
};

// ---- Stores --------------------------------------------------------------

// One data store of the application folder.
struct CliStore {
    std::string file;
    std::string name; // display name, Windows-1252
};

// The stores of the application folder (type Data, creator VxRb) with
// their display names, in file-name order.
std::vector<CliStore> CLI_StoreList();

// Resolves a STORE argument (UTF-8): a file name of the application folder,
// else a display name (exactly, else with A-Z folded). Reports and returns
// false for an unknown or ambiguous name (the candidates are listed).
bool CLI_FindStore(const char* verb, const std::string& arg, CliStore* out);

// Whether a label names a secret: it contains Passwort, Password, PIN, Code
// or Schlüssel, compared without case (Windows-1252 letters folded).
bool CLI_LabelIsSecret(std::string_view label);
