// Bitmaps: XPM pictures compiled into BMAP families of handheld bitmap
// records (uncompressed, version 2).
#include "kind_bitmap.h"

#include "bytes.h"

#include <cstdio>
#include <filesystem>
#include <map>

namespace rescomp {

namespace {

// The value matches the text "BMAP" read as four big-endian bytes, and it is the resource type
// under which compile_bitmap adds its result.
constexpr uint32_t kTypeBitmap = 0x424D4150; // 'BMAP'
// "None", "none" and "white" all give this value in parse_colour, and parse_xpm marks only the
// first two as clear.
constexpr uint32_t kWhite = 0xFFFFFF;
// Caps both the nominal bitmap size and each XPM picture's width and height.
constexpr int kMaxSide = 1024;

// The display palette's colour-to-index rule: black and pure greys have
// their own entries, everything else goes to the 6 x 6 x 6 cube.
constexpr uint8_t kGreyIndex[16] = {255, 215, 216, 190, 217, 218, 165, 219,
                                    220, 50,  221, 222, 25,  223, 224, 0};
// Indexed by b / 45, which gives a step from 0 to 5 for any 8-bit channel.
constexpr uint8_t kBlueStep[6] = {0, 6, 12, 108, 114, 120};

// Writes the tag, the "#_" marker, then the value as a 16-bit number.
void put_number(std::string& out, const char* tag, uint32_t value) {
    out += tag;
    out += "#_";
    put_u16(out, value);
}
// The body is padded before its size is taken, so the length field counts the padding. Taking the
// body by value leaves the caller's string unchanged.
void put_block(std::string& out, const char* tag, std::string body) {
    pad4(body);
    out += tag;
    put_u32(out, static_cast<uint32_t>(body.size()));
    out += body;
}

// The quoted strings of an XPM file in order (C comments skipped).
std::vector<std::string> xpm_strings(const std::string& text, const Location& where) {
    // Holds the texts in file order: the values line, then the colour lines, then the pixel rows.
    std::vector<std::string> strings;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) throw CompileError(where, "XPM comment without end");
            i = end + 1;
        } else if (text[i] == '"') {
            // There is no escape handling: a text ends at the next double quote.
            size_t end = text.find('"', i + 1);
            if (end == std::string::npos) throw CompileError(where, "XPM text without end");
            strings.push_back(text.substr(i + 1, end - i - 1));
            i = end;
        }
    }
    return strings;
}

// Matching is case-sensitive, so "White" or "#ffF" is rejected. For example, "#FF8000" gives
// 0xFF8000.
uint32_t parse_colour(const std::string& value, const Location& where) {
    if (value == "None" || value == "none" || value == "white") return kWhite;
    if (value == "black") return 0;
    if (value.size() == 7 && value[0] == '#' &&
        value.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos)
        return static_cast<uint32_t>(std::stoul(value.substr(1), nullptr, 16));
    throw CompileError(where, "XPM colour '" + value + "' is not #RRGGBB, black, white or None");
}

// Ranges from 0 (black) to 765 (white).
uint32_t grey_sum(uint32_t c) {
    return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
}

// The 1-bit value of a colour: set for dark pixels.
bool is_dark(uint32_t c) {
    // 384 is just above half of 765. 0x7F7F7F (sum 381) counts as dark, and 0x808080 (sum 384)
    // does not.
    return grey_sum(c) < 384;
}

