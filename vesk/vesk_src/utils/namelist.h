// A growable list of names, each with a fixed-size user block in front of
// it (used, for example, to collect file names with their attributes).
//
// Each entry is one allocated block: the user block (userSize bytes) and
// then the name with its NUL. Entries keep their order; indices run from 0
// to count - 1. The list owns its array and every entry; NL_Free releases
// them all. All blocks come from the tracking allocator.
#pragma once

#include "vesk/common/errors.h"

struct NameList {
    char** entries;   // count entry blocks, room for capacity
    int16_t count;
    int16_t capacity; // starts at 5 and grows by 5
    int32_t userSize; // bytes of user block in every entry, fixed at creation
};

// Creates an empty list whose entries carry userSize bytes of user block.
// 0, or the allocator's error (0xF204 also for a userSize outside 0..4 MiB;
// 0xF202 when memory is not started); *out is set only on success. The
// caller frees the list with NL_Free.
[[nodiscard]] Err NL_New(NameList** out, int32_t userSize);

// Frees every entry, the array and the list, and clears *var. A null *var
// is fine. Always 0.
Err NL_Free(NameList** var);

// With a name: puts a new entry holding a copy of name (and of userBlock,
// when given; otherwise the user block reads as zeros) at index. An index
// below the count replaces that entry, the count itself appends.
// With a null name: removes the entry at index and moves the later ones down.
// name and userBlock may point into the entry being replaced.
// 0; 0xF401 for an index outside 0..count (0..count - 1 for removal), or
// when the list already holds 32767 entries; the allocator's error. On any
// error the list is as it was.
[[nodiscard]] Err NL_Set(NameList* list, int16_t index, const char* name, const void* userBlock);

// The entry at index: its name and its user block (either output may be
// null). The pointers stay valid until that entry is replaced or removed or
// the list is freed. 0, or 0xF401 for an index outside 0..count - 1.
Err NL_Get(const NameList* list, int16_t index, const char** name, void** userBlock);

// The number of entries (0 for a null list).
int16_t NL_Count(const NameList* list);
