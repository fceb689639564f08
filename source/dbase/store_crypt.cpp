// Enciphering and deciphering a whole data store under a password.
//
// The entries (records 1 to N) and the header record are converted inside
// one atomic operation of the database layer, so a failure or a crash at
// any write leaves the store entirely in its old state or entirely in its
// new one: a half-converted store would be lost data, since nothing marks
// which records were done.
#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/dbase/store_keys.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_password.h"
#include "source/safe/safe_settings.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/gui/alerts.h"
#include "vesk/plat_src/machine/harden.h"
#include "vesk/plat_src/security/encrypt.h"

#include <cstring>
#include <string.h>
#include <vector>

namespace {

// A byte buffer that is wiped before its memory is given back: it holds
// deciphered record bytes or key material.
struct WipedBytes {
    std::vector<uint8_t> bytes;
    ~WipedBytes() { wipe(); }
    void wipe() {
        if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
    }
    void resize(size_t n) {
        wipe();
        bytes.assign(n, 0);
    }
};

uint32_t load_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The open store, closed when it goes out of scope.
struct OpenStore {
    DbRef* db = nullptr;
    ~OpenStore() { FILE_Close(&db); }
};

// The cipher table resource: AESD 1 for AES, BLOW 1 for every other cipher.
struct CipherTables {
    ResEntry* handle = nullptr;
    const void* body = nullptr;
    explicit CipherTables(FourCC frameworkId) {
        const FourCC type = frameworkId == kEncAes ? FCC("AESD") : FCC("BLOW");
        body = RES_Get(&handle, type, 1);
    }
    ~CipherTables() { RES_Release(&handle); }
};

struct Conversion {
    bool encipher;
    FourCC id;      // the framework's '$' form
    uint16_t flags; // encFlagVariant or 0
    const uint32_t* key;
    const void* tables;
};

// Converts one record in place, piece by piece: the piece at byte offset k
// is keyed with offset k, as the framework does for whole databases.
Err convert_record(DbRef* db, uint16_t index, const Conversion& c, WipedBytes& record,
                   uint8_t* work) {
    const int32_t size = DB_RecordSize(db, index);
    if (size <= 0) return errNone;
    record.resize(size_t(size));
    Err err = DB_ReadRecord(db, index, 0, size, record.bytes.data());
    for (int32_t offset = 0; err == errNone && offset < size; offset += kEncPieceSize) {
        const int32_t length = size - offset < kEncPieceSize ? size - offset : kEncPieceSize;
        err = ENC_Crypt(c.encipher, record.bytes.data() + offset, length, work, kEncPieceSize, c.id,
                        c.key, uint32_t(offset), c.flags, c.tables);
    }
    if (err == errNone) err = DB_WriteRecord(db, index, 0, size, record.bytes.data());
    record.wipe();
    return err;
}

Err convert_entries(DbRef* db, const Conversion& c) {
    WipedBytes record, work;
    work.resize(kEncPieceSize);
    const uint16_t count = DB_RecordCount(db);
    for (uint16_t i = 1; i < count; ++i) {
        Err err = convert_record(db, i, c, record, work.bytes.data());
        if (err != errNone) return err;
    }
    return errNone;
}

// Rewrites record 0 with the new head; for a '!'-form id the header text
// after the first "#BT#" (searched from the text's fifth character) is
// converted too, under the header key, so the store's name stays readable
// while its caption, layout and labels do not.
Err rewrite_header(DbRef* db, const StoreHeader& head, FourCC storedId, const Conversion& c) {
    const int32_t size = DB_RecordSize(db, 0);
    if (size < kStoreHeadSize) return errFail;
    WipedBytes record;
    record.resize(size_t(size));
    Err err = DB_ReadRecord(db, 0, 0, size, record.bytes.data());
    if (err != errNone) return err;
    SAFE_HeadPack(&head, record.bytes.data());
    const int32_t from = kStoreHeadSize + 4;
    if (SAFE_CipherIdIsStoredForm(storedId) && size > from) {
        uint8_t* start = record.bytes.data() + from;
        const void* bt = memmem(start, size_t(size - from), "#BT#", 4);
        if (bt != nullptr) {
            const int32_t at = int32_t(static_cast<const uint8_t*>(bt) - record.bytes.data()) + 4;
            uint8_t headerKeyBytes[16];
            SAFE_SettingsHeaderKey(headerKeyBytes);
            SecretKey headerKey;
            for (int i = 0; i < 4; ++i) headerKey.words()[i] = load_be32(headerKeyBytes + 4 * i);
            explicit_bzero(headerKeyBytes, sizeof headerKeyBytes);
            err = ENC_Crypt(c.encipher, record.bytes.data() + at, size - at, nullptr, 0, c.id,
                            headerKey.words(), kHeaderPosition, encFlagVariant, c.tables);
            if (err != errNone) return err;
        }
    }
    return DB_WriteRecord(db, 0, 0, size, record.bytes.data());
}

// Converts entries and header as one all-or-nothing operation.
Err convert_store(DbRef* db, const StoreHeader& head, FourCC storedId, const Conversion& c) {
    Err err = DB_BeginAtomic(db);
    if (err != errNone) return storeCryptFailed;
    // A store whose id was written in the framework's '$' form by another
    // program is marked plain without running the cipher over its records.
    const bool skipEntries = !c.encipher && storedId == kEncAes;
    if (!skipEntries) err = convert_entries(db, c);
    if (err == errNone) err = rewrite_header(db, head, storedId, c);
    // The cipher's only failure (no work buffer) and every read or write
    // failure alike mean the store could not be rewritten.
    if (err != errNone) {
        DB_RollbackAtomic(db);
        return storeCryptFailed;
    }
    return DB_CommitAtomic(db) == errNone ? errNone : storeCryptFailed;
}

bool digest_equals(const uint32_t digest[4], const PasswordRecord& record) {
    return std::memcmp(digest, record.digest, sizeof record.digest) == 0;
}

// A store imported by sync into an installation without a global password
// may offer its password as the new global password.
void offer_global_adoption(const char* password, const uint32_t digest[4]) {
    SafePrefs& prefs = SAFE_Prefs();
    if (prefs.globalPassword.length != 0) return;
    if (GUI_Alert(FCC("SynI")) != 0) return;
    prefs.globalPassword.length = uint16_t(strnlen(password, 63));
    prefs.globalPassword.pad = 0;
    std::memcpy(prefs.globalPassword.digest, digest, sizeof prefs.globalPassword.digest);
    SAFE_GlobalAdopt(password);
}

} // namespace

