// The entries of the store shown in the record view: showing one in the
// layout's fields, writing it back, the entry list, and adding, renaming
// and deleting entries.
#include "source/dbase/record_store.h"
#include "source/safe/safe_view.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/gui/alerts.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/dialog_popup.h"
#include "vesk/plat_src/gui/formman.h"

#include <cstring>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Longest title read from a record for the list and the naming dialogs.
constexpr int32_t kTitleRead = 50;
// The naming dialogs' buffer: the field takes 31 characters, a title read
// from a record may hold up to kTitleRead.
constexpr int32_t kNameBuffer = 64;

// The tag of value field n (1..10: Fld1 ... Fld9, FldA).
FourCC field_tag(int32_t n) {
    return SAFE_ViewNumberedTag(FCC("Fld0"), n);
}

// Record bytes that are wiped when they go: entries are secrets.
struct RecordBytes {
    std::vector<uint8_t> bytes;
    ~RecordBytes() { wipe(); }
    void wipe() {
        if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
    }
};

// Reads the whole of record index. False when it cannot be read.
bool read_record(DbRef* db, uint16_t index, RecordBytes* out) {
    out->wipe();
    out->bytes.clear();
    if (index >= DB_RecordCount(db)) return false;
    const int32_t size = DB_RecordSize(db, index);
    out->bytes.assign(size_t(size), 0);
    return size == 0 || DB_ReadRecord(db, index, 0, size, out->bytes.data()) == errNone;
}

// The title of record index (at most kTitleRead characters) into out
// (kTitleRead + 1 bytes); empty when it cannot be read.
void read_title(DbRef* db, uint16_t index, char* out) {
    out[0] = '\0';
    const int32_t size = DB_RecordSize(db, index);
    const int32_t take = size < kTitleRead ? size : kTitleRead;
    if (take <= 0 || DB_ReadRecord(db, index, 0, take, out) != errNone) {
        out[0] = '\0';
        return;
    }
    out[take] = '\0';
}

FormObject* find(Form* form, FourCC tag) {
    return form ? GUI_ObjectFind(form, tag) : nullptr;
}

void show_entry(SafeView* view) {
    Form* form = view->form;
    FormObject* list = find(form, FCC("List"));
    // A page layout without a list holds one entry: the first.
    const int32_t p = list != nullptr ? GUI_ControlGetValue(list) : 0;
    RecordBytes rec;
    const bool valid =
        p >= 0 && p < SAFE_EntryCount(view->db) && read_record(view->db, uint16_t(p + 1), &rec);
    view->shown = valid ? p : -1;
    EntrySpan spans[kEntryStrings] = {};
    if (valid) SAFE_EntrySpans(rec.bytes.data(), int32_t(rec.bytes.size()), spans);
    bool memoEmpty = true;
    for (int32_t n = 1; n < kEntryStrings; ++n) {
        const std::string text =
            valid ? std::string(reinterpret_cast<const char*>(rec.bytes.data()) + spans[n].offset,
                                size_t(spans[n].length))
                  : std::string();
        if (n == 10) memoEmpty = text.empty();
        if (FormObject* field = find(form, field_tag(n)))
            GUI_ControlSetText(field, 0, text.c_str());
    }
    if (view->viewOnly)
        if (FormObject* memo = find(form, FCC("Memo"))) {
            GUI_ObjectSetFlags(memo, objNotUsable, memoEmpty ? 1 : 2);
            if (memoEmpty)
                GUI_ControlErase(memo);
            else
                GUI_ControlDraw(memo);
        }
}

void write_back(SafeView* view) {
    if (view->viewOnly || view->shown < 0 || view->shown >= SAFE_EntryCount(view->db)) return;
    if (!SAFE_EntryStorePlain(view->db)) return;
    Form* form = view->form;
    FormObject* list = find(form, FCC("List"));
    const char* strings[kEntryStrings] = {};
    strings[0] = list != nullptr && view->shown < list->textCount && list->texts[view->shown]
                     ? list->texts[view->shown]
                     : "";
    for (int32_t n = 1; n < kEntryStrings; ++n) {
        FormObject* field = find(form, field_tag(n));
        strings[n] = field != nullptr ? GUI_ControlText(field) : "";
    }
    const uint16_t index = uint16_t(view->shown + 1);
    RecordBytes now, old;
    now.bytes.assign(size_t(SAFE_EntrySize(strings)), 0);
    SAFE_EntryCompose(strings, now.bytes.data(), int32_t(now.bytes.size()));
    // An unchanged entry is not written: the file stays as it is.
    if (read_record(view->db, index, &old) && old.bytes == now.bytes) return;
    SAFE_EntryWrite(view->db, index, strings);
}

