// The search dialog (form Find): the walk over every data store, the
// password asked for each enciphered store when the user allows it, the
// result lines and the jump into a found entry's store.
#include "source/safe/safe_find.h"

#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/dbase/store_open.h"
#include "source/safe/safe_password.h"
#include "source/safe/safe_secret.h"
#include "vesk/common/debug.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/gui/alerts.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/progress.h"

#include <cstdlib>
#include <cstring>
#include <string.h>
#include <string>
#include <vector>

namespace {


// The platform's privacy mode: 0 shows private stores, 1 masks them, 2
// hides them. This platform has none (-1) and never hides or masks a store,
// so private stores are searched like any other.
constexpr int16_t kPrivacyNone = -1;
int16_t privacy_mode() { return kPrivacyNone; }

bool private_store_visible(bool isPrivate) {
    const int16_t mode = privacy_mode();
    return !isPrivate || (mode != 1 && mode != 2);
}

constexpr uint8_t fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + ('a' - 'A')) : c; }

// One record's bytes, read into the same buffer for every entry of every
// store; wiped before it is given back or reused for another store, since
// it held deciphered entries.
struct RecordBuffer {
    std::vector<uint8_t> bytes;
    ~RecordBuffer() { wipe(); }
    void wipe() {
        if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
    }
    uint8_t* reserve(int32_t size) {
        if (bytes.size() < size_t(size)) {
            wipe();
            bytes.assign(size_t(size), 0);
        }
        return bytes.data();
    }
};

FormObject* object(Form* form, const char (&tag)[5]) { return GUI_ObjectFind(form, FCC(tag)); }

// The three result lists of the form and the number of lines in them.
struct Results {
    FormObject* list;
    FormObject* file;
    FormObject* rcrd;
    int32_t count = 0;

    explicit Results(Form* form)
        : list(object(form, "List")), file(object(form, "File")), rcrd(object(form, "Rcrd")) {}

    static void empty(FormObject* o) {
        // From the end: removing the last item moves nothing.
        while (o != nullptr && o->textCount > 0)
            GUI_ControlSetText(o, int16_t(o->textCount - 1), nullptr);
    }
    void clear() {
        empty(list);
        empty(file);
        empty(rcrd);
        count = 0;
    }
    bool full() const { return count >= kFindResultsMax; }

    // Adds one line; the three lists always grow together, so a line that
    // cannot be stored in all of them is taken out of the others again.
    void add(const char* line, const char* fileName, int32_t position) {
        if (full() || list == nullptr || file == nullptr || rcrd == nullptr) return;
        char number[16];
        STR_Printf(number, sizeof number, "%ld", position);
        const int16_t at = int16_t(count);
        if (GUI_ControlSetText(list, at, line) != errNone) return;
        if (GUI_ControlSetText(file, at, fileName) != errNone) {
            GUI_ControlSetText(list, at, nullptr);
            return;
        }
        if (GUI_ControlSetText(rcrd, at, number) != errNone) {
            GUI_ControlSetText(list, at, nullptr);
            GUI_ControlSetText(file, at, nullptr);
            return;
        }
        ++count;
    }
};

// The search text, folded once, and whether enciphered stores are asked for.
struct Search {
    uint8_t needle[kFindTextMax + 1] = {};
    int32_t length = 0;
    bool askLocal = false;
};

// The result line: display name, ": ", title, cut to kFindLineMax
// characters.
void compose_line(char* out, const char* name, const uint8_t* title, int32_t titleLength) {
    int32_t n = 0;
    for (const char* p = name; *p != '\0' && n < kFindLineMax; ++p) out[n++] = *p;
    for (const char* p = ": "; *p != '\0' && n < kFindLineMax; ++p) out[n++] = *p;
    for (int32_t i = 0; i < titleLength && n < kFindLineMax; ++i) out[n++] = char(title[i]);
    out[n] = '\0';
}

// The end of an entry's eleventh string: a match must lie before it.
// Bytes after it (a twelfth empty string of a new entry, or anything a
// damaged record holds) are not part of the entry.
int32_t entry_end(const uint8_t* bytes, int32_t size, EntrySpan spans[kEntryStrings]) {
    if (SAFE_EntrySpans(bytes, size, spans) < kEntryStrings) return size;
    return spans[kEntryStrings - 1].offset + spans[kEntryStrings - 1].length;
}

