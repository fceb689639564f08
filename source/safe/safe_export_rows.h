// The entries of an open store as lines of export text, and lines of
// import text as new entries: the work of the export and import commands
// without their dialogs.
//
// A layout form shows only some of an entry's strings: the title when it
// has an entry list, and field n when it has the field Fld<n>. Export
// writes what the form would show (a string it lacks reads empty) and
// import stores what the form would keep, so that exporting from a store
// and importing into another of the same layout gives the same entries.
//
// The lines hold every secret of the entries in the clear: the buffers
// used for them are wiped before they are given back. Single-threaded.
#pragma once

#include "source/safe/safe_export_csv.h"
#include "vesk/plat_src/file/dbase.h"

#include <functional>
#include <string>
#include <string_view>

// Bit n (0 the title, 1 to 10 the fields) is set when the form shows that
// string of an entry.
using ExportShown = uint16_t;
constexpr ExportShown kExportShowsAll = 0x07FF;

// Longest value an import stores: what an entry's field holds when edited.
// Longer values are cut there.
constexpr size_t kImportValueMax = 4000;

// Receives one line of export text (line feed included); the view is valid
// only during the call. False stops the export.
using ExportLineSink = std::function<bool(std::string_view line)>;

// Gives sink the line of each entry at list positions first to
// first + count - 1 (records first + 1 on) in order. 0; 0xFFFF when sink
// stopped; errDbRun for a position outside the entries; a database error.
Err SAFE_ExportEntryLines(DbRef* db, int32_t first, int32_t count, ExportShown shown,
                          const ExportLineSink& sink);

// Outcome of SAFE_ImportLines.
struct ImportOutcome {
    int32_t added;    // entries added
    bool storeFull;   // reading stopped because the store holds no more records
};

// Appends an entry for every row of text from pos on (SAFE_CsvReadRow)
// until a row stops the reading, and sorts the entries afterwards. A row's
// title and the fields the form shows are stored, each cut to
// kImportValueMax characters; the other fields are stored empty. A title
// is stored whole, '#' included. Everything happens in one atomic change:
// on an error the store is as it was and nothing counts as added.
// 0 or a database error.
Err SAFE_ImportLines(DbRef* db, std::string_view text, size_t pos, ExportShown shown,
                     ImportOutcome* outcome);
