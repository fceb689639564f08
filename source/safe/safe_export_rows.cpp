// Export lines from a store's entries and new entries from import lines.
#include "source/safe/safe_export_rows.h"

#include "source/dbase/record_store.h"

#include <functional>
#include <string.h>
#include <unordered_map>
#include <vector>

namespace {

// Bytes that held entries in the clear, wiped when they go.
struct ClearBytes {
    std::vector<uint8_t> bytes;
    ClearBytes() = default;
    ClearBytes(ClearBytes&&) = default;
    ClearBytes& operator=(ClearBytes&&) = default;
    ~ClearBytes() { wipe(); }
    void wipe() {
        if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
    }
};

struct ClearText {
    std::string text;
    ~ClearText() { wipe(); }
    void wipe() {
        if (!text.empty()) explicit_bzero(text.data(), text.size());
        text.clear();
    }
};

bool shows(ExportShown shown, int32_t n) { return (shown >> n) & 1u; }

// Reads record index whole into out. 0 or a database error.
Err read_record(DbRef* db, uint16_t index, ClearBytes* out) {
    out->wipe();
    const int32_t size = DB_RecordSize(db, index);
    out->bytes.assign(size_t(size), 0);
    if (size == 0) return errNone;
    return DB_ReadRecord(db, index, 0, size, out->bytes.data());
}

// The line of one entry record into line (its old contents wiped first).
void entry_line(const ClearBytes& rec, ExportShown shown, ClearText* line) {
    EntrySpan spans[kEntryStrings] = {};
    const uint8_t* bytes = rec.bytes.data();
    SAFE_EntrySpans(bytes, int32_t(rec.bytes.size()), spans);
    // Each string is copied with its NUL so that the values can be handed
    // on as C strings; a string the form does not show is empty.
    ClearText strings;
    size_t starts[kEntryStrings];
    for (int32_t n = 0; n < kEntryStrings; ++n) {
        starts[n] = strings.text.size();
        if (shows(shown, n) && spans[n].length > 0)
            strings.text.append(reinterpret_cast<const char*>(bytes) + spans[n].offset,
                                size_t(spans[n].length));
        strings.text.push_back('\0');
    }
    const char* values[kEntryStrings];
    for (int32_t n = 0; n < kEntryStrings; ++n) values[n] = strings.text.data() + starts[n];
    line->wipe();
    SAFE_CsvAppendLine(&line->text, values, kEntryStrings);
}

// The entry record of one import row into rec.
void row_record(const CsvRow& row, ExportShown shown, ClearBytes* rec) {
    rec->wipe();
    rec->bytes.clear();
    for (int32_t n = 0; n < kEntryStrings; ++n) {
        std::string_view value = n < row.count && (n == 0 || shows(shown, n)) ? row.values[n]
                                                                               : std::string_view();
        if (value.size() > kImportValueMax) value = value.substr(0, kImportValueMax);
        rec->bytes.insert(rec->bytes.end(), value.begin(), value.end());
        rec->bytes.push_back(0);
    }
}

Err append_record(DbRef* db, const ClearBytes& rec) {
    const uint16_t index = DB_RecordCount(db);
    Err err = DB_InsertRecords(db, index, int32_t(rec.bytes.size()), 1, nullptr);
    if (err == errNone) err = DB_WriteRecord(db, index, 0, int32_t(rec.bytes.size()), rec.bytes.data());
    return err;
}

// A hash of an entry record's title as the entry compare sees it (A-Z
// folded), so that no title is kept in the clear for it.
size_t title_key(const ClearBytes& rec) {
    std::string title(reinterpret_cast<const char*>(rec.bytes.data()));
    for (char& c : title)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    const size_t key = std::hash<std::string>{}(title);
    explicit_bzero(title.data(), title.size());
    return key;
}

// Whether the records can be appended grouped by size without changing
// what the sort makes of them: the sort keeps entries with equal titles in
// the order they have in the file, so entries whose titles compare equal
// must keep their order, which they do when they share one size. (Two
// titles that only share a hash count as equal: that costs time, not
// order.)
bool groups_keep_order(const std::vector<ClearBytes>& records) {
    std::unordered_map<size_t, size_t> sizes;
    for (const ClearBytes& rec : records) {
        const auto [at, added] = sizes.emplace(title_key(rec), rec.bytes.size());
        if (!added && at->second != rec.bytes.size()) return false;
    }
    return true;
}

// Appends the records, each size's records inserted in one structural
// change (a change costs a pass over the whole record list), in their
// order within each size. 0 or a database error.
Err append_grouped(DbRef* db, const std::vector<ClearBytes>& records) {
    std::vector<size_t> sizes;
    std::unordered_map<size_t, std::vector<size_t>> members;
    for (size_t i = 0; i < records.size(); ++i) {
        auto& group = members[records[i].bytes.size()];
        if (group.empty()) sizes.push_back(records[i].bytes.size());
        group.push_back(i);
    }
    for (size_t size : sizes) {
        const std::vector<size_t>& group = members[size];
        const uint16_t first = DB_RecordCount(db);
        Err err = DB_InsertRecords(db, first, int32_t(size), uint16_t(group.size()), nullptr);
        for (size_t k = 0; err == errNone && k < group.size(); ++k)
            err = DB_WriteRecord(db, uint16_t(first + k), 0, int32_t(size),
                                 records[group[k]].bytes.data());
        if (err != errNone) return err;
    }
    return errNone;
}

Err append_all(DbRef* db, const std::vector<ClearBytes>& records) {
    if (groups_keep_order(records)) return append_grouped(db, records);
    for (const ClearBytes& rec : records)
        if (Err err = append_record(db, rec)) return err;
    return errNone;
}

} // namespace

Err SAFE_ExportEntryLines(DbRef* db, int32_t first, int32_t count, ExportShown shown,
                          const ExportLineSink& sink) {
    const int32_t entries = DB_RecordCount(db) - 1;
    if (first < 0 || count < 0 || first > entries - count) return errDbRun;
    ClearBytes rec;
    ClearText line;
    for (int32_t p = first; p < first + count; ++p) {
        if (Err err = read_record(db, uint16_t(p + 1), &rec)) return err;
        entry_line(rec, shown, &line);
        if (!sink(line.text)) return errFail;
    }
    return errNone;
}

Err SAFE_ImportLines(DbRef* db, std::string_view text, size_t pos, ExportShown shown,
                     ImportOutcome* outcome) {
    *outcome = ImportOutcome{};
    if (DB_RecordCount(db) == 0) return errFail; // a store without its header record
    // The rows first, so that the records can be added in few changes.
    ImportOutcome done{};
    std::vector<ClearBytes> records;
    const size_t room = size_t(kDbMaxRecords - DB_RecordCount(db));
    CsvRow row{};
    while (SAFE_CsvReadRow(text, &pos, &row)) {
        if (records.size() >= room) {
            done.storeFull = true;
            break;
        }
        records.emplace_back();
        row_record(row, shown, &records.back());
        if (!row.more) break;
    }
    done.added = int32_t(records.size());
    Err err = DB_BeginAtomic(db);
    if (err != errNone) return err;
    err = append_all(db, records);
    if (err == errNone) err = SAFE_EntriesSort(db);
    if (err != errNone) {
        DB_RollbackAtomic(db);
        return err;
    }
    if ((err = DB_CommitAtomic(db)) != errNone) return err;
    *outcome = done;
    return errNone;
}