// Searches the entries of the open store, one result per entry. The text
// holds no NUL, so a match never runs from one string into the next: the
// record is searched in one pass, and the strings are only told apart for
// an entry that holds the text.
void search_entries(DbRef* db, const Search& s, const char* name, const char* fileName,
                    Results& results, RecordBuffer& buffer) {
    const uint16_t records = DB_RecordCount(db);
    for (uint16_t index = 1; index < records && !results.full(); ++index) {
        const int32_t size = DB_RecordSize(db, index);
        if (size <= 0) continue;
        uint8_t* bytes = buffer.reserve(size);
        if (DB_ReadRecord(db, index, 0, size, bytes) != errNone) continue;
        const int32_t at = SAFE_FindText(bytes, size, s.needle, s.length);
        if (at < 0) continue;
        EntrySpan spans[kEntryStrings];
        if (at + s.length > entry_end(bytes, size, spans)) continue;
        char line[kFindLineMax + 1];
        compose_line(line, name, bytes + spans[0].offset, spans[0].length);
        results.add(line, fileName, index - 1);
    }
    buffer.wipe();
}

// What the walk learns of one store before searching it.
struct StoreFacts {
    StoreHeader head{};
    bool isPrivate = false;
};

bool read_facts(DbRef* db, StoreFacts& f) {
    return SAFE_HeaderRead(db, &f.head, nullptr, 0) == errNone &&
           SAFE_StoreCategoryGet(db, nullptr, &f.isPrivate) == errNone;
}

// The progress box of the walk, closed and opened again around a password
// dialog.
struct Progress {
    ProgressDialog* box = nullptr;
    const char* title;
    explicit Progress(const char* t) : title(t) { open(); }
    ~Progress() { close(); }
    void open() {
        if (box == nullptr) GUI_DialogProgressOpen(&box, {{progTagTitle, title}});
    }
    void close() { GUI_DialogProgressClose(&box); }
};

// Asks for the store's password (titled with its display name) and
// deciphers the store with it. True when the store is now plain under
// password; false when no password was given (the store is then searched
// as it is stored). *skip is set when a given password could not decipher
// it: the store is then left out.
bool unlock_store(const char* fileName, const char* name, const StoreFacts& f, Progress& progress,
                  SecretText& password, bool* skip) {
    *skip = false;
    progress.close();
    const int16_t asked = SAFE_PasswordAsk(&f.head.password, name, false);
    progress.open();
    if (asked != 0) return false;
    password.set(SAFE_LastPassword());
    // The walk keeps its own copy for enciphering the store again.
    SAFE_LastPasswordWipe();
    if (SAFE_StoreCrypt(0, fileName, 0, password.text, true) != 0) {
        *skip = true;
        return false;
    }
    return true;
}

// One store of the walk.
void search_store(const char* fileName, const Search& s, Results& results, Progress& progress,
                  FormObject* info, int32_t k, RecordBuffer& buffer) {
    char name[kStoreInfoNameSize];
    const uint16_t readable =
        SAFE_StoreInfo(volDocuments, kStoreDir, fileName, name, nullptr, nullptr, nullptr,
                       nullptr, nullptr);
    if (readable != 0 && readable != 1) {
        // A damaged store is left out, but not without a word.
        if (SAFE_StoreDamaged(volDocuments, kStoreDir, fileName))
            DBG_Print(FCC("REPO"), 0, 0, -1, "Search: %s is damaged and was skipped\n", fileName);
        return;
    }
    GUI_DialogProgressUpdate(progress.box, k + 4, k, "%s", fileName);
    if (info != nullptr) GUI_ControlSetText(info, 0, name);

    DbRef* db = nullptr;
    if (FILE_Open(&db, volDocuments, kStoreDir, fileName, fileModeRead) != errNone) return;
    StoreFacts f;
    if (!read_facts(db, f)) {
        FILE_Close(&db);
        return;
    }
    const bool visible = private_store_visible(f.isPrivate);
    SecretText password;
    bool deciphered = false;
    if (f.head.cipherId != 0) {
        if (!s.askLocal) {
            FILE_Close(&db);
            return;
        }
        if (visible) {
            FILE_Close(&db);
            bool skip = false;
            deciphered = unlock_store(fileName, name, f, progress, password, &skip);
            if (skip) return;
            if (FILE_Open(&db, volDocuments, kStoreDir, fileName, fileModeRead) != errNone)
                db = nullptr;
        }
    }
    if (db != nullptr && visible) search_entries(db, s, name, fileName, results, buffer);
    FILE_Close(&db);
    if (deciphered &&
        SAFE_StoreCrypt(1, fileName, f.head.cipherId, password.text, true) != errNone)
        DBG_Print(FCC("REPO"), 0, 0, -1, "Search: could not encipher %s again\n", fileName);
}