void refill_list(SafeView* view) {
    Form* form = view->form;
    FormObject* list = find(form, FCC("List"));
    if (list == nullptr) return;
    // A list control counts its items in 16 bits.
    int32_t count = SAFE_EntryCount(view->db);
    if (count > 0x7FFF) count = 0x7FFF;
    char title[kTitleRead + 1];
    for (int32_t i = 0; i < count; ++i) {
        read_title(view->db, uint16_t(i + 1), title);
        GUI_ControlSetText(list, int16_t(i), title);
    }
    const int32_t keep = count > 0 ? count : 1;
    while (list->textCount > keep)
        GUI_ControlSetText(list, int16_t(list->textCount - 1), nullptr);
    if (count == 0) GUI_ControlSetText(list, 0, "");
    if (GUI_ControlGetValue(list) >= count) GUI_ControlSetValue(list, count - 1);
    if (FormObject* trigger = find(form, FCC("Trig"))) {
        const int32_t selected = GUI_ControlGetValue(list);
        GUI_ControlSetText(
            trigger, 0, selected >= 0 && selected < list->textCount ? list->texts[selected] : "");
        GUI_ControlDraw(trigger);
    } else {
        GUI_ControlDraw(list);
    }
}

// Inserts bytes as a new record at index inside one atomic change.
Err insert_record(DbRef* db, uint16_t index, const std::vector<uint8_t>& bytes) {
    Err err = DB_BeginAtomic(db);
    if (err != errNone) return err;
    err = DB_InsertRecords(db, index, int32_t(bytes.size()), 1, nullptr);
    if (err == errNone) err = DB_WriteRecord(db, index, 0, int32_t(bytes.size()), bytes.data());
    if (err != errNone) {
        DB_RollbackAtomic(db);
        return err;
    }
    return DB_CommitAtomic(db);
}

// Replaces record index by one with the new title and the old record's
// bytes after its title, marks it, sorts the entries and finds the marked
// record again. The list position it now has, or -1 when the change could
// not be made (the store is then as it was).
int32_t retitle_and_sort(DbRef* db, uint16_t index, const RecordBytes& old, const char* title) {
    const size_t oldTitle =
        strnlen(reinterpret_cast<const char*>(old.bytes.data()), old.bytes.size());
    const size_t tail = oldTitle < old.bytes.size() ? old.bytes.size() - oldTitle - 1 : 0;
    RecordBytes rec;
    const size_t titleLen = std::strlen(title);
    rec.bytes.assign(titleLen + 1 + tail, 0);
    std::memcpy(rec.bytes.data(), title, titleLen);
    if (tail > 0)
        std::memcpy(rec.bytes.data() + titleLen + 1, old.bytes.data() + oldTitle + 1, tail);

    if (DB_BeginAtomic(db) != errNone) return -1;
    const uint16_t marked = kEntryCategoryRenamed, plain = kEntryCategoryPlain;
    Err err = DB_InsertRecords(db, uint16_t(index + 1), int32_t(rec.bytes.size()), 1, nullptr);
    if (err == errNone)
        err =
            DB_WriteRecord(db, uint16_t(index + 1), 0, int32_t(rec.bytes.size()), rec.bytes.data());
    if (err == errNone) err = DB_RemoveRecords(db, index, 1, nullptr);
    if (err == errNone) err = DB_RecordSetAttr(db, index, nullptr, &marked);
    if (err == errNone) err = SAFE_EntriesSort(db);
    int32_t found = -1;
    for (int32_t i = DB_RecordCount(db) - 1; err == errNone && i >= 1 && found < 0; --i) {
        uint16_t category = 0;
        err = DB_RecordGetAttr(db, uint16_t(i), nullptr, &category);
        if (err == errNone && category == kEntryCategoryRenamed) {
            found = i;
            err = DB_RecordSetAttr(db, uint16_t(i), nullptr, &plain);
        }
    }
    if (err == errNone && DB_RecordCount(db) > 1) err = DB_RecordSetAttr(db, 1, nullptr, &plain);
    if (err != errNone || found < 0) {
        DB_RollbackAtomic(db);
        return -1;
    }
    return DB_CommitAtomic(db) == errNone ? found - 1 : -1;
}

