// Fuzzes the template records: each input is written as the template
// database, which is then sorted and read as the chooser and the store
// maker read it. Each record's header text goes into a scratch store and
// must read back unchanged. A sort that succeeds keeps every record and,
// when none is empty, leaves them in order.
#include "fuzz/fuzz_home.h"
#include "source/dbase/record_store.h"
#include "source/dbase/template.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using fuzz::check;

namespace {

constexpr uint16_t kRecordsRead = 64;

std::string record_bytes(DbRef* db, uint16_t index) {
    const int32_t size = DB_RecordSize(db, index);
    std::string bytes(size_t(size > 0 ? size : 0), '\0');
    if (size <= 0 || DB_ReadRecord(db, index, 0, size, bytes.data()) != errNone) return "";
    return bytes;
}

// What the store maker keeps of a template record: its text from "#NM#".
void make_store_from(const std::string& text) {
    const size_t nm = text.find("#NM#");
    const std::string header = nm == std::string::npos ? text : text.substr(nm);
    DbRef* store = nullptr;
    FILE_Delete(volDocuments, "!", "Scratch.PDB");
    if (FILE_Open(&store, volDocuments, "!", "Scratch.PDB", fileModeReadWrite) != errNone) return;
    StoreHeader head{};
    if (SAFE_HeaderWrite(store, &head, header.c_str()) == errNone) {
        std::vector<char> back(header.size() + 1, '\x55');
        check(SAFE_HeaderRead(store, &head, back.data(), int32_t(back.size())) == errNone);
        check(header == back.data());
        char name[kTemplateNameMax + 1];
        SAFE_HeaderName(back.data(), name, sizeof name);
        char layout[kLayoutTagSize];
        if (SAFE_HeaderLayout(back.data(), layout) == errNone) {
            FourCC editable = 0, readOnly = 0;
            SAFE_LayoutForms(SAFE_LayoutFromText(layout), &editable, &readOnly);
        }
    }
    FILE_Close(&store);
}

void read_templates(std::vector<std::string>* records) {
    DbRef* db = nullptr;
    if (SAFE_TemplatesOpen(&db, false) != errNone) return;
    const uint16_t count = DB_RecordCount(db);
    for (uint16_t i = 0; i < count && i < kRecordsRead; ++i) {
        const std::string bytes = record_bytes(db, i);
        records->push_back(bytes);
        // The chooser's row: the name from the record's first bytes.
        char name[kTemplateNameMax + 1];
        const std::string head = bytes.substr(0, size_t(kTemplateNameMax));
        SAFE_TemplateName(head.c_str(), name, sizeof name);
        check(std::strlen(name) <= size_t(kTemplateNameMax) && std::strchr(name, '#') == nullptr);
        check(head.compare(0, std::strlen(name), name) == 0);
        make_store_from(bytes.substr(0, bytes.find('\0')));
    }
    FILE_Close(&db);
}

uint16_t record_count() {
    DbRef* db = nullptr;
    if (SAFE_TemplatesOpen(&db, false) != errNone) return 0;
    const uint16_t count = DB_RecordCount(db);
    FILE_Close(&db);
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (fuzz::home(), fuzz::app_path(kTemplateFile));
    if (size > 0x40000) return 0;
    fuzz::write_file(path, data, size);
    std::remove((path + "-journal").c_str());
    const uint16_t before = record_count();
    if (SAFE_TemplatesSort() != 0) return 0;
    check(record_count() == before);
    std::vector<std::string> records;
    read_templates(&records);
    bool anyEmpty = false;
    for (const std::string& r : records) anyEmpty = anyEmpty || r.empty();
    if (anyEmpty || records.size() < before) return 0;
    for (size_t i = 1; i < records.size(); ++i) {
        const auto* a = reinterpret_cast<const uint8_t*>(records[i - 1].data());
        const auto* b = reinterpret_cast<const uint8_t*>(records[i].data());
        check(SAFE_EntryCompare(a, int32_t(records[i - 1].size()), b, int32_t(records[i].size())) <= 0);
    }
    return 0;
}
