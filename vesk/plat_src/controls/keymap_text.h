// The key map text and the translation of host keys into the library's key
// codes.
//
// A key map is a text of lines ended by a single carriage return or a
// single line feed, ending at its NUL. Lines have fixed columns (counted
// from 0; separator columns may hold anything):
//
//   KEY@ttttrrrrrvvvvvvvv pppppppp   4-7 key-map tag, 9-12 result, 14-21 virtual
//                                    key and 23-30 first parameter (hex)
//   MAP@tttt rrrr cccc               14-17 key code; "*" in 17 matches every code
//                                    whose first three characters are 14-16
//   MAP@tttt rrrr $(x   or  $120     a character: "(" and the character itself,
//                                    or its decimal code from column 15
//   ACT@...                          an action; 4-12 identify it when merging
//
// Results and tags are FourCCs; the result "NULL" gives no mapping. KEY@
// lines come first, then MAP@, then ACT@: raw keys are looked up until the
// first MAP@ line, codes and characters until the first ACT@ line. An empty
// line (also the second half of a CR LF pair) ends every lookup.
#pragma once

#include "vesk/plat_src/controls/event.h"

// Translates a raw virtual key: the first KEY@ line of the key-map tag with
// this key and first parameter decides (2, *result set) unless its result
// is NULL; otherwise the default table gives *result (1), or nothing (0,
// *result 0). map may be null.
int16_t KEY_TranslateRaw(const char* map, uint32_t virtualKey, uint32_t param1, FourCC kmtg,
                         uint32_t* result);

// Maps a code above 255 through the MAP@ lines of the key-map tag, else
// through the default table (SUP  to SCUP, PSEL to SLCT, ...); other codes
// are returned unchanged.
uint32_t KEY_MapCode(const char* map, uint32_t code, FourCC kmtg);

// Maps a character code below 256 through the "$" MAP@ lines of the key-map
// tag; without a deciding line (or with NULL) the character stays.
uint32_t KEY_MapChar(const char* map, uint32_t ch, FourCC kmtg);

// The whole translation of a queued event: a raw key goes through
// KEY_TranslateRaw, then straight to KEY_MapChar when a KEY@ line decided,
// else through KEY_MapCode and KEY_MapChar; a source-1 code through
// KEY_MapCode and KEY_MapChar; a source-0 event through KEY_MapChar only.
// 0 means the event translated to nothing.
uint32_t KEY_TranslateEvent(const char* map, const Event& event, FourCC kmtg);

// True when a key map file's text covers the KMAP resource's text: every
// ACT@ line of the resource (its first 13 characters) and every MAP@ key
// (columns 13-17) occurs somewhere in the file text.
bool KEY_FileCoversResource(const char* fileText, const char* resourceText);

// For every MAP@ line of resourceCopy (a copy of the resource text, changed
// in place), the first line of fileText with the same first 8 characters and
// the same key code (columns 14-17) supplies the result (columns 9-12).
void KEY_MergeFileResults(char* resourceCopy, const char* fileText);
