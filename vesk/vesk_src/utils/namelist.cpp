// Name lists: an array of entry pointers that grows in steps of five.
#include "vesk/vesk_src/utils/namelist.h"

#include "vesk/common/errors.h"
#include "vesk/common/memory.h"

#include <cstring>

namespace {

constexpr const char* kSrc = "../vesk/vesk_src/utils/namelist";
constexpr int16_t kGrowBy = 5;

// Builds a complete entry before the list is touched, so that a failure
// leaves the list as it was.
Err make_entry(const NameList* list, const char* name, const void* userBlock, char** out) {
    // An entry is one block: userSize bytes of user data, then the NUL-terminated name. With
    // userSize 8 and the name "abc", that is 12 bytes with the name at offset 8. The sum is taken
    // in 64 bits so a long name cannot wrap past the kMemMaxBlock check.
    size_t nameLength = std::strlen(name);
    int64_t total = static_cast<int64_t>(list->userSize) + static_cast<int64_t>(nameLength) + 1;
    if (total > kMemMaxBlock) return errMemNoMemory;
    char* entry = nullptr;
    Err err = MEM_Alloc(&entry, static_cast<int32_t>(total), 0, true, 0, kSrc, __LINE__);
    if (err != errNone) return err;
    if (userBlock) std::memcpy(entry, userBlock, static_cast<size_t>(list->userSize));
    std::memcpy(entry + list->userSize, name, nameLength + 1);
    *out = entry;
    return errNone;
}

// Adds five pointer slots, capped at INT16_MAX because count and capacity are int16_t; capacity 5
// becomes 10. On failure the capacity is left unchanged.
Err grow(NameList* list) {
    int32_t capacity = list->capacity + kGrowBy;
    if (capacity > INT16_MAX) capacity = INT16_MAX;
    int32_t bytes = capacity * static_cast<int32_t>(sizeof(char*));
    Err err = MEM_Realloc(&list->entries, bytes, 0, true, 0, kSrc, __LINE__);
    if (err == errNone) list->capacity = static_cast<int16_t>(capacity);
    return err;
}

// Frees the entry, moves the later pointers down one slot and clears the freed last slot. Removing
// index 1 of 4 moves 2 pointers.
Err remove_entry(NameList* list, int16_t index) {
    if (index < 0 || index >= list->count) return errListIndex;
    MEM_Free(&list->entries[index], 0, kSrc, __LINE__);
    int moved = list->count - index - 1;
    if (moved > 0)
        std::memmove(&list->entries[index], &list->entries[index + 1],
                     static_cast<size_t>(moved) * sizeof(char*));
    --list->count;
    list->entries[list->count] = nullptr;
    return errNone;
}

} // namespace

// The list owns its entry array, which starts with five slots. If the array cannot be had, the
// list block is freed again.
Err NL_New(NameList** out, int32_t userSize) {
    if (userSize < 0 || userSize > kMemMaxBlock) return errMemNoMemory;
    NameList* list = nullptr;
    Err err = MEM_Alloc(&list, sizeof(NameList), 0, true, 0, kSrc, __LINE__);
    if (err != errNone) return err;
    err = MEM_Alloc(&list->entries, kGrowBy * static_cast<int32_t>(sizeof(char*)), 0, true, 0,
                    kSrc, __LINE__);
    if (err != errNone) {
        MEM_Free(&list, 0, kSrc, __LINE__);
        return err;
    }
    list->capacity = kGrowBy;
    list->userSize = userSize;
    *out = list;
    return errNone;
}

// A null list is accepted. Each entry is freed first, then the array, then the list itself.
Err NL_Free(NameList** var) {
    NameList* list = *var;
    if (!list) return errNone;
    for (int16_t i = 0; i < list->count; ++i) MEM_Free(&list->entries[i], 0, kSrc, __LINE__);
    MEM_Free(&list->entries, 0, kSrc, __LINE__);
    MEM_Free(var, 0, kSrc, __LINE__);
    return errNone;
}

// A null name removes the entry at index. An index equal to the count appends, and a smaller one
// replaces that entry and frees the old one.
Err NL_Set(NameList* list, int16_t index, const char* name, const void* userBlock) {
    if (!list) return errListIndex;
    if (!name) return remove_entry(list, index);
    if (index < 0 || index > list->count) return errListIndex;
    bool append = index == list->count;
    if (append && list->count == INT16_MAX) return errListIndex;

    char* entry = nullptr;
    // The entry is made before the array grows, so a failure of either step leaves the list
    // unchanged.
    Err err = make_entry(list, name, userBlock, &entry);
    if (err != errNone) return err;
    if (append && list->count == list->capacity) {
        err = grow(list);
        if (err != errNone) {
            MEM_Free(&entry, 0, kSrc, __LINE__);
            return err;
        }
    }
    if (append) {
        list->entries[list->count++] = entry;
    } else {
        MEM_Free(&list->entries[index], 0, kSrc, __LINE__);
        list->entries[index] = entry;
    }
    return errNone;
}

// name points past the user block inside the entry, and userBlock to the entry's start. Both stay
// valid only until that entry is replaced, removed or freed.
Err NL_Get(const NameList* list, int16_t index, const char** name, void** userBlock) {
    if (!list || index < 0 || index >= list->count) return errListIndex;
    char* entry = list->entries[index];
    if (name) *name = entry + list->userSize;
    if (userBlock) *userBlock = entry;
    return errNone;
}

// A null list counts as empty.
int16_t NL_Count(const NameList* list) { return list ? list->count : 0; }
