// The file chooser's entry store (an offset index into one growing blob),
// its sort order and its mark bits.
#include "vesk/vesk_src/gui/getfile_internal.h"

#include "vesk/common/memory.h"
#include "vesk/common/strings.h"

#include <algorithm>
#include <cstring>

namespace {

// Passed with __LINE__ to every allocation and free call in this file.
constexpr const char* kSrc = "../vesk/vesk_src/gui/getfile";
// The index and the known-database table each grow by this many slots at a time: the 101st entry
// grows the index from 100 to 200 slots.
constexpr int32_t kIndexStep = 100;
// Extra bytes added beyond the current need when the blob grows, so the next few small entries fit
// without another reallocation.
constexpr int32_t kBlobSlack = 500;
// An entry is laid out as flags at offset 0, size at offset 4, the NUL-terminated name from offset
// 8 padded to a multiple of 4, then the extra data padded to a multiple of 4.
constexpr int32_t kHeader = 8; // flags and size
// The sort reports progress through its tick callback once per this many comparisons.
constexpr int32_t kSortTickEvery = 512;

// Rounds up to a multiple of 4: a name "abc" plus its NUL needs 4 bytes, and "abcd" plus its NUL
// needs 8.
int32_t pad4(int32_t n) {
    return (n + 3) & ~3;
}

// Goes through memcpy, so a blob offset needs no particular alignment; the value is in host byte
// order.
uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void write32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}

// Entries sit back to back in the blob in the order they were added, and the index is never
// reordered (sorting only permutes order), so entry i ends where i + 1 starts and the last one
// ends at blobUsed.
int32_t entry_end(const GetFileState* st, int32_t i) {
    return i + 1 < st->count ? static_cast<int32_t>(st->index[i + 1]) : st->blobUsed;
}

// Where the entry's extra data starts and how long it is (padded).
const uint8_t* entry_extra(const GetFileState* st, int32_t i, int32_t* size) {
    const uint8_t* e = gf_entry(st, i);
    const int32_t nameLen =
        static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(e + kHeader)));
    // For an entry at offset 0 named "ab", the extra data starts at 0 + 8 + pad4(3) = 12.
    const int32_t start = static_cast<int32_t>(st->index[i]) + kHeader + pad4(nameLen + 1);
    // The size includes the padding, so 5 bytes of extra data come back as 8.
    if (size) *size = entry_end(st, i) - start;
    return st->blob + start;
}

// Carries the state into the comparator lambda, and keeps one comparison count across the whole
// sort for the progress tick.
struct SortContext {
    GetFileState* st;
    void (*tick)(GetFileState*, int32_t);
    int32_t comparisons;
};

// Word sorts return null here, but entry_less handles them before it calls this. For pointed text,
// the extra data holds a pointer value to text kept elsewhere; it reads as "" when the data is too
// short or the pointer is 0.
const char* sort_text(const GetFileState* st, int32_t i) {
    int32_t size = 0;
    const uint8_t* extra = entry_extra(st, i, &size);
    if (st->flags & gfSortByWord) return nullptr;
    if (st->flags & gfSortByExtraText) return size > 0 ? reinterpret_cast<const char*>(extra) : "";
    if (st->flags & gfSortByPointedText) {
        if (size < static_cast<int32_t>(sizeof(uintptr_t))) return "";
        uintptr_t p = 0;
        std::memcpy(&p, extra, sizeof p);
        return p ? reinterpret_cast<const char*>(p) : "";
    }
    return gf_entry_name(st, i);
}

// Folders first; then by the key the flags choose.
bool entry_less(SortContext& c, int32_t a, int32_t b) {
    GetFileState* st = c.st;
    // The tick receives the running count: 512, then 1024, and so on.
    if (++c.comparisons % kSortTickEvery == 0 && c.tick) c.tick(st, c.comparisons);
    const bool da = gf_entry_flags(st, a) & gfEntryDir, db = gf_entry_flags(st, b) & gfEntryDir;
    // Returning da puts the folder before the file.
    if (da != db) return da;
    if (st->flags & gfSortByWord) {
        int32_t sa = 0, sb = 0;
        const uint8_t* ea = entry_extra(st, a, &sa);
        const uint8_t* eb = entry_extra(st, b, &sb);
        // An entry with fewer than 4 bytes of extra data sorts as the word 0.
        const uint32_t wa = sa >= 4 ? read32(ea) : 0, wb = sb >= 4 ? read32(eb) : 0;
        return wa < wb;
    }
    // The comparison ignores case; entries with equal keys keep their listing order because the
    // sort is stable.
    return STR_CompareNoCase(sort_text(st, a), sort_text(st, b)) < 0;
}

} // namespace

