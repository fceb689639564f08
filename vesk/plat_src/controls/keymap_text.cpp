/*
 * Reads key map text by fixed columns to turn host key events into characters and FourCC codes,
 * and reconciles a key map file with the KMAP resource. Lookups walk the map with LineScan, which
 * stops at the first empty line, and each lookup also stops at the first line of the following
 * section; when no line decides, a built-in table gives the default. KEY_TranslateEvent chains the
 * lookups by event source and always ends with the character lookup. The merge helpers use
 * each_line instead, which skips empty lines and reads the whole text.
 */
#include "vesk/plat_src/controls/keymap_text.h"

#include <cstring>
#include <string_view>

namespace {

constexpr FourCC kNull = FCC("NULL");

// Walks the lines of a key map for one lookup. An empty line ends it.
class LineScan {
  public:
    explicit LineScan(const char* text) : p_(text) {}
    bool next(std::string_view* line) {
        if (!p_ || *p_ == '\0') return false;
        const char* end = p_;
        while (*end && *end != '\r' && *end != '\n')
            ++end;
        // An empty line ends the scan rather than being skipped; only one terminator is consumed,
        // so the LF of a CR LF pair becomes that empty line.
        if (end == p_) return false;
        *line = std::string_view(p_, static_cast<size_t>(end - p_));
        p_ = *end ? end + 1 : end;
        return true;
    }

  private:
    const char* p_;
};

bool has_kind(std::string_view line, const char* kind) {
    // Lines shorter than four characters never match.
    return line.size() >= 4 && line.compare(0, 4, kind) == 0;
}

// The FourCC in columns at..at+3, or false when the line is too short.
bool fourcc_at(std::string_view line, size_t at, FourCC* out) {
    if (line.size() < at + 4) return false;
    FourCC v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<uint8_t>(line[at + i]);
    *out = v;
    return true;
}

char column(std::string_view line, size_t at) {
    return at < line.size() ? line[at] : '\0';
}

// Up to 8 hexadecimal digits from column at (none reads as 0).
uint32_t hex_at(std::string_view line, size_t at) {
    uint32_t v = 0;
    // Stops at the first non-hex character or after 8 digits; "1B 00" read from column 0 gives
    // 0x1B.
    for (size_t i = at; i < line.size() && i < at + 8; ++i) {
        char c = line[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) break;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}

// Decimal digits from column at; false when there are none.
bool decimal_at(std::string_view line, size_t at, uint32_t* out) {
    uint32_t v = 0;
    size_t i = at;
    // At most 9 digits keep v below 10^9 and so inside 32 bits; "$120" read from column 15 gives
    // 120.
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && i < at + 9; ++i)
        v = v * 10 + static_cast<uint32_t>(line[i] - '0');
    if (i == at) return false;
    *out = v;
    return true;
}

// The tag and result of a MAP@ or KEY@ line for kmtg, or false.
bool line_for(std::string_view line, FourCC kmtg, FourCC* result) {
    FourCC tag = 0;
    // The tag in columns 4-7 must equal kmtg before the result in columns 9-12 is read.
    return fourcc_at(line, 4, &tag) && tag == kmtg && fourcc_at(line, 9, result);
}

// The defaults for raw keys no KEY@ line decides; any other key from 1 to 255 passes through as a
// character, and anything else gives 0.
uint32_t default_raw(uint32_t vk) {
    switch (vk) {
    case 2:
    case 93:
    case 164:
    case 165:
        return FCC("MENU");
    case 3:
        return FCC("BACK");
    case 33:
        return FCC("SUP ");
    case 34:
        return FCC("SDWN");
    case 35:
        return FCC("LNCH");
    case 36:
    case 41:
        return FCC("PSEL");
    case 37:
        return FCC("PLFT");
    case 38:
        return FCC("PUP ");
    case 39:
        return FCC("PRGT");
    case 40:
        return FCC("PDWN");
    case 46:
        // This key gives the character code 127, not a FourCC.
        return 127;
    case 112:
    case 113:
    case 114:
    case 115:
    case 116:
        // Five consecutive keys give consecutive codes by raising the last byte: key 114 gives
        // FCC("APP1") + 2, which is "APP3".
        return FCC("APP1") + (vk - 112);
    default:
        return vk >= 1 && vk <= 255 ? vk : 0;
    }
}

struct CodePair {
    FourCC from;
    FourCC to;
};

constexpr CodePair kDefaultCodes[] = {
    {FCC("SUP "), FCC("SCUP")}, {FCC("JUP "), FCC("SCUP")}, {FCC("JUP2"), FCC("SCUP")},
    {FCC("SDWN"), FCC("SCDN")}, {FCC("JDWN"), FCC("SCDN")}, {FCC("JDN2"), FCC("SCDN")},
    {FCC("PSEL"), FCC("SLCT")}, {FCC("JSEL"), FCC("SLCT")}, {FCC("PHLD"), FCC("SEL2")},
    {FCC("JHLD"), FCC("SEL2")}, {FCC("PUP "), FCC("MVUP")}, {FCC("PDWN"), FCC("MVDN")},
    {FCC("PLFT"), FCC("MVLF")}, {FCC("PRGT"), FCC("MVRT")}, {FCC("POFF"), FCC("DOZE")},
    {FCC("PONN"), FCC("WAKE")}, {FCC("MREC"), FCC("RCRD")},
};

uint32_t default_code(uint32_t code) {
    for (const CodePair& p : kDefaultCodes)
        if (p.from == code) return p.to;
    // A code without a pair comes back unchanged.
    return code;
}

// Every line of a text, empty ones skipped (for merging, which is not a
// lookup and so does not stop at an empty line).
template <class Fn> void each_line(const char* text, Fn fn) {
    const char* p = text;
    while (p && *p) {
        const char* end = p;
        while (*end && *end != '\r' && *end != '\n')
            ++end;
        // Empty lines are passed over, so a CR LF pair does not end the walk.
        if (end > p) fn(p, static_cast<size_t>(end - p));
        p = *end ? end + 1 : end;
    }
}

} // namespace

