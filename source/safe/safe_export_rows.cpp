// Export lines from a store's entries and new entries from import lines.
#include "source/safe/safe_export_rows.h"

#include "source/dbase/record_store.h"

#include <string.h>
#include <vector>

namespace {

// Bytes that held entries in the clear, wiped when they go.
struct ClearBytes {
    std::vector<uint8_t> bytes;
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
    Err err = DB_BeginAtomic(db);
    if (err != errNone) return err;
    ImportOutcome done{};
    ClearBytes rec;
    CsvRow row{};
    while (SAFE_CsvReadRow(text, &pos, &row)) {
        if (DB_RecordCount(db) >= kDbMaxRecords) {
            done.storeFull = true;
            break;
        }
        row_record(row, shown, &rec);
        if ((err = append_record(db, rec)) != errNone) break;
        ++done.added;
        if (!row.more) break;
    }
    if (err == errNone) err = SAFE_EntriesSort(db);
    if (err != errNone) {
        DB_RollbackAtomic(db);
        return err;
    }
    if ((err = DB_CommitAtomic(db)) != errNone) return err;
    *outcome = done;
    return errNone;
}
