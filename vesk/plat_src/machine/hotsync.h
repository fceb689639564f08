// The HotSync users of a Palm Desktop installation on this computer: their
// backup and install folders, and asking HotSync to install the files that
// wait in a user's install folder.
//
// The Palm Desktop folder comes from the registry store (value
// "Software\U.S. Robotics\Pilot Desktop\Core\Path", else
// "Software\3Com\Palm Desktop\Core\Path"); a user is a folder in it holding
// the install folder or a "backup" folder. User names come from the binary
// users.dat in the Palm Desktop folder; only two facts about it are relied
// on (a name is a length byte and its characters, preceded by the user's
// 32-bit little-endian HotSync number; a user folder's name follows the
// characters of the user's name). users.dat is outside input: it is read up
// to kHotSyncUsersDatMax bytes and searched within its bounds only.
//
// Folders in the table are host paths ("/" separated) of this computer.
// Single-threaded.
#pragma once

#include "vesk/common/errors.h"

constexpr int16_t kHotSyncMaxUsers = 50;
constexpr int32_t kHotSyncFolderSlot = 100;
constexpr int32_t kHotSyncNameSlot = 50;
constexpr int32_t kHotSyncScratch = 335;
constexpr int32_t kHotSyncUsersDatMax = 1 << 20;

// Fields of SYS_HotSyncUserField.
constexpr int16_t hotSyncFieldCount = 0;
constexpr int16_t hotSyncFieldBackup = 1;
constexpr int16_t hotSyncFieldInstall = 2;
constexpr int16_t hotSyncFieldName = 3;

// Built by SYS_HotSyncUsersOpen (one allocation), freed by
// SYS_HotSyncUsersClose. Users whose folders do not fit a slot are left
// out; a name that does not fit is cut.
struct HotSyncUserTable {
    char palmFolder[512];
    char installName[40];
    int16_t count;
    char install[kHotSyncMaxUsers][kHotSyncFolderSlot];
    char backup[kHotSyncMaxUsers][kHotSyncFolderSlot];
    char names[kHotSyncMaxUsers][kHotSyncNameSlot];
    char scratchBackup[kHotSyncScratch];
    char scratchInstall[kHotSyncScratch];
};

// Finds the HotSync users (at most 50, in the order the folder lists them)
// and creates a user's missing install folder. On success *out owns the
// table until SYS_HotSyncUsersClose. 0 (also with no users); 0xF204 when
// memory runs out; errFail when no Palm Desktop folder is registered
// (nothing is allocated then).
[[nodiscard]] Err SYS_HotSyncUsersOpen(HotSyncUserTable** out);

// Field 0: the user count (user ignored). 1: the user's backup folder; 2:
// the install folder (both copied into the table's scratch text of that
// field, valid until the same field is asked again); 3: the user's name.
// For fields 1 to 3 a user outside 0..count-1 gives "???". A null table
// gives 0 (null). Texts are returned as their address.
uintptr_t SYS_HotSyncUserField(HotSyncUserTable* table, int16_t user, int16_t field);

// Frees the table held by *var and clears *var; a null *var is left alone.
void SYS_HotSyncUsersClose(HotSyncUserTable** var);

// The volume-2 directory string of a host folder: "/x/y" becomes "/C:/x/y/"
// (C: is the host's root) and a drive path "E:\x" becomes "/E:/x/". False
// (dir empty) for a relative path or one that does not fit size bytes.
bool SYS_HotSyncComputerDir(const char* hostPath, char* dir, int32_t size);

// Asks HotSync to install the files waiting in the user's install folder at
// the next HotSync (sets the DWORD "...\HotSync Manager\Install<number>" to
// 1, the number taken from users.dat). 0; errFail when users.dat cannot be
// read or does not name the user, or the registry cannot be written.
Err SYS_HotSyncFlagInstall(const HotSyncUserTable* table, int16_t user);
