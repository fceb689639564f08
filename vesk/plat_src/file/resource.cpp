#include "vesk/plat_src/file/resource.h"

#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/host/host.h"
#include "vesk/vesk_src/utils/nodes.h"

#include <cstring>

// A cache entry: the list node, then the header the callers' handles point
// at, then the body (followed by one zero byte that is not counted).
struct ResEntry {
    Node node;
    uint32_t size;
    FourCC type;
    uint32_t id; // after name mapping
    uint16_t lockCount;
    uint16_t flags;
};

namespace {

constexpr const char* kSrc = "../vesk/plat_src/file/resource";

constexpr FourCC kTypeNameTable = FCC("TTBL");
constexpr FourCC kTypeString = FCC("tSTR");
constexpr uint32_t kNameTableId = 1;

constexpr uint32_t kTrailerSize = 12;
constexpr uint32_t kDirEntrySize = 16;
constexpr uint32_t kNameEntrySize = 12;
constexpr uint32_t kNameTableHead = 8;

// Entries read from a loose debug file are handed out but never cached.
constexpr uint16_t kEntryLoose = 0x0001;

constexpr int32_t kBodyOffset = static_cast<int32_t>((sizeof(ResEntry) + 15) & ~size_t{15});

constexpr const char kOverrideDir[] = "/bin/bin.eng/";

struct ResLoader {
    char programPath[kFileHostPathMax];
    uint32_t programSize;
    uint8_t* directory; // dirCount entries exactly as read, or null
    uint32_t dirCount;
    Node cache;         // most recently used first
    int32_t cacheTotal; // body bytes of the cached entries
    Node loose;         // debug-file entries still held by callers
};

ResLoader* loader() {
    ResLoader* l = nullptr;
    return MEM_GlobalsGet(&l, keyResources) == 0 ? l : nullptr;
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint8_t* body_of(ResEntry* e) { return reinterpret_cast<uint8_t*>(e) + kBodyOffset; }

// Opens the program file through its full host path.
Err open_program(const ResLoader* l, FileRef** out) {
    const char* slash = std::strrchr(l->programPath, '/');
    if (!slash || slash[1] == '\0') return errFileCannotOpen;
    char dir[kFileHostPathMax + 1];
    const size_t dirLength = static_cast<size_t>(slash - l->programPath) + 1;
    dir[0] = ':';
    std::memcpy(dir + 1, l->programPath, dirLength);
    dir[dirLength + 1] = '\0';
    return FILE_Open(out, volDocuments, dir, slash + 1, fileModeRead);
}

bool read_exactly(FileRef* f, uint32_t offset, void* buffer, uint32_t count) {
    FILE_Seek(f, static_cast<int32_t>(offset), fileSeekStart);
    return FILE_Read(f, buffer, static_cast<int32_t>(count)) == static_cast<int32_t>(count);
}

// Reads the trailer and the directory. Returns false only when the program
// file itself cannot be read; a container that is missing or damaged just
// leaves the loader without a directory.
bool read_directory(ResLoader* l) {
    FileRef* f = nullptr;
    if (open_program(l, &f) != 0) return false;
    const int32_t fileSize = FILE_Size(f);
    uint8_t trailer[kTrailerSize];
    if (fileSize < static_cast<int32_t>(kTrailerSize) ||
        !read_exactly(f, static_cast<uint32_t>(fileSize) - kTrailerSize, trailer, kTrailerSize)) {
        FILE_Close(&f);
        return false;
    }
    l->programSize = static_cast<uint32_t>(fileSize);
    const uint32_t dirOffset = be32(trailer + 4);
    const uint32_t dirSize = be32(trailer + 8);
    const uint64_t dirEnd = uint64_t{dirOffset} + dirSize;
    const bool sound = std::memcmp(trailer, "TRES", 4) == 0 && dirSize % kDirEntrySize == 0 &&
                       dirSize > 0 && dirEnd <= l->programSize - kTrailerSize;
    uint8_t* directory = nullptr;
    if (sound && MEM_Alloc(&directory, static_cast<int32_t>(dirSize), keyResources, false, 0,
                           kSrc, __LINE__) == 0) {
        if (read_exactly(f, dirOffset, directory, dirSize)) {
            l->directory = directory;
            l->dirCount = dirSize / kDirEntrySize;
        } else {
            MEM_Free(&directory, 0, kSrc, __LINE__);
        }
    }
    FILE_Close(&f);
    return true;
}

ResEntry* new_entry(FourCC type, uint32_t id, uint32_t size, uint16_t flags) {
    if (size > static_cast<uint32_t>(kMemMaxBlock)) return nullptr;
    Node* n = nullptr;
    if (NODE_New(&n, kBodyOffset + static_cast<int32_t>(size) + 1, nullptr) != 0) return nullptr;
    ResEntry* e = reinterpret_cast<ResEntry*>(n);
    e->size = size;
    e->type = type;
    e->id = id;
    e->lockCount = 1;
    e->flags = flags;
    return e;
}

// Drops unheld entries from the least recently used end while the cache
// holds the limit or more, stopping at the entry just added.
void trim_cache(ResLoader* l, ResEntry* newest) {
    Node* n = l->cache.prev;
    while (n != &l->cache && n != &newest->node && l->cacheTotal >= kResCacheLimit) {
        Node* before = n->prev;
        ResEntry* e = reinterpret_cast<ResEntry*>(n);
        if (e->lockCount == 0) {
            l->cacheTotal -= static_cast<int32_t>(e->size);
            NODE_Free(&n, false, 0);
        }
        n = before;
    }
}

ResEntry* find_cached(ResLoader* l, FourCC type, uint32_t id) {
    for (Node* n = l->cache.next; n != &l->cache; n = n->next) {
        ResEntry* e = reinterpret_cast<ResEntry*>(n);
        if (e->type == type && e->id == id) return e;
    }
    return nullptr;
}

bool list_holds(const Node* head, const ResEntry* e) {
    for (const Node* n = head->next; n != head; n = n->next)
        if (n == &e->node) return true;
    return false;
}

// Loads the last directory entry of that type and id whose body lies inside
// the program file; an entry that cannot be loaded gives way to an earlier
// one.
ResEntry* load_from_container(ResLoader* l, FourCC type, uint32_t id) {
    for (uint32_t i = l->dirCount; i-- > 0;) {
        const uint8_t* d = l->directory + i * kDirEntrySize;
        if (be32(d) != type || be32(d + 4) != id) continue;
        const uint32_t offset = be32(d + 8);
        const uint32_t size = be32(d + 12);
        if (uint64_t{offset} + size > l->programSize) continue;
        FileRef* f = nullptr;
        if (open_program(l, &f) != 0) continue;
        ResEntry* e = new_entry(type, id, size, 0);
        if (!e) {
            FILE_Close(&f);
            continue;
        }
        NODE_Insert(&l->cache, &e->node, false);
        l->cacheTotal += static_cast<int32_t>(size);
        trim_cache(l, e);
        // A failed read leaves the zero bytes of the fresh entry.
        read_exactly(f, offset, body_of(e), size);
        FILE_Close(&f);
        return e;
    }
    return nullptr;
}

// Reads bin/bin.eng/<type><low 16 bits of id as 4 hex digits>.bin below the
// root of volume 0.
ResEntry* load_override(ResLoader* l, FourCC type, uint32_t id) {
    char path[40];
    STR_Printf(path, sizeof path, "bin/bin.eng/%t%08lx.bin", type, id);
    const size_t cut = std::strlen("bin/bin.eng/") + 4;
    if (std::strlen(path) != cut + 8 + 4) return nullptr;
    std::memmove(path + cut, path + cut + 4, std::strlen(path + cut + 4) + 1);
    char* name = path + std::strlen("bin/bin.eng/");
    // The type comes from the caller; keep it from forming another path.
    char checked[16];
    std::memcpy(checked, name, std::strlen(name) + 1);
    if (!FILE_CheckName(volDocuments, checked, false)) return nullptr;

    FileRef* f = nullptr;
    if (FILE_Open(&f, volDocuments, kOverrideDir, name, fileModeRead) != 0) return nullptr;
    const int32_t size = FILE_Size(f);
    ResEntry* e = size >= 0 ? new_entry(type, id, static_cast<uint32_t>(size), kEntryLoose)
                            : nullptr;
    if (e && !read_exactly(f, 0, body_of(e), static_cast<uint32_t>(size))) {
        Node* n = &e->node;
        NODE_Free(&n, false, 0);
        e = nullptr;
    }
    FILE_Close(&f);
    if (!e) return nullptr;
    NODE_Insert(&l->loose, &e->node, false);
    DBG_Print(FCC("REPO"), 0, 0, 0, "Opened debug resource %s size %ld\n", path, size);
    return e;
}

// The name table's entries that lie wholly inside its body.
uint32_t name_table_count(const ResEntry* h, const uint8_t* t) {
    if (h->size < kNameTableHead || std::memcmp(t, "TTBL", 4) != 0) return 0;
    const uint32_t claimed = be32(t + 4);
    const uint32_t present = h->size - kNameTableHead;
    return (claimed < present ? claimed : present) / kNameEntrySize;
}

// The first name-table entry whose type matches and whose field at `key`
// (4: name, 8: id) equals value; returns the field at `result`, or value.
uint32_t search_name_table(FourCC type, uint32_t value, int key, int result) {
    ResEntry* h = nullptr;
    const uint8_t* t = static_cast<const uint8_t*>(RES_Get(&h, kTypeNameTable, kNameTableId));
    if (!t) return value;
    uint32_t found = value;
    const uint32_t count = name_table_count(h, t);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = t + kNameTableHead + i * kNameEntrySize;
        if (be32(e) == type && be32(e + key) == value) {
            found = be32(e + result);
            break;
        }
    }
    RES_Release(&h);
    return found;
}

} // namespace

