// Palm database files (".PDB" and siblings), worked on in place.
//
// A database is an open FileRef (a DbRef): outside atomic operations (below)
// the layer never loads a database whole, it reads list entries through a
// small window and record data on demand, and shifts bytes in the file
// itself when records are inserted, resized, removed or moved. Every
// structural change leaves the file complete and flushed, with the
// caller's file position restored; so do the writing operations and
// DB_GetInfo / DB_SetInfo. The reading queries
// (counts, sizes, attributes, DB_ReadRecord, DB_GetRecord) leave the
// position where their last read ended, so that reading records in order
// moves the host position as little as possible.
//
// Crash safety: before a structural change overwrites bytes of the file, the
// bytes it will overwrite are saved in a rollback journal beside it
// ("<file>-journal", written and flushed first, with a checksummed header
// and checksummed records so that a torn journal is recognised and
// ignored). The journal is invalidated once the change is complete; its
// file is kept for the next change and deleted when the database is
// closed. When a database is first used after it was opened and a journal
// is present, the database is rolled back first, so a crash at any point
// leaves either the old or the new database. A journal is applied only to
// the file it was made for: one that does not match the file beside it
// (the database was replaced after a crash) is renamed aside to
// "<file>-journal.stale" (or ".stale2" and on), reported on the debug
// channel REPO, and that first use fails with errDbJournalStale; the next
// use goes ahead on the file as it is. Journals are work files of the file
// system (FILE_OpenWorkFile): they never take one of the callers' slots. DB_BeginAtomic wraps many
// changes (record writes included) in one journal, making them
// all-or-nothing; while it is open, a database of up to a few megabytes is
// worked on as a copy in memory (every opener of the file reads it there)
// and written back once by the commit. Databases on the RAM disk are not
// journaled.
//
// Outside input: database files may come from memory cards or other
// installations. Short headers, counts beyond the file, record offsets out
// of order, inside the record list or past the end make a database
// damaged: the first read of it checks the whole record list, and from then
// on every read of record data or attributes, every write and every
// structural change gives errDbDamaged (DB_RecordCount and DB_RecordSize,
// which cannot say so, give 0 for a count beyond the file and for a damaged
// record). Damage never reads as empty records; nothing is read or written
// outside the file and nothing is changed.
//
// Several openers of one file in this process share what it holds: a change
// made through one of them drops what the others keep of the record list,
// and the records they hold follow it as the changer's own do.
//
// Single-threaded.
#pragma once

#include "vesk/plat_src/file/fileio.h"

// Error codes of the database layer (the file family).
constexpr Err errDbCannotHold = 0xF600;  // DB_WriteRecord: the record cannot be held
constexpr Err errDbNothingToRead = 0xF601; // DB_ReadRecord with a length of 0 or less
constexpr Err errDbCannotGrow = 0xF604;  // the file could not be grown (disk full)
constexpr Err errDbRun = 0xF689;         // a record index or run outside the database
constexpr Err errDbNotDatabase = 0xF68A; // the file is not a database
constexpr Err errDbDamaged = 0xF68B;     // the header or record list is damaged
constexpr Err errDbJournal = 0xF68C;     // a pending journal could not be rolled back
constexpr Err errDbJournalStale = 0xF68D; // a journal not made for this file was set aside

// An open database: the FileRef itself. The layer keeps the database kind
// (dbKind: 0 unknown, 1 record database, 2 resource database), the index of
// the first held record (dbHeldIndex, -1 for none) and its private state
// (dbPrivate) in it; FILE_Close releases that state.
using DbRef = FileRef;

constexpr int16_t dbKindUnknown = 0;
constexpr int16_t dbKindRecords = 1;
constexpr int16_t dbKindResources = 2;

// Kinds reported by DB_GetInfo.
constexpr FourCC kDbKindPalm = FCC("Palm");
constexpr FourCC kDbKindRiff = FCC("Riff");

