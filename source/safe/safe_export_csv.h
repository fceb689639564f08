// The comma-separated text that entries are exported as and imported from,
// as bytes only: composing a line and reading rows back. Nothing here
// touches a store, a file or a form, so the readers can be run on any
// bytes (they are fuzzed).
//
// A line is a double quote, the values joined by the three characters
// double quote, comma, double quote, a closing double quote and one line
// feed. Values are written as stored; there is no escaping, so a value must
// not hold the separator or a line feed (one that does splits on reading).
// Readers take carriage returns before the line feed as part of the line
// and never look past the end of the text they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A row holds the title and fields 1 to 10.
constexpr int32_t kCsvValues = 11;
// What joins two values of a line.
constexpr char kCsvSeparator[] = "\",\"";

// Appends the line of count values (null reads as empty) to out.
void SAFE_CsvAppendLine(std::string* out, const char* const values[], int32_t count);

// The text an import reads: the bytes up to the first NUL (a file is read
// as one NUL-terminated text, so nothing after a NUL byte is seen).
std::string_view SAFE_CsvText(const char* bytes, size_t size);

// Where the rows of an imported file begin: after the first line feed (the
// header line) and every carriage return and line feed that follows it.
// The text's size when it has no line feed.
size_t SAFE_CsvFirstRow(std::string_view text);

// Where the text continues after `lines` lines from pos: the position after
// the lines-th line feed, or the text's size when there are fewer.
size_t SAFE_CsvSkipLines(std::string_view text, size_t pos, int32_t lines);

// One row as read: views into the text it was read from.
struct CsvRow {
    std::string_view values[kCsvValues];
    int32_t count; // values read, 1 to 11
    // Another row may follow: the row ended at its closing quote or with its
    // eleventh value (further values of the line are passed over), and a
    // line feed follows. False when the text ends there or the row broke
    // off at a value with no end on its line; reading stops after this row.
    bool more;
};

// Reads the row that begins at *pos. Each value ends at the next separator
// on its line or, when there is none, at the next double quote on its line
// (the closing quote, which ends the row); a value with neither breaks the
// row off. *pos moves past the line's line feed (to the text's size when
// there is none). False, with *pos and *row unchanged, when no row begins
// at *pos: the text ends there, the line does not begin with a double
// quote, or its first value has no end.
bool SAFE_CsvReadRow(std::string_view text, size_t* pos, CsvRow* row);
