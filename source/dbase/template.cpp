// The template database: installing the built-in templates, saving a
// store's layout as a template, sorting.
#include "source/dbase/template.h"

#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/gui/alerts.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kStoreNameMax = 49;

// The template database's identity: type TMPL, creator VxRb, backup bit.
Err set_identity(DbRef* db) {
    const FourCC type = kTemplateType, creator = kStoreCreator;
    uint16_t attributes = 0;
    Err err = DB_GetInfo(db, nullptr, nullptr, &attributes, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr);
    attributes = uint16_t(attributes | dbAttrBackup);
    if (err == errNone)
        err = DB_SetInfo(db, 0, nullptr, &attributes, nullptr, nullptr, nullptr, nullptr, &type,
                         &creator);
    return err;
}

// The whole text of a template record (its bytes up to the first NUL).
std::string record_text(DbRef* db, uint16_t index) {
    const int32_t size = DB_RecordSize(db, index);
    std::string bytes(size_t(size > 0 ? size : 0), '\0');
    if (size <= 0 || DB_ReadRecord(db, index, 0, size, bytes.data()) != errNone) return "";
    return bytes.substr(0, bytes.find('\0'));
}

// The four layout characters after the first "#FM#", or "" without them.
std::string layout_of(const std::string& text) {
    const size_t at = text.find("#FM#");
    if (at == std::string::npos || text.size() < at + 8) return "";
    return text.substr(at + 4, 4);
}

Err append_template(DbRef* db, const std::string& text, uint16_t* index) {
    const uint16_t at = DB_RecordCount(db);
    const int32_t size = int32_t(text.size()) + 1;
    Err err = DB_BeginAtomic(db);
    if (err != errNone) return err;
    err = DB_InsertRecords(db, at, size, 1, nullptr);
    if (err == errNone) err = DB_WriteRecord(db, at, 0, size, text.c_str());
    const uint16_t category = 1;
    if (err == errNone) err = DB_RecordSetAttr(db, at, nullptr, &category);
    if (err != errNone) {
        DB_RollbackAtomic(db);
        return err;
    }
    err = DB_CommitAtomic(db);
    if (err == errNone) *index = at;
    return err;
}

// The built-in resource as lines (split at the newline character).
class Lines {
  public:
    explicit Lines(const char* text) {
        for (const char* p = text;;) {
            const char* nl = std::strchr(p, '\n');
            if (nl == nullptr) {
                lines_.emplace_back(p);
                break;
            }
            lines_.emplace_back(p, size_t(nl - p));
            p = nl + 1;
        }
    }
    bool more() const { return at_ < lines_.size(); }
    const std::string& peek() const { return lines_[at_]; }
    bool starts(const char* tag) const { return more() && peek().compare(0, 4, tag) == 0; }
    void next() { ++at_; }
    // The text of an items line from after "#DI#" to "#END#", which may
    // lie on a later line; the lines up to that one are consumed.
    std::string items() {
        std::string text = peek().substr(4);
        next();
        while (text.find("#END#") == std::string::npos && more()) {
            text += '\n';
            text += peek();
            next();
        }
        const size_t end = text.find("#END#");
        if (end != std::string::npos) text.resize(end);
        if (text.size() > size_t(kTemplateLineMax)) text.resize(size_t(kTemplateLineMax));
        return text;
    }

  private:
    std::vector<std::string> lines_;
    size_t at_ = 0;
};

struct StoreLine {
    bool forced;
    FourCC icon;
    std::string name;
    std::string items; // empty: none
    bool hasItems;
};

StoreLine read_store_line(Lines& lines) {
    StoreLine s{};
    const std::string& line = lines.peek();
    s.forced = line.compare(0, 4, "#ds#") == 0;
    s.icon = SAFE_LayoutFromText(line.c_str() + 4);
    const size_t nm = line.find("#NM#");
    if (nm != std::string::npos) s.name = line.substr(nm + 4, size_t(kStoreNameMax));
    lines.next();
    if (lines.starts("#DI#")) {
        s.items = lines.items();
        s.hasItems = true;
    }
    return s;
}

struct Install {
    DbRef* db = nullptr;
    bool existed = false;
    uint16_t before = 0; // records present before this run
    bool create = false; // the answer to dDef
    bool installed = false;
    bool failed = false;  // a record could not be appended
    bool stopped = false; // the database could not be reopened
};

// A built-in template that is missing, with the store lines under it.
struct Pending {
    std::string text;
    std::vector<StoreLine> stores;
    uint16_t index = 0; // its record once installed and sorted
};

bool already_installed(Install& in, const std::string& text) {
    if (!in.existed) return false;
    const std::string tag = layout_of(text);
    for (int32_t i = int32_t(in.before) - 1; i >= 0; --i)
        if (layout_of(record_text(in.db, uint16_t(i))) == tag) return true;
    return false;
}

// The templates of the resource that the database lacks, in resource order.
std::vector<Pending> missing_templates(Install& in, const char* resource) {
    std::vector<Pending> out;
    Lines lines(resource);
    while (lines.more()) {
        if (!lines.starts("#TP#")) {
            lines.next();
            continue;
        }
        Pending p;
        p.text = lines.peek().substr(4, size_t(kTemplateLineMax));
        lines.next();
        while (lines.starts("#DS#") || lines.starts("#ds#")) p.stores.push_back(read_store_line(lines));
        if (!already_installed(in, p.text)) out.push_back(std::move(p));
    }
    return out;
}

