// Database files as bytes, built and read the plain way, independently of
// the database layer: the tests of that layer and of the sync engine make
// their fixtures and check their results with these.
#pragma once

#include "vesk/common/vesk_types.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace dbbytes {

// One record as the file holds it.
struct RawRecord {
    std::string data;
    uint8_t attr = 0;
    uint32_t uid = 0;
    bool operator==(const RawRecord&) const = default;
};

// A record database as the file holds it.
struct RawDb {
    std::string name = "Test";
    uint16_t attributes = 0x0008;
    uint16_t version = 0;
    uint32_t type = FCC("Data");
    uint32_t creator = FCC("VxRb");
    std::vector<RawRecord> records;
    // The app info and sort info blocks; none gives an offset of 0, an
    // empty one an offset equal to whatever follows it.
    std::optional<std::string> appInfo;
    std::optional<std::string> sortInfo;
};

inline void put_be(std::string& s, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = char(v >> (8 * (bytes - 1 - i)));
}
inline uint32_t get_be(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | uint8_t(s[at + size_t(i)]);
    return v;
}

// The bytes of a record database laid out the usual way: the 78-byte
// header, the record list, two bytes of padding, the app info and sort info
// blocks when there are any, the records in order.
inline std::string build_db(const RawDb& db) {
    std::string s(78, '\0');
    s.replace(0, std::min<size_t>(db.name.size(), 31), db.name.substr(0, 31));
    put_be(s, 32, db.attributes, 2);
    put_be(s, 34, db.version, 2);
    put_be(s, 48, 1, 4);
    put_be(s, 60, db.type, 4);
    put_be(s, 64, db.creator, 4);
    put_be(s, 76, uint32_t(db.records.size()), 2);
    size_t at = 78 + 8 * db.records.size() + 2;
    if (db.appInfo) {
        put_be(s, 52, uint32_t(at), 4);
        at += db.appInfo->size();
    }
    if (db.sortInfo) {
        put_be(s, 56, uint32_t(at), 4);
        at += db.sortInfo->size();
    }
    for (const RawRecord& r : db.records) {
        std::string e(8, '\0');
        put_be(e, 0, uint32_t(at), 4);
        e[4] = char(r.attr);
        put_be(e, 5, r.uid, 3);
        s += e;
        at += r.data.size();
    }
    s += std::string(2, '\0');
    s += db.appInfo.value_or("");
    s += db.sortInfo.value_or("");
    for (const RawRecord& r : db.records) s += r.data;
    return s;
}

// Reads a record database back. A damaged one gives the records that lie
// inside the file, in any order (enough for telling files apart); a file
// shorter than a header gives an empty database.
inline RawDb parse_db(const std::string& s) {
    RawDb db;
    db.name.clear();
    if (s.size() < 80) return db;
    db.name = std::string(s.c_str(), strnlen(s.c_str(), 32));
    db.attributes = uint16_t(get_be(s, 32, 2));
    db.version = uint16_t(get_be(s, 34, 2));
    db.type = get_be(s, 60, 4);
    db.creator = get_be(s, 64, 4);
    uint32_t n = get_be(s, 76, 2);
    for (uint32_t i = 0; i < n && 78 + 8 * (i + 1) <= s.size(); ++i) {
        size_t e = 78 + 8 * i;
        uint32_t off = get_be(s, e, 4);
        uint32_t end = i + 1 < n && e + 16 <= s.size() ? get_be(s, e + 8, 4) : uint32_t(s.size());
        if (off > s.size() || end > s.size() || end < off) continue;
        db.records.push_back({s.substr(off, end - off), uint8_t(s[e + 4]), get_be(s, e + 5, 3)});
    }
    return db;
}

inline std::vector<RawRecord> parse_records(const std::string& s) { return parse_db(s).records; }

} // namespace dbbytes
