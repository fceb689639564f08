// Reading and writing the records of an open data store: the header record
// (record 0), the entry records (1 to N), their order and the record
// attributes that carry meaning. The texts themselves are in record_text.h.
//
// Results follow the application's convention: 0 for success, 0xFFFF for a
// store record that is missing or not what it should be, or the database
// layer's error.
// A store whose record list is damaged gives errDbDamaged from every
// operation here: its records are never read as missing or blank, and
// nothing is written into it.
#pragma once

#include "source/dbase/record_text.h"
#include "vesk/plat_src/file/dbase.h"

// True for the type and creator of a data store the header reader accepts
// ("Data" or the sync engine's "CsL2", creator "VxRb").
bool SAFE_StoreTypeAccepted(FourCC type, FourCC creator);

// Reads the head of record 0 into head and its text into text (cut to
// textSize - 1 characters; text may be null). 0; 0xFFFF when the store has
// no record 0 or it is shorter than the head (head cleared, text empty);
// a database error.
Err SAFE_HeaderRead(DbRef* db, StoreHeader* head, char* text, int32_t textSize);

// Writes record 0 as the head followed by text and its NUL, resizing the
// record first (or creating it when the store has no records). A change of
// size happens all-or-nothing together with the write. 0 or a database
// error.
Err SAFE_HeaderWrite(DbRef* db, const StoreHeader* head, const char* text);

// Rewrites only the 34-byte head of record 0. 0; 0xFFFF when record 0 is
// missing or shorter than the head; a database error.
Err SAFE_HeadWrite(DbRef* db, const StoreHeader* head);

// Reads entry index (1 to N): string n goes into out[n] (outSizes[n] bytes,
// cut and always terminated); a null out[n] skips that string. A record
// with fewer than eleven strings reads empty strings for the rest.
// 0; 0xFFFF for index 0 or an index beyond the records; a database error.
Err SAFE_EntryRead(DbRef* db, uint16_t index, char* const out[kEntryStrings],
                   const int32_t outSizes[kEntryStrings]);

// Writes entry index (1 to N) as the eleven strings (null counts as
// empty), resizing the record when its size differs; resize and write
// happen all-or-nothing. 0; 0xFFFF for index 0 or beyond the records; a
// database error.
Err SAFE_EntryWrite(DbRef* db, uint16_t index, const char* const strings[kEntryStrings]);

// Appends a new entry made from a hash-separated line ("title#f1#...#f10").
// index (may be null) receives its index. 0 or a database error.
Err SAFE_EntryAppendHashText(DbRef* db, const char* line, uint16_t* index);

// The entry compare as a database comparison (records given as bytes).
int16_t SAFE_EntryCompareRecords(const void* a, int32_t aSize, const void* b, int32_t bSize,
                                 uintptr_t user);

// Orders entries 1 to N by the entry compare; record 0 stays first.
// 0 or a database error.
Err SAFE_EntriesSort(DbRef* db);

// The store's category (record 0's category) and private mark (record 0's
// secret attribute); either output may be null. 0 or a database error.
Err SAFE_StoreCategoryGet(DbRef* db, uint16_t* category, bool* isPrivate);

// Sets the store's category (0..15) and private mark, keeping record 0's
// other flags. 0; 0xFFFF for a category above 15; a database error.
Err SAFE_StoreCategorySet(DbRef* db, uint16_t category, bool isPrivate);
