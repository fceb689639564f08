// Data stores as a whole: naming and creating a store from a template, its
// info and name, the details dialog, enciphering and deciphering a whole
// store under a password, and the start-up retyping of old stores.
#pragma once

#include "source/dbase/record_text.h"
#include "vesk/plat_src/file/dbase.h"

#include <string>
#include <vector>

// Stores and the template database live in the application folder of the
// documents volume.
constexpr char kStoreDir[] = "!";

// Results of SAFE_StoreCrypt besides 0 (done) and the cipher framework's
// own errors.
constexpr uint16_t storeCryptLocalRefused = 0xFFFB;   // global password, local store
constexpr uint16_t storeCryptWrongPassword = 0xFFFC;
constexpr uint16_t storeCryptNotProtected = 0xFFFD;
constexpr uint16_t storeCryptNothingToDo = 0xFFFE;
constexpr uint16_t storeCryptFailed = 0xFFFF;

// The size of the name buffer SAFE_StoreInfo fills: 48 characters and a NUL.
constexpr int32_t kStoreInfoNameSize = 49;

// Reads what the main screen shows of a store. Every out pointer may be
// null; name takes kStoreInfoNameSize bytes. 0 success, 1 when the
// header has no #NM#, 0xFFFF when the file cannot be opened, is not of type
// Data or CsL2, or has another creator than VxRb.
uint16_t SAFE_StoreInfo(int16_t volume, const char* dir, const char* file, char* name,
                        FourCC* icon, FourCC* cipherId, uint8_t* viewOnly, uint8_t* global,
                        int32_t* entries);

// What the main screen's list shows of a store file: whether it has records
// at all, the category and private mark of record 0, the display name (at
// most 31 characters) and whether its layout is a page layout (the tag
// after #FM# begins with '!').
struct StoreListFacts {
    bool hasRecords;
    uint16_t category;
    bool isPrivate;
    char name[32];
    uint16_t pageFlag;
};

// True when the file opens and is a database of a store's type and
// creator, but its record list or header record cannot be read: a store
// that is damaged rather than busy or foreign.
bool SAFE_StoreDamaged(int16_t volume, const char* dir, const char* file);

// Reads the list facts of a store file into *out (cleared first). Like
// SAFE_StoreInfo it remembers them by the file's stamp, so an unchanged
// store is not opened again. False when the file cannot be opened.
bool SAFE_StoreListing(int16_t volume, const char* dir, const char* file, StoreListFacts* out);

// The display name of an open store (at most size - 1 characters). 0, 1
// when there is no #NM#, 0xFFFF when record 0 cannot be read.
uint16_t SAFE_StoreName(DbRef* db, char* name, int32_t size);

// Creates a store from template record templateIndex (-1: the user chooses
// in the template chooser, and the new store is opened). 0 success, -1
// failure (the half-made file is deleted).
int16_t SAFE_StoreCreate(int16_t templateIndex, FourCC icon, uint32_t flags,
                         const char* presetName, const char* items);

// The details dialog on store file (createMode 1 finishes a new store; a
// preset name skips the dialog). 0 when the header was rewritten, -1
// otherwise. changed (may be null) tells whether name, category or privacy
// changed.
int16_t SAFE_StoreDetails(const char* file, int16_t createMode, const char* presetName,
                          bool* changed);

// Enciphers (direction 1, with cipherId) or deciphers (direction 0) store
// file as a whole under password; ownPassword is 1 when the password is the
// store's own local password or was checked against it. 0 or one of the
// storeCrypt... results, or the cipher framework's error.
uint16_t SAFE_StoreCrypt(int16_t direction, const char* file, FourCC cipherId,
                         const char* password, bool ownPassword);

// SAFE_StoreCrypt on a store file in dir of volume (a working copy on the
// RAM disk, say). mayAdopt false never offers the password of a store
// imported by sync as the global password, so nothing is asked.
uint16_t SAFE_StoreCryptAt(int16_t volume, const char* dir, int16_t direction, const char* file,
                           FourCC cipherId, const char* password, bool ownPassword,
                           bool mayAdopt);

// The file names of the databases of type and creator VxRb in the
// application folder, listed before the caller changes any of them.
std::vector<std::string> SAFE_StoreFiles(FourCC type);

// Retypes stores of the old type DATA to Data. Always 0.
int16_t SAFE_ConvertOldStores();

// The cipher the user prefers for enciphering: the cipher framework's id
// at the SafePrefs cipher index, "$XO$" when the index names none.
FourCC SAFE_StorePreferredCipher();
