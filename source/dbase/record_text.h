// What the records of a data store hold, as bytes and text.
//
// Record 0 of a store is its header: a 34-byte binary head (StoreHeader)
// followed by a tagged text that names the store, its memo caption, its
// layout and its ten field labels. Every further record is one entry: eleven
// NUL-terminated strings (the title, then fields 1 to 10) back to back.
//
// Everything here works on bytes and strings only; reading and writing the
// records of an open database is in record_store.h. Record bytes come from
// files that may have been damaged or written elsewhere, so every reader
// takes the record's size and never reads past it, and every output buffer
// comes with its size and is never overrun.
#pragma once

#include "source/safe/safe_prefs.h"
#include "vesk/common/errors.h"

// ---- Store database identity ---------------------------------------------

constexpr FourCC kStoreType = FCC("Data");
constexpr FourCC kStoreCreator = FCC("VxRb");
// Older stores, retyped at start-up.
constexpr FourCC kStoreTypeOld = FCC("DATA");
// Stores kept by the sync engine; the header reader accepts them too.
constexpr FourCC kStoreTypeSync = FCC("CsL2");

// ---- The 34-byte head of record 0 ------------------------------------------

constexpr int32_t kStoreHeadSize = 34;
// The head is packed as 4, 4, 4, 2, 2, 4 x 4 and 1 bytes; byte 33 is a pad
// that is always written as zero.
constexpr int32_t kStoreHeadPacked = 33;

// Flag bits of StoreHeader::flags.
constexpr uint32_t storeViewOnly = 0x01;     // read-only layout, never written back
constexpr uint32_t storeNotProtected = 0x02; // never enciphered, no local password
constexpr uint32_t storeMode2 = 0x04;        // enciphered in mode 2 at least once
constexpr uint32_t storeNeedsSort = 0x08;    // entries to be re-sorted on next open
constexpr uint32_t storeSyncImported = 0x10; // newly imported by sync
// Bits the sync engine compares between two copies of a store.
constexpr uint32_t storeSyncCompareMask = 0xE2;

// The head of record 0 in memory. The password record's digest holds its
// four 32-bit words in host byte order, as in SafePrefs, so the two can be
// compared byte for byte.
struct StoreHeader {
    FourCC cipherId;   // 0 = plain; the '!' form as stored
    FourCC icon;       // '@i00'..'@i41'; 0 = default
    uint32_t flags;    // store... bits above
    PasswordRecord password;
    uint8_t encStatus; // never changed by this program
};

// Unpacks the head from the first bytes of record 0. Returns 0, or 0xFFFF
// (head cleared) when size is below 34.
Err SAFE_HeadUnpack(const uint8_t* record, int32_t size, StoreHeader* head);

// Packs the head into the 34-byte block out (byte 33 zero).
void SAFE_HeadPack(const StoreHeader* head, uint8_t out[kStoreHeadSize]);

// ---- Cipher ids ----------------------------------------------------------

// The stored ('!') form of a cipher framework id: "$BF$" becomes "!BF!".
// Ids of any other shape (0, already '!' form) come back unchanged.
FourCC SAFE_CipherIdStored(FourCC id);

// The cipher framework's ('$') form of an id read from a header: "!BF!"
// becomes "$BF$"; a '$' form or 0 comes back unchanged.
FourCC SAFE_CipherIdFramework(FourCC id);

// True when id is a '!'-form id (both its first and last byte are '!').
bool SAFE_CipherIdIsStoredForm(FourCC id);

// ---- Tag extraction and the header text ----------------------------------

// Tag extraction. Finds startTag in text (an empty or null startTag means
// the value begins at the text's start) and copies the value that follows
// it, up to the first endTag at or after the value's start (or to the end
// of the text), into out: at most maxLen - 1 characters and a NUL. out may
// be null (nothing is copied); maxLen below 1 copies nothing.
// Returns a pointer to the end tag in text, or to the text's terminating NUL
// when the end tag is absent; null when startTag is absent, in which case
// out is set empty.
const char* SAFE_TagExtract(int32_t maxLen, const char* text, const char* startTag, char* out,
                            const char* endTag);

// Copies the header text of record 0 (the bytes from offset 34 to the first
// NUL, or to the record's end when a damaged record has no NUL) into out
// with a NUL, cut to outSize - 1 characters. Returns the number of
// characters of the full text (which may exceed what was copied), or -1
// when the record is shorter than the head.
int32_t SAFE_HeaderTextFrom(const uint8_t* record, int32_t size, char* out, int32_t outSize);

constexpr int32_t kStoreNameEdit = 31;  // longest name the details dialog takes
constexpr int32_t kCaptionEdit = 10;    // longest memo caption when edited
constexpr int32_t kLabelEdit = 30;      // longest field label when edited
constexpr int32_t kLabelCount = 10;
constexpr int32_t kLayoutTagSize = 5;   // four characters and a NUL

// The store's display name: the text between "#NM#" and "#BT#", cut to
// outSize - 1 characters. Returns 0, or 0xFFFF with out empty when the text
// has no "#NM#".
Err SAFE_HeaderName(const char* text, char* out, int32_t outSize);

// The memo button caption: between "#BT#" and "#FM#". 0 or 0xFFFF as above.
Err SAFE_HeaderCaption(const char* text, char* out, int32_t outSize);