// One handheld bitmap record: 16-byte header and the packed rows.
std::string bitmap_record(const XpmPicture& picture, int depth) {
    // Rows are rounded up to whole 16-bit words. Width 10 at depth 1 gives (10 + 15) / 16 * 2 = 2
    // bytes, and width 9 at depth 8 gives 87 / 16 * 2 = 10 bytes, one of them padding.
    const int rowBytes = (picture.width * depth + 15) / 16 * 2;
    std::string out;
    put_u16(out, static_cast<uint32_t>(picture.width));
    put_u16(out, static_cast<uint32_t>(picture.height));
    put_u16(out, static_cast<uint32_t>(rowBytes));
    // The header fields take 4 × 2 + 1 + 1 + 6 = 16 bytes.
    put_u16(out, 0);                         // flags
    out.push_back(static_cast<char>(depth)); // pixel size
    out.push_back(2);                        // version
    out.append(6, '\0');                     // next depth, transparency, compression, reserved
    for (int y = 0; y < picture.height; ++y) {
        // Starting from zero lets pixels be OR-ed in, and keeps the padding bits clear.
        std::string row(static_cast<size_t>(rowBytes), '\0');
        for (int x = 0; x < picture.width; ++x) {
            uint32_t colour = picture.pixels[static_cast<size_t>(y * picture.width + x)];
            if (depth == 8) {
                row[static_cast<size_t>(x)] = static_cast<char>(colour_to_index(colour));
            } else {
                // 1 bit: dark pixels set; 2 and 4 bits: grey levels, 0 white.
                uint32_t top = (1u << depth) - 1;
                // Dark maps high. At depth 2, top is 3: white gives 0, black gives 3, and 0x808080
                // gives 381 × 3 / 765 = 1.
                uint32_t value =
                    depth == 1 ? (is_dark(colour) ? 1 : 0) : (765 - grey_sum(colour)) * top / 765;
                // Pixels are packed from the high bit down. At depth 2, x = 0 shifts by 6, and x =
                // 3 lands in bits 1–0 of byte 0.
                int bit = x * depth;
                row[static_cast<size_t>(bit / 8)] |=
                    static_cast<char>(value << (8 - depth - bit % 8));
            }
        }
        out += row;
    }
    return out;
}

} // namespace

// Each channel is quantised to one of six steps by dividing by 45, because 255 / 45 = 5.
uint8_t colour_to_index(uint32_t colour) {
    uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    // Black is handled before the grey test, so it always gets 255.
    if ((colour & 0xFFFFFF) == 0) return 255;
    // r / 16 picks one of 16 grey entries. For example, 0x808080 uses entry 8.
    if (r == g && g == b) return kGreyIndex[r / 16];
    return static_cast<uint8_t>(215 - 18 * (r / 45) - kBlueStep[b / 45] - g / 45);
}

// Any failure throws CompileError at `where`.
XpmPicture parse_xpm(const std::string& text, const Location& where) {
    std::vector<std::string> strings = xpm_strings(text, where);
    // Happens when the file contains no quoted text at all.
    if (strings.empty()) throw CompileError(where, "not an XPM picture");
    int width = 0, height = 0, colours = 0, perPixel = 0;
    // sscanf ignores anything after the fourth number, such as hotspot values. Keys may be one or
    // two characters long.
    if (std::sscanf(strings[0].c_str(), "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 ||
        width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || colours < 1 ||
        perPixel < 1 || perPixel > 2)
        throw CompileError(where, "XPM values line '" + strings[0] + "' is not usable");
    // Counted in size_t: a colour count near the int limit must not wrap.
    const size_t expected = 1 + static_cast<size_t>(colours) + static_cast<size_t>(height);
    // The count must match exactly, so extension or trailing texts are rejected. A 16 × 16 picture
    // with 3 colours needs 1 + 3 + 16 = 20 texts.
    if (strings.size() != expected)
        throw CompileError(where, "XPM has " + std::to_string(strings.size()) +
                                      " texts, expected " + std::to_string(expected));
    // A repeated key overrides its earlier colour, and its clear flag in `none`.
    std::map<std::string, uint32_t> table;
    std::map<std::string, bool> none;
    for (int i = 1; i <= colours; ++i) {
        const std::string& line = strings[static_cast<size_t>(i)];
        // The minimum is the key, " c ", and at least one character of value.
        if (line.size() < static_cast<size_t>(perPixel) + 4)
            throw CompileError(where, "XPM colour line '" + line + "' is too short");
        std::string key = line.substr(0, static_cast<size_t>(perPixel));
        // The value is everything after the first " c " found from the key's last character. A "c"
        // entry therefore has to be the last entry on its line.
        size_t c = line.find(" c ", static_cast<size_t>(perPixel) - 1);
        if (c == std::string::npos) throw CompileError(where, "XPM colour line lacks 'c'");
        std::string value = line.substr(c + 3);
        // If the value is all spaces, find_last_not_of returns npos, npos + 1 wraps to 0, and the
        // whole value is erased. parse_colour then rejects the empty value.
        value.erase(value.find_last_not_of(' ') + 1);
        table[key] = parse_colour(value, where);
        none[key] = value == "None" || value == "none";
    }
    XpmPicture picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y) {
        const std::string& row = strings[static_cast<size_t>(1 + colours + y)];
        // Each row must be exactly width × perPixel characters, with no slack allowed.
        if (row.size() != static_cast<size_t>(width * perPixel))
            throw CompileError(where, "XPM row " + std::to_string(y + 1) + " has the wrong length");
        for (int x = 0; x < width; ++x) {
            auto found = table.find(
                row.substr(static_cast<size_t>(x * perPixel), static_cast<size_t>(perPixel)));
            if (found == table.end())
                throw CompileError(where, "XPM row " + std::to_string(y + 1) +
                                              " uses a colour it does not define");
            // `pixels` and `clear` are pushed together, so the two vectors stay parallel.
            picture.pixels.push_back(found->second);
            // The key always exists here, because `table` and `none` are filled together.
            picture.clear.push_back(none[found->first]);
        }
    }
    return picture;
}

