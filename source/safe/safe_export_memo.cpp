// Exporting entries to the handheld's memo pad and importing them from a
// memo. Without a memo database these commands do nothing.
#include "source/safe/safe_export_internal.h"
#include "vesk/common/memory.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/gui/alerts.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/vesk_src/utils/memopad.h"

#include <cstring>
#include <string.h>
#include <string>

namespace {

constexpr const char* kSrc = "source/safe";
constexpr FourCC kOkay = FCC("OKAY");
// Where a memo's lines begin: after its title and the header line.
constexpr int32_t kMemoHeadLines = 2;
// How much of a memo its row in the memo list shows, and what stands for a
// memo that is deleted or private.
constexpr int32_t kMemoRowChars = 40;
constexpr char kMemoHidden[] = "////////////////////////////";
// A list counts its items in 16 bits.
constexpr int32_t kListMax = 0x7FFF;
// The store's name as the view's title shows it: at most 24 characters.
constexpr int32_t kTitleBuffer = 32;

bool memo_database_exists() {
    DbRef* db = nullptr;
    const Err err = DB_MemoOpen(&db);
    FILE_Close(&db);
    return err == errNone;
}

// A memo's text as DB_MemoRead hands it out, wiped and freed when it goes.
struct MemoText {
    char* text = nullptr;
    int32_t length = 0;
    ~MemoText() {
        if (text == nullptr) return;
        explicit_bzero(text, size_t(length));
        MEM_Free(&text, 0, kSrc, __LINE__);
    }
};

// The row of memo index in the memo list into row (kMemoRowChars + 1
// bytes): its first characters up to its first line end.
void memo_row(DbRef* db, uint16_t index, char* row) {
    row[0] = '\0';
    MemoText memo;
    uint16_t flags = 0;
    if (DB_MemoRead(db, index, &memo.text, &memo.length, &flags) != errNone) return;
    if (flags & (dbRecDeleted | dbRecSecret)) {
        STR_CopyN(row, kMemoHidden, kMemoRowChars + 1);
        return;
    }
    int32_t n = 0;
    while (n < kMemoRowChars && n < memo.length && memo.text[n] != '\n' && memo.text[n] != '\r') ++n;
    std::memcpy(row, memo.text, size_t(n));
    row[n] = '\0';
}

// Runs form Impo on the memos of db. The chosen memo's index, or -1.
int32_t choose_memo(DbRef* db) {
    Form* form = nullptr;
    if (GUI_FormOpen(&form, FCC("Impo"), 0, FCC("FORM")) != errNone) return -1;
    FormObject* list = GUI_ObjectFind(form, FCC("List"));
    const int32_t count = DB_MemoCount(db) < kListMax ? DB_MemoCount(db) : kListMax;
    char row[kMemoRowChars + 1];
    for (int32_t i = 0; list != nullptr && i < count; ++i) {
        memo_row(db, uint16_t(i), row);
        GUI_ControlSetText(list, int16_t(i), row);
    }
    const FourCC end = GUI_FormRun(form);
    const int32_t chosen = list != nullptr ? GUI_ControlGetValue(list) : -1;
    GUI_FormClose(&form);
    return end == kOkay && chosen >= 0 && chosen < count ? chosen : -1;
}

} // namespace

void SAFE_ExportToMemo(SafeView* view, bool wholeStore) {
    if (!memo_database_exists()) return;
    if (GUI_Alert(wholeStore ? FCC("xSTO") : FCC("xITM")) != 0) return;
    const int32_t selected = SAFE_ExportSelection(view);
    SAFE_EntryFields(view, entryWriteBack);
    char title[kTitleBuffer];
    Err err = SAFE_EntryStorePlain(view->db) && SAFE_ExportStoreName(view, title, sizeof title)
                  ? errNone
                  : errFail;
    if (err == errNone) {
        // The first piece starts a memo of its own; DB_MemoAppend starts
        // another one with the same title whenever one grows full.
        uint32_t flags = memoAppendNew;
        std::string piece;
        err = SAFE_ExportLines(view, wholeStore ? -1 : selected, [&](std::string_view line) {
            piece.assign(line);
            const Err appended = DB_MemoAppend(title, 0, flags, piece.c_str());
            explicit_bzero(piece.data(), piece.size());
            flags = 0;
            return appended == errNone;
        });
    }
    SAFE_ViewSelectAndShow(view, selected);
    if (err == errNone)
        GUI_Alert(FCC("xDUN"));
    else
        GUI_Alert(FCC("xErr"));
}

void SAFE_ImportFromMemo(SafeView* view) {
    // A view-only store never changes; a page layout has no list to add
    // entries to.
    if (view->viewOnly || GUI_ObjectFind(view->form, FCC("List")) == nullptr) return;
    DbRef* db = nullptr;
    if (DB_MemoOpen(&db) != errNone) return;
    MemoText memo;
    const int32_t chosen = choose_memo(db);
    const bool read =
        chosen >= 0 && DB_MemoRead(db, uint16_t(chosen), &memo.text, &memo.length, nullptr) == errNone;
    FILE_Close(&db);
    if (!read || !SAFE_EntryStorePlain(view->db)) return;
    const std::string_view text(memo.text, size_t(memo.length));
    SAFE_ExportImportRows(view, text, SAFE_CsvSkipLines(text, 0, kMemoHeadLines));
}
