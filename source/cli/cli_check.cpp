// check: verifies store files without changing them.
//
// The file is read as bytes and examined in a copy on the RAM disk, so that
// the database layer never touches it: a pending journal beside it is
// reported, never rolled back.
#include "source/cli/cli.h"
#include "source/cli/cli_common.h"
#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "vesk/plat_src/file/crc32.h"

#include <algorithm>
#include <cstring>
#include <string.h>

namespace {

constexpr char kVerb[] = "check";

constexpr char kHelp[] =
    "usage: vaultrix-cli check [STORE...]\n"
    "\n"
    "Verifies every store file of the application folder, or the stores\n"
    "named: the database header and record list, the store header (record\n"
    "0) and its text, the entries of plain stores, and whether an unfinished\n"
    "change is pending in a journal beside the file. Prints one line per\n"
    "file, \"FILE: ok\" or \"FILE: \" and what is wrong. Never changes a file.\n"
    "The exit status is 0 only when every file is sound.\n";

constexpr char kRamDir[] = "/";
constexpr char kRamName[] = "vaultrix-cli-check.PDB";
// A store file is read whole; none comes near this.
constexpr int32_t kFileLimit = 64 * 1024 * 1024;
constexpr char kStorePrefix[] = "VaultrixData_";
constexpr char kStoreSuffix[] = ".PDB";

// The journal header as the database layer writes it: magic, then fields
// up to a CRC-32 over bytes 0 to 35 at offset 36. A journal whose magic
// was wiped belongs to a change that completed.
constexpr int32_t kJournalHeader = 40;
constexpr int32_t kJournalCrcAt = 36;
constexpr char kJournalMagic[] = "VeskJrn2";

struct Bytes {
    std::vector<uint8_t> data;
    ~Bytes() {
        if (!data.empty()) explicit_bzero(data.data(), data.size());
    }
};

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool read_file(const std::string& file, Bytes* out) {
    FileRef* ref = nullptr;
    if (FILE_Open(&ref, volDocuments, kStoreDir, file.c_str(), fileModeRead) != errNone) return false;
    const int32_t size = FILE_Size(ref);
    bool ok = size >= 0 && size <= kFileLimit;
    if (ok) {
        out->data.assign(size_t(size), 0);
        ok = size == 0 || FILE_Read(ref, out->data.data(), size) == size;
    }
    FILE_Close(&ref);
    return ok;
}

// Whether a journal beside the file holds a change that never completed.
bool journal_pending(const std::string& file) {
    const std::string name = file + "-journal";
    FileRef* ref = nullptr;
    if (FILE_OpenWorkFile(&ref, volDocuments, kStoreDir, name.c_str(), fileModeRead) != errNone)
        return false;
    uint8_t head[kJournalHeader] = {};
    const bool full = FILE_Read(ref, head, kJournalHeader) == kJournalHeader;
    FILE_Close(&ref);
    return full && std::memcmp(head, kJournalMagic, 8) == 0 &&
           dbase::crc32_update(0, head, kJournalCrcAt) == be32(head + kJournalCrcAt);
}

bool cipher_id_known(FourCC id) {
    static const FourCC kIds[] = {0,          FCC("!XO!"), FCC("!MD!"), FCC("!BF!"), FCC("!AE!"),
                                  FCC("$XO$"), FCC("$MD$"), FCC("$BF$"), FCC("$AE$")};
    return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

// What is wrong with the header text, or "" when it follows the grammar:
// name, caption, the layout tag and the labels in order. With the '!'
// form of encipherment everything after "#BT#" is enciphered.
std::string header_text_problem(const uint8_t* record, int32_t size, bool textEnciphered) {
    const uint8_t* text = record + kStoreHeadSize;
    const int32_t length = size - kStoreHeadSize;
    const std::string_view all(reinterpret_cast<const char*>(text), size_t(length));
    if (all.substr(0, 4) != "#NM#") return "header text does not begin with #NM#";
    const size_t bt = all.find("#BT#", 4);
    if (bt == std::string_view::npos) return "header text has no #BT#";
    if (all.substr(0, bt).find('\0') != std::string_view::npos) return "header text is cut short";
    if (textEnciphered) return "";
    const size_t nul = all.find('\0');
    if (nul == std::string_view::npos) return "header text has no end";
    const std::string_view t = all.substr(0, nul);
    const size_t fm = t.find("#FM#", bt);
    if (fm == std::string_view::npos || fm + 8 > t.size()) return "header text names no layout";
    if (SAFE_LayoutFieldCount(SAFE_LayoutFromText(std::string(t.substr(fm + 4, 4)).c_str())) == 0)
        return "header text names no valid layout";
    static const char* const kLabels[] = {"#L1#", "#L2#", "#L3#", "#L4#", "#L5#",
                                          "#L6#", "#L7#", "#L8#", "#L9#", "#LA#"};
    // Labels may be missing (readers take them as empty), but those present
    // must come in order.
    for (int i = 1; i < 10; ++i) {
        const size_t later = t.find(kLabels[i], fm + 8);
        const size_t earlier = t.find(kLabels[i - 1], fm + 8);
        if (later != std::string_view::npos && earlier != std::string_view::npos && later < earlier)
            return "header labels are out of order";
    }
    return "";
}

// Examines the database copy on the RAM disk; the problems found.
std::vector<std::string> database_problems(DbRef* db) {
    std::vector<std::string> problems;
    FourCC kind = 0, type = 0, creator = 0;
    if (DB_GetInfo(db, &kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &type,
                   &creator) != errNone ||
        kind != kDbKindPalm)
        return {"not a database file"};
    if (!SAFE_StoreTypeAccepted(type, creator) && !(type == kStoreTypeOld && creator == kStoreCreator))
        problems.push_back("not a data store (type or creator)");
    const Err structure = DB_CheckStructure(db);
    if (structure != errNone) {
        problems.push_back(structure == errDbDamaged ? "database header or record list is damaged"
                                                     : "not a readable database");
        return problems;
    }
    const uint16_t count = DB_RecordCount(db);
    if (count == 0) {
        problems.push_back("no header record");
        return problems;
    }
    Bytes rec;
    const int32_t size0 = DB_RecordSize(db, 0);
    rec.data.assign(size_t(size0), 0);
    if (size0 < kStoreHeadSize || DB_ReadRecord(db, 0, 0, size0, rec.data.data()) != errNone) {
        problems.push_back("header record is shorter than its head");
        return problems;
    }
    StoreHeader head{};
    SAFE_HeadUnpack(rec.data.data(), size0, &head);
    if (!cipher_id_known(head.cipherId)) problems.push_back("header names an unknown cipher");
    const bool enciphered = head.cipherId != 0;
    const std::string text = header_text_problem(rec.data.data(), size0,
                                                 enciphered && SAFE_CipherIdIsStoredForm(head.cipherId));
    if (!text.empty()) problems.push_back(text);
    // Enciphered entries cannot be read without their password.
    if (enciphered) return problems;
    for (uint16_t i = 1; i < count; ++i) {
        const int32_t size = DB_RecordSize(db, i);
        rec.data.assign(size_t(size), 0);
        EntrySpan spans[kEntryStrings];
        if (size <= 0 || DB_ReadRecord(db, i, 0, size, rec.data.data()) != errNone ||
            SAFE_EntrySpans(rec.data.data(), size, spans) < kEntryStrings ||
            spans[kEntryStrings - 1].offset + spans[kEntryStrings - 1].length >= size) {
            problems.push_back("entry " + std::to_string(i) + " does not hold eleven strings");
            break;
        }
        explicit_bzero(rec.data.data(), rec.data.size());
    }
    return problems;
}

// A copy of a store file on the RAM disk, opened as a database; the
// copy is overwritten with zeros and dropped when it goes (it may hold
// plain entries).
class RamCopy {
  public:
    // False when the file cannot be read or copied.
    bool load(const std::string& file) {
        if (!read_file(file, &bytes_)) return false;
        FileRef* ram = nullptr;
        if (FILE_Open(&ram, volRamDisk, kRamDir, kRamName, fileModeWrite) != errNone) return false;
        used_ = true;
        const int32_t size = int32_t(bytes_.data.size());
        const bool copied = size == 0 || FILE_Write(ram, bytes_.data.data(), size) == size;
        FILE_Close(&ram);
        return copied && FILE_Open(&db_, volRamDisk, kRamDir, kRamName, fileModeRead) == errNone;
    }
    DbRef* db() const { return db_; }
    ~RamCopy() {
        FILE_Close(&db_);
        if (!used_) return;
        FileRef* ram = nullptr;
        if (FILE_Open(&ram, volRamDisk, kRamDir, kRamName, fileModeReadWrite) == errNone) {
            std::fill(bytes_.data.begin(), bytes_.data.end(), 0);
            if (!bytes_.data.empty()) FILE_Write(ram, bytes_.data.data(), int32_t(bytes_.data.size()));
            FILE_Close(&ram);
        }
        FILE_Delete(volRamDisk, kRamDir, kRamName);
    }

  private:
    Bytes bytes_;
    DbRef* db_ = nullptr;
    bool used_ = false;
};

// The problems of one store file; empty when it is sound.
std::vector<std::string> check_file(const std::string& file) {
    std::vector<std::string> problems;
    if (journal_pending(file))
        problems.push_back("an unfinished change is pending in " + file + "-journal");
    RamCopy copy;
    if (!copy.load(file)) {
        problems.push_back("cannot be read");
        return problems;
    }
    for (std::string& p : database_problems(copy.db())) problems.push_back(p);
    return problems;
}

bool named_like_store(const std::string& name) {
    const size_t prefix = sizeof kStorePrefix - 1, suffix = sizeof kStoreSuffix - 1;
    return name.size() > prefix + suffix && name.compare(0, prefix, kStorePrefix) == 0 &&
           name.compare(name.size() - suffix, suffix, kStoreSuffix) == 0;
}

// Whether the file's database header names a store's type and creator,
// read as bytes: opening it as a database could roll a journal back.
bool typed_like_store(const char* name) {
    FileRef* ref = nullptr;
    if (FILE_Open(&ref, volDocuments, kStoreDir, name, fileModeRead) != errNone) return false;
    uint8_t ids[8] = {};
    const bool read = FILE_Seek(ref, 60, fileSeekStart) >= 0 && FILE_Read(ref, ids, 8) == 8;
    FILE_Close(&ref);
    const FourCC type = be32(ids), creator = be32(ids + 4);
    return read && creator == kStoreCreator &&
           (type == kStoreType || type == kStoreTypeSync || type == kStoreTypeOld);
}

// Every store file of the application folder: the files named as stores
// are named, and every file whose header says it is one.
std::vector<std::string> every_store_file() {
    std::vector<std::string> files;
    DirListing* listing = nullptr;
    if (FILE_DirOpen(&listing, volDocuments, kStoreDir) != errNone) return files;
    char name[kFileListNameMax];
    uint32_t attributes = 0;
    while (FILE_DirNext(listing, name, nullptr, nullptr, &attributes, nullptr) == errNone)
        if ((attributes & fileAttrDirectory) == 0 && (named_like_store(name) || typed_like_store(name)))
            files.push_back(name);
    FILE_DirClose(&listing);
    std::sort(files.begin(), files.end());
    return files;
}

// The store file a STORE argument names: a file of the application
// folder, else the display name read from a copy of each store file
// (exactly, else with A-Z folded). Reports and returns false for an
// unknown or ambiguous name.
bool resolve(const std::string& arg, std::string* out) {
    std::string wanted;
    if (!CLI_FromTerminal(arg, &wanted)) return CLI_Fail(kVerb, kCliFailed, "no store '%s'", arg.c_str()), false;
    std::string checked = wanted;
    if (FILE_CheckName(volDocuments, checked.data(), false) &&
        FILE_Exists(volDocuments, kStoreDir, wanted.c_str())) {
        *out = wanted;
        return true;
    }
    auto fold = [](std::string t) {
        for (char& c : t)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return t;
    };
    std::vector<std::string> exact, loose;
    for (const std::string& file : every_store_file()) {
        RamCopy copy;
        char name[kStoreInfoNameSize];
        if (!copy.load(file) || SAFE_StoreName(copy.db(), name, sizeof name) != 0) continue;
        if (name == wanted) exact.push_back(file);
        if (fold(name) == fold(wanted)) loose.push_back(file);
    }
    const std::vector<std::string>& found = !exact.empty() ? exact : loose;
    if (found.size() == 1) {
        *out = found[0];
        return true;
    }
    if (found.empty()) return CLI_Fail(kVerb, kCliFailed, "no store '%s'", arg.c_str()), false;
    std::string candidates;
    for (const std::string& f : found) candidates += (candidates.empty() ? "" : ", ") + f;
    CLI_Fail(kVerb, kCliFailed, "store name '%s' is ambiguous: %s", arg.c_str(), candidates.c_str());
    return false;
}

} // namespace

int CLI_Check(int argc, char** argv) {
    CliArgs args;
    if (!CLI_ParseArgs(kVerb, argc, argv, nullptr, 0, &args)) return kCliUsage;
    if (args.help) return CLI_Help(kHelp);
    CliLibrary library;
    if (!library.start()) return CLI_Fail(kVerb, kCliFailed, "cannot start the library");
    std::vector<std::string> files;
    if (args.positional.empty()) files = every_store_file();
    for (const std::string& arg : args.positional) {
        std::string file;
        if (!resolve(arg, &file)) return kCliFailed;
        files.push_back(file);
    }
    int unsound = 0;
    for (const std::string& file : files) {
        const std::vector<std::string> problems = check_file(file);
        std::string line = file + ": ";
        if (problems.empty()) line += "ok";
        for (size_t i = 0; i < problems.size(); ++i) line += (i == 0 ? "" : "; ") + problems[i];
        std::printf("%s\n", line.c_str());
        if (!problems.empty()) ++unsound;
    }
    if (unsound == 0) return kCliOk;
    return CLI_Fail(kVerb, kCliFailed, "%d of %d store files are not sound", unsound,
                    int(files.size()));
}