// Runs the naming dialog on name (kNameBuffer bytes). False on cancel.
bool ask_name(int16_t mode, char* name) {
    Form* form = nullptr;
    const FourCC formTag = mode == entryRename ? FCC("DetI") : FCC("RenI");
    if (GUI_FormOpen(&form, formTag, 0, FCC("FORM")) != errNone) return false;
    if (mode != entryRename) {
        // RenI carries both prompts; the mode shows one of them.
        if (FormObject* first = GUI_ObjectFind(form, FCC("Lab1")))
            GUI_ObjectSetFlags(first, objNotUsable, mode == entryFirst ? 2 : 1);
        if (FormObject* next = GUI_ObjectFind(form, FCC("Lab0")))
            GUI_ObjectSetFlags(next, objNotUsable, mode == entryNew ? 2 : 1);
        GUI_FormDraw(form, false);
    }
    if (FormObject* field = GUI_ObjectFind(form, FCC("NAME")))
        GUI_FormSetFocus(form, 1, field->tag);
    const FourCC result = GUI_DialogPopup(form, {{popText, FCC("NAME"), name}});
    GUI_FormClose(&form);
    // A program that is ending did not confirm the name either.
    return result != FCC("CANC") && result != FCC("STOP") && result != FCC("ERR!") &&
           result != errGuiBadParams;
}

} // namespace

void SAFE_EntryFields(SafeView* view, int16_t mode) {
    if (view == nullptr || view->db == nullptr) return;
    if (mode == entryShow)
        show_entry(view);
    else if (mode == entryWriteBack)
        write_back(view);
    else if (mode == entryRefill)
        refill_list(view);
}

uint16_t SAFE_EntryAdd(DbRef* db, int16_t mode, const char* text, int32_t* position) {
    const uint16_t records = DB_RecordCount(db);
    // Without its header record a store takes no entries; a full one neither.
    if (records == 0 || records >= kDbMaxRecords) return 0xFFFF;
    std::vector<uint8_t> rec;
    if (text != nullptr) {
        rec.assign(size_t(SAFE_EntryFromHashText(text, nullptr, 0)), 0);
        SAFE_EntryFromHashText(text, rec.data(), int32_t(rec.size()));
    } else {
        char title[kNameBuffer] = {};
        RES_GetString(title, sizeof title, FCC("$Itm"));
        rec.assign(size_t(SAFE_EntryNewEmpty(title, nullptr, 0)), 0);
        SAFE_EntryNewEmpty(title, rec.data(), int32_t(rec.size()));
    }
    if (insert_record(db, records, rec) != errNone) return 0xFFFF;
    int32_t at = records - 1;
    if (mode != entryRename && SAFE_EntryRename(mode, at, db, &at) != 0) {
        DB_RemoveRecords(db, records, 1, nullptr);
        return 0xFFFF;
    }
    if (position != nullptr) *position = at;
    return 0;
}

int16_t SAFE_EntryRename(int16_t mode, int32_t position, DbRef* db, int32_t* newPosition) {
    if (position < 0 || position >= SAFE_EntryCount(db)) return -1;
    const uint16_t index = uint16_t(position + 1);
    RecordBytes old;
    if (!read_record(db, index, &old)) return -1;
    char name[kNameBuffer] = {};
    const size_t titleLen =
        strnlen(reinterpret_cast<const char*>(old.bytes.data()), old.bytes.size());
    std::memcpy(name, old.bytes.data(),
                titleLen < size_t(kTitleRead) ? titleLen : size_t(kTitleRead));
    if (!ask_name(mode, name)) return -1;
    // An entry always has a title the list can show and the user can tap.
    if (name[0] == '\0') STR_CopyN(name, " ", sizeof name);
    const int32_t at = retitle_and_sort(db, index, old, name);
    if (at < 0) return -1;
    if (newPosition != nullptr) *newPosition = at;
    return 0;
}

int16_t SAFE_EntryDelete(Form* form, int32_t position, DbRef* db) {
    if (position < 0 || position >= SAFE_EntryCount(db)) return 1;
    char title[kTitleRead + 1];
    read_title(db, uint16_t(position + 1), title);
    // Button 0 is "&Löschen".
    if (GUI_AlertCustom(FCC("iDel"), 0, title) != 0) return 1;
    if (DB_RemoveRecords(db, uint16_t(position + 1), 1, nullptr) != errNone) return 1;
    FormObject* list = find(form, FCC("List"));
    if (list != nullptr && position < list->textCount)
        GUI_ControlSetText(list, int16_t(position), nullptr);
    return 0;
}

void SAFE_ViewTitle(const char* name, char* out, int32_t outSize) {
    if (out == nullptr || outSize <= 0) return;
    const size_t len = std::strlen(name);
    if (len > 24 && outSize > 24) {
        std::memcpy(out, name, 21);
        std::memcpy(out + 21, "...", 4);
        return;
    }
    STR_CopyN(out, name, outSize);
}

int32_t SAFE_EntryCount(DbRef* db) {
    const int32_t records = DB_RecordCount(db);
    return records > 0 ? records - 1 : 0;
}

bool SAFE_EntryStorePlain(DbRef* db) {
    StoreHeader head{};
    return db != nullptr && SAFE_HeaderRead(db, &head, nullptr, 0) == errNone &&
           head.cipherId == 0;
}
