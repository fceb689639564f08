// The record view: a data store shown in the forms of its layout, one
// entry at a time, with the entry list of list layouts, and the operations
// on its entries (show, write back, refill the list, add, rename, delete).
//
// SAFE_StoreOpen (store_open.h) opens a store in its view; the entry
// operations below work on the view's open database and form. The view
// keeps the store deciphered only while it is shown and enciphers it again
// when it closes. Single-threaded.
#pragma once

#include "source/safe/safe_prefs.h"
#include "vesk/plat_src/file/dbase.h"
#include "vesk/plat_src/gui/forms.h"

// What the view keeps while a store is open. Owned by SAFE_StoreOpen for
// the length of one opening; the database and the form are closed by it.
struct SafeView {
    DbRef* db;               // the open store
    Form* form;              // the layout form that runs, or null
    FourCC icon;             // the store's icon, @i00 when it has none
    int32_t shown;           // list position of the entry shown, -1 none
    uint32_t passwordTime;   // seconds when the store password was last given, 0 none
    PasswordRecord password; // what the store password is checked against
    int32_t position;        // list position to show when the view opens, -1 none
    uint32_t focus;          // the control that had the keyboard focus
    bool viewOnly;           // flags bit 0: nothing is ever written back
    char caption[16];        // the memo caption (title of the memo form)
};

// Entry sync modes of SAFE_EntryFields.
constexpr int16_t entryShow = 0;      // show the entry selected in the list
constexpr int16_t entryWriteBack = 1; // write the shown entry back into its record
constexpr int16_t entryRefill = 2;    // refill the entry list from the records

// Modes of SAFE_EntryAdd and SAFE_EntryRename.
constexpr int16_t entryFirst = 0;  // the store's first entry ("Name erster Datensatz:")
constexpr int16_t entryNew = 1;    // a further entry ("Name für neuen Datensatz:")
constexpr int16_t entryRename = 2; // add: no dialog; rename: the details dialog DetI

// Shows, writes back or refills (mode entry...) on the view's form. A view
// of a view-only store, or one without a shown entry, writes nothing; a
// store that was enciphered meanwhile (a suspend locked it) is never
// written either, since its records no longer hold plain text.
void SAFE_EntryFields(SafeView* view, int16_t mode);

// Appends a new entry: from a hash-separated text when text is not null,
// else titled with text resource $Itm and empty. Unless mode is
// entryRename (no dialog) the user names it (SAFE_EntryRename with the
// same mode). position (may be null) receives its list position. 0, or
// 0xFFFF when the record cannot be made or the naming was cancelled (the
// record is removed again).
uint16_t SAFE_EntryAdd(DbRef* db, int16_t mode, const char* text, int32_t* position);

// Names the entry at list position in form RenI (modes entryFirst,
// entryNew) or DetI (entryRename), writes it under the new title, sorts
// the entries and reports where the entry now is in newPosition (may be
// null). 0; -1 when the dialog was cancelled or the store could not be
// changed (the entry is then as it was).
int16_t SAFE_EntryRename(int16_t mode, int32_t position, DbRef* db, int32_t* newPosition);

// Asks (alert iDel with the entry's title) and deletes the entry at list
// position. 0 when it was deleted, non-zero when it was kept.
int16_t SAFE_EntryDelete(Form* form, int32_t position, DbRef* db);

// The number of entries of an open store (its records after the header).
int32_t SAFE_EntryCount(DbRef* db);

// Whether the store's records hold plain text now: a suspend may have
// enciphered the store behind the view's back.
bool SAFE_EntryStorePlain(DbRef* db);

// Selects list position p in the view (and its popup trigger) and shows
// that entry.
void SAFE_ViewSelectAndShow(SafeView* view, int32_t p);

// The tag of the n-th (1..10) object of a numbered family: the last
// character of base becomes '1' ... '9', or 'A' for the tenth (Fld1 ...
// FldA, Lab1 ... LabA).
constexpr FourCC SAFE_ViewNumberedTag(FourCC base, int32_t n) {
    return (base & 0xFFFFFF00u) | uint8_t(n < 10 ? '0' + n : 'A');
}

// The title the record view shows for a display name: a name longer than
// 24 characters is cut to 21 and "..." added. out takes at least 25 bytes.
void SAFE_ViewTitle(const char* name, char* out, int32_t outSize);

// The layout form for tag, or the nearest one of its family with fewer
// fields ('A'/'a' steps to '9', '2'...'9' by one), as the record view
// chooses it. 0 when there is none.
FourCC SAFE_FindLayoutForm(FourCC tag);
