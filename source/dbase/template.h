// Templates: the named layouts stores are made from. They live in their own
// database in the application folder; each record is one NUL-terminated
// text, the template name followed by a store header text:
//   <template name>#NM#<store name>#BT#<caption>#FM#<layout>#L1#...#LA#...
// Records are kept sorted by that text (case-insensitively, so by name);
// category 1 marks a built-in template, which can never be deleted.
#pragma once

#include "vesk/plat_src/file/dbase.h"
#include "vesk/plat_src/gui/forms.h"

constexpr char kTemplateFile[] = "Vaultrix_Templates.PDB";
constexpr FourCC kTemplateType = FCC("TMPL");
// Longest template or item text taken from the built-in resource.
constexpr int32_t kTemplateLineMax = 499;
// Longest template name the chooser shows.
constexpr int32_t kTemplateNameMax = 50;

// Installs the built-in templates of text resource Temp that are not
// present yet (by layout tag) and, the first time, offers the ready-made
// stores (alert dDef); the information store is always made. 0, or
// non-zero when the template database could not be (re)built (a database
// made in this run is then deleted, so the next start tries again).
uint16_t SAFE_TemplatesInstall();

// Saves the layout, caption and labels of the open store as a new user
// template called name (it becomes the store name too) and tells the user
// (alert tNew). 0, or -1 after alert tOpn or tSav.
int16_t SAFE_TemplateSave(DbRef* store, const char* name);

// Sorts the template database by text. 0, or -1 when it cannot be opened.
int16_t SAFE_TemplatesSort();

// The template chooser (form Temp) on the open template database: lists
// every template's name, deletes user templates on Dele (built-in ones are
// refused with alert tStd). The chosen record index, or -1 for none.
int32_t SAFE_TemplateChoose(DbRef* templates);

// The name of a template record text: the text up to its first '#', cut to
// size - 1 characters.
void SAFE_TemplateName(const char* text, char* out, int32_t size);

// Opens the template database for reading or writing (never creating it).
// 0, or the file layer's error (errFileNotFound when it is missing).
Err SAFE_TemplatesOpen(DbRef** out, bool write);

// The record view's "save as template" command: runs form Save (field
// Name, preset "Neue Vorlage") and, when it ends with OKAY and the name is
// not empty, SAFE_TemplateSave with that name. 0 when saved, else -1.
int16_t SAFE_TemplateSaveAsk(DbRef* store);
