/*
 * Keeps live blocks on a doubly linked list whose ends sit in a globals record under keyMemory,
 * inside the module-globals registry this file also keeps. MEM_Alloc lays out a header, an
 * optional name copy and a trailer before the data; freeing and size lookups reach the header
 * through the trailer's name length. MEM_Init must come before any allocation, and the last
 * MEM_Shutdown frees whatever remains.
 */
#include "vesk/common/memory.h"

#include "vesk/common/fault.h"
#include "vesk/vesk_src/utils/nodes.h"

#include <cstdlib>
#include <cstring>

namespace {

// Header of every block. The name copy follows it, then a 4-byte trailer
// (16-bit zero, 16-bit name length) that sits directly before the data.
// On this 64-bit build the data starts at a 16-byte boundary, so the header
// is placed header_span(nameLength) bytes before it; the span is worked out
// from the name length in the trailer, which keeps freeing free of search.
struct MemBlock {
    MemBlock* next;
    MemBlock* prev;
    void* base;
    int32_t size;
    uint16_t owner;
    uint16_t pointerMode;
    uint16_t nameLength;
    int32_t line;
};

struct MemGlobals {
    MemBlock* first;
    MemBlock* last;
    // Counts MEM_Init calls after the first, so 0 means the next MEM_Shutdown is the last.
    uint16_t refCount;
};

struct GlobalsRecord {
    Node node;
    uint16_t key;
    // Records are allocated as the offset of this field plus the payload size, not as sizeof the
    // struct.
    alignas(16) unsigned char payload[1];
};

constexpr size_t kTrailer = 4;

// Rounds up to 16 to keep data 16-aligned: if MemBlock takes 40 bytes, nameLength 12 gives raw 56
// and a span of 64.
size_t header_span(uint16_t nameLength) {
    size_t raw = sizeof(MemBlock) + nameLength + kTrailer;
    return (raw + 15) & ~size_t{15};
}

// Valid only for data pointers: reads the trailer's name length and steps back the same span that
// data_of added.
MemBlock* header_of_data(const void* data) {
    uint16_t nameLength;
    std::memcpy(&nameLength, static_cast<const unsigned char*>(data) - 2, 2);
    return reinterpret_cast<MemBlock*>(const_cast<unsigned char*>(
        static_cast<const unsigned char*>(data) - header_span(nameLength)));
}

unsigned char* data_of(MemBlock* block) {
    return reinterpret_cast<unsigned char*>(block) + header_span(block->nameLength);
}

MemGlobals* memory_globals() {
    void* p = nullptr;
    if (MEM_GlobalsGet(&p, keyMemory) != 0) return nullptr;
    return static_cast<MemGlobals*>(p);
}

void unlink_block(MemGlobals* g, MemBlock* block) {
    if (block->prev)
        block->prev->next = block->next;
    else
        g->first = block->next;
    if (block->next)
        block->next->prev = block->prev;
    else
        g->last = block->prev;
}

// The registry head is set up by the first registry call.
Node registry_head = {nullptr, nullptr, nullptr};

// An all-null head means the list is not yet set up, so the first use initializes it.
Node* registry() {
    if (!registry_head.next) NODE_ListInit(&registry_head);
    return &registry_head;
}

GlobalsRecord* find_record(uint16_t key) {
    Node* head = registry();
    for (Node* n = head->next; n != head; n = n->next) {
        GlobalsRecord* rec = reinterpret_cast<GlobalsRecord*>(n);
        if (rec->key == key) return rec;
    }
    return nullptr;
}

} // namespace

Err MEM_Init() {
    // The first call creates the record zero-filled, so the list starts empty and refCount starts
    // at 0.
    if (MemGlobals* g = memory_globals()) {
        ++g->refCount;
        return 0;
    }
    void* p = nullptr;
    return MEM_GlobalsNew(&p, keyMemory, sizeof(MemGlobals)) == 0 ? 0 : errMemNoMemory;
}

void MEM_Shutdown() {
    MemGlobals* g = memory_globals();
    if (!g) return;
    if (g->refCount > 0) {
        --g->refCount;
        return;
    }
    // Unlink before freeing, since unlink_block reads the neighbours.
    while (MemBlock* block = g->last) {
        unlink_block(g, block);
        std::free(block->base);
    }
    MEM_GlobalsDelete(keyMemory);
}

