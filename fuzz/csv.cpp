// Fuzzes the readers of import text: each input is read as an imported file
// (the header line and the line ends after it passed over) and as a memo
// (its title and header lines passed over), row by row. Every value must
// lie inside the text, on its row's line, and hold no separator unless it
// is a row's last; the reading must move on with every row. A row whose
// last value holds no double quote, written again as an export line, must
// read back as the same values.
#include "source/safe/safe_export_csv.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// More rows than a store can take are never asked for.
constexpr int32_t kRowsMax = 70000;

void check(bool condition) {
    if (!condition) std::abort();
}

bool inside(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void check_round_trip(const CsvRow& row) {
    const std::string_view last = row.values[row.count - 1];
    if (last.find('"') != std::string_view::npos) return;
    std::string copies[kCsvValues];
    const char* values[kCsvValues];
    for (int32_t k = 0; k < row.count; ++k) {
        copies[k] = std::string(row.values[k]);
        values[k] = copies[k].c_str();
    }
    std::string line;
    SAFE_CsvAppendLine(&line, values, row.count);
    size_t pos = 0;
    CsvRow again{};
    check(SAFE_CsvReadRow(line, &pos, &again));
    check(again.count == row.count);
    for (int32_t k = 0; k < row.count; ++k) check(again.values[k] == row.values[k]);
    check(pos == line.size());
}

void read_rows(std::string_view text, size_t pos) {
    check(pos <= text.size());
    CsvRow row{};
    for (int32_t n = 0; n < kRowsMax; ++n) {
        const size_t before = pos;
        if (!SAFE_CsvReadRow(text, &pos, &row)) {
            check(pos == before);
            return;
        }
        check(pos > before && pos <= text.size());
        check(row.count >= 1 && row.count <= kCsvValues);
        for (int32_t k = 0; k < row.count; ++k) {
            const std::string_view value = row.values[k];
            check(inside(value, text.substr(before, pos - before)));
            check(value.find('\n') == std::string_view::npos);
            if (k + 1 < row.count) check(value.find(kCsvSeparator) == std::string_view::npos);
        }
        check_round_trip(row);
        if (!row.more) return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = SAFE_CsvText(reinterpret_cast<const char*>(data), size);
    check(text.size() <= size);
    read_rows(text, SAFE_CsvFirstRow(text));
    read_rows(text, SAFE_CsvSkipLines(text, 0, 2));
    return 0;
}
