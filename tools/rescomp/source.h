// Reading resource source files: lines with their locations, the compile
// error that names file and line, and the small lexical pieces (numbers,
// four-character tags, quoted texts, here-documents) that every block kind
// shares.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace rescomp {

// Where a piece of source came from. A line of 0 names the whole file.
struct Location {
    std::string file;
    int line = 0;
};

// Every fault in the sources or inputs; main prints it as
// "file:line: error: message" and the build fails.
class CompileError : public std::runtime_error {
  public:
    CompileError(const Location& where, const std::string& message);
    const Location& where() const { return where_; }

  private:
    Location where_;
};

// A source file split into lines (without their line ends).
struct SourceFile {
    std::string path;
    std::vector<std::string> lines;
};

// Reads a whole file; throws CompileError when it cannot be read.
SourceFile read_source(const std::string& path);
// Reads a whole binary file; throws CompileError naming `where` on failure.
std::string read_binary(const std::string& path, const Location& where);

// Walks the lines of one source file. Block compilers take their lines
// through it, so that multi-line blocks consume exactly what they own.
class Cursor {
  public:
    explicit Cursor(const SourceFile& file) : file_(file) {}
    bool at_end() const { return next_ >= file_.lines.size(); }
    // Returns the next line and advances; call only when !at_end().
    const std::string& take();
    // The location of the line most recently taken.
    Location here() const;
    // Location of a given 1-based line.
    Location at(int line) const { return {file_.path, line}; }

  private:
    const SourceFile& file_;
    size_t next_ = 0;
};

// Splits a header line into words. A word is either a run of non-blank
// characters or a double-quoted text (kept with its quotes so that callers
// can tell the two apart). A '#' at the start of a word begins a comment
// that runs to the end of the line.
std::vector<std::string> split_words(const std::string& line, const Location& where);

// Takes lines up to the next one that holds words (blank and comment-only
// lines hold none), splits it into `words` and sets `where` to its
// location. False, with both left alone, when the file ends first.
bool next_words(Cursor& cursor, std::vector<std::string>& words, Location& where);

bool is_quoted(const std::string& word);
// The bytes of a quoted word with its escapes resolved: \n, \t, \\, \",
// and \xHH for one raw Windows-1252 byte. The rest is UTF-8 and converted.
std::string unquote(const std::string& word, const Location& where);

// A decimal or 0x-prefixed hexadecimal number that fits in 32 bits.
uint32_t parse_number(const std::string& word, const Location& where);
// Exactly four characters (Windows-1252 after conversion), first in the
// most significant byte.
uint32_t parse_fourcc(const std::string& word, const Location& where);
// The four characters of a FourCC, for messages.
std::string fourcc_text(uint32_t code);

} // namespace rescomp
