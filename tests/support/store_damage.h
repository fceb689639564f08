// Damaged copies of a store file, worked out on its raw bytes: cut at
// several points, a flipped bit in the header, a record list out of order,
// and a header record whose text no longer follows its grammar.
#pragma once

#include "tests/support/db_bytes.h"

#include <string>
#include <vector>

namespace damage {

struct Kind {
    const char* name;
    std::string (*apply)(const std::string& bytes);
    // The header or record list is broken, not only the text of a record.
    bool structural;
};

inline size_t record_offset(const std::string& b, size_t index) {
    return dbbytes::get_be(b, 78 + 8 * index, 4);
}
inline size_t record_count(const std::string& b) { return dbbytes::get_be(b, 76, 2); }

inline std::string cut_in_header(const std::string& b) { return b.substr(0, 60); }
inline std::string cut_in_list(const std::string& b) {
    return b.substr(0, 78 + 8 * (record_count(b) / 2) + 3);
}
inline std::string cut_in_record0(const std::string& b) { return b.substr(0, record_offset(b, 0) + 10); }
inline std::string cut_in_last_entry(const std::string& b) { return b.substr(0, b.size() - 5); }
// The record count's bit 4: sixteen records more than the list holds, so
// that the list runs into the records' data.
inline std::string count_bit_flipped(const std::string& b) {
    std::string out = b;
    out[77] = char(uint8_t(out[77]) ^ 0x10);
    return out;
}
// A data offset's high byte: the record starts far beyond the file.
inline std::string offset_bit_flipped(const std::string& b) {
    std::string out = b;
    out[78 + 8] = char(uint8_t(out[78 + 8]) ^ 0x40);
    return out;
}
// Records 1 and 2 exchange their data offsets: the list runs backwards.
inline std::string list_out_of_order(const std::string& b) {
    std::string out = b;
    const uint32_t one = uint32_t(record_offset(b, 1));
    const uint32_t two = uint32_t(record_offset(b, 2));
    dbbytes::put_be(out, 78 + 8, two, 4);
    dbbytes::put_be(out, 78 + 16, one, 4);
    return out;
}
// Record 0 keeps its size but holds no header: every byte 0xFF, so no
// text ends and no tag is found.
inline std::string record0_garbage(const std::string& b) {
    std::string out = b;
    for (size_t i = record_offset(b, 0); i < record_offset(b, 1); ++i) out[i] = char(0xFF);
    return out;
}
// Record 0's tags lose their marks: "#NM#" becomes "?NM?" and so on.
inline std::string record0_no_tags(const std::string& b) {
    std::string out = b;
    for (size_t i = record_offset(b, 0); i < record_offset(b, 1); ++i)
        if (out[i] == '#') out[i] = '?';
    return out;
}

// Every kind; the store must have at least three entries.
inline const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"cut in the header", cut_in_header, true},
        {"cut in the record list", cut_in_list, true},
        {"cut in record 0", cut_in_record0, true},
        {"cut in the last entry", cut_in_last_entry, false},
        {"record count bit flipped", count_bit_flipped, true},
        {"data offset bit flipped", offset_bit_flipped, true},
        {"record list out of order", list_out_of_order, true},
        {"record 0 all 0xFF", record0_garbage, false},
        {"record 0 without tags", record0_no_tags, false},
    };
    return all;
}

} // namespace damage
