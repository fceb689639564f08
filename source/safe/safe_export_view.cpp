// The view's side of export and import: what the form shows of an entry,
// the header line, the selection.
#include "source/dbase/record_store.h"
#include "source/safe/safe_export_internal.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/forms.h"

#include <memory>
#include <string.h>

namespace {

// The header text is a few hundred characters; this leaves room for long
// labels written by other programs.
constexpr int32_t kHeaderTextMax = 8192;
constexpr int32_t kNameRead = 50;  // the display name as the view reads it
constexpr int32_t kLabelRead = 64; // a label: 30 when edited, more when read

FormObject* find(const SafeView* view, FourCC tag) {
    return view->form != nullptr ? GUI_ObjectFind(view->form, tag) : nullptr;
}

struct HeaderText {
    StoreHeader head{};
    char text[kHeaderTextMax] = {};
};

bool read_header(const SafeView* view, HeaderText* h) {
    return view->db != nullptr &&
           SAFE_HeaderRead(view->db, &h->head, h->text, sizeof h->text) == errNone;
}

// The display name of a header text as the view's title shows it.
void title_from(const char* text, char* name, int32_t size) {
    char full[kNameRead];
    SAFE_HeaderName(text, full, sizeof full);
    SAFE_ViewTitle(full, name, size);
}

} // namespace

ExportShown SAFE_ExportShown(const SafeView* view) {
    ExportShown shown = find(view, FCC("List")) != nullptr ? 1 : 0;
    for (int32_t n = 1; n <= kLabelCount; ++n)
        if (find(view, SAFE_ViewNumberedTag(FCC("Fld0"), n)) != nullptr) shown |= ExportShown(1u << n);
    return shown;
}

int32_t SAFE_ExportSelection(const SafeView* view) {
    FormObject* list = find(view, FCC("List"));
    return list != nullptr ? GUI_ControlGetValue(list) : 0;
}

bool SAFE_ExportStoreName(const SafeView* view, char* name, int32_t size) {
    auto h = std::make_unique<HeaderText>();
    if (!read_header(view, h.get())) return false;
    title_from(h->text, name, size);
    return true;
}

bool SAFE_ExportHeaderLine(const SafeView* view, std::string* out) {
    auto h = std::make_unique<HeaderText>();
    char title[kNameRead];
    if (!read_header(view, h.get())) return false;
    title_from(h->text, title, sizeof title);
    char labels[kLabelCount][kLabelRead];
    const char* values[kCsvValues] = {title};
    for (int32_t n = 1; n <= kLabelCount; ++n) {
        char* label = labels[n - 1];
        if (FormObject* field = find(view, SAFE_ViewNumberedTag(FCC("Lab0"), n)))
            STR_CopyN(label, GUI_ControlText(field), kLabelRead);
        else
            SAFE_HeaderLabel(h->text, n, label, kLabelRead);
        values[n] = label;
    }
    SAFE_CsvAppendLine(out, values, kCsvValues);
    return true;
}

Err SAFE_ExportLines(const SafeView* view, int32_t entry, const ExportLineSink& sink) {
    std::string header;
    if (!SAFE_ExportHeaderLine(view, &header)) return errFail;
    if (!sink(header)) return errFail;
    const int32_t entries = SAFE_EntryCount(view->db);
    if (entry < 0) return SAFE_ExportEntryLines(view->db, 0, entries, SAFE_ExportShown(view), sink);
    if (entry >= entries) return errNone;
    return SAFE_ExportEntryLines(view->db, entry, 1, SAFE_ExportShown(view), sink);
}

void SAFE_ExportImportRows(SafeView* view, std::string_view text, size_t pos) {
    SAFE_EntryFields(view, entryWriteBack);
    const int32_t before = SAFE_EntryCount(view->db);
    ImportOutcome outcome{};
    const bool done =
        SAFE_ImportLines(view->db, text, pos, SAFE_ExportShown(view), &outcome) == errNone;
    // The last entry added was the one shown while the rows were read; its
    // position is kept while the sort moves the entries.
    const int32_t p = done && outcome.added > 0 ? before + outcome.added - 1
                                                : SAFE_ExportSelection(view);
    SAFE_EntryFields(view, entryRefill);
    const int32_t entries = SAFE_EntryCount(view->db);
    SAFE_ViewSelectAndShow(view, p >= 0 && p < entries ? p : entries - 1);
}
