// Creating a store from a template.
#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/dbase/store_open.h"
#include "source/dbase/template.h"
#include "source/safe/safe_main.h"
#include "vesk/common/timeutil.h"
#include "vesk/plat_src/gui/alerts.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The template text of record index, or false when the index lies outside
// the database or the record cannot be read.
bool read_template(DbRef* db, int32_t index, std::string* text) {
    if (index < 0 || index >= DB_RecordCount(db)) return false;
    const int32_t size = DB_RecordSize(db, uint16_t(index));
    if (size <= 0) return false;
    std::string bytes(size_t(size), '\0');
    if (DB_ReadRecord(db, uint16_t(index), 0, size, bytes.data()) != errNone) return false;
    *text = bytes.substr(0, bytes.find('\0'));
    return true;
}

// The first free file name "VaultrixData_<n>.PDB", n counted from the
// current time, so that two stores made in one second get consecutive
// numbers.
void free_file_name(char* name, size_t size) {
    uint32_t n = TIM_Now() & 0x7FFFFFFFu;
    for (;;) {
        std::snprintf(name, size, "VaultrixData_%ld.PDB", long(n));
        if (!FILE_Exists(volDocuments, kStoreDir, name)) return;
        n = (n + 1) & 0x7FFFFFFFu;
    }
}

// Makes the file with its identity and record 0; false (after the alert in
// interactive mode) when the file or its header cannot be made.
bool make_file(const char* name, const std::string& headerText, FourCC icon, uint32_t flags,
               bool interactive) {
    DbRef* db = nullptr;
    if (FILE_Open(&db, volDocuments, kStoreDir, name, fileModeReadWrite) != errNone) {
        if (interactive) GUI_Alert(FCC("dOpn"));
        return false;
    }
    const FourCC type = kStoreType, creator = kStoreCreator;
    const uint16_t attributes = dbAttrBackup;
    char dbName[kDbNameSize];
    std::snprintf(dbName, sizeof dbName, "%.*s", int(std::strcspn(name, ".")), name);
    StoreHeader head{};
    head.icon = icon;
    head.flags = flags;
    const bool made = DB_SetInfo(db, 0, dbName, &attributes, nullptr, nullptr, nullptr, nullptr,
                                 &type, &creator) == errNone &&
                      SAFE_HeaderWrite(db, &head, headerText.c_str()) == errNone;
    if (!made && interactive) GUI_Alert(FCC("dRec"));
    char* last = SAFE_Prefs().lastStore;
    std::snprintf(last, kLastStoreSize, "%s", name);
    FILE_Close(&db);
    return made;
}

bool add_item(const char* file, const char* items) {
    DbRef* db = nullptr;
    if (FILE_Open(&db, volDocuments, kStoreDir, file, fileModeReadWrite) != errNone) return false;
    const bool added = SAFE_EntryAppendHashText(db, items, nullptr) == errNone;
    FILE_Close(&db);
    return added;
}

} // namespace

int16_t SAFE_StoreCreate(int16_t templateIndex, FourCC icon, uint32_t flags,
                         const char* presetName, const char* items) {
    const bool interactive = templateIndex == -1;
    DbRef* templates = nullptr;
    if (SAFE_TemplatesOpen(&templates, true) != errNone) {
        if (interactive) GUI_Alert(FCC("dTmp"));
        return -1;
    }
    int32_t index = templateIndex;
    if (interactive) index = SAFE_TemplateChoose(templates);
    std::string text;
    const bool chosen = index >= 0 && read_template(templates, index, &text);
    FILE_Close(&templates);
    if (!chosen) return -1;

    // The template name in front of "#NM#" is not part of the header.
    const size_t nm = text.find("#NM#");
    const std::string headerText = nm == std::string::npos ? text : text.substr(nm);
    char file[kLastStoreSize];
    free_file_name(file, sizeof file);
    if (!make_file(file, headerText, icon, flags, interactive)) {
        FILE_Delete(volDocuments, kStoreDir, file);
        return -1;
    }
    if (SAFE_StoreDetails(file, 1, presetName, nullptr) != 0) {
        FILE_Delete(volDocuments, kStoreDir, file);
        return -1;
    }
    if (interactive) {
        SAFE_StoreOpen(file, true);
    } else if (items != nullptr && !add_item(file, items)) {
        return -1;
    }
    return 0;
}
