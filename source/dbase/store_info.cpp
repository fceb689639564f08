// What the main screen reads of a store, and the start-up retyping of old
// stores.
#include "source/dbase/record_store.h"
#include "source/dbase/store.h"

#include <cstring>

namespace {

// The longest header text any store holds: a name, a caption and ten
// labels well inside this, so only damaged records are cut.
constexpr int32_t kHeaderTextMax = 2048;

// Retypes every DATA store in the application folder once; the number of
// stores retyped.
int32_t convert_pass() {
    int32_t converted = 0;
    for (const std::string& name : SAFE_StoreFiles(kStoreTypeOld)) {
        DbRef* db = nullptr;
        if (FILE_Open(&db, volDocuments, kStoreDir, name.c_str(), fileModeReadWrite) != errNone)
            continue;
        // Read again through the writer: the file may have changed meanwhile.
        FourCC type = 0;
        if (DB_GetInfo(db, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &type,
                       nullptr) == errNone &&
            type == kStoreTypeOld &&
            DB_SetInfo(db, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &kStoreType,
                       nullptr) == errNone)
            ++converted;
        FILE_Close(&db);
    }
    return converted;
}

// What SAFE_StoreInfo read of one store file.
struct StoreFacts {
    uint16_t result; // 0 named, 1 without #NM#
    char name[kStoreInfoNameSize];
    FourCC icon, cipherId;
    uint8_t viewOnly, global;
    int32_t entries;
};

// Reads the facts from the store file; false when it is no readable store.
bool read_facts(int16_t volume, const char* dir, const char* file, StoreFacts* out) {
    DbRef* db = nullptr;
    if (FILE_Open(&db, volume, dir, file, fileModeRead) != errNone) return false;
    FourCC kind = 0, type = 0, creator = 0;
    StoreHeader head{};
    char text[kHeaderTextMax];
    const bool ok = DB_GetInfo(db, &kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &type, &creator) == errNone &&
                    kind == kDbKindPalm && SAFE_StoreTypeAccepted(type, creator) &&
                    SAFE_HeaderRead(db, &head, text, sizeof text) == errNone;
    out->entries = int32_t(DB_RecordCount(db)) - 1;
    FILE_Close(&db);
    if (!ok) return false;
    out->icon = head.icon != 0 ? head.icon : FCC("@i00");
    out->cipherId = head.cipherId;
    out->viewOnly = (head.flags & storeViewOnly) != 0 ? 1 : 0;
    out->global = (head.flags & storeNotProtected) == 0 && head.password.length == 0 ? 1 : 0;
    out->result = SAFE_HeaderName(text, out->name, sizeof out->name) == errNone ? 0 : 1;
    return true;
}

// What was read of store files, by file stamp: the main screen asks for
// every store on every scan and for every visible row on every redraw, and
// a store whose file is unchanged is not opened again. Each file has one
// place, chosen by its inode; another file that needs the place takes it.
template <class Facts, int Slots> struct KnownFiles {
    struct Slot {
        FileStamp stamp;
        Facts facts;
        bool used;
    };
    Slot slots[Slots];

    Slot& place_of(const FileStamp& stamp) {
        return slots[(stamp.inode ^ (stamp.device << 7)) % Slots];
    }
    const Facts* find(const FileStamp& stamp) {
        const Slot& slot = place_of(stamp);
        return slot.used && slot.stamp == stamp ? &slot.facts : nullptr;
    }
    // Only a settled stamp is trusted (see FILE_StampSettled).
    void remember(const FileStamp& stamp, const Facts& facts) {
        if (FILE_StampSettled(stamp)) place_of(stamp) = Slot{stamp, facts, true};
    }
};

// More places than stores anybody keeps, so that a whole scan is kept.
constexpr int kKnownStores = 1021;
KnownFiles<StoreFacts, kKnownStores> knownInfo;
KnownFiles<StoreListFacts, kKnownStores> knownListing;

// Reads what the list shows of a store; false when it cannot be opened.
bool read_listing(int16_t volume, const char* dir, const char* file, StoreListFacts* out) {
    *out = StoreListFacts{};
    DbRef* db = nullptr;
    if (FILE_Open(&db, volume, dir, file, fileModeRead) != errNone) return false;
    if (DB_RecordCount(db) > 0) {
        out->hasRecords = true;
        SAFE_StoreCategoryGet(db, &out->category, &out->isPrivate);
        StoreHeader head{};
        char text[kHeaderTextMax];
        if (SAFE_HeaderRead(db, &head, text, sizeof text) == errNone) {
            SAFE_HeaderName(text, out->name, sizeof out->name);
            const char* layout = std::strstr(text, "#FM#");
            out->pageFlag = layout != nullptr && layout[4] == '!' ? 1 : 0;
        }
    }
    FILE_Close(&db);
    return true;
}

// Looks up or reads facts of one file; a file that cannot be read now (held
// by a writer, say) is not remembered: the next look tries again.
template <class Facts, class Known, class Read>
bool facts_of(Known& known, int16_t volume, const char* dir, const char* file, Facts* out,
              Read read) {
    FileStamp stamp;
    const bool stamped = FILE_GetStamp(volume, dir, file, &stamp);
    if (const Facts* found = stamped ? known.find(stamp) : nullptr) {
        *out = *found;
        return true;
    }
    if (!read(volume, dir, file, out)) return false;
    if (stamped) known.remember(stamp, *out);
    return true;
}

} // namespace


