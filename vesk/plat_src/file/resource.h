// The resource container appended to the program file, and its loader.
//
// The container ends the program file: the resource bodies packed one after
// another, a directory of 16-byte entries (type, id, absolute offset, size)
// and a 12-byte trailer ("TRES", directory offset, directory size), all
// integers big-endian. When one type and id occur more than once, the entry
// nearest the end of the directory wins. The name table (TTBL 1) maps
// four-letter names to numeric ids, so callers may ask for a resource by
// number or by name.
//
// Loaded resources live in a cache kept most recently used first; up to
// 64 KiB of bodies nobody holds stay cached. A resource missing from the
// container is looked for as a loose file "bin/bin.eng/<type><id>.bin" below
// the root of volume 0 (the user's documents folder), which lets a developer
// try out a changed resource without rebuilding.
//
// A damaged container (a trailer pointing outside the file, a directory size
// that is not a multiple of 16, entries passing the end of the file, a name
// table shorter than it claims) never causes a read outside the file: the
// damaged parts are simply absent. Single-threaded.
#pragma once

#include "vesk/common/strings.h"
#include "vesk/common/vesk_types.h"

// Globals key of the loader's record.
constexpr uint16_t keyResources = 0xF602;

// Bodies of unheld resources are dropped from the cache, least recently used
// first, while the cached total is at least this many bytes.
constexpr int32_t kResCacheLimit = 65536;

// A loaded resource. Callers keep the pointer as a handle and pass it back
// to RES_Release; the fields are the loader's.
struct ResEntry;

// Starts the loader: reads the container's trailer and directory from the
// program file (HOST().program_path(), opened through the file layer, which
// must be started). When the program file cannot be opened or its last 12
// bytes cannot be read, shows the message box "Cannot read resource data..."
// and carries on without resources; a trailer without "TRES" or a damaged
// trailer leaves the loader without resources silently. A second call while
// running does nothing. 0, or errMemNoMemory when the loader's record cannot
// be made.
Err RES_Start();

// Frees the directory copy and every resource still loaded (held ones too:
// their handles and bodies become invalid) and removes the loader's record.
void RES_Stop();

// Finds a resource by type and id (a number, or a four-letter name that the
// name table maps). Returns the body and sets *handle, or returns null and
// leaves *handle alone when the resource exists nowhere (or the loader is
// not started). The body stays valid until the matching RES_Release; it is
// followed in memory by one zero byte, so a text body always ends. Every
// successful call needs one RES_Release. While debug mode is on (a debug
// level other than 0), a resource the container lacks is read from the
// loose file bin/bin.eng/<type><id as 4 hex digits>.bin in the documents
// folder; otherwise that folder is never looked at.
void* RES_Get(ResEntry** handle, FourCC type, uint32_t id);

// Lowers the lock count of the resource held by *var by one and clears
// *var. A null *var, or a handle the loader does not know, is left alone
// (the variable is still cleared).
void RES_Release(ResEntry** var);

// The body size in bytes, 0 for a null handle.
uint32_t RES_Size(const ResEntry* handle);

// The numeric id for a number or name: ids up to 65535 and every TTBL id
// are returned unchanged; a larger value is looked up as a name in the name
// table (first match of type and name wins) and returned unchanged when it
// is not listed.
uint32_t RES_MapId(FourCC type, uint32_t id);

// The name under which the numeric id is listed for the type (first match
// of type and id), or the id itself when none is listed or type is TTBL.
uint32_t RES_MapName(FourCC type, uint32_t id);

// Copies the text resource (tSTR, by id or name) into buffer: at most
// size - 1 characters and a NUL. Returns the number of characters copied,
// 0 when the text does not exist (buffer is then untouched).
int32_t RES_GetString(char* buffer, int32_t size, uint32_t id);

// Uses the text resource as the format of STR_VPrintf into buffer (size
// bytes) and returns its result; 0 when the text does not exist.
int32_t RES_VFormatString(char* buffer, int32_t size, uint32_t id, FmtArgs args);

template <class... A>
int32_t RES_FormatString(char* buffer, int32_t size, uint32_t id, A... args) {
    const uintptr_t slots[sizeof...(A) + 1] = {vesk_slot(args)..., 0};
    return RES_VFormatString(buffer, size, id, FmtArgs(slots, sizeof...(A)));
}
