// Composing and reading the lines of the export text.
#include "source/safe/safe_export_csv.h"

#include <cstring>

namespace {

// sizeof counts the array's terminating NUL, so the separator's length is 3.
constexpr size_t kSeparatorLength = sizeof kCsvSeparator - 1;

} // namespace

void SAFE_CsvAppendLine(std::string* out, const char* const values[], int32_t count) {
    out->push_back('"');
    for (int32_t k = 0; k < count; ++k) {
        // Example: values "a" and "b" give the line "a","b" with each value quoted and one line
        // feed at the end.
        if (k > 0) out->append(kCsvSeparator, kSeparatorLength);
        if (values[k] != nullptr) out->append(values[k]);
    }
    out->append("\"\n");
}

std::string_view SAFE_CsvText(const char* bytes, size_t size) {
    if (bytes == nullptr) return {};
    // The search stays within size, so bytes that are not NUL-terminated are never read past.
    const void* nul = std::memchr(bytes, '\0', size);
    return std::string_view(bytes, nul != nullptr ? size_t(static_cast<const char*>(nul) - bytes)
                                                  : size);
}

size_t SAFE_CsvFirstRow(std::string_view text) {
    // Passes over the header line, then any run of blank line ends before the first row.
    size_t pos = SAFE_CsvSkipLines(text, 0, 1);
    while (pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) ++pos;
    return pos;
}

size_t SAFE_CsvSkipLines(std::string_view text, size_t pos, int32_t lines) {
    for (int32_t i = 0; i < lines && pos < text.size(); ++i) {
        const size_t feed = text.find('\n', pos);
        pos = feed == std::string_view::npos ? text.size() : feed + 1;
    }
    return pos < text.size() ? pos : text.size();
}

bool SAFE_CsvReadRow(std::string_view text, size_t* pos, CsvRow* row) {
    const size_t start = *pos;
    if (start >= text.size() || text[start] != '"') return false;
    const size_t feed = text.find('\n', start);
    // Values never reach into the next line: a search ends at the line feed.
    const std::string_view line =
        text.substr(0, feed == std::string_view::npos ? text.size() : feed);
    CsvRow read{};
    bool broken = false;
    size_t at = start + 1;
    // At most kCsvValues values are taken; later values on the line are passed over.
    while (read.count < kCsvValues) {
        const size_t separator = line.find(kCsvSeparator, at);
        if (separator != std::string_view::npos) {
            read.values[read.count++] = line.substr(at, separator - at);
            at = separator + kSeparatorLength;
            continue;
        }
        const size_t quote = line.find('"', at);
        if (quote == std::string_view::npos) {
            // A broken row keeps the values read before it and clears more, so reading stops.
            broken = true;
            break;
        }
        // The closing quote ends the row.
        read.values[read.count++] = line.substr(at, quote - at);
        break;
    }
    // When even the first value has no end, *pos and *row stay as they were.
    if (read.count == 0) return false;
    read.more = !broken && feed != std::string_view::npos;
    *row = read;
    *pos = feed == std::string_view::npos ? text.size() : feed + 1;
    return true;
}