uint16_t SAFE_StoreInfo(int16_t volume, const char* dir, const char* file, char* name,
                        FourCC* icon, FourCC* cipherId, uint8_t* viewOnly, uint8_t* global,
                        int32_t* entries) {
    if (name != nullptr) name[0] = '\0';
    StoreFacts facts{};
    if (!facts_of(knownInfo, volume, dir, file, &facts, read_facts)) return 0xFFFF;
    if (icon != nullptr) *icon = facts.icon;
    if (cipherId != nullptr) *cipherId = facts.cipherId;
    if (viewOnly != nullptr) *viewOnly = facts.viewOnly;
    if (global != nullptr) *global = facts.global;
    if (entries != nullptr) *entries = facts.entries;
    if (name != nullptr) std::memcpy(name, facts.name, std::strlen(facts.name) + 1);
    return facts.result;
}

bool SAFE_StoreDamaged(int16_t volume, const char* dir, const char* file) {
    DbRef* db = nullptr;
    if (FILE_Open(&db, volume, dir, file, fileModeRead) != errNone) return false;
    FourCC kind = 0, type = 0, creator = 0;
    bool damaged = false;
    if (DB_GetInfo(db, &kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &type,
                   &creator) == errNone &&
        kind == kDbKindPalm && SAFE_StoreTypeAccepted(type, creator)) {
        StoreHeader head{};
        char text[kHeaderTextMax];
        damaged = SAFE_HeaderRead(db, &head, text, sizeof text) != errNone;
    }
    FILE_Close(&db);
    return damaged;
}

bool SAFE_StoreListing(int16_t volume, const char* dir, const char* file, StoreListFacts* out) {
    return facts_of(knownListing, volume, dir, file, out, read_listing);
}

std::vector<std::string> SAFE_StoreFiles(FourCC type) {
    std::vector<std::string> names;
    DirListing* listing = nullptr;
    if (FILE_DirOpen(&listing, volDocuments, kStoreDir) != errNone) return names;
    char name[kFileListNameMax];
    uint32_t attributes = 0;
    while (FILE_DirNext(listing, name, nullptr, nullptr, &attributes, nullptr) == errNone) {
        if ((attributes & fileAttrDirectory) != 0) continue;
        DbRef* db = nullptr;
        if (FILE_Open(&db, volDocuments, kStoreDir, name, fileModeRead) != errNone) continue;
        FourCC kind = 0, found = 0, creator = 0;
        const bool match = DB_GetInfo(db, &kind, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, &found, &creator) == errNone &&
                           kind == kDbKindPalm && found == type && creator == kStoreCreator;
        FILE_Close(&db);
        if (match) names.emplace_back(name);
    }
    FILE_DirClose(&listing);
    return names;
}

uint16_t SAFE_StoreName(DbRef* db, char* name, int32_t size) {
    if (name != nullptr && size > 0) name[0] = '\0';
    StoreHeader head{};
    char text[kHeaderTextMax];
    if (SAFE_HeaderRead(db, &head, text, sizeof text) != errNone) return 0xFFFF;
    if (name == nullptr || size <= 0) return SAFE_HeaderName(text, nullptr, 0) == errNone ? 0 : 1;
    return SAFE_HeaderName(text, name, size) == errNone ? 0 : 1;
}

int16_t SAFE_ConvertOldStores() {
    // A listing that changes while it is walked may report a store twice
    // or not at all; scanning again until a pass converts nothing (or as
    // many as the pass before) settles that.
    int32_t last = -1;
    for (;;) {
        const int32_t converted = convert_pass();
        if (converted == 0 || converted == last) break;
        last = converted;
    }
    return 0;
}
