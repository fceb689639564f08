// Menus: MBAR resources (a bar of menus, each a list of items with ids,
// texts and shortcut letters), run interactively over the top form or
// searched by shortcut letter. The caller turns a chosen id into its
// command name (the name table's MITM type, GUI_MenuCommandName) and
// executes it through the form manager. Single-threaded.
//
// MBAR layout (big-endian, offsets from the resource start): 20 reserved
// bytes, i16 current menu (-1), i16 current item (0), 2 reserved, u16
// number of menus (a high byte of 0x80 or more means none), 4 reserved,
// then one 34-byte record per menu: 4 reserved, the pull-down rectangle
// (4 x i16, layout units), 4 reserved, the title rectangle in the bar
// (4 x i16, layout units), u32 offset of the title text, u16 number of
// items, u32 offset of the first 8-byte item record (low 16 bits used).
// An item record is u16 id, u8 shortcut letter (0 none), u8 reserved, u32
// offset of its text; the text "-" makes a separator. Texts are
// NUL-terminated Windows-1252.
#pragma once

#include "vesk/common/vesk_types.h"
#include "vesk/plat_src/gui/forms.h"

#include <vector>

// GUI_MenuRun flag: find the item with this shortcut letter, show nothing.
constexpr uint32_t menuByShortcut = 0x800;

// Sizes of the MBAR records.
constexpr uint32_t kMenuBarHeaderSize = 32;
constexpr uint32_t kMenuRecordSize = 34;
constexpr uint32_t kMenuItemRecordSize = 8;

// flags 0: runs the form's menu bar interactively; the chosen item's id, or
// 0 when nothing was chosen or the form has no menu bar. With
// menuByShortcut: the first item (menus in order, items in order) whose
// shortcut equals letter ignoring case; its id or 0. A null form gives 0.
int32_t GUI_MenuRun(Form* form, int16_t letter = 0, uint32_t flags = 0);

// The command name of a menu item: the name the name table lists for the
// id under the type MITM, or 0 when it lists none (separators have none).
FourCC GUI_MenuCommandName(int32_t itemId);

// ---- A read view of one MBAR resource ----------------------------------

struct MenuItemView {
    uint16_t id;
    uint8_t shortcut;   // as stored (upper case), 0 for none
    const char* text;   // points into the resource bytes
    bool separator;
};

struct MenuView {
    Rect pulldown;      // layout units
    Rect title;         // layout units
    const char* text;   // the title, into the resource bytes
    std::vector<MenuItemView> items;
};

// Reads the resource bytes into menus (which point into bytes; keep the
// bytes alive while using them). True for a well-formed bar; false, with
// menus empty, when any count, offset or text lies outside the bytes or
// the menu count's high byte is 0x80 or more.
bool GUI_MenuBarRead(const uint8_t* bytes, uint32_t size, std::vector<MenuView>* menus);

// The first item (menus in order, items in order) whose shortcut equals the
// letter ignoring case; its id, or 0.
int32_t GUI_MenuFindShortcut(const std::vector<MenuView>& menus, uint32_t letter);

// The interactive part of GUI_MenuRun on a bar already read (not empty):
// shows the bar over the window, tracks pen and keys, restores the screen
// and remembers the menu and item in the form. The chosen id or 0.
int32_t GUI_MenuTrack(Form* form, const std::vector<MenuView>& menus);
