// The decisions the sync engine leaves to the safe: whether two copies of a
// store may be merged, whether a changed header or a store of another
// device is taken, and how much of the other devices' changes a run takes.
#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_sync.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/gui/alerts.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/forms.h"
#include "vesk/plat_src/security/encrypt.h"
#include "vesk/vesk_src/utils/cardsync.h"

#include <cstring>
#include <vector>

namespace {

// Byte ranges of a stored header record that must agree between two copies.
constexpr int32_t kHeadCipher = 0;       // bytes 0..3: cipher id
constexpr int32_t kHeadFlags = 8;        // bytes 8..11: flags, big-endian
constexpr int32_t kHeadPassword = 12;    // bytes 12..31: PasswordRecord
constexpr int32_t kHeadEncStatus = 32;   // byte 32: encryption status
constexpr int32_t kHeadMinimum = 34;     // a shorter record 0 is no header

// Buttons of SynH and SynM.
constexpr int32_t kAnswerImport = 0;
constexpr int32_t kAnswerAll = 1;
constexpr int32_t kAnswerNone = 2;
// Buttons of SynE.
constexpr int32_t kAnswerChangeCipher = 0;
constexpr int32_t kAnswerSkipFile = 2;

SafeSyncRun* run_of(uintptr_t data) { return reinterpret_cast<SafeSyncRun*>(data); }


std::vector<uint8_t> read_record(DbRef* db, uint16_t index) {
    const int32_t size = DB_RecordSize(db, index);
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    if (size > 0 && DB_ReadRecord(db, index, 0, size, bytes.data()) != errNone) bytes.clear();
    return bytes;
}

bool same_bytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t from,
                int32_t count) {
    return std::memcmp(a.data() + from, b.data() + from, size_t(count)) == 0;
}

// The main form's line for the first thing that keeps the two heads apart,
// or null when nothing does.
const char* mismatch_tag(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (!same_bytes(a, b, kHeadPassword, kHeadEncStatus - kHeadPassword)) return "$Hd1";
    if (a[kHeadEncStatus] != b[kHeadEncStatus]) return "$Hd2";
    if (!same_bytes(a, b, kHeadCipher, 4)) return "$Hd3";
    if (!same_bytes(a, b, kHeadFlags, 3) ||
        ((a[kHeadFlags + 3] ^ b[kHeadFlags + 3]) & storeSyncCompareMask) != 0)
        return "$Hd4";
    return nullptr;
}

// Replaces the text of a's header record by b's, keeping a's 34-byte head.
void take_header_text(DbRef* a, uint16_t ia, const std::vector<uint8_t>& remote) {
    const int32_t size = int32_t(remote.size());
    if (DB_ResizeRecord(a, ia, size, nullptr) != errNone) return;
    DB_WriteRecord(a, ia, kHeadMinimum, size - kHeadMinimum, remote.data() + kHeadMinimum);
}

// Whether to take the other device's header text, asking unless an answer
// holds for the rest of the file.
bool header_text_wanted(SafeSyncRun* run, const char* file, const char* user) {
    if (run->decision == syncDecisionAll) return true;
    if (run->decision == syncDecisionNone) return false;
    const int32_t answer = GUI_AlertCustom(FCC("SynH"), 0, file, user);
    if (answer == kAnswerAll) run->decision = syncDecisionAll;
    if (answer == kAnswerNone) run->decision = syncDecisionNone;
    return answer == kAnswerImport || answer == kAnswerAll;
}

// The middle two characters of a cipher id, which are the same in the
// stored ('!') and the framework ('$') form.
uint32_t cipher_core(FourCC id) { return (id >> 8) & 0xFFFF; }

// The cipher list position and name of the cipher with this id; -1 when
// the list has none.
int16_t find_cipher(FourCC stored, char* name) {
    for (int16_t i = 0;; ++i) {
        FourCC id = 0;
        char candidate[kEncNameSize] = "";
        if (ENC_CipherInfo(i, candidate, &id, nullptr, nullptr, 0) != i + 1) return -1;
        if (id != 0 && cipher_core(id) == cipher_core(stored)) {
            STR_CopyN(name, candidate, kEncNameSize);
            return i;
        }
    }
}

// A store enciphered with another cipher than the preferred one can only
// be shared when the user switches. False when the user skips the file.
bool cipher_accepted(const StoreHeader& head, const char* displayName, bool unattended) {
    if (head.cipherId == 0 ||
        cipher_core(head.cipherId) == cipher_core(SAFE_StorePreferredCipher()))
        return true;
    // Without a window nobody is asked: the store comes in with its own
    // cipher and the preferences stay as they are.
    if (unattended) return true;
    char name[kEncNameSize] = "";
    const int16_t position = find_cipher(head.cipherId, name);
    if (position < 0) return true;
    const int32_t answer = GUI_AlertCustom(FCC("SynE"), 0, displayName, name);
    if (answer == kAnswerChangeCipher) SAFE_Prefs().cipherIndex = uint16_t(position);
    return answer != kAnswerSkipFile;
}

// Whether to import a new store, asking unless an answer holds for the
// rest of the import step.
bool store_wanted(SafeSyncRun* run, const char* name, const char* file, const char* device) {
    if (run->decision == syncDecisionAll) return true;
    if (run->decision == syncDecisionNone) return false;
    const int32_t answer = GUI_AlertCustom(FCC("SynM"), 0, name, file, device);
    if (answer == kAnswerAll) run->decision = syncDecisionAll;
    if (answer == kAnswerNone) run->decision = syncDecisionNone;
    return answer == kAnswerImport || answer == kAnswerAll;
}

