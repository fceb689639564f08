// The tracking memory manager and the module globals registry.
//
// Every allocation of the library and the application passes through
// MEM_Alloc, so that the last MEM_Shutdown can release whatever is still
// alive. A block is handed out either as a data pointer or as a handle (the
// address of its header); blocks never move.
#pragma once

#include "vesk/common/errors.h"

// Largest size one block may have (exactly this much is allowed).
constexpr int32_t kMemMaxBlock = 0x400000;

// Flags of MEM_Alloc, MEM_Free and MEM_Realloc.
constexpr uint16_t memHandle = 0x0001;

// Starts the memory manager, or counts one more user when it runs.
// 0, or 0xF204 when the registry record cannot be created.
Err MEM_Init();

// Counts one user less; the last shutdown frees every live block, last to
// first, and deletes the manager's registry record.
void MEM_Shutdown();

// Allocates size bytes. owner is recorded only; clear zero-fills the data;
// flags bit 0 hands out a handle instead of a data pointer; file and line
// name the caller (file may be null). Results: 0; 0xF204 for a size above
// 4 MiB or no host memory; 0xF202 when the manager is not started. On
// failure out is untouched. The caller frees the block with MEM_Free.
[[nodiscard]] Err MEM_Alloc(void** out, int32_t size, uint16_t owner, bool clear, uint16_t flags,
                            const char* file, int32_t line);

// Frees the block held by *var (a handle when flags bit 0 is set) and
// clears *var. A null *var is success with nothing done. 0 or 0xF202.
Err MEM_Free(void** var, uint16_t flags, const char* file, int32_t line);

// Replaces the pointer-mode block in *var by one of newSize bytes holding
// the smaller of the two sizes of old contents (with clear set the rest is
// zero). On failure the old block and *var are untouched.
[[nodiscard]] Err MEM_Realloc(void** var, int32_t newSize, uint16_t owner, bool clear,
                              uint16_t flags, const char* file, int32_t line);

// The size the caller asked for when it allocated the block behind ptr.
int32_t MEM_PtrSize(const void* ptr);

// The data of a handle's block, or null for a null handle.
void* MEM_HandleLock(void* handle);
// Blocks never move; kept for symmetry with MEM_HandleLock.
void MEM_HandleUnlock(void* handle);

// memmove; the ranges may overlap. Returns 0.
Err MEM_Move(void* dst, const void* src, int32_t count);
// memset. Returns 0.
Err MEM_Set(void* dst, uint8_t value, int32_t count);
// 0 when the first count bytes are equal, else a's byte minus b's byte at
// the first difference, both taken as signed 8-bit values.
int32_t MEM_Compare(const void* a, const void* b, int32_t count);

// Number of live blocks (leak accounting for tests and diagnostics).
int32_t MEM_LiveBlocks();

// Creates the zero-filled globals record of a module under key with size
// bytes of payload. 0, or 0xF204 (out set to null). The record belongs to
// the registry until MEM_GlobalsDelete.
Err MEM_GlobalsNew(void** out, uint16_t key, int32_t size);
// Finds the payload stored under key. 0, or 0xF403 with out untouched.
Err MEM_GlobalsGet(void** out, uint16_t key);
// Unlinks and releases the record under key. 0, or 0xF403.
Err MEM_GlobalsDelete(uint16_t key);

// Typed conveniences for the operations above.
template <class T>
[[nodiscard]] Err MEM_Alloc(T** out, int32_t size, uint16_t owner, bool clear, uint16_t flags,
                            const char* file, int32_t line) {
    void* p = nullptr;
    Err err = MEM_Alloc(&p, size, owner, clear, flags, file, line);
    if (err == 0) *out = static_cast<T*>(p);
    return err;
}
template <class T> Err MEM_Free(T** var, uint16_t flags, const char* file, int32_t line) {
    void* p = const_cast<void*>(static_cast<const void*>(*var));
    Err err = MEM_Free(&p, flags, file, line);
    *var = static_cast<T*>(p);
    return err;
}
template <class T>
[[nodiscard]] Err MEM_Realloc(T** var, int32_t newSize, uint16_t owner, bool clear,
                              uint16_t flags, const char* file, int32_t line) {
    void* p = *var;
    Err err = MEM_Realloc(&p, newSize, owner, clear, flags, file, line);
    *var = static_cast<T*>(p);
    return err;
}
template <class T> Err MEM_GlobalsNew(T** out, uint16_t key) {
    void* p = nullptr;
    Err err = MEM_GlobalsNew(&p, key, static_cast<int32_t>(sizeof(T)));
    *out = static_cast<T*>(p);
    return err;
}
template <class T> Err MEM_GlobalsGet(T** out, uint16_t key) {
    void* p = nullptr;
    Err err = MEM_GlobalsGet(&p, key);
    if (err == 0) *out = static_cast<T*>(p);
    return err;
}
