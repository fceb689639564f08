/*
 * Opens a store of the application folder for a verb, reads entries and writes changes back. open
 * reads the header once to learn whether a local or the global password is needed, asks for it and
 * checks its digest, then calls openWith. For a plain store the working handle is the disk file
 * itself. An enciphered store is copied to a reserved file on the RAM disk, deciphered there and
 * used from that copy. Changes run as beginChange then commitChange; abandonChange or the
 * destructor rolls them back. A commit on the RAM copy enciphers it again and copies its records
 * into the disk file in one atomic step. closeAll overwrites and deletes the RAM copy and wipes
 * the header text.
 */
#include "source/cli/cli_store.h"

#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/safe/safe_password.h"
#include "source/safe/safe_view.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/file/resource.h"

#include <cstring>
#include <memory>
#include <string.h>
#include <vector>

namespace {

// The working copy's name on the RAM disk.
constexpr char kRamDir[] = "/";
// Every access uses this one fixed name for its working copy.
constexpr char kRamName[] = "vaultrix-cli-work.PDB";
// Room kept on the RAM disk beyond the store itself, so that the copy
// does not move (leaving deciphered bytes behind in freed memory) while
// entries are added.
constexpr int32_t kRamSpare = 1024 * 1024;
// Header texts are a few hundred characters; this leaves room for long
// labels written by other programs.
constexpr int32_t kHeaderTextMax = 8192;
// Chunk size for reserving, copying and overwriting the RAM copy.
constexpr int32_t kCopyChunk = 64 * 1024;
// A label as the record view reads it: 30 characters when edited, more
// when written by other programs.
constexpr int32_t kLabelRead = 64;

// A record's bytes, wiped when they go.
struct RecordBytes {
    // read wipes the old bytes before sizing the vector again. A record of size 0 counts as read
    // without calling DB_ReadRecord.
    std::vector<uint8_t> bytes;
    ~RecordBytes() { wipe(); }
    void wipe() {
        if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
    }
    bool read(DbRef* db, uint16_t index) {
        wipe();
        const int32_t size = DB_RecordSize(db, index);
        bytes.assign(size_t(size), 0);
        return size == 0 || DB_ReadRecord(db, index, 0, size, bytes.data()) == errNone;
    }
};

// The given password's digest must be computed and must equal all four stored words. The computed
// words are wiped in either case.
bool digest_matches(const char* password, const PasswordRecord& record) {
    uint32_t words[4];
    const bool same = SAFE_PasswordDigest(password, words) == errNone &&
                      std::memcmp(words, record.digest, sizeof words) == 0;
    explicit_bzero(words, sizeof words);
    return same;
}

// Writes the records of from into to, changing only what differs: sizes,
// bytes, attributes and unique ids; records beyond from's count removed.
Err copy_records(DbRef* from, DbRef* to) {
    const uint16_t count = DB_RecordCount(from);
    RecordBytes source, target;
    // Starts at index 0, so the header record is copied as well.
    for (uint16_t i = 0; i < count; ++i) {
        if (!source.read(from, i)) return errFileReadShort;
        const int32_t size = int32_t(source.bytes.size());
        Err err = errNone;
        // Records past the end of the target are inserted, and records of a different size are
        // resized. After this step the target has the source record's size at index i.
        if (i >= DB_RecordCount(to))
            err = DB_InsertRecords(to, i, size, 1, nullptr);
        else if (DB_RecordSize(to, i) != size)
            err = DB_ResizeRecord(to, i, size, nullptr);
        if (err != errNone) return err;
        if (size > 0) {
            if (!target.read(to, i)) return errFileReadShort;
            // Bytes are written only where they differ, so unchanged records are not rewritten.
            // Attributes and the unique id are copied for every record.
            if (target.bytes != source.bytes &&
                (err = DB_WriteRecord(to, i, 0, size, source.bytes.data())) != errNone)
                return err;
        }
        uint16_t flags = 0, category = 0;
        uint8_t uid[3] = {};
        if ((err = DB_RecordGetAttr(from, i, &flags, &category)) != errNone ||
            (err = DB_RecordSetAttr(to, i, &flags, &category)) != errNone ||
            (err = DB_RecordGetUniqueId(from, i, uid)) != errNone ||
            (err = DB_RecordSetUniqueId(to, i, uid)) != errNone)
            return err;
    }
    // The loop leaves the target with at least count records. For example, a target with 12
    // records and a source with 10 loses records 10 and 11.
    const uint16_t extra = uint16_t(DB_RecordCount(to) - count);
    return extra > 0 ? DB_RemoveRecords(to, count, extra, nullptr) : errNone;
}

bool all_digits(const std::string& text) {
    // At most five digits, so the std::stoi call in CLI_FindEntry cannot overflow; "00003" means
    // entry 3.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Lower-cases only the ASCII letters A to Z; every other byte is left unchanged.
std::string fold_az(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

} // namespace

// ---- CliStoreAccess --------------------------------------------------------

CliStoreAccess::~CliStoreAccess() {
    // An unfinished change is rolled back before the handles close, and the stored header is
    // zeroed.
    if (changing_) abandonChange();
    closeAll();
    explicit_bzero(&head_, sizeof head_);
}

// Closes everything first, so no handle or RAM copy outlives a failure. It then reports the
// message with the store's display name and returns the given status.
int CliStoreAccess::fail(int status, const char* message, const char* detail) {
    closeAll();
    const std::string name = CLI_ToTerminal(store_.name);
    if (detail != nullptr) return CLI_Fail(verb_, status, "%s '%s': %s", message, name.c_str(), detail);
    return CLI_Fail(verb_, status, "%s '%s'", message, name.c_str());
}

// text_ keeps the header text up to its terminator, and the temporary buffer is zeroed before it
// is freed.
bool CliStoreAccess::readHeader(DbRef* db) {
    auto text = std::make_unique<char[]>(kHeaderTextMax);
    if (SAFE_HeaderRead(db, &head_, text.get(), kHeaderTextMax) != errNone) return false;
    text_ = text.get();
    explicit_bzero(text.get(), kHeaderTextMax);
    return true;
}

int CliStoreAccess::openNamed(const std::string& arg, CliAccess access, bool passwordStdin) {
    CliStore store;
    if (!CLI_FindStore(verb_, arg, &store)) return kCliFailed;
    CliPasswords passwords(passwordStdin);
    return open(store, access, passwords);
}

int CliStoreAccess::open(const CliStore& store, CliAccess access, CliPasswords& passwords) {
    store_ = store;
    // Learn first whether a password is needed, and for which kind.
    DbRef* probe = nullptr;
    StoreHeader head{};
    if (FILE_Open(&probe, volDocuments, kStoreDir, store.file.c_str(), fileModeRead) != errNone)
        return fail(kCliFailed, "cannot open store");
    // The structure is checked before the header is read, so a damaged file is reported with its
    // file name and no password is asked for.
    const Err checked = DB_CheckStructure(probe);
    const bool readable = checked == errNone && SAFE_HeaderRead(probe, &head, nullptr, 0) == errNone;
    FILE_Close(&probe);
    if (!readable) return fail(kCliFailed, "damaged store file", store.file.c_str());
    // A store with neither a password digest nor a cipher opens without asking.
    if (head.password.length == 0 && head.cipherId == 0) return openWith(store, access, nullptr) == kCliOk
                                                                ? kCliOk
                                                                : fail(kCliFailed, "cannot read store");
    const std::string name = CLI_ToTerminal(store.name);
    // A store with its own digest asks for its own password. An enciphered store without one asks
    // for the global password.
    const std::string prompt = head.password.length > 0
                                   ? "Password for store '" + name + "': "
                                   : "Global password (store '" + name + "'): ";
    SecretText password;
    std::string error;
    if (!passwords.read(prompt, &password, &error)) return fail(kCliFailed, error.c_str());
    // A wrong password is rejected here, before any copy is made. openWith checks the digest again
    // against the header it reads.
    if (!digest_matches(password.text, head.password))
        return fail(kCliFailed, "wrong password for store");
    return openWith(store, access, password.text) == kCliOk ? kCliOk
                                                            : fail(kCliFailed, "cannot read store");
}

int CliStoreAccess::openWith(const CliStore& store, CliAccess access, const char* password) {
    closeAll();
    store_ = store;
    // Only changing access opens the file for writing.
    const int16_t mode = access == CliAccess::change ? fileModeReadWrite : fileModeRead;
    if (FILE_Open(&disk_, volDocuments, kStoreDir, store.file.c_str(), mode) != errNone ||
        DB_CheckStructure(disk_) != errNone || !readHeader(disk_)) {
        closeAll();
        return kCliFailed;
    }
    // A password is required whenever the header has a digest or a cipher. A null or wrong one
    // closes everything again.
    if ((head_.password.length != 0 || head_.cipherId != 0) &&
        (password == nullptr || !digest_matches(password, head_.password))) {
        closeAll();
        return kCliFailed;
    }
    // Kept so that writeBack can encipher the copy under the same password.
    password_.set(password);
    if (head_.cipherId == 0) {
        // For a plain store work_ and disk_ are the same handle, so closeAll closes it only once.
        work_ = disk_;
        return kCliOk;
    }
    cipher_ = head_.cipherId;
    // Copies the file, deciphers the RAM copy in place, opens it, and reads its header again,
    // which replaces head_ and text_ with the deciphered ones. The cipher id is saved first for
    // writeBack.
    if (copyToRam(disk_) != kCliOk ||
        SAFE_StoreCryptAt(volRamDisk, kRamDir, 0, kRamName, 0, password_.text, true, false) !=
            errNone ||
        FILE_Open(&work_, volRamDisk, kRamDir, kRamName, fileModeReadWrite) != errNone ||
        !readHeader(work_)) {
        closeAll();
        return kCliFailed;
    }
    // A reader needs the file no longer.
    if (access == CliAccess::read) FILE_Close(&disk_);
    return kCliOk;
}

int CliStoreAccess::copyToRam(DbRef* disk) {
    const int32_t size = FILE_Size(disk);
    // A store file with no size, or one whose size cannot be read, is not copied.
    if (size <= 0) return kCliFailed;
    FileRef* ram = nullptr;
    if (FILE_Open(&ram, volRamDisk, kRamDir, kRamName, fileModeWrite) != errNone) return kCliFailed;
    // Set as soon as the file exists, so closeAll overwrites and deletes it even if a later step
    // fails.
    onRam_ = true;
    // Reserve the room first: zeros up to the reserve, cut back afterwards
    // (the RAM disk keeps its memory when it shrinks).
    ramReserved_ = size * 2 + kRamSpare;
    std::vector<uint8_t> zeros(kCopyChunk, 0);
    bool ok = true;
    for (int32_t done = 0; ok && done < ramReserved_; done += kCopyChunk) {
        const int32_t n = ramReserved_ - done < kCopyChunk ? ramReserved_ - done : kCopyChunk;
        ok = FILE_Write(ram, zeros.data(), n) == n;
    }
    // The file is emptied and then receives exactly the store's bytes, cut to size bytes
    // afterwards.
    ok = ok && FILE_Truncate(ram, 0) == errNone;
    FILE_Seek(ram, 0, fileSeekStart);
    ok = ok && FILE_CopyRange(disk, ram, 0, 0, size, nullptr, kCopyChunk, nullptr) == errNone &&
         FILE_Truncate(ram, size) == errNone;
    FILE_Close(&ram);
    return ok ? kCliOk : kCliFailed;
}

int CliStoreAccess::beginChange() {
    // A change needs an open store and is refused for a view-only store. The atomic step runs on
    // work_, which is the RAM copy for an enciphered store.
    if (work_ == nullptr) return fail(kCliFailed, "store is not open");
    if ((head_.flags & storeViewOnly) != 0)
        return fail(kCliFailed, "view-only store is never changed:");
    if (DB_BeginAtomic(work_) != errNone) return fail(kCliFailed, "cannot change store");
    changing_ = true;
    return kCliOk;
}

void CliStoreAccess::abandonChange() {
    if (!changing_) return;
    // The flag is cleared first, so a later call or the destructor does nothing more.
    changing_ = false;
    if (work_ != nullptr) DB_RollbackAtomic(work_);
}

int CliStoreAccess::commitChange() {
    if (!changing_) return fail(kCliFailed, "no change to store");
    // Cleared before committing, so the destructor does not roll back after a failed commit. A
    // plain store is finished once work_ commits.
    changing_ = false;
    if (DB_CommitAtomic(work_) != errNone) return fail(kCliFailed, "cannot write store");
    return onRam_ ? writeBack() : kCliOk;
}

// Enciphers the working copy again under the store's password and cipher
// and makes the store file hold exactly its records, in one atomic step.
int CliStoreAccess::writeBack() {
    // The RAM copy is closed so it can be enciphered in place, then reopened read-only for
    // copying.
    FILE_Close(&work_);
    if (SAFE_StoreCryptAt(volRamDisk, kRamDir, 1, kRamName, cipher_, password_.text, true,
                          false) != errNone ||
        FILE_Open(&work_, volRamDisk, kRamDir, kRamName, fileModeRead) != errNone)
        return fail(kCliFailed, "cannot encipher store again; file unchanged:", store_.file.c_str());
    // Nothing plain may reach the file: the copy must say it is enciphered.
    StoreHeader check{};
    // If the copy's header still shows cipher id 0, nothing is written to the disk file.
    if (SAFE_HeaderRead(work_, &check, nullptr, 0) != errNone || check.cipherId == 0)
        return fail(kCliFailed, "cannot encipher store again; file unchanged:", store_.file.c_str());
    // disk_ is null when the store was opened for reading, because openWith closed it.
    if (disk_ == nullptr || DB_BeginAtomic(disk_) != errNone)
        return fail(kCliFailed, "cannot write store");
    // A failed copy is rolled back, so the disk file keeps its earlier records.
    if (copy_records(work_, disk_) != errNone) {
        DB_RollbackAtomic(disk_);
        return fail(kCliFailed, "cannot write store; file unchanged:", store_.file.c_str());
    }
    if (DB_CommitAtomic(disk_) != errNone) return fail(kCliFailed, "cannot write store");
    return kCliOk;
}

void CliStoreAccess::closeAll() {
    // work_ differs from disk_ only when it is the RAM copy.
    if (work_ != nullptr && work_ != disk_) FILE_Close(&work_);
    work_ = nullptr;
    FILE_Close(&disk_);
    if (onRam_) {
        // The copy held the store in the clear: overwrite all the memory it
        // used before it is given back.
        FileRef* ram = nullptr;
        if (FILE_Open(&ram, volRamDisk, kRamDir, kRamName, fileModeReadWrite) == errNone) {
            const int32_t size = FILE_Size(ram);
            // Overwrites the larger of the file's size and the reserve. For example, a
            // 1300000-byte copy with a 1248576-byte reserve gets 1300000 bytes of zeros.
            const int32_t wipe = size > ramReserved_ ? size : ramReserved_;
            std::vector<uint8_t> zeros(kCopyChunk, 0);
            FILE_Seek(ram, 0, fileSeekStart);
            for (int32_t done = 0; done < wipe; done += kCopyChunk)
                FILE_Write(ram, zeros.data(), wipe - done < kCopyChunk ? wipe - done : kCopyChunk);
            FILE_Close(&ram);
        }
        // The RAM copy is deleted even if it could not be opened for overwriting.
        FILE_Delete(volRamDisk, kRamDir, kRamName);
        onRam_ = false;
    }
    // Wipes the header text kept by readHeader.
    explicit_bzero(text_.data(), text_.size());
    text_.clear();
}

// ---- CliLayoutForm ---------------------------------------------------------

CliLayoutForm::~CliLayoutForm() { GUI_FormFree(&form_); }

bool CliLayoutForm::load(const char* headerText, bool viewOnly) {
    char layout[kLayoutTagSize];
    // Without a readable layout tag there is no form, and show then displays every field.
    if (SAFE_HeaderLayout(headerText, layout) != errNone) return false;
    FourCC editTag = 0, readTag = 0;
    SAFE_LayoutForms(SAFE_LayoutFromText(layout), &editTag, &readTag);
    const FourCC readForm = SAFE_FindLayoutForm(readTag);
    // A read form must exist even when the edit form is the one loaded.
    if (readForm == 0) return false;
    // A view-only store uses the read form, any other the edit form.
    const FourCC run = viewOnly ? readForm : SAFE_FindLayoutForm(editTag);
    if (run == 0 || GUI_FormAlloc(&form_) != errNone) return false;
    // Only the objects are wanted: which fields and lists the form has.
    const Rect parent{0, 0, 640, 400};
    if (GUI_FormParse(FCC("FORM"), form_, parent, nullptr, run, guiPassCreate | guiPassFlags, 100,
                      0, 0) != errNone) {
        GUI_FormFree(&form_);
        return false;
    }
    // The labels as the record view fills them in when it opens the form.
    for (int32_t n = 1; n <= kLabelCount; ++n) {
        FormObject* field = GUI_ObjectFind(form_, SAFE_ViewNumberedTag(FCC("Lab0"), n));
        if (field == nullptr) continue;
        char label[kLabelRead];
        SAFE_HeaderLabel(headerText, n, label, sizeof label);
        if (GUI_ControlSetText(field, 0, label) != errNone) {
            GUI_FormFree(&form_);
            return false;
        }
    }
    return true;
}

bool CliLayoutForm::hasList() const {
    // True only for a loaded form that has an object tagged "List".
    return form_ != nullptr && GUI_ObjectFind(form_, FCC("List")) != nullptr;
}

// ---- Entries ---------------------------------------------------------------

bool CLI_ReadEntry(DbRef* db, uint16_t index, std::string strings[kEntryStrings]) {
    RecordBytes rec;
    // Index 0 and indexes past the last record are refused.
    if (index == 0 || index >= DB_RecordCount(db) || !rec.read(db, index)) return false;
    EntrySpan spans[kEntryStrings] = {};
    // The spans start as zero, so any string without a span comes out empty.
    SAFE_EntrySpans(rec.bytes.data(), int32_t(rec.bytes.size()), spans);
    for (int32_t n = 0; n < kEntryStrings; ++n) {
        // The old contents are zeroed before assign may reuse or replace the storage.
        explicit_bzero(strings[n].data(), strings[n].size());
        strings[n].assign(reinterpret_cast<const char*>(rec.bytes.data()) + spans[n].offset,
                          size_t(spans[n].length));
    }
    return true;
}

void CLI_WipeStrings(std::string* strings, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Each string is zeroed and then emptied.
        explicit_bzero(strings[i].data(), strings[i].size());
        strings[i].clear();
    }
}

uint16_t CLI_FindEntry(const char* verb, DbRef* db, const std::string& arg) {
    const int32_t entries = int32_t(DB_RecordCount(db)) - 1;
    if (all_digits(arg)) {
        // An all-digit argument is always taken as a number, never as a title. "0" or a number
        // past the count fails, and the message gives the count.
        const int32_t n = std::stoi(arg);
        if (n >= 1 && n <= entries) return uint16_t(n);
        CLI_Fail(verb, kCliFailed, "no entry %s (the store has %d)", arg.c_str(), entries);
        return 0;
    }
    std::string wanted;
    // A title that cannot be converted from the terminal encoding matches no entry.
    if (!CLI_FromTerminal(arg, &wanted)) {
        CLI_Fail(verb, kCliFailed, "no entry '%s'", arg.c_str());
        return 0;
    }
    std::vector<uint16_t> exact, loose;
    const std::string key = fold_az(wanted);
    CliEntryTexts strings;
    for (int32_t i = 1; i <= entries; ++i) {
        if (!CLI_ReadEntry(db, uint16_t(i), strings.text)) continue;
        // An exact match also matches loosely. Exact matches win: with "Bank" as entry 1 and
        // "bank" as entry 2, "bank" gives 2, while "BANK" reports entries 1, 2 as ambiguous.
        if (strings[0] == wanted) exact.push_back(uint16_t(i));
        if (fold_az(strings[0]) == key) loose.push_back(uint16_t(i));
    }
    const std::vector<uint16_t>& found = !exact.empty() ? exact : loose;
    if (found.size() == 1) return found[0];
    if (found.empty()) {
        CLI_Fail(verb, kCliFailed, "no entry '%s'", arg.c_str());
        return 0;
    }
    std::string numbers;
    for (uint16_t n : found) numbers += (numbers.empty() ? "" : ", ") + std::to_string(n);
    CLI_Fail(verb, kCliFailed, "entry title '%s' is ambiguous: entries %s", arg.c_str(),
             numbers.c_str());
    // Every failure returns 0 after CLI_Fail has reported it under the caller's verb.
    return 0;
}
