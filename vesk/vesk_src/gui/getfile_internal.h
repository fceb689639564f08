// What the parts of the file chooser share: the entry store, the scan and
// sort, the list drawing and the navigation.
#pragma once

#include "vesk/plat_src/file/fileio.h"
#include "vesk/vesk_src/gui/getfile.h"

// Colour slots of GetFileState::colours.
enum : int {
    gfColEvenBack = 0,
    gfColOddBack,
    gfColSelBack,
    gfColDirText,
    gfColSelText,
    gfColDimText,
    gfColFileText,
};

// The result word the action callback may set: the running form's result
// (setting it ends the form), else the caller's exit tag.
inline FourCC* gf_result_word(GetFileState* st) {
    return st->form ? &st->form->result : st->exitTag;
}

// The chooser form's object with the tag, or null.
inline FormObject* gf_find(const GetFileState* st, const char (&tag)[5]) {
    return GUI_ObjectFind(st->form, FCC(tag));
}

// Tells the caller's action callback of a notice; 0 when there is none.
inline int16_t gf_notify(GetFileState* st, int16_t code, intptr_t a = 0, intptr_t b = 0,
                         intptr_t c = 0, intptr_t d = 0, intptr_t e = 0, intptr_t f = 0) {
    if (!st->action) return 0;
    return st->action(st->formTag, st->form, st, gf_result_word(st), code, a, b, c, d, e, f);
}

// Reads the kind, type and creator (any may be null) of the entry's file
// as a database. False when it cannot be opened or read.
bool gf_db_info(const GetFileState* st, const char* name, FourCC* kind, FourCC* type,
                FourCC* creator);

// One file whose database kind, type and creator were read, and the stamp
// it had then.
struct GetFileKnownDb {
    FileStamp stamp;
    FourCC kind, type, creator;
};

// The kind, type and creator of the file with this stamp when they were
// read before; false when they were not (or the file changed since).
bool gf_known_db(const GetFileState* st, const FileStamp& stamp, FourCC* kind, FourCC* type,
                 FourCC* creator);
// Remembers what was read of a file with this stamp, when the stamp is
// settled (a file that changes now could keep its stamp). Replaces what was
// known of the same file; nothing is kept when memory runs out.
void gf_remember_db(GetFileState* st, const FileStamp& stamp, FourCC kind, FourCC type,
                    FourCC creator);

// ---- Entry store (getfile_store.cpp) --------------------------------------

// Drops every entry, the sorted order and the marks (the store's memory is
// kept for the next scan).
void gf_store_clear(GetFileState* st);
// Frees the store's memory.
void gf_store_free(GetFileState* st);
// Appends an entry. False when memory ran out (the entry is not added).
bool gf_store_add(GetFileState* st, uint32_t flags, uint32_t size, const char* name,
                  const void* extra, int32_t extraSize);
// The entry number behind list row `row` (through the sorted order), or -1.
int32_t gf_row_entry(const GetFileState* st, int32_t row);
// The blob address of entry i.
uint8_t* gf_entry(const GetFileState* st, int32_t i);
uint32_t gf_entry_flags(const GetFileState* st, int32_t i);
void gf_entry_set_flags(GetFileState* st, int32_t i, uint32_t flags);
const char* gf_entry_name(const GetFileState* st, int32_t i);
// Sorts the list (the Up row stays first); tick is called every 512
// comparisons with the count so far. False when the order cannot be
// allocated (the store order is then used).
bool gf_sort(GetFileState* st, void (*tick)(GetFileState*, int32_t), bool sortIt);
// Allocates the two mark bit arrays for the entries. False without memory.
bool gf_marks_alloc(GetFileState* st);
bool gf_mark_get(const uint32_t* bits, int32_t i);
void gf_mark_set(uint32_t* bits, int32_t i, bool on);

// ---- Scan (getfile_scan.cpp) -----------------------------------------------

// Rebuilds the entry store from the volume and path (notices 104 and 102,
// repeated while 102 answers 2).
void gf_scan(GetFileState* st);
// True when name matches a name pattern: ".ext" patterns compare the end
// of the name without regard to case.
bool gf_name_matches(const char* name, FourCC pattern);
// The volume's home (an empty directory string joined with "~").
void gf_home_path(int16_t volume, char* path);

// ---- Drawing (getfile_draw.cpp) ----------------------------------------------

// Draws the list: controls on volume changes, a scan when the list is not
// valid, the free-space line, the rows, the page buttons and the scroll
// bar.
void gf_draw(GetFileState* st);
// Draws the FREE bar at percent % (progress), or by the used space.
void gf_draw_bar(GetFileState* st, int32_t percent);
// Shows text in the INFO field (nothing without one).
void gf_set_info(GetFileState* st, const char* text);
// The text of form string tag (an FSTR's first text), or null.
const char* gf_form_string(const GetFileState* st, FourCC tag);
// The number of list rows.
int32_t gf_row_count(const GetFileState* st);
// The list row under a form point, -1 outside the rows.
int32_t gf_row_at(const GetFileState* st, int32_t x, int32_t y);
// The largest first visible row.
int32_t gf_max_first(const GetFileState* st);
// Sets a field's text when the form has the field.
void gf_set_field(GetFileState* st, FourCC tag, const char* text);