uint16_t SAFE_StoreCrypt(int16_t direction, const char* file, FourCC cipherId,
                         const char* password, bool ownPassword) {
    // A store lies deciphered on disk from its decipherment to its next
    // encipherment. All that time it is held, so that another of our
    // programs can neither change it nor carry it plain to a sync target;
    // the hold is taken before the change so that none can slip in between.
    const bool decipher = direction == 0;
    bool held = false;
    if (decipher && file != nullptr) {
        const Err err = FILE_Hold(volDocuments, kStoreDir, file);
        if (err == errFileInUse) return storeCryptFailed;
        held = err == errNone;
    }
    const uint16_t result = SAFE_StoreCryptAt(volDocuments, kStoreDir, direction, file, cipherId,
                                              password, ownPassword, true);
    if (decipher && held && result != errNone) FILE_Release(volDocuments, kStoreDir, file);
    if (!decipher && result == errNone) FILE_Release(volDocuments, kStoreDir, file);
    return result;
}

uint16_t SAFE_StoreCryptAt(int16_t volume, const char* dir, int16_t direction, const char* file,
                           FourCC cipherId, const char* password, bool ownPassword,
                           bool mayAdopt) {
    const bool encipher = direction != 0;
    OpenStore store;
    if (file == nullptr || password == nullptr ||
        FILE_Open(&store.db, volume, dir, file, fileModeReadWrite) != errNone)
        return storeCryptFailed;
    StoreHeader head{};
    if (SAFE_HeaderRead(store.db, &head, nullptr, 0) != errNone) return storeCryptFailed;

    const uint16_t localLength = head.password.length;
    if (!encipher && !ownPassword && localLength > 0) return storeCryptLocalRefused;
    if (encipher ? head.cipherId != 0 : head.cipherId == 0) return storeCryptNothingToDo;
    if ((head.flags & storeNotProtected) != 0) return storeCryptNotProtected;

    SecretKey digest;
    if (SAFE_PasswordDigest(password, digest.words()) != errNone) return storeCryptFailed;
    if ((!encipher || localLength > 0) && !digest_equals(digest.words(), head.password))
        return storeCryptWrongPassword;

    const FourCC storedId = encipher ? SAFE_CipherIdStored(cipherId) : head.cipherId;
    const FourCC frameworkId = SAFE_CipherIdFramework(storedId);
    const bool mode2 = encipher || (head.flags & storeMode2) != 0;
    StoreHeader next = head;
    if (encipher) {
        std::memcpy(next.password.digest, digest.words(), sizeof next.password.digest);
        next.cipherId = storedId;
        next.flags |= storeMode2;
    } else {
        if (localLength == 0) std::memset(next.password.digest, 0, sizeof next.password.digest);
        next.cipherId = 0;
    }

    // Without its tables a block cipher would silently fall back to MDC
    // while the header names the block cipher: refuse instead.
    CipherTables tables(frameworkId);
    const bool blockCipher = frameworkId != kEncXor && frameworkId != kEncMdc &&
                             frameworkId != kEncNone && frameworkId != 0;
    if (blockCipher && tables.body == nullptr) return storeCryptFailed;
    SecretKey key;
    if (ENC_Digest(key.words(), password, 0, kStoreKeyRounds, kStoreKeyTag) != errNone)
        return storeCryptFailed;
    const Conversion c{encipher, frameworkId, uint16_t(mode2 ? encFlagVariant : 0), key.words(),
                       tables.body};
    const Err err = convert_store(store.db, next, storedId, c);
    // Only a store that is now plain under this password can lend it.
    if (mayAdopt && err == errNone && !encipher && localLength == 0 &&
        (head.flags & storeSyncImported) != 0)
        offer_global_adoption(password, digest.words());
    return err;
}