// The index holds byte offsets into the blob. i is a storage index, not a display row.
uint8_t* gf_entry(const GetFileState* st, int32_t i) {
    return st->blob + st->index[i];
}

uint32_t gf_entry_flags(const GetFileState* st, int32_t i) {
    return read32(gf_entry(st, i));
}

void gf_entry_set_flags(GetFileState* st, int32_t i, uint32_t flags) {
    write32(gf_entry(st, i), flags);
}

const char* gf_entry_name(const GetFileState* st, int32_t i) {
    return reinterpret_cast<const char*>(gf_entry(st, i) + kHeader);
}

// The index buffer, the blob and the known-database cache are kept for reuse; order and the mark
// bits are freed because their sizes follow count.
void gf_store_clear(GetFileState* st) {
    st->count = 0;
    st->blobUsed = 0;
    if (st->order) MEM_Free(&st->order, 0, kSrc, __LINE__);
    if (st->marks) MEM_Free(&st->marks, 0, kSrc, __LINE__);
    if (st->marks2) MEM_Free(&st->marks2, 0, kSrc, __LINE__);
}

// Unlike gf_store_clear, this also releases the buffers and the cache of database types.
void gf_store_free(GetFileState* st) {
    gf_store_clear(st);
    if (st->index) MEM_Free(&st->index, 0, kSrc, __LINE__);
    if (st->blob) MEM_Free(&st->blob, 0, kSrc, __LINE__);
    if (st->known) MEM_Free(&st->known, 0, kSrc, __LINE__);
    st->indexCapacity = 0;
    st->blobCapacity = 0;
    st->knownCount = 0;
    st->knownCapacity = 0;
}

// A linear search that needs full stamp equality; any of the out pointers may be null.
bool gf_known_db(const GetFileState* st, const FileStamp& stamp, FourCC* kind, FourCC* type,
                 FourCC* creator) {
    for (int32_t i = 0; i < st->knownCount; i++) {
        const GetFileKnownDb& k = st->known[i];
        if (!(k.stamp == stamp)) continue;
        if (kind) *kind = k.kind;
        if (type) *type = k.type;
        if (creator) *creator = k.creator;
        return true;
    }
    return false;
}

void gf_remember_db(GetFileState* st, const FileStamp& stamp, FourCC kind, FourCC type,
                    FourCC creator) {
    // A stamp that FILE_StampSettled rejects is not cached, so that file is read again on the next
    // scan.
    if (!FILE_StampSettled(stamp)) return;
    int32_t at = 0;
    // Looks for a record with the same device and inode, so a changed file replaces its old record
    // instead of gaining a second one; when none matches, at ends equal to knownCount and the
    // record is appended.
    while (at < st->knownCount && (st->known[at].stamp.device != stamp.device ||
                                   st->known[at].stamp.inode != stamp.inode))
        at++;
    // This is only reached when appending to a full table. If growth fails the record is dropped,
    // and the next lookup simply opens the file again.
    if (at == st->knownCapacity) {
        const int32_t capacity = st->knownCapacity + kIndexStep;
        const int32_t bytes = capacity * static_cast<int32_t>(sizeof(GetFileKnownDb));
        if (st->known ? MEM_Realloc(&st->known, bytes, 0, false, 0, kSrc, __LINE__) != 0
                      : MEM_Alloc(&st->known, bytes, 0, false, 0, kSrc, __LINE__) != 0)
            return;
        st->knownCapacity = capacity;
    }
    st->known[at] = GetFileKnownDb{stamp, kind, type, creator};
    if (at == st->knownCount) st->knownCount++;
}

