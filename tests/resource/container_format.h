// A reader and a writer of the resource container, written for the tests
// from the format description alone (independent of the loader and of the
// resource compiler): bodies, 16-byte directory entries (type, id, absolute
// offset, size), and the 12-byte trailer "TRES", directory offset and
// directory size, all big-endian.
#pragma once

#include "vesk/common/vesk_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace restest {

struct Entry {
    FourCC type;
    uint32_t id;
    uint32_t offset;
    uint32_t size;
};

struct Container {
    std::vector<Entry> entries;
    std::string file; // the whole file the offsets refer to
};

inline uint32_t be32(const std::string& s, size_t at) {
    return (uint32_t{static_cast<uint8_t>(s[at])} << 24) |
           (uint32_t{static_cast<uint8_t>(s[at + 1])} << 16) |
           (uint32_t{static_cast<uint8_t>(s[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(s[at + 3])};
}

inline void put32(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>(v >> shift));
}

inline std::string be32_text(uint32_t v) {
    std::string s;
    put32(s, v);
    return s;
}

// Parses a whole file; nullopt when its end is not a sound container.
inline std::optional<Container> read_container(const std::string& file) {
    if (file.size() < 12 || file.compare(file.size() - 12, 4, "TRES") != 0) return std::nullopt;
    const uint64_t dirOffset = be32(file, file.size() - 8);
    const uint64_t dirSize = be32(file, file.size() - 4);
    if (dirSize % 16 != 0 || dirOffset + dirSize > file.size() - 12) return std::nullopt;
    Container c{{}, file};
    for (uint64_t at = dirOffset; at < dirOffset + dirSize; at += 16) {
        Entry e{be32(file, at), be32(file, at + 4), be32(file, at + 8), be32(file, at + 12)};
        if (uint64_t{e.offset} + e.size > file.size()) return std::nullopt;
        c.entries.push_back(e);
    }
    return c;
}

// The body of the last entry of that type and id.
inline std::optional<std::string> body_of(const Container& c, FourCC type, uint32_t id) {
    for (auto it = c.entries.rbegin(); it != c.entries.rend(); ++it)
        if (it->type == type && it->id == id) return c.file.substr(it->offset, it->size);
    return std::nullopt;
}

struct NameEntry {
    FourCC type;
    FourCC name;
    uint32_t id;
};

// The entries of a name table body ("TTBL", length, 12-byte entries).
inline std::vector<NameEntry> read_name_table(const std::string& body) {
    std::vector<NameEntry> out;
    if (body.size() < 8 || body.compare(0, 4, "TTBL") != 0) return out;
    const uint32_t length = be32(body, 4);
    for (size_t at = 8; at + 12 <= body.size() && at + 12 <= 8 + uint64_t{length}; at += 12)
        out.push_back({be32(body, at), be32(body, at + 4), be32(body, at + 8)});
    return out;
}

struct Resource {
    FourCC type;
    uint32_t id;
    std::string body;
};

// A file of `prefix` (standing in for the program image) followed by a
// container of the resources in the order given.
inline std::string write_container(const std::string& prefix, const std::vector<Resource>& list) {
    std::string file = prefix;
    std::string directory;
    for (const Resource& r : list) {
        put32(directory, r.type);
        put32(directory, r.id);
        put32(directory, static_cast<uint32_t>(file.size()));
        put32(directory, static_cast<uint32_t>(r.body.size()));
        file += r.body;
    }
    const uint32_t dirOffset = static_cast<uint32_t>(file.size());
    file += directory;
    file += "TRES";
    put32(file, dirOffset);
    put32(file, static_cast<uint32_t>(directory.size()));
    return file;
}

// A name table body listing the entries given.
inline std::string name_table(const std::vector<NameEntry>& entries) {
    std::string body = "TTBL";
    put32(body, static_cast<uint32_t>(entries.size() * 12));
    for (const NameEntry& e : entries) {
        put32(body, e.type);
        put32(body, e.name);
        put32(body, e.id);
    }
    return body;
}

} // namespace restest
