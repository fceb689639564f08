// What the export and import commands share: the view's entries and
// header as the export writes them, and putting the view right afterwards.
// Not for use outside the export and import commands.
#pragma once

#include "source/safe/safe_export_rows.h"
#include "source/safe/safe_view.h"

#include <string>

// Which strings of an entry the view's form shows (ExportShown bits): the
// title when it has an entry list, field n when it has Fld<n>.
ExportShown SAFE_ExportShown(const SafeView* view);

// The list position selected in the view (0 in a page layout, which shows
// its one entry; -1 when nothing is selected).
int32_t SAFE_ExportSelection(const SafeView* view);

// The store's name as the view's title shows it (at most 24 characters,
// longer ones cut with "..."), into name (at least 25 bytes). False when
// the header cannot be read.
bool SAFE_ExportStoreName(const SafeView* view, char* name, int32_t size);

// The header line: the store's name as in the view's title and the ten
// labels as the form shows them (a label the form lacks as the header
// holds it). Appended to out. False when the header cannot be read.
bool SAFE_ExportHeaderLine(const SafeView* view, std::string* out);

// Gives sink the lines the export writes: the header line, then the line of
// the entry at list position `entry`, or with entry -1 those of every entry
// in list order. 0; 0xFFFF when sink stopped or the header cannot be read;
// a database error.
Err SAFE_ExportLines(const SafeView* view, int32_t entry, const ExportLineSink& sink);

// The rest of an import once its text is read: the shown entry written
// back, the rows of text from pos on added and the entries sorted
// (SAFE_ImportLines), the list refilled, and the last entry added (or, when
// none was, the entry selected before) shown.
void SAFE_ExportImportRows(SafeView* view, std::string_view text, size_t pos);

// XItm and XSto: the entry shown or every entry to the memo pad.
void SAFE_ExportToMemo(SafeView* view, bool wholeStore);

// Impo: the rows of a memo the user chooses into the store shown.
void SAFE_ImportFromMemo(SafeView* view);