Err MEM_Alloc(void** out, int32_t size, uint16_t owner, bool clear, uint16_t flags,
              const char* file, int32_t line) {
    if (size > kMemMaxBlock) return errMemNoMemory;
    MemGlobals* g = memory_globals();
    if (!g) return errMemNotStarted;
    // Short-circuiting refuses a negative size without using up a counted gate call.
    if (size < 0 || !FAULT_Gate(faultAlloc)) return errMemNoMemory;

    uint16_t nameLength = 0;
    // The name takes strlen plus the terminator, rounded up to 4: a 9-character name takes 12
    // bytes.
    if (file) nameLength = static_cast<uint16_t>((std::strlen(file) + 1 + 3) & ~size_t{3});
    void* base = std::malloc(static_cast<size_t>(size) + header_span(nameLength));
    // On failure the name copy is dropped and the plain size is retried.
    if (!base && nameLength) {
        nameLength = 0;
        base = std::malloc(static_cast<size_t>(size) + header_span(0));
    }
    if (!base) return errMemNoMemory;

    MemBlock* block = static_cast<MemBlock*>(base);
    block->next = nullptr;
    block->prev = g->last;
    block->base = base;
    block->size = size;
    block->owner = owner;
    block->pointerMode = (flags & memHandle) ? 0 : 1;
    block->nameLength = nameLength;
    block->line = line;
    unsigned char* data = data_of(block);
    if (nameLength) {
        unsigned char* name = reinterpret_cast<unsigned char*>(block + 1);
        std::memset(name, 0, nameLength);
        std::memcpy(name, file, std::strlen(file));
    }
    // header_of_data reads the length at data minus 2; it is 0 when no name was stored.
    const uint16_t zero = 0;
    std::memcpy(data - 4, &zero, 2);
    std::memcpy(data - 2, &nameLength, 2);

    if (g->last)
        g->last->next = block;
    else
        g->first = block;
    g->last = block;

    if (clear) std::memset(data, 0, static_cast<size_t>(size));
    *out = (flags & memHandle) ? static_cast<void*>(block) : static_cast<void*>(data);
    return 0;
}

Err MEM_Free(void** var, uint16_t flags, const char*, int32_t) {
    if (!*var) return 0;
    MemGlobals* g = memory_globals();
    if (!g) return errMemNotStarted;
    // The flags must match how the block was handed out, since a handle is the header itself.
    MemBlock* block =
        (flags & memHandle) ? static_cast<MemBlock*>(*var) : header_of_data(*var);
    unlink_block(g, block);
    std::free(block->base);
    *var = nullptr;
    return 0;
}

Err MEM_Realloc(void** var, int32_t newSize, uint16_t owner, bool clear, uint16_t flags,
                const char* file, int32_t line) {
    void* fresh = nullptr;
    // The new block is always in pointer mode and is made before the old block is touched, so a
    // failure leaves *var as it was; going from 10 bytes to 4 copies 4.
    Err err = MEM_Alloc(&fresh, newSize, owner, clear, flags & ~memHandle, file, line);
    if (err != 0) return err;
    if (*var) {
        int32_t oldSize = MEM_PtrSize(*var);
        std::memcpy(fresh, *var, static_cast<size_t>(oldSize < newSize ? oldSize : newSize));
        MEM_Free(var, 0, file, line);
    }
    *var = fresh;
    return 0;
}

int32_t MEM_PtrSize(const void* ptr) { return ptr ? header_of_data(ptr)->size : 0; }

void* MEM_HandleLock(void* handle) {
    return handle ? data_of(static_cast<MemBlock*>(handle)) : nullptr;
}

void MEM_HandleUnlock(void*) {}

Err MEM_Move(void* dst, const void* src, int32_t count) {
    if (count > 0) std::memmove(dst, src, static_cast<size_t>(count));
    return 0;
}

Err MEM_Set(void* dst, uint8_t value, int32_t count) {
    if (count > 0) std::memset(dst, value, static_cast<size_t>(count));
    return 0;
}

// Bytes are compared as signed: 0x80 against 0x01 gives -129.
int32_t MEM_Compare(const void* a, const void* b, int32_t count) {
    const int8_t* pa = static_cast<const int8_t*>(a);
    const int8_t* pb = static_cast<const int8_t*>(b);
    for (int32_t i = 0; i < count; ++i)
        if (pa[i] != pb[i]) return pa[i] - pb[i];
    return 0;
}

// Returns 0 when the manager is not started.
int32_t MEM_LiveBlocks() {
    MemGlobals* g = memory_globals();
    int32_t n = 0;
    for (MemBlock* b = g ? g->first : nullptr; b; b = b->next) ++n;
    return n;
}

Err MEM_GlobalsNew(void** out, uint16_t key, int32_t size) {
    // A size of 0 or less gives a record with no payload; calloc zero-fills everything else.
    size_t total = offsetof(GlobalsRecord, payload) + static_cast<size_t>(size > 0 ? size : 0);
    GlobalsRecord* rec = static_cast<GlobalsRecord*>(std::calloc(1, total));
    if (!rec) {
        *out = nullptr;
        return errMemNoMemory;
    }
    rec->key = key;
    NODE_Insert(registry(), &rec->node, false);
    *out = rec->payload;
    return 0;
}

Err MEM_GlobalsGet(void** out, uint16_t key) {
    GlobalsRecord* rec = find_record(key);
    if (!rec) return errListNoGlobals;
    *out = rec->payload;
    return 0;
}

// Any pointer to the payload is invalid after this.
Err MEM_GlobalsDelete(uint16_t key) {
    GlobalsRecord* rec = find_record(key);
    if (!rec) return errListNoGlobals;
    NODE_Unlink(&rec->node);
    std::free(rec);
    return 0;
}
