// The record packer and unpacker. Each direction first walks the items
// without touching anything, so that a record too short for them is refused
// before any byte or variable changes.
#include "vesk/common/pack.h"

#include <cstring>

namespace {

// Items start at even offsets and results are rounded the same way: 5 becomes 6, and 6 stays 6.
int64_t even(int64_t offset) { return (offset + 1) & ~int64_t{1}; }

// Records are big-endian whatever the host order: 0x1234 is written as 0x12 then 0x34.
void put_be16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void put_be32(uint8_t* p, uint32_t v) {
    put_be16(p, static_cast<uint16_t>(v >> 16));
    put_be16(p + 2, static_cast<uint16_t>(v));
}
uint16_t get_be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t get_be32(const uint8_t* p) {
    return (static_cast<uint32_t>(get_be16(p)) << 16) | get_be16(p + 2);
}

// Memory may be unaligned (raw byte buffers), so elements go through memcpy.
void pack_elements(uint8_t* out, const uint8_t* in, int32_t count, int16_t size) {
    // Input and output advance by the same element size; a mixed element goes out as a big-endian
    // 32-bit value, a big-endian 16-bit value and two bytes.
    for (int32_t i = 0; i < count; ++i, out += size, in += size) {
        if (size == packWord) {
            uint16_t v;
            std::memcpy(&v, in, 2);
            put_be16(out, v);
        } else if (size == packLong) {
            uint32_t v;
            std::memcpy(&v, in, 4);
            put_be32(out, v);
        } else {
            PackMixed m;
            std::memcpy(&m, in, sizeof m);
            put_be32(out, m.value32);
            put_be16(out + 4, m.value16);
            out[6] = m.byte1;
            out[7] = m.byte2;
        }
    }
}

// Reverses pack_elements, rebuilding each PackMixed field by field before copying it out.
void unpack_elements(uint8_t* out, const uint8_t* in, int32_t count, int16_t size) {
    for (int32_t i = 0; i < count; ++i, out += size, in += size) {
        if (size == packWord) {
            uint16_t v = get_be16(in);
            std::memcpy(out, &v, 2);
        } else if (size == packLong) {
            uint32_t v = get_be32(in);
            std::memcpy(out, &v, 4);
        } else {
            PackMixed m{get_be32(in), get_be16(in + 4), in[6], in[7]};
            std::memcpy(out, &m, sizeof m);
        }
    }
}

// Only these sizes are byte-swapped; any other accepted size is copied as raw bytes.
bool converts(int16_t size) { return size == packWord || size == packLong || size == packMixed; }

bool bad_item(int16_t count, int16_t size) { return count < 0 || size < packText; }

// Pack: measure (record null) or write. Returns the unrounded end, or -1.
int64_t pack_walk(uint8_t* record, std::span<const PackItem> items) {
    int64_t offset = 0;
    for (const PackItem& item : items) {
        // A zero count ends the item list; a text item also ends the walk, so any items after it
        // are ignored.
        if (item.count == 0) break;
        if (bad_item(item.count, item.size)) return -1;
        offset = even(offset);
        if (item.size == packText) {
            // A null text source adds no bytes; a null non-text source still reserves its space
            // without writing to it.
            if (item.source) {
                size_t n = std::strlen(static_cast<const char*>(item.source)) + 1;
                if (record) std::memcpy(record + offset, item.source, n);
                offset += static_cast<int64_t>(n);
            }
            break;
        }
        // Computed in 64 bits so that count times size cannot overflow.
        int64_t bytes = int64_t{item.count} * item.size;
        if (record && item.source) {
            const uint8_t* in = static_cast<const uint8_t*>(item.source);
            if (converts(item.size))
                pack_elements(record + offset, in, item.count, item.size);
            else
                std::memcpy(record + offset, in, static_cast<size_t>(bytes));
        }
        offset += bytes;
    }
    return offset;
}

// Unpack: check (store false) or store. Returns the unrounded end, or -1.
int64_t unpack_walk(const uint8_t* record, int32_t recordSize, bool store,
                    std::span<const UnpackItem> items) {
    int64_t offset = 0;
    for (const UnpackItem& item : items) {
        if (item.count == 0) break;
        if (bad_item(item.count, item.size)) return -1;
        offset = even(offset);
        // Checked before memchr so that recordSize minus offset cannot go negative.
        if (offset > recordSize) return -1;
        if (item.size == packText) {
            const void* nul = std::memchr(record + offset, 0, static_cast<size_t>(recordSize - offset));
            if (!nul) return -1;
            int64_t length = static_cast<const uint8_t*>(nul) - (record + offset);
            if (store && item.destination) {
                // count is the destination's capacity: at most count minus 1 characters are kept,
                // so count 1 stores an empty string while the offset still moves past the whole
                // text.
                int64_t kept = length < item.count - 1 ? length : item.count - 1;
                char* out = static_cast<char*>(item.destination);
                std::memcpy(out, record + offset, static_cast<size_t>(kept));
                out[kept] = '\0';
            }
            offset += length + 1;
            break;
        }
        int64_t bytes = int64_t{item.count} * item.size;
        // Every fixed-size item must lie wholly inside the record.
        if (offset + bytes > recordSize) return -1;
        if (store && item.destination) {
            uint8_t* out = static_cast<uint8_t*>(item.destination);
            if (converts(item.size))
                unpack_elements(out, record + offset, item.count, item.size);
            else
                std::memcpy(out, record + offset, static_cast<size_t>(bytes));
        }
        offset += bytes;
    }
    return offset;
}

} // namespace

int32_t STR_Pack(void* record, int32_t recordSize, std::span<const PackItem> items) {
    // The measuring pass runs first, so a null record returns the size needed and a short record
    // is refused with nothing written; for a 2-byte item followed by the text "ab", the end is 5
    // and the result is 6. Padding bytes are never written.
    int64_t end = pack_walk(nullptr, items);
    if (end < 0 || even(end) > INT32_MAX) return packTooShort;
    if (record) {
        if (even(end) > recordSize) return packTooShort;
        pack_walk(static_cast<uint8_t*>(record), items);
    }
    return static_cast<int32_t>(even(end));
}

int32_t STR_Unpack(const void* record, int32_t recordSize, bool store,
                   std::span<const UnpackItem> items) {
    // With store false, only the consumed size is returned.
    if (!record || recordSize < 0) return packTooShort;
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    int64_t end = unpack_walk(bytes, recordSize, false, items);
    if (end < 0) return packTooShort;
    if (store) unpack_walk(bytes, recordSize, true, items);
    // The result is rounded up, so text ending at offset 5 of a 5-byte record yields 6, one past
    // recordSize.
    return static_cast<int32_t>(even(end));
}