// Sizes of the file format.
constexpr int32_t kDbNameSize = 32;      // name field: 31 characters and a NUL
constexpr int32_t kDbHeaderSize = 78;    // fixed header before the record list
constexpr int32_t kDbNewFileSize = 80;   // header and the 2-byte gap
constexpr int32_t kDbMaxRecords = 0xFFFF;

// Library attribute bits (DB_GetInfo / DB_SetInfo). They differ from the
// file's bits; the layer maps them both ways.
constexpr uint16_t dbAttrReadOnly = 0x0001;
constexpr uint16_t dbAttrBackup = 0x0002;
constexpr uint16_t dbAttrResetAfterInstall = 0x0004;
constexpr uint16_t dbAttrCopyPrevention = 0x0008;
constexpr uint16_t dbAttrResource = 0x0010; // reported only; never written
constexpr uint16_t dbAttrHidden = 0x0040;
constexpr uint16_t dbAttrStream = 0x0080;
constexpr uint16_t dbAttrRecyclable = 0x0100;
constexpr uint16_t dbAttrBundle = 0x0200;
constexpr uint16_t dbAttrLaunchableData = 0x2000;
constexpr uint16_t dbAttrOkToInstallNewer = 0x4000;
constexpr uint16_t dbAttrAppInfoDirty = 0x8000;

// Record flags as the program sees them (DB_RecordGetAttr / SetAttr).
constexpr uint16_t dbRecDeleted = 0x1; // file bit 0x80
constexpr uint16_t dbRecSecret = 0x2;  // file bit 0x10
constexpr uint16_t dbRecDirty = 0x4;   // file bit 0x40

// A held record: a copy of part of one record. Allocated by DB_GetRecord
// and freed (copy included) by DB_ReleaseRecord. Writes through it go to
// the file at once and to the copy. Structural changes keep its index
// current; when its record is removed or its database closed it is
// detached and writes through it fail.
struct DbRecord {
    DbRef* db;          // null once detached
    uint16_t index;     // the record's index
    int32_t dataOffset; // the record's data offset when it was taken
    int32_t heldOffset; // where the held part starts within the record
    int32_t length;     // bytes held
    void* copy;         // handle block holding the bytes
    DbRecord* nextHeld; // the layer's list of live held records
};

// ---- Information ---------------------------------------------------------

// Describes the open file. kind: kDbKindPalm for a database, kDbKindRiff
// for a RIFF file (type then is the RIFF form type at offset 8, creator
// 'Riff', everything else 0), 0 for anything else (every output 0). name
// receives kDbNameSize bytes, always NUL-terminated. attributes is the
// library word. Every output may be null. The file position is kept.
// 0; errDbJournal when a pending journal could not be rolled back;
// errDbJournalStale when it did not belong to the file and was set aside.
Err DB_GetInfo(DbRef* db, FourCC* kind, char* name, uint16_t* attributes, uint16_t* version,
               uint32_t* modDate, uint32_t* createDate, uint32_t* backupDate, FourCC* type,
               FourCC* creator);

// Changes the header fields given (a null pointer leaves a field alone).
// An empty file first gets the 80-byte header of a new database. A name of
// 30 characters or fewer is written as itself and its NUL; a longer one is
// cut to 31 characters and a NUL. attributes is the library word; the
// file's resource bit and bits 0x1000..0x8000 are kept. The position is
// kept. 0; errDbNotDatabase; a write error.
Err DB_SetInfo(DbRef* db, uint32_t reserved, const char* name, const uint16_t* attributes,
               const uint16_t* version, const uint32_t* modDate, const uint32_t* createDate,
               const uint32_t* backupDate, const FourCC* type, const FourCC* creator);

// Number of records; 0 for a file that is not a database or whose count
// does not fit the file.
uint16_t DB_RecordCount(DbRef* db);

