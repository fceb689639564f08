// Menus: MBAR resources (a bar of menus, each a list of items with ids,
// texts and shortcut letters), run interactively over the top form or
// searched by shortcut letter. The caller turns a chosen id into its
// command name (the name table's MITM type) and executes it through the
// form manager. Single-threaded.
#pragma once

#include "vesk/common/vesk_types.h"
#include "vesk/plat_src/gui/forms.h"

// GUI_MenuRun flag: find the item with this shortcut letter, show nothing.
constexpr uint32_t menuByShortcut = 0x800;

// flags 0: runs the form's menu bar interactively; the chosen item's id, or
// 0 when nothing was chosen or the form has no menu bar. With
// menuByShortcut: the first item (menus in order, items in order) whose
// shortcut equals letter ignoring case; its id or 0.
int32_t GUI_MenuRun(Form* form, int16_t letter = 0, uint32_t flags = 0);
