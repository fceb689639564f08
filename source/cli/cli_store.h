// One data store opened by a verb: asked for its password when it has one,
// read in the clear, and changed as one all-or-nothing step.
//
// An enciphered store stays enciphered on disk. Its database file is copied
// to the RAM disk and deciphered there; the verb reads and changes that
// copy. A change is enciphered again on the RAM disk and then written into
// the store file in one atomic database operation, so neither the file nor
// its journal ever holds a plain byte of it. The RAM copy is overwritten
// with zeros when the store is closed.
//
// A plain store is read and changed in place, its changes wrapped in one
// atomic operation as well. Single-threaded; the RAM disk holds one store
// at a time.
#pragma once

#include "source/cli/cli_common.h"
#include "source/dbase/record_text.h"
#include "vesk/plat_src/file/dbase.h"
#include "vesk/plat_src/gui/forms.h"

#include <string>

// How a verb means to use the store.
enum class CliAccess { read, change };

class CliStoreAccess {
  public:
    explicit CliStoreAccess(const char* verb) : verb_(verb) {}
    CliStoreAccess(const CliStoreAccess&) = delete;
    CliStoreAccess& operator=(const CliStoreAccess&) = delete;
    ~CliStoreAccess();

    // Opens the store. A store with a local password, or an enciphered one,
    // needs its password, which passwords supplies (a wrong one is
    // refused). kCliOk, or the exit status after the failure was reported.
    int open(const CliStore& store, CliAccess access, CliPasswords& passwords);
    // As open, for the store an argument names (reported when there is no
    // such store or it is ambiguous), with the passwords from standard
    // input when passwordStdin is set, else from the terminal.
    int openNamed(const std::string& arg, CliAccess access, bool passwordStdin);

    // As open, with the password already known (search asks first and
    // decides itself what a wrong one means). Does not report.
    int openWith(const CliStore& store, CliAccess access, const char* password);

    // The store's records in the clear (valid while open).
    DbRef* db() const { return work_; }
    const StoreHeader& head() const { return head_; }
    const std::string& headerText() const { return text_; }
    const CliStore& store() const { return store_; }
    bool enciphered() const { return password_.text[0] != '\0' && cipher_ != 0; }

    // Starts a change (one atomic operation on the records in the clear).
    // kCliOk or a reported failure.
    int beginChange();
    // Makes the change final: a plain store's operation is committed; an
    // enciphered store's copy is enciphered again and written into its file
    // at once. kCliOk or a reported failure (the file is then as it was).
    int commitChange();
    // Gives the change up; the store file stays as it was.
    void abandonChange();

  private:
    int fail(int status, const char* message, const char* detail = nullptr);
    bool readHeader(DbRef* db);
    int copyToRam(DbRef* disk);
    int writeBack();
    void closeAll();

    const char* verb_;
    CliStore store_;
    DbRef* disk_ = nullptr; // the store file (plain stores: also the work copy)
    DbRef* work_ = nullptr; // the records in the clear
    bool onRam_ = false;
    bool changing_ = false;
    int32_t ramReserved_ = 0;
    StoreHeader head_{};
    std::string text_;
    FourCC cipher_ = 0; // the cipher the store was enciphered with
    SecretText password_;
};

// The layout form a store's entries are shown in, parsed from the resource
// container without being opened on a screen: the editable form of the
// layout tag, or the read-only one for a view-only store, stepping down to
// fewer fields as the record view does. Freed when it goes out of scope.
class CliLayoutForm {
  public:
    CliLayoutForm() = default;
    CliLayoutForm(const CliLayoutForm&) = delete;
    CliLayoutForm& operator=(const CliLayoutForm&) = delete;
    ~CliLayoutForm();
    // False when the header names no layout or no form of it exists.
    bool load(const char* headerText, bool viewOnly);
    Form* form() const { return form_; }
    bool hasList() const;

  private:
    Form* form_ = nullptr;
};

// The entry an ENTRY argument names (UTF-8): a number 1..N, else a title
// (exactly, else with A-Z folded). The record index (1..N), or 0 after a
// reported failure (unknown or ambiguous).
uint16_t CLI_FindEntry(const char* verb, DbRef* db, const std::string& arg);

// The strings of entry index as eleven texts (title, fields 1 to 10).
bool CLI_ReadEntry(DbRef* db, uint16_t index, std::string strings[kEntryStrings]);

// Overwrites the characters of each string and empties it.
void CLI_WipeStrings(std::string* strings, size_t count);

// The eleven texts of one entry (title, fields 1 to 10). They hold plain
// secrets, so they are overwritten on every way out of their scope.
struct CliEntryTexts {
    std::string text[kEntryStrings];

    CliEntryTexts() = default;
    CliEntryTexts(const CliEntryTexts&) = delete;
    CliEntryTexts& operator=(const CliEntryTexts&) = delete;
    ~CliEntryTexts() { CLI_WipeStrings(text, kEntryStrings); }
    std::string& operator[](size_t n) { return text[n]; }
};