// The text of the form string with this tag ("" when the form has none).
const char* form_string(Form* form, const char (&tag)[5]) {
    FormObject* o = object(form, tag);
    return o != nullptr ? GUI_ControlText(o) : "";
}

struct FindState {
    int32_t results = 0;
};

void on_find(Form* form, FindState& state) {
    state.results = 0;
    FormObject* loco = object(form, "Loco");
    const bool askLocal = loco != nullptr && GUI_ControlGetValue(loco) != 0;
    FormObject* field = object(form, "Text");
    const std::string text = field != nullptr ? GUI_ControlText(field) : "";
    Results(form).clear();
    if (text.empty()) {
        if (FormObject* list = object(form, "List")) GUI_ControlDraw(list);
        GUI_Alert(FCC("fTXT"));
        return;
    }
    state.results = SAFE_FindRun(form, text.c_str(), askLocal);
}

void on_goto(Form* form, const FindState& state) {
    FormObject* list = object(form, "List");
    FormObject* file = object(form, "File");
    FormObject* rcrd = object(form, "Rcrd");
    if (state.results <= 0 || list == nullptr || file == nullptr || rcrd == nullptr ||
        file->textCount <= 0 || rcrd->textCount <= 0) {
        GUI_Alert(FCC("fNUN"));
        return;
    }
    int32_t line = GUI_ControlGetValue(list);
    if (line < 0 || line >= file->textCount || line >= rcrd->textCount) line = 0;
    // Copied: the view runs while the lists stay in the form below it.
    const std::string fileName = file->texts[line];
    const int32_t position = std::atoi(rcrd->texts[line]);
    SAFE_StoreOpen(fileName.c_str(), false, int16_t(position));
}

int16_t find_handler(FourCC, Form* form, uintptr_t context, void*, int16_t message, intptr_t a,
                     intptr_t, intptr_t, intptr_t, intptr_t) {
    FindState& state = *reinterpret_cast<FindState*>(context);
    if (message == formMsgEnterLoop) {
        state.results = 0;
        return 0;
    }
    if (message != formMsgControl) return 0;
    if (FourCC(a) == FCC("Find")) {
        on_find(form, state);
        return 1;
    }
    if (FourCC(a) == FCC("Goto")) {
        on_goto(form, state);
        return 1;
    }
    // The form fills the window and is not modal, so its buttons do not
    // end it by themselves.
    if (FourCC(a) == FCC("OKAY")) {
        form->result = FCC("OKAY");
        return 1;
    }
    return 0;
}

} // namespace

int32_t SAFE_FindText(const uint8_t* haystack, int32_t length, const uint8_t* needle,
                      int32_t needleLength) {
    if (needleLength <= 0) return 0;
    const uint8_t first = fold(needle[0]);
    const int32_t last = length - needleLength;
    for (int32_t i = 0; i <= last; ++i) {
        if (fold(haystack[i]) != first) continue;
        int32_t j = 1;
        while (j < needleLength && fold(haystack[i + j]) == fold(needle[j])) ++j;
        if (j == needleLength) return i;
    }
    return -1;
}

int32_t SAFE_FindRun(Form* form, const char* text, bool askLocal) {
    if (form == nullptr) return 0;
    Results results(form);
    results.clear();
    Search s;
    s.askLocal = askLocal;
    for (const char* p = text; p != nullptr && *p != '\0' && s.length < kFindTextMax; ++p)
        s.needle[s.length++] = fold(uint8_t(*p));
    FormObject* info = object(form, "Info");
    if (s.length > 0) {
        // Listed before any store is deciphered or enciphered again, so the
        // walk sees each store once.
        const std::vector<std::string> stores = SAFE_StoreFiles(kStoreType);
        Progress progress(form_string(form, "Srch"));
        RecordBuffer buffer;
        for (size_t k = 0; k < stores.size(); ++k)
            search_store(stores[k].c_str(), s, results, progress, info, int32_t(k), buffer);
    }
    if (results.list != nullptr) {
        if (results.count > 0) GUI_ControlSetValue(results.list, 0);
        GUI_ControlDraw(results.list);
    }
    if (info != nullptr) GUI_ControlSetText(info, 0, form_string(form, "fDUN"));
    return results.count;
}

Err SAFE_FindDialog() {
    Form* form = nullptr;
    if (GUI_FormOpen(&form, FCC("Find"), 0, FCC("FORM")) != errNone) return 0xFFFF;
    FindState state;
    GUI_FormSetFocus(form, 0, FCC("Text"));
    GUI_FormSetFocus(form, 1, FCC("Text"));
    GUI_FormRun(form, {{formTagHandler, &find_handler}, {formTagContext, &state}});
    GUI_FormClose(&form);
    return errNone;
}
