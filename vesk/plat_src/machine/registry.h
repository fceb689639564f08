// The registry: a plain-text store of keys and typed values that stands in
// for the desktop registry (the Palm Desktop settings and the ActiveSync
// presence key). It lives in $XDG_CONFIG_HOME/vesk/registry.ini (else
// ~/.config/vesk/registry.ini) and holds sections such as
//
//   [HKEY_CURRENT_USER\Software\3Com\Palm Desktop\Core]
//   Path=sz:"/home/me/Palm"
//   Install1=dword:00000001
//   Blob=hex:01,02,ff
//   Other=hex(7):61,00,00
//
// Value types are the desktop registry's numbers: sz (1) and expand_sz (2)
// hold text whose data ends in one NUL, written with \\, \" and \xHH
// escapes; dword (4) four bytes read as a little-endian number; hex (3)
// and hex(N) raw bytes of any type. In key and value names the characters
// % = [ ] ; # @ " \, control and non-ASCII bytes are written as %HH, and the
// empty value name as @. Key and value names compare without regard to the
// case of A-Z. A line that cannot be read is kept as it is when the store
// is rewritten, but is otherwise ignored. Each write replaces the whole
// file atomically (a temporary file, fsync, rename).
#pragma once

#include "vesk/common/vesk_types.h"

// Windows registry value types used here.
constexpr uint32_t regTypeString = 1;
constexpr uint32_t regTypeExpandString = 2;
constexpr uint32_t regTypeBinary = 3;
constexpr uint32_t regTypeNumber = 4;

// Largest store the layer reads. A bigger file is read up to this size and
// never rewritten, so that nothing in it is lost.
constexpr int32_t kRegStoreMax = 1 << 20;

// Reads the value named by a backslash-separated path below
// HKEY_CURRENT_USER ("Software\3Com\Palm Desktop\Core\Path": every part but
// the last names a key, the last a value; a single part names a value
// directly under HKEY_CURRENT_USER) into buffer. 0; 0xFFFF when a key or
// the value is missing, the path is empty or has an empty key part, or the
// value is larger than size (nothing is promised of buffer then). A null
// buffer only asks whether the value exists.
Err SYS_RegReadValue(const char* path, void* buffer, int32_t size);

// Sets the value named by path below HKEY_CURRENT_USER to size bytes of
// data with the given type, creating the keys on the way. 0; 0xFFFF when
// the path is bad, the store cannot be written, or the existing store could
// not be read whole (it is left untouched).
Err SYS_RegWriteValue(const char* path, const void* data, int32_t size, uint32_t type);

// As the two above, with a path that starts with the root key's name,
// "HKEY_CURRENT_USER\..." or "HKEY_LOCAL_MACHINE\...". The read also
// reports the value's size and type (either may be null).
Err SYS_RegReadFullValue(const char* fullPath, void* buffer, int32_t size, int32_t* dataSize,
                         uint32_t* type);
Err SYS_RegWriteFullValue(const char* fullPath, const void* data, int32_t size, uint32_t type);

// True when the key named by a path that starts with the root key's name
// exists (it has values, or keys below it).
bool SYS_RegKeyExists(const char* fullKeyPath);

// The store's host path, for diagnostics and tests; empty when neither
// XDG_CONFIG_HOME nor a home folder is known.
const char* SYS_RegStorePath();