int16_t KEY_TranslateRaw(const char* map, uint32_t virtualKey, uint32_t param1, FourCC kmtg,
                         uint32_t* result) {
    if (map && kmtg) {
        LineScan scan(map);
        std::string_view line;
        while (scan.next(&line)) {
            // KEY@ lines come before MAP@ lines, so the first MAP@ line ends the raw key section.
            if (has_kind(line, "MAP@")) break;
            FourCC mapped = 0;
            if (!has_kind(line, "KEY@") || !line_for(line, kmtg, &mapped)) continue;
            // The virtual key and the first parameter must both match, read as hex.
            if (hex_at(line, 14) != virtualKey || hex_at(line, 23) != param1) continue;
            // A NULL result ends the search and falls to the default table instead of trying later
            // lines.
            if (mapped == kNull) break;
            if (result) *result = mapped;
            return 2;
        }
    }
    uint32_t code = default_raw(virtualKey);
    if (result) *result = code;
    // result is written in both cases; 1 when the default table gives a code, 0 when it gives
    // nothing.
    return code ? 1 : 0;
}

uint32_t KEY_MapCode(const char* map, uint32_t code, FourCC kmtg) {
    // Character codes pass straight through; only FourCCs are mapped here.
    if (code <= 255) return code;
    if (map && kmtg) {
        LineScan scan(map);
        std::string_view line;
        while (scan.next(&line)) {
            if (has_kind(line, "ACT@")) break;
            FourCC mapped = 0;
            FourCC key = 0;
            // Lines with '$' in column 14 are character lines, left to KEY_MapChar.
            if (!has_kind(line, "MAP@") || column(line, 14) == '$' ||
                !line_for(line, kmtg, &mapped) || !fourcc_at(line, 14, &key))
                continue;
            // With '*' in column 17 only the top three bytes are compared, so a key of "APP*"
            // matches "APP1" through "APP5".
            bool match = column(line, 17) == '*' ? (key >> 8) == (code >> 8) : key == code;
            if (!match) continue;
            // NULL ends the search and the default table decides.
            if (mapped == kNull) break;
            return mapped;
        }
    }
    return default_code(code);
}