// Marks the other device's copy as newly imported, so that the copies made
// from it carry the mark.
void mark_imported(DbRef* db) {
    StoreHeader head{};
    if (SAFE_HeaderRead(db, &head, nullptr, 0) != errNone) return;
    head.flags |= storeSyncImported;
    SAFE_HeadWrite(db, &head);
}

// The string of the main form's resource, for a sync without a window:
// the form is read for its objects and texts only, never laid out or shown.
std::string main_string_unopened(FourCC id) {
    Form* form = nullptr;
    if (GUI_FormAlloc(&form) != errNone) return "";
    std::string text;
    const Rect none{0, 0, 0, 0};
    if (GUI_FormParse(FCC("FORM"), form, none, nullptr, FCC("Main"),
                      guiPassCreate | guiPassTexts, 100, 0, 0) == errNone) {
        FormObject* o = GUI_ObjectFind(form, id);
        if (o != nullptr && GUI_ControlText(o) != nullptr) text = GUI_ControlText(o);
    }
    GUI_FormFree(&form);
    return text;
}

} // namespace

std::string SAFE_SyncMainString(const char* tag) {
    if (tag == nullptr || std::strlen(tag) != 4) return "";
    const FourCC id = FourCC(uint8_t(tag[0])) << 24 | FourCC(uint8_t(tag[1])) << 16 |
                      FourCC(uint8_t(tag[2])) << 8 | FourCC(uint8_t(tag[3]));
    if (Form* main = GUI_FormFind(static_cast<int32_t>(FCC("Main")))) {
        FormObject* o = GUI_ObjectFind(main, id);
        return o != nullptr ? GUI_ControlText(o) : "";
    }
    return main_string_unopened(id);
}

uint32_t SAFE_SyncHeaderCheck(DbRef* a, DbRef* b, uint16_t ia, uint16_t ib, const char* file,
                              const char* user, FourCC pair, uintptr_t data) {
    SafeSyncRun* run = run_of(data);
    const std::vector<uint8_t> local = read_record(a, ia);
    const std::vector<uint8_t> remote = read_record(b, ib);
    if (int32_t(local.size()) < kHeadMinimum || int32_t(remote.size()) < kHeadMinimum) return 0;
    const bool current = pair == kSyncPairL1R1;
    if (const char* tag = mismatch_tag(local, remote)) {
        if (current && run != nullptr) {
            char line[512] = "";
            STR_Printf(line, sizeof line, SAFE_SyncMainString(tag).c_str(), file ? file : "",
                       user ? user : "");
            SAFE_SyncLog(run, line);
            ++run->errors;
        }
        return 0;
    }
    const bool textDiffers =
        local.size() != remote.size() ||
        std::memcmp(local.data() + kHeadMinimum, remote.data() + kHeadMinimum,
                    local.size() - kHeadMinimum) != 0;
    if (current && textDiffers && run != nullptr && header_text_wanted(run, file, user))
        take_header_text(a, ia, remote);
    return 1;
}

Err SAFE_SyncChanged(DbRef* db, uint16_t, uintptr_t) {
    StoreHeader head{};
    if (Err err = SAFE_HeaderRead(db, &head, nullptr, 0)) return err;
    head.flags |= storeNeedsSort;
    return SAFE_HeadWrite(db, &head);
}

int32_t SAFE_SyncNewStore(int16_t volume, const char* folder, const char* file,
                          const char* device, uint32_t, uintptr_t data, FourCC*) {
    SafeSyncRun* run = run_of(data);
    char name[kStoreInfoNameSize] = "";
    SAFE_StoreInfo(volume, folder, file, name, nullptr, nullptr, nullptr, nullptr, nullptr);
    DbRef* db = nullptr;
    if (FILE_Open(&db, volume, folder, file, fileModeRead) != errNone) return -1;
    FourCC creator = 0;
    StoreHeader head{};
    const bool readable = DB_GetInfo(db, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, &creator) == errNone;
    const bool hasHeader =
        DB_RecordCount(db) > 0 && SAFE_HeaderRead(db, &head, nullptr, 0) == errNone;
    FILE_Close(&db);
    if (!readable || creator != kStoreCreator) return -1;
    if (hasHeader && !cipher_accepted(head, name, run != nullptr && run->unattended)) return -1;
    if (run != nullptr) {
        SAFE_SyncLog(run, SAFE_SyncMainString("$Fil") + file + SAFE_SyncMainString("$Nam") + name +
                              "\n");
        if (!store_wanted(run, name, file, device)) return -1;
    }
    // The mark is set only once the store is taken, so that a store the
    // user passes over leaves the other device's copy untouched.
    if (hasHeader && FILE_Open(&db, volume, folder, file, fileModeReadWrite) == errNone) {
        mark_imported(db);
        FILE_Close(&db);
    }
    return 0;
}

FourCC SAFE_SyncPolicy(FourCC query, DbRef*, int32_t, DbRef*, int32_t, const char*, const char*,
                       uintptr_t data) {
    const SyncChoice* settings = reinterpret_cast<const SyncChoice*>(data);
    const int16_t mode = settings->mode;
    if (query == kSyncQueryFile) return mode == syncModeExit ? kSyncNone : 0;
    if (query == kSyncQueryUser) {
        if (mode == syncModeExit) return kSyncNone;
        return settings->force ? kSyncQueryUser : 0;
    }
    if (mode == syncModeAll) return kSyncAll;
    if (mode == syncModeNone) return kSyncNone;
    return 0;
}