// Appends every missing template and sorts the database in one atomic
// operation, so that a stop part-way leaves the database as it was; then
// finds where the sort put each one.
Err append_all(Install& in, std::vector<Pending>& pending) {
    Err err = DB_BeginAtomic(in.db);
    if (err != errNone) return err;
    for (Pending& p : pending) {
        if (err == errNone) err = append_template(in.db, p.text, &p.index);
    }
    if (err == errNone) err = DB_Sort(in.db, SAFE_EntryCompareRecords, 0);
    if (err != errNone) {
        DB_RollbackAtomic(in.db);
        return err;
    }
    err = DB_CommitAtomic(in.db);
    const uint16_t count = DB_RecordCount(in.db);
    for (Pending& p : pending)
        for (uint16_t i = 0; i < count; ++i)
            if (record_text(in.db, i) == p.text) {
                p.index = i;
                break;
            }
    return err;
}

// The stores under the installed templates; forced ones always, the others
// when the user asked for them.
void make_stores(Install& in, const std::vector<Pending>& pending) {
    for (const Pending& p : pending)
        for (const StoreLine& s : p.stores) {
            if (in.stopped) return;
            if (!s.forced && !in.create) continue;
            FILE_Close(&in.db);
            SAFE_StoreCreate(int16_t(p.index), s.icon, s.hasItems ? storeViewOnly : 0, s.name.c_str(),
                             s.hasItems ? s.items.c_str() : nullptr);
            if (SAFE_TemplatesOpen(&in.db, true) != errNone) in.stopped = true;
        }
}

void install_from(Install& in, const char* resource) {
    std::vector<Pending> pending = missing_templates(in, resource);
    if (pending.empty()) return;
    if (append_all(in, pending) != errNone) {
        in.failed = true;
        return;
    }
    in.installed = true;
    in.create = GUI_Alert(FCC("dDef")) == 0;
    make_stores(in, pending);
}

} // namespace

Err SAFE_TemplatesOpen(DbRef** out, bool write) {
    *out = nullptr;
    if (!FILE_Exists(volDocuments, kStoreDir, kTemplateFile)) return errFileCannotOpen;
    return FILE_Open(out, volDocuments, kStoreDir, kTemplateFile,
                     write ? fileModeReadWrite : fileModeRead);
}

void SAFE_TemplateName(const char* text, char* out, int32_t size) {
    if (size <= 0) return;
    int32_t n = 0;
    while (text[n] != '\0' && text[n] != '#' && n < size - 1) {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
}

uint16_t SAFE_TemplatesInstall() {
    Install in;
    // Whether the database is there is the file's existence: a database
    // that merely failed to open must not be taken for a missing one and
    // filled with a second copy of every template.
    in.existed = FILE_Exists(volDocuments, kStoreDir, kTemplateFile);
    if (FILE_Open(&in.db, volDocuments, kStoreDir, kTemplateFile, fileModeReadWrite) != errNone)
        return in.existed ? 0 : 0xFFFF;
    if (set_identity(in.db) != errNone) in.failed = true;
    in.before = DB_RecordCount(in.db);
    ResEntry* handle = nullptr;
    const char* resource = static_cast<const char*>(RES_Get(&handle, FCC("tSTR"), FCC("Temp")));
    if (resource != nullptr && !in.failed) install_from(in, resource);
    RES_Release(&handle);
    FILE_Close(&in.db);
    // A database made by this run that holds nothing usable is rebuilt at
    // the next start; one that was there keeps what it held.
    if (!in.existed && (in.failed || !in.installed)) {
        FILE_Delete(volDocuments, kStoreDir, kTemplateFile);
        return 0xFFFF;
    }
    if (in.failed) return 0xFFFF;
    SAFE_TemplatesSort();
    return 0;
}

int16_t SAFE_TemplatesSort() {
    DbRef* db = nullptr;
    if (SAFE_TemplatesOpen(&db, true) != errNone) return -1;
    // A template record is one text, so the entry compare (on the first
    // string) compares the whole text.
    const Err err = DB_Sort(db, SAFE_EntryCompareRecords, 0);
    FILE_Close(&db);
    return err == errNone ? 0 : -1;
}

int16_t SAFE_TemplateSave(DbRef* store, const char* name) {
    DbRef* db = nullptr;
    if (FILE_Open(&db, volDocuments, kStoreDir, kTemplateFile, fileModeReadWrite) != errNone) {
        GUI_Alert(FCC("tOpn"));
        return -1;
    }
    StoreHeader head{};
    std::vector<char> text(8192);
    const bool haveHeader = SAFE_HeaderRead(store, &head, text.data(), int32_t(text.size())) == errNone;
    const char* bt = haveHeader ? std::strstr(text.data(), "#BT#") : nullptr;
    Err err = errFail;
    if (bt != nullptr) {
        const std::string record = std::string(name) + "#NM#" + name + bt;
        const int32_t size = int32_t(record.size()) + 1;
        err = DB_RecordCount(db) == 0 ? set_identity(db) : errNone;
        if (err == errNone) err = DB_BeginAtomic(db);
        if (err == errNone) {
            err = DB_InsertRecords(db, 0, size, 1, nullptr);
            if (err == errNone) err = DB_WriteRecord(db, 0, 0, size, record.c_str());
            if (err == errNone) err = DB_CommitAtomic(db);
            else DB_RollbackAtomic(db);
        }
    }
    FILE_Close(&db);
    if (err != errNone) {
        GUI_Alert(FCC("tSav"));
        return -1;
    }
    GUI_AlertCustom(FCC("tNew"), 0, name);
    SAFE_TemplatesSort();
    return 0;
}
