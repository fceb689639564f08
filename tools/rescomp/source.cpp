/*
 * Splits source files into lines and lines into words, and resolves the lexical forms that every
 * block kind shares: quoted texts with escapes, numbers and four-character codes. read_source
 * reads a file once. A Cursor then hands its lines out in order, and next_words skips lines
 * without words so each call yields the next header line with its location. Every fault becomes a
 * CompileError, whose message describe prefixes with file and line.
 */
#include "source.h"

#include "cp1252.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <utility>

namespace rescomp {

namespace {

std::string describe(const Location& where, const std::string& message) {
    std::string text = where.file;
    // A line of 0 drops the ":line" part, giving "path: error: message".
    if (where.line > 0) {
        text += ':';
        text += std::to_string(where.line);
    }
    text += ": error: ";
    text += message;
    return text;
}

// -1 marks a non-hex character; callers test for a negative result.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Index just past the closing quote of the quoted text starting at `open`.
size_t end_of_quoted(const std::string& line, size_t open, const Location& where) {
    for (size_t i = open + 1; i < line.size(); ++i) {
        if (line[i] == '\\') {
            // Skipping the character after a backslash keeps an escaped quote from closing the
            // text. Whether the escape is valid is checked later by unquote.
            ++i;
        } else if (line[i] == '"') {
            return i + 1;
        }
    }
    throw CompileError(where, "text without its closing quote");
}

} // namespace

CompileError::CompileError(const Location& where, const std::string& message)
    : std::runtime_error(describe(where, message)), where_(where) {}

SourceFile read_source(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CompileError({path, 0}, "cannot read the file");
    // The file is read whole in binary mode, so a CR before each line feed survives and is
    // stripped below.
    std::string text((std::istreambuf_iterator<char>(in)), {});
    SourceFile file{path, {}};
    size_t start = 0;
    // A final line feed adds no empty line: "a\nb\n" gives {"a", "b"}, and an empty file gives no
    // lines.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        file.lines.push_back(std::move(line));
        start = end + 1;
    }
    return file;
}

std::string read_binary(const std::string& path, const Location& where) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CompileError(where, "cannot read '" + path + "'");
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// No bounds check; callers test at_end() first.
const std::string& Cursor::take() { return file_.lines[next_++]; }

// take has already advanced next_, so next_ equals the 1-based number of the line just taken.
// Before any take it is 0, which names the whole file.
Location Cursor::here() const { return {file_.path, static_cast<int>(next_)}; }

std::vector<std::string> split_words(const std::string& line, const Location& where) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        // '#' counts only where a word would begin: in a#b it is part of the word, and inside
        // quotes end_of_quoted steps over it.
        if (line[i] == '#') break;
        size_t end = i;
        if (line[i] == '"') {
            // A quoted word ends right after its closing quote even when more text follows, so
            // "ab"cd splits into "ab" and cd.
            end = end_of_quoted(line, i, where);
        } else {
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])))
                ++end;
        }
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

bool next_words(Cursor& cursor, std::vector<std::string>& words, Location& where) {
    while (!cursor.at_end()) {
        const std::string& line = cursor.take();
        // Taken after take(), so the location names this line and not the one before.
        const Location here = cursor.here();
        std::vector<std::string> found = split_words(line, here);
        if (found.empty()) continue;
        words = std::move(found);
        where = here;
        return true;
    }
    return false;
}

bool is_quoted(const std::string& word) {
    return word.size() >= 2 && word.front() == '"' && word.back() == '"';
}

std::string unquote(const std::string& word, const Location& where) {
    if (!is_quoted(word)) throw CompileError(where, "expected a quoted text, found '" + word + "'");
    // Escaped raw bytes are already Windows-1252; everything between them
    // is UTF-8 and converted piece by piece.
    std::string out;
    std::string pending;
    // Each run of plain characters is converted before a raw \x byte is appended, so raw bytes
    // never pass through the UTF-8 conversion.
    auto flush = [&] {
        out += utf8_to_cp1252(pending, where);
        pending.clear();
    };
    // The bounds leave out the opening and closing quote characters.
    for (size_t i = 1; i + 1 < word.size(); ++i) {
        if (word[i] != '\\') {
            pending.push_back(word[i]);
            continue;
        }
        const char e = word[++i];
        if (e == 'n') {
            pending.push_back('\n');
        } else if (e == 't') {
            pending.push_back('\t');
        } else if (e == '\\' || e == '"') {
            pending.push_back(e);
        } else if (e == 'x' && i + 3 < word.size() && hex_value(word[i + 1]) >= 0 &&
                   hex_value(word[i + 2]) >= 0) {
            const int byte = hex_value(word[i + 1]) * 16 + hex_value(word[i + 2]);
            // \x00 is refused here rather than stored.
            if (byte == 0) throw CompileError(where, "NUL character in text");
            flush();
            out.push_back(static_cast<char>(byte));
            i += 2;
        } else {
            throw CompileError(where, std::string("unknown escape '\\") + e + "'");
        }
    }
    flush();
    return out;
}

uint32_t parse_number(const std::string& word, const Location& where) {
    // "0x" alone is too short to count as hex, so its 'x' then fails as a decimal digit; an empty
    // word fails the length check.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const size_t first = hex ? 2 : 0;
    if (word.size() <= first) throw CompileError(where, "expected a number, found '" + word + "'");
    uint64_t value = 0;
    for (size_t i = first; i < word.size(); ++i) {
        const int digit = hex ? hex_value(word[i])
                              : (std::isdigit(static_cast<unsigned char>(word[i])) ? word[i] - '0'
                                                                                    : -1);
        if (digit < 0) throw CompileError(where, "expected a number, found '" + word + "'");
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // The check runs after every digit, and value stays within 32 bits before each step, so
        // the 64-bit arithmetic cannot wrap. For example, 4294967296 fails on its last digit.
        if (value > 0xFFFFFFFFu) throw CompileError(where, "number '" + word + "' is too large");
    }
    return static_cast<uint32_t>(value);
}

uint32_t parse_fourcc(const std::string& word, const Location& where) {
    // The length is counted after conversion, so a bare word with an accented letter can be four
    // bytes here while taking five in UTF-8. Quoted codes may use escapes.
    const std::string text = is_quoted(word) ? unquote(word, where) : utf8_to_cp1252(word, where);
    if (text.size() != 4)
        throw CompileError(where, "'" + word + "' is not a four-character code");
    uint32_t code = 0;
    // "abcd" packs to 0x61626364.
    for (char c : text) code = (code << 8) | static_cast<unsigned char>(c);
    return code;
}

std::string fourcc_text(uint32_t code) {
    std::string text(4, ' ');
    // For k = 0 the shift is 24, so the most significant byte becomes the first character, the
    // reverse of parse_fourcc.
    for (int k = 0; k < 4; ++k) text[static_cast<size_t>(k)] = static_cast<char>(code >> (24 - 8 * k));
    return text;
}

} // namespace rescomp
