#include "cp1252.h"

#include <cstdio>

namespace rescomp {

namespace {

// Code points of Windows-1252 bytes 0x80 to 0x9F; 0 marks the five bytes
// that have no character.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when the
// sequence is malformed (truncated, overlong, surrogate, above U+10FFFF).
size_t decode_utf8(std::string_view text, size_t i, char32_t* out) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length;
    char32_t cp;
    if (lead < 0x80) {
        *out = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *out = cp;
    return length;
}

// The Windows-1252 byte of a code point, or -1 when it has none.
int encode_cp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int k = 0; k < 32; ++k)
        if (kHighControls[k] != 0 && kHighControls[k] == cp) return 0x80 + k;
    return -1;
}

} // namespace

std::string utf8_to_cp1252(std::string_view text, const Location& where) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t length = decode_utf8(text, i, &cp);
        if (length == 0) throw CompileError(where, "malformed UTF-8 in text");
        const int byte = encode_cp1252(cp);
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
        if (byte < 0)
            throw CompileError(where, std::string("character ") + code +
                                          " has no Windows-1252 code");
        if (byte == 0) throw CompileError(where, "NUL character in text");
        out.push_back(static_cast<char>(byte));
        i += length;
    }
    return out;
}

} // namespace rescomp