Err RES_Start() {
    if (loader()) return 0;
    ResLoader* l = nullptr;
    if (MEM_GlobalsNew(&l, keyResources) != 0) return errMemNoMemory;
    NODE_ListInit(&l->cache);
    NODE_ListInit(&l->loose);
    const char* path = HOST().program_path();
    std::strncpy(l->programPath, path ? path : "", sizeof l->programPath - 1);
    if (!read_directory(l))
        HOST().message_box("Error", "Cannot read resource data.  Make sure the program is in "
                                    "main memory, not an external storage card.");
    return 0;
}

void RES_Stop() {
    ResLoader* l = loader();
    if (!l) return;
    MEM_Free(&l->directory, 0, kSrc, __LINE__);
    NODE_ListFreeAll(&l->cache, false, 0);
    NODE_ListFreeAll(&l->loose, false, 0);
    MEM_GlobalsDelete(keyResources);
}

void* RES_Get(ResEntry** handle, FourCC type, uint32_t id) {
    ResLoader* l = loader();
    if (!l) return nullptr;
    id = RES_MapId(type, id);
    ResEntry* e = find_cached(l, type, id);
    if (e) {
        NODE_Unlink(&e->node);
        NODE_Insert(&l->cache, &e->node, false);
        ++e->lockCount;
    } else {
        if (l->directory) e = load_from_container(l, type, id);
        // Loose files stand in for missing resources only while a developer
        // has switched debug mode on: otherwise anything that can write into
        // the documents folder could change the program's forms and keys.
        if (!e && DBG_Level() != 0) e = load_override(l, type, id);
        if (!e) return nullptr;
    }
    *handle = e;
    return body_of(e);
}