// The layout tag: the four characters after the first "#FM#", into a
// 5-byte out. Returns 0, or 0xFFFF with out empty when there is no "#FM#"
// or fewer than four characters follow it.
Err SAFE_HeaderLayout(const char* text, char out[kLayoutTagSize]);

// Field label n (1 to 10): from "#L<n>#" to the next label's tag ("#LA#"
// ends label 9; label 10 runs to "#END#", in practice to the text's end).
// Returns 0, or 0xFFFF with out empty when the label's tag is absent or n is
// out of range.
Err SAFE_HeaderLabel(const char* text, int32_t n, char* out, int32_t outSize);

// Composes "#NM#<name>#BT#<caption><rest>", rest being the old text from
// its "#FM#" on (null or empty for none). Writes at most outSize - 1
// characters and a NUL (out may be null to measure). Returns the length of
// the whole composition.
int32_t SAFE_HeaderComposeName(char* out, int32_t outSize, const char* name, const char* caption,
                               const char* rest);

// The part of an old header text that name-and-caption changes keep: a
// pointer to its first "#FM#", or to its terminating NUL when there is none.
const char* SAFE_HeaderRest(const char* text);

// Composes the old text up to and including the four layout characters
// after "#FM#", followed by "#L1#<label 1>" ... "#LA#<label 10>". A null
// label is written empty. out may be null to measure. Returns the length of
// the whole composition, or -1 (out untouched) when the old text has no
// "#FM#" with four characters after it.
int32_t SAFE_HeaderComposeLabels(char* out, int32_t outSize, const char* oldText,
                                 const char* const labels[kLabelCount]);

// ---- Layout tags ---------------------------------------------------------

// True for a page layout (first character '!').
bool SAFE_LayoutIsPage(FourCC layout);
// Number of fields of a layout: its last character '1'..'9', or 'A'/'a' for
// ten; 0 for anything else.
int32_t SAFE_LayoutFieldCount(FourCC layout);
// The editable form's tag (letters upper case) and the read-only form's tag
// (letters lower case); either out may be null.
void SAFE_LayoutForms(FourCC layout, FourCC* editable, FourCC* readOnly);
// Packs the four characters of a layout text into a FourCC (0 when the text
// is shorter than four characters).
FourCC SAFE_LayoutFromText(const char* text);

// ---- Entry records -------------------------------------------------------

constexpr int32_t kEntryStrings = 11;
constexpr int32_t kTitleEdit = 31;
constexpr int32_t kFieldEdit = 4000;

// Byte range of one string of an entry record.
struct EntrySpan {
    int32_t offset;
    int32_t length; // without its NUL
};

// Finds the eleven strings of an entry record. Each string ends at its NUL;
// a record that ends before its eleventh string (none are written so, but
// records come from outside) gives empty strings for the missing ones, and a
// last string without NUL runs to the record's end. Returns the number of
// strings actually present (0..11).
int32_t SAFE_EntrySpans(const uint8_t* record, int32_t size, EntrySpan spans[kEntryStrings]);

// Copies string n (0 the title, 1..10 the fields) of an entry record into
// out, cut to outSize - 1 characters. Returns the full length of the string
// (0 for a string the record does not hold), or -1 for n out of range.
int32_t SAFE_EntryField(const uint8_t* record, int32_t size, int32_t n, char* out,
                        int32_t outSize);

// Size of the entry record of these eleven strings: their lengths plus 11.
// A null string counts as empty.
int32_t SAFE_EntrySize(const char* const strings[kEntryStrings]);

// Writes the entry record of the eleven strings (each followed by its NUL)
// into out. Returns its size, or -1 (out untouched) when outSize is too
// small.
int32_t SAFE_EntryCompose(const char* const strings[kEntryStrings], uint8_t* out,
                          int32_t outSize);

// Builds an entry record from a hash-separated line ("title#f1#...#f10"):
// every '#' becomes a NUL and the final NUL is kept. A line with fewer than
// ten '#' is completed with empty strings so the record always holds eleven.
// out may be null to measure. Returns the record's size, or -1 (out
// untouched) when out is given and outSize is too small.
int32_t SAFE_EntryFromHashText(const char* text, uint8_t* out, int32_t outSize);

// A new empty entry: title and its NUL followed by eleven NUL bytes (one
// more empty string than needed; readers stop after eleven). out may be
// null to measure. Returns the size, or -1 when outSize is too small.
int32_t SAFE_EntryNewEmpty(const char* title, uint8_t* out, int32_t outSize);

// The entry compare: titles (first strings, each ending at its NUL or at
// the record's end) compared with A-Z folded to a-z and every other byte by
// its unsigned value; a shorter title sorts before a longer one with the
// same beginning. Negative, 0 or positive.
int16_t SAFE_EntryCompare(const uint8_t* a, int32_t aSize, const uint8_t* b, int32_t bSize);

// ---- Record attributes that carry meaning -----------------------------------

// Record 0's category is the store's category on the main screen; record
// 0's secret attribute marks a private store.
constexpr uint16_t kStoreCategoryCount = 16;
// Entry records use category 0, except the entry that has just been
// renamed, which keeps this category for the length of one sort.
constexpr uint16_t kEntryCategoryPlain = 0;
constexpr uint16_t kEntryCategoryRenamed = 1;
// Template records: category 1 marks a built-in template.
constexpr uint16_t kTemplateCategoryBuiltIn = 1;