// Checks the header and the whole record list (once after each change;
// the result is kept). 0 for a sound database; errDbNotDatabase (also for an
// empty file); errDbDamaged; errDbJournal; errFileReadShort. The position is
// kept.
Err DB_CheckStructure(DbRef* db);

// Size of record index in bytes; 0 for an index at or beyond the count and
// for a record whose list entry is damaged.
int32_t DB_RecordSize(DbRef* db, uint16_t index);

// Flags (dbRec... bits) and category (0..15) of a record; either output may
// be null. A resource database reports 0 for both. 0; errDbRun for an index
// beyond the count; errDbNotDatabase; errDbDamaged.
Err DB_RecordGetAttr(DbRef* db, uint16_t index, uint16_t* flags, uint16_t* category);

// Sets the flags (deleted, secret, dirty; the busy bit is kept) and/or the
// category of a record; a null pointer leaves that part alone. 0; errDbRun;
// errDbNotDatabase (also for resource databases, whose entries have no
// attribute byte); errDbDamaged; a write error.
Err DB_RecordSetAttr(DbRef* db, uint16_t index, const uint16_t* flags, const uint16_t* category);

// The 3-byte unique id of a record of a record database. 0; errDbRun;
// errDbNotDatabase (also for resource databases); errDbDamaged.
Err DB_RecordGetUniqueId(DbRef* db, uint16_t index, uint8_t uid[3]);
// Sets a record's unique id. 0; errDbRun; errDbNotDatabase; errDbDamaged;
// a write error.
Err DB_RecordSetUniqueId(DbRef* db, uint16_t index, const uint8_t uid[3]);

// ---- Structural changes ------------------------------------------------------

// Inserts count records of size bytes each (zero-filled) before index
// (index == count appends). New records have attribute byte 0 and unique id
// 0. An empty file first gets the 80-byte header of a new database.
// 0; errDbCannotGrow when the file could not be grown; errDbRun for an
// index beyond the count or more than 65,535 records; errDbNotDatabase;
// errDbDamaged; a copy or write error (the database is then rolled back).
Err DB_InsertRecords(DbRef* db, uint16_t index, int32_t size, uint16_t count,
                     const ProgressRecord* progress);

// Changes the size of record index. A grown record's new bytes are zero.
// 0; errDbRun; errDbCannotGrow; errDbNotDatabase; errDbDamaged; a copy
// error.
Err DB_ResizeRecord(DbRef* db, uint16_t index, int32_t newSize, const ProgressRecord* progress);

// Removes count records starting at index. 0 (also for count 0); errDbRun
// when the run does not lie inside the database; errDbNotDatabase;
// errDbDamaged; a copy error.
Err DB_RemoveRecords(DbRef* db, uint16_t index, uint16_t count, const ProgressRecord* progress);

// Moves the run of count records starting at from so that it starts at
// index to afterwards, the records in between closing up. A run whose
// destination plus length passes the count is shortened to end at the last
// record. Data, attributes and unique ids travel with their records.
// 0; errDbRun when the (shortened) run is negative or does not lie inside
// the database; errDbNotDatabase; errDbDamaged; a write error.
Err DB_MoveRecords(DbRef* db, uint16_t from, uint16_t to, uint16_t count,
                   const ProgressRecord* progress);

// The comparison used by DB_Sort: above 0 when record a sorts after record
// b. Records are given as their bytes and sizes.
using DbCompareFn = int16_t (*)(const void* a, int32_t aSize, const void* b, int32_t bSize,
                                uintptr_t user);

// Orders the records so that the comparison never finds a record after one
// that should follow it. Equal records keep their file order; records that
// cannot be held (empty ones) end where the passes of at most 20 records
// that this order is defined by leave them. Attributes and unique ids
// travel with their records; an already sorted database is not written.
// 0; errDbNotDatabase; errDbDamaged; a write error; the allocator's error.
Err DB_Sort(DbRef* db, DbCompareFn compare, uintptr_t user);