void RES_Release(ResEntry** var) {
    ResEntry* e = *var;
    if (!e) return;
    *var = nullptr;
    ResLoader* l = loader();
    if (!l) return;
    if (list_holds(&l->cache, e)) {
        if (e->lockCount > 0) --e->lockCount;
    } else if (list_holds(&l->loose, e)) {
        // Nothing else refers to a loose entry, so its last release frees it.
        if (e->lockCount > 0) --e->lockCount;
        if (e->lockCount == 0) {
            Node* n = &e->node;
            NODE_Free(&n, false, 0);
        }
    }
}

uint32_t RES_Size(const ResEntry* handle) { return handle ? handle->size : 0; }

uint32_t RES_MapId(FourCC type, uint32_t id) {
    if (type == kTypeNameTable || id <= 0xFFFF) return id;
    return search_name_table(type, id, 4, 8);
}

uint32_t RES_MapName(FourCC type, uint32_t id) {
    if (type == kTypeNameTable) return id;
    return search_name_table(type, id, 8, 4);
}

int32_t RES_GetString(char* buffer, int32_t size, uint32_t id) {
    ResEntry* h = nullptr;
    const char* text = static_cast<const char*>(RES_Get(&h, kTypeString, id));
    if (!text) return 0;
    int32_t n = 0;
    if (buffer && size > 0) {
        const size_t limit = static_cast<size_t>(size - 1) < h->size ? size_t(size - 1) : h->size;
        n = static_cast<int32_t>(strnlen(text, limit));
        std::memcpy(buffer, text, static_cast<size_t>(n));
        buffer[n] = '\0';
    }
    RES_Release(&h);
    return n;
}

int32_t RES_VFormatString(char* buffer, int32_t size, uint32_t id, FmtArgs args) {
    ResEntry* h = nullptr;
    const char* format = static_cast<const char*>(RES_Get(&h, kTypeString, id));
    if (!format) return 0;
    const int32_t n = STR_VPrintf(buffer, size, format, args);
    RES_Release(&h);
    return n;
}
