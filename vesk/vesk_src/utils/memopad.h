// The handheld memo pad's database: appending text to memos and reading
// memos back.
//
// The memo database is the handheld memo application's own file, brought
// to the desktop by a synchronisation: "MemosDB-PMem", or "MemoDB" when the
// former is missing, in the program's folder on volume 0 (directory "!",
// where the stores live too). Without either file the memo operations do
// nothing; they never create one.
//
// Each record is one memo: a NUL-terminated text whose first line is its
// title. Record flags dbRecDeleted and dbRecSecret (private) are the
// handheld's; dbRecDirty marks a memo changed for the next synchronisation.
// Memo texts hold secrets when a store is exported into them: buffers that
// held them are wiped before they are freed.
//
// Single-threaded.
#pragma once

#include "vesk/plat_src/file/dbase.h"

// No memo database on volume 0, or the memory for the text ran out.
constexpr Err errMemoNoDatabase = 0xF400;

// Where the memo databases are looked for, in order of preference.
constexpr const char* kMemoDir = "!";
constexpr const char* kMemoDbNames[] = {"MemosDB-PMem", "MemoDB"};

// A memo never grows to this many bytes by an append (NUL included).
constexpr int32_t kMemoMaxSize = 4000;

// Flags of DB_MemoAppend.
constexpr uint32_t memoAppendNew = 0x1; // always start a new memo

// Appends text to a memo of the memo database.
//
// formatSize 0 (or less) takes text as it is; otherwise text is a format
// expanded by the library formatter into a buffer of formatSize bytes with
// args. With a title (not null, not empty) and memoAppendNew clear, the
// memos are searched from the last to the first: the first one that is
// neither deleted nor private and whose first line is the title receives
// the text at its end when its size plus the text's length stays below
// kMemoMaxSize; when it would not, or when none is found, a new memo is
// started. A new memo holds the title, a line feed, the text and a NUL
// (without a title just the text and its NUL) and is inserted before the
// run of deleted records at the end of the database. Either memo is marked
// changed for synchronisation. The change is all-or-nothing: a crash leaves
// the database as it was or with the whole text added.
// 0; errMemoNoDatabase when neither memo database exists or the format
// buffer cannot be had; errDbNotDatabase or errDbDamaged for a memo file
// that is not a sound database; the file or database layer's error when it
// cannot be opened or written (nothing is changed then).
Err DB_MemoVAppend(const char* title, int32_t formatSize, uint32_t flags, const char* text,
                   FmtArgs args);

template <class... A>
Err DB_MemoAppend(const char* title, int32_t formatSize, uint32_t flags, const char* text,
                  A... args) {
    const uintptr_t slots[sizeof...(A) + 1] = {vesk_slot(args)..., 0};
    return DB_MemoVAppend(title, formatSize, flags, text, FmtArgs(slots, sizeof...(A)));
}

// Opens the memo database ("MemosDB-PMem", else "MemoDB") read-only and
// checks its structure. On success *out owns the DbRef until FILE_Close;
// on failure it is null. 0; errMemoNoDatabase when neither file exists;
// errDbNotDatabase or errDbDamaged for a file that is not a sound
// database; the FILE_Open error.
[[nodiscard]] Err DB_MemoOpen(DbRef** out);

// Number of memos (records) of an open memo database.
uint16_t DB_MemoCount(DbRef* db);

// Reads memo index. text (may be null) receives a copy of its text up to
// its first NUL, always NUL-terminated, allocated with MEM_Alloc: the
// caller wipes and frees it with MEM_Free. length (may be null) receives
// the text's length without the NUL, flags (may be null) the record flags
// (dbRecDeleted, dbRecSecret, dbRecDirty). An empty record reads as an
// empty text. 0; errDbRun for an index beyond the count; errDbDamaged; a
// read error; the allocator's error (nothing is returned then).
Err DB_MemoRead(DbRef* db, uint16_t index, char** text, int32_t* length, uint16_t* flags);