// As DB_Sort for the records from index first on; the records before it
// stay where they are (a store keeps its header record first this way).
Err DB_SortFrom(DbRef* db, uint16_t first, DbCompareFn compare, uintptr_t user);

// ---- Record data ---------------------------------------------------------

// Reads up to length bytes of record index from offset into dest, never
// past the record's end. 0; errDbNothingToRead for a length of 0 or less;
// errDbDamaged; errFileReadShort when nothing could be read.
Err DB_ReadRecord(DbRef* db, uint16_t index, int32_t offset, int32_t length, void* dest);

// Holds a copy of length bytes of record index from offset (length 0: to
// the record's end; a longer length is cut at the record's end). Returns
// the copy, or null when the record is the one recorded as held, is empty,
// cannot be read, the database is damaged or the memory cannot be had. On success *out owns the
// DbRecord until DB_ReleaseRecord; on failure *out is null.
void* DB_GetRecord(DbRecord** out, DbRef* db, uint16_t index, int32_t offset, int32_t length);

// Frees the record held by *var (its copy included) and clears *var; a
// null *var is left alone. 0.
Err DB_ReleaseRecord(DbRecord** var);

// Writes length bytes of source (length 0: to the end of the held part) at
// offset within the held part, to the file and to the copy; the file
// position is kept. 0, or 1 when nothing was written (a range outside the
// held part, a detached record, a write error).
Err DB_RecordWrite(DbRecord* rec, int32_t offset, const void* source, int32_t length);

// Fills length bytes (0: to the end of the held part) at offset within the
// held part with value, in the file and the copy. 0, or errFileWriteFailed.
Err DB_RecordFill(DbRecord* rec, int32_t offset, uint8_t value, int32_t length);

// Writes length bytes of source at offset of record index. 0, or
// errDbCannotHold when the record is the one recorded as held, is empty, or
// the range does not lie inside it; errDbDamaged; errFileWriteFailed.
Err DB_WriteRecord(DbRef* db, uint16_t index, int32_t offset, int32_t length,
                   const void* source);

// ---- Atomic operations ---------------------------------------------------

// Starts an all-or-nothing operation: the whole database is saved in its
// journal first, so any number of record writes and structural changes can
// follow; DB_CommitAtomic makes them final, DB_RollbackAtomic (or closing
// the file, or a crash) undoes them all. Calls nest; only the outermost
// commit or rollback acts. Structural changes inside skip their own
// flushes; the commit flushes. Changes made meanwhile through another
// opener of the same file belong to the operation too. 0; errFileCannotOpen
// when the journal cannot be made; errDbRun when another opener of the file
// holds an atomic operation; a write error.
Err DB_BeginAtomic(DbRef* db);

// Makes the changes since DB_BeginAtomic final. 0; errDbRun when no atomic
// operation is open; a write error (the changes are then rolled back).
Err DB_CommitAtomic(DbRef* db);

// Undoes every change since DB_BeginAtomic. 0; errDbRun when no atomic
// operation is open; errDbJournal when the rollback failed (it is retried
// when the database is next used or opened).
Err DB_RollbackAtomic(DbRef* db);

// ---- Recovery ------------------------------------------------------------

// Rolls a pending journal of db's file back now (what the first use of a
// database does anyway), for callers that read the file's bytes directly,
// such as a whole-file copy. 0 (also when there is nothing to do);
// errDbJournal when the rollback failed (the file may be torn);
// errDbJournalStale when the journal did not belong to the file and was set
// aside (the file is left as it is).
Err DB_Recover(DbRef* db);

// ---- Names ---------------------------------------------------------------

// Checks that the file opens and gives its name, cut to 31 characters and
// repaired by FILE_CheckName on checkVolume, in name (kDbNameSize bytes).
// 0, or the FILE_Open error.
Err DB_NameFromFile(int16_t volume, const char* dir, const char* fileName, int16_t checkVolume,
                    char* name);
