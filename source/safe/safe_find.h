// The search dialog: a text looked for in every entry of every data store,
// with the stores under a password searched only when the user allows it
// and gives the password, and a jump from a found entry into its store.
//
// The form Find keeps the results in three parallel lists: List (the
// visible lines), File (hidden: the store's file name per line) and Rcrd
// (hidden: the entry's list position per line, as decimal text). The
// lists, like every other text of the form, belong to the form.
// Single-threaded.
#pragma once

#include "vesk/common/vesk_types.h"
#include "vesk/plat_src/gui/forms.h"

// The longest search text the form takes.
constexpr int32_t kFindTextMax = 50;
// The longest result line: display name, ": " and the entry's title.
constexpr int32_t kFindLineMax = 80;
// The most results one search lists; a list holds no more items.
constexpr int32_t kFindResultsMax = 32767;

// Runs form Find with its handler until the user closes it. 0, or 0xFFFF
// when the form cannot be opened.
Err SAFE_FindDialog();

// The search itself, on an open form Find: empties its three lists, then
// walks every store of the application folder (type Data, creator VxRb)
// under the progress box and lists each entry whose title or one of its
// fields holds text (A-Z and a-z compared without case, every other byte
// as it is) once. askLocal asks for the password of each enciphered store
// and searches it deciphered; the store is enciphered again afterwards
// with the same cipher and password. Without askLocal, enciphered stores
// are left out. A store that cannot be read is skipped without a message.
// At the end the list is drawn with its first line selected and Info shows
// the form string fDUN. Returns the number of results; 0 without a text.
int32_t SAFE_FindRun(Form* form, const char* text, bool askLocal);

// Where needle (needleLength bytes) first occurs in haystack (length
// bytes), comparing A-Z and a-z without case and every other byte as it
// is: its offset, or -1 when it does not occur. An empty needle occurs at 0.
int32_t SAFE_FindText(const uint8_t* haystack, int32_t length, const uint8_t* needle,
                      int32_t needleLength);