uint32_t KEY_MapChar(const char* map, uint32_t ch, FourCC kmtg) {
    // Codes of 256 and up are FourCCs and come back unchanged.
    if (ch >= 256 || !map || !kmtg) return ch;
    LineScan scan(map);
    std::string_view line;
    while (scan.next(&line)) {
        if (has_kind(line, "ACT@")) break;
        FourCC mapped = 0;
        if (!has_kind(line, "MAP@") || column(line, 14) != '$' || !line_for(line, kmtg, &mapped))
            continue;
        uint32_t number = 0;
        bool match =
            (column(line, 15) == '(' && line.size() > 16 && static_cast<uint8_t>(line[16]) == ch) ||
            (decimal_at(line, 15, &number) && number == ch);
        if (!match) continue;
        // A NULL result keeps the character instead of falling to a default.
        return mapped == kNull ? ch : mapped;
    }
    return ch;
}

uint32_t KEY_TranslateEvent(const char* map, const Event& event, FourCC kmtg) {
    switch (event.source) {
    case eventSourceRawKey: {
        uint32_t code = 0;
        int16_t how = KEY_TranslateRaw(map, event.type, event.param1, kmtg, &code);
        // A KEY@ result skips the code table and goes only through the character lookup.
        if (how == 2) return KEY_MapChar(map, code, kmtg);
        if (how == 0) return 0;
        return KEY_MapChar(map, KEY_MapCode(map, code, kmtg), kmtg);
    }
    case eventSourceCode:
        return KEY_MapChar(map, KEY_MapCode(map, event.type, kmtg), kmtg);
    default:
        return KEY_MapChar(map, event.type, kmtg);
    }
}

bool KEY_FileCoversResource(const char* fileText, const char* resourceText) {
    // Without file text the resource is never covered, so the caller falls back to it.
    if (!fileText) return false;
    bool covered = true;
    std::string_view file(fileText);
    each_line(resourceText, [&](const char* p, size_t n) {
        std::string_view line(p, n);
        if (has_kind(line, "ACT@")) {
            // The whole file text is searched, not only its ACT@ lines.
            if (file.find(line.substr(0, 13)) == std::string_view::npos) covered = false;
        } else if (has_kind(line, "MAP@") && n > 13) {
            // The five characters from column 13 take in the separator before the key code as
            // well.
            if (file.find(line.substr(13, 5)) == std::string_view::npos) covered = false;
        }
    });
    return covered;
}

void KEY_MergeFileResults(char* resourceCopy, const char* fileText) {
    if (!resourceCopy || !fileText) return;
    // Only four characters inside each line are overwritten, so the walk over the copy meets the
    // same line breaks it would have met before.
    each_line(resourceCopy, [&](const char* p, size_t n) {
        std::string_view line(p, n);
        // Lines under 18 characters lack a full key code and keep their result.
        if (!has_kind(line, "MAP@") || n < 18) return;
        const char* supplier = nullptr;
        each_line(fileText, [&](const char* fp, size_t fn) {
            std::string_view fileLine(fp, fn);
            // Matches on columns 0-7 (kind and tag) and the key code in columns 14-17; the first
            // matching file line wins.
            if (!supplier && fn >= 18 && fileLine.substr(0, 8) == line.substr(0, 8) &&
                fileLine.substr(14, 4) == line.substr(14, 4))
                supplier = fp;
        });
        // The copy is the caller's own buffer; the line points into it.
        if (supplier) std::memcpy(resourceCopy + (p - resourceCopy) + 9, supplier + 9, 4);
    });
}