bool gf_store_add(GetFileState* st, uint32_t flags, uint32_t size, const char* name,
                  const void* extra, int32_t extraSize) {
    if (!name) name = "";
    // Extra data is dropped when its pointer is null or its size is negative.
    if (!extra || extraSize < 0) extraSize = 0;
    const int32_t nameLen = static_cast<int32_t>(std::strlen(name));
    // For example, name "readme" with 5 bytes of extra data needs 8 + pad4(7) + pad4(5) = 8 + 8 +
    // 8 = 24 bytes.
    const int32_t need = kHeader + pad4(nameLen + 1) + pad4(extraSize);
    if (st->count >= st->indexCapacity) {
        const int32_t cap = st->indexCapacity + kIndexStep;
        const int32_t bytes = cap * static_cast<int32_t>(sizeof(uint32_t));
        if (MEM_Realloc(&st->index, bytes, 0, false, 0, kSrc, __LINE__) != 0) return false;
        st->indexCapacity = cap;
    }
    // The blob grows to exactly what is needed plus kBlobSlack, not by doubling.
    if (st->blobUsed + need > st->blobCapacity) {
        const int32_t cap = st->blobUsed + need + kBlobSlack;
        if (MEM_Realloc(&st->blob, cap, 0, false, 0, kSrc, __LINE__) != 0) return false;
        st->blobCapacity = cap;
    }
    uint8_t* e = st->blob + st->blobUsed;
    // Zeroing first supplies the name's NUL and fixed padding bytes.
    std::memset(e, 0, static_cast<size_t>(need));
    write32(e, flags);
    write32(e + 4, size);
    std::memcpy(e + kHeader, name, static_cast<size_t>(nameLen));
    if (extraSize > 0)
        std::memcpy(e + kHeader + pad4(nameLen + 1), extra, static_cast<size_t>(extraSize));
    // The offset is recorded only after both growths succeeded, so a failed add leaves count and
    // blobUsed unchanged.
    st->index[st->count++] = static_cast<uint32_t>(st->blobUsed);
    st->blobUsed += need;
    return true;
}

// Maps a display row to a storage index through order; while order is null (no sort yet, or no
// entries), the two are the same. Out-of-range rows give -1.
int32_t gf_row_entry(const GetFileState* st, int32_t row) {
    if (row < 0 || row >= st->count) return -1;
    return st->order ? st->order[row] : row;
}

bool gf_sort(GetFileState* st, void (*tick)(GetFileState*, int32_t), bool sortIt) {
    if (st->order) MEM_Free(&st->order, 0, kSrc, __LINE__);
    // With no entries, order stays null and gf_row_entry uses the row as the index.
    if (st->count == 0) return true;
    if (MEM_Alloc(&st->order, st->count * static_cast<int32_t>(sizeof(int32_t)), 0, false, 0, kSrc,
                  __LINE__) != 0)
        return false;
    for (int32_t i = 0; i < st->count; i++)
        st->order[i] = i;
    // An unsorted list still gets an identity order, so rows map one to one onto entries.
    if (!sortIt) return true;
    // The up row was stored first, so it is left out of the sort and stays at the top.
    const int32_t first = st->upRow ? 1 : 0;
    SortContext c{st, tick, 0};
    std::stable_sort(st->order + std::min(first, st->count), st->order + st->count,
                     [&c](int32_t a, int32_t b) { return entry_less(c, a, b); });
    return true;
}

bool gf_marks_alloc(GetFileState* st) {
    // One bit per entry, rounded up to 32-bit words, with at least one word: 33 entries take 2
    // words. Either both arrays are allocated or neither is.
    const int32_t words = std::max<int32_t>(1, (st->count + 31) / 32);
    const int32_t bytes = words * static_cast<int32_t>(sizeof(uint32_t));
    if (MEM_Alloc(&st->marks, bytes, 0, true, 0, kSrc, __LINE__) != 0) return false;
    if (MEM_Alloc(&st->marks2, bytes, 0, true, 0, kSrc, __LINE__) != 0) {
        MEM_Free(&st->marks, 0, kSrc, __LINE__);
        return false;
    }
    return true;
}

bool gf_mark_get(const uint32_t* bits, int32_t i) {
    // Bit i % 32 of word i / 32; null bits read as unmarked. i must stay below the entry count
    // used to allocate the array.
    return bits && i >= 0 && (bits[i / 32] >> (i % 32)) & 1u;
}

void gf_mark_set(uint32_t* bits, int32_t i, bool on) {
    if (!bits || i < 0) return;
    if (on)
        bits[i / 32] |= 1u << (i % 32);
    else
        bits[i / 32] &= ~(1u << (i % 32));
}

// row is a display row. extra comes back null when the entry has no extra data, and extraSize
// includes the padding.
bool GUI_GetFileEntry(const GetFileState* state, int32_t row, uint32_t* flags, uint32_t* size,
                      const char** name, const void** extra, int32_t* extraSize) {
    const int32_t i = gf_row_entry(state, row);
    if (i < 0) return false;
    const uint8_t* e = gf_entry(state, i);
    if (flags) *flags = read32(e);
    if (size) *size = read32(e + 4);
    if (name) *name = gf_entry_name(state, i);
    int32_t n = 0;
    const uint8_t* x = entry_extra(state, i, &n);
    if (extra) *extra = n > 0 ? x : nullptr;
    if (extraSize) *extraSize = n;
    return true;
}
