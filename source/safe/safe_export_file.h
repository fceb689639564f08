// The files of export and import: an export file that is either written
// whole or not at all, and an import file read into memory within a limit.
// Single-threaded.
#pragma once

#include "vesk/plat_src/file/fileio.h"

#include <string>
#include <string_view>

// The most one import reads: a larger file is refused before anything of it
// is read, rather than filling the memory with it.
constexpr int32_t kImportLimit = 16 * 1024 * 1024;

// What an export file is called while it is being written: the name and
// this suffix, the library's mark of a copy in progress, which the file
// chooser does not list.
constexpr char kExportWorkSuffix[] = "-copying";

// Volumes whose files are databases: an export file made there is typed
// as text for the handheld's document readers.
constexpr uint32_t volAttrFilesAreDatabases = 0x1000000;
constexpr FourCC kExportFileType = FCC(".TXT");
constexpr FourCC kExportFileCreator = FCC("PUBL");

// Writes an export file beside its target and puts it in the target's place
// only when all of it was written: a failure part-way (a full disk) leaves
// an existing target as it was and no half-written file under its name.
// The file is created readable and writable by its owner only. Bytes are
// buffered and wiped from memory once written.
class ExportFileWriter {
  public:
    ExportFileWriter() = default;
    ExportFileWriter(const ExportFileWriter&) = delete;
    ExportFileWriter& operator=(const ExportFileWriter&) = delete;
    // An export that was not committed is abandoned: its work file is
    // closed and deleted.
    ~ExportFileWriter();

    // Starts the work file for name (an acceptable plain name) in dir of
    // volume. On a volume whose files are databases it is given the header
    // of a text database. 0; errFileBadName for a name that is not
    // acceptable; the file layer's error.
    Err open(int16_t volume, const char* dir, const char* name);
    // Adds bytes. False once a write failed (later calls do nothing).
    bool write(std::string_view bytes);
    // Writes what is buffered, makes it durable and renames the work file
    // over the target. 0 or the file layer's error (the target unchanged).
    Err commit();

  private:
    bool flush();
    void abandon();

    FileRef* file_ = nullptr;
    int16_t volume_ = 0;
    std::string dir_, name_, work_;
    std::string buffer_;
    bool failed_ = false;
};

// How reading an import file went.
enum class ImportRead { done, tooLarge, unreadable };

// Reads the whole of name in dir of volume into out (its old contents
// wiped): done; tooLarge when it holds more than kImportLimit bytes
// (nothing is kept); unreadable when it cannot be opened or read.
ImportRead SAFE_ImportFileRead(int16_t volume, const char* dir, const char* name,
                               std::string* out);

// Overwrites a text that held entries in the clear and empties it.
void SAFE_ExportWipe(std::string* text);