// The items are Iden, Bwid, Bhei, an optional Tagg, then one BENT block per variant, in the given
// order.
std::string build_bitmap(uint16_t id, uint32_t name, int width, int height,
                         const std::vector<BitmapVariant>& variants) {
    std::string items;
    put_number(items, "Iden", id);
    put_number(items, "Bwid", static_cast<uint32_t>(width));
    put_number(items, "Bhei", static_cast<uint32_t>(height));
    // A name of 0 leaves out the Tagg item.
    if (name) {
        items += "Tagg";
        put_u32(items, name);
    }
    for (const BitmapVariant& v : variants) {
        std::string entry;
        put_number(entry, "Ewid", static_cast<uint32_t>(v.picture.width));
        put_number(entry, "Ehei", static_cast<uint32_t>(v.picture.height));
        put_number(entry, "Edep", static_cast<uint32_t>(v.depth));
        put_block(entry, "Edat", bitmap_record(v.picture, v.depth));
        put_block(items, "BENT", std::move(entry));
    }
    // The outer length counts the item bytes after the 8-byte "BMAP" plus size prefix.
    std::string body = "BMAP";
    put_u32(body, static_cast<uint32_t>(items.size()));
    return body + items;
}

// A bitmap is a single header line: the cursor is never read.
void compile_bitmap(const BlockHeader& header, Cursor&, const BuildInfo&, ResourceSet& out) {
    const Location& where = header.where;
    // An automatic id is refused, because the id must fit the 16-bit Iden item.
    if (header.id == kAutoId || header.id > 0xFFFF)
        throw CompileError(where, "a bitmap needs a number from 0 to 65535 as its id");
    if (header.rest.size() < 3)
        throw CompileError(where, "'bitmap' needs a width, a height and at least one XPM file");
    uint32_t width = parse_number(header.rest[0], where);
    uint32_t height = parse_number(header.rest[1], where);
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        throw CompileError(where, "a bitmap's size must be from 1 to " + std::to_string(kMaxSide));
    // XPM names are resolved against the directory of the source file.
    const std::filesystem::path folder = std::filesystem::path(where.file).parent_path();
    std::vector<BitmapVariant> variants;
    for (size_t i = 2; i < header.rest.size(); ++i) {
        std::string word = header.rest[i];
        BitmapVariant variant;
        // Without the "mono:" prefix the variant keeps its default depth of 8.
        if (word.compare(0, 5, "mono:") == 0) {
            variant.depth = 1;
            word = word.substr(5);
        }
        const std::string path = (folder / word).string();
        const Location file{path, 0};
        variant.picture = parse_xpm(read_binary(path, where), file);
        // The picture must be at least the nominal width and keep the same aspect ratio, checked
        // by cross-multiplying. Nominal 16 × 12 accepts 32 × 24 (24 × 16 = 12 × 32 = 384) and also
        // 24 × 18, but rejects 32 × 25.
        if (variant.picture.width < static_cast<int>(width) ||
            variant.picture.height * static_cast<int>(width) !=
                static_cast<int>(height) * variant.picture.width)
            throw CompileError(file, "the picture's size does not fit the bitmap's " +
                                         std::to_string(width) + " x " + std::to_string(height));
        variants.push_back(std::move(variant));
    }
    out.add(Resource{kTypeBitmap, header.id, header.name,
                     build_bitmap(static_cast<uint16_t>(header.id), header.name,
                                  static_cast<int>(width), static_cast<int>(height), variants),
                     where});
}

} // namespace rescomp
