// Menu bars (MBAR): the 32-byte bar header, one 34-byte record per menu,
// the 8-byte item records of every menu, then the texts; all integers
// big-endian, offsets from the start of the resource. Item commands go into
// the name table as MITM entries (name, item id).
#include "kind_menu.h"

#include "bytes.h"

#include <algorithm>

namespace rescomp {

namespace {

constexpr uint32_t kTypeMenuBar = 0x4D424152;  // 'MBAR'
constexpr uint32_t kTypeMenuItem = 0x4D49544D; // 'MITM'

constexpr size_t kHeaderSize = 32;
constexpr size_t kMenuRecordSize = 34;
constexpr size_t kItemRecordSize = 8;
// Item records are found through the low 16 bits of their offset.
constexpr size_t kMaxItemOffset = 0xFFFF;

// Geometry in layout units (two pixels each on the desktop). A row holds
// one line of the bold menu font (16-pixel cell plus 3 + 3 spacing).
constexpr int kRowUnits = 11;
constexpr int kSeparatorUnits = 5;
constexpr int kBarUnits = kRowUnits;
constexpr int kPadUnits = 1;        // above the first and below the last row
constexpr int kInsetUnits = 4;      // text inset at either side of a row
constexpr int kTitleGapUnits = 4;   // space at either side of a title
constexpr int kFirstTitleUnits = 2; // the first title's left edge

// Advance widths of the bold sans-serif menu face in thousandths of an em,
// for the printable ASCII characters 32 to 126; other characters count as
// a wide lower-case letter. The font's em is 14 pixels.
constexpr int kAdvance[95] = {
    278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
    975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
    333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
    611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584};
constexpr int kOtherAdvance = 722;
constexpr int kEmPixels = 14;
constexpr int kPixelsPerUnit = 2;
// The label drawn before a shortcut letter, as wide as "Strg+W".
constexpr const char* kWidestShortcut = "Strg+W";

struct Item {
    uint16_t id = 0;
    uint32_t command = 0;
    std::string text;
    uint8_t shortcut = 0;
    Location where;
};

struct Menu {
    std::string title;
    std::vector<Item> items;
    Location where;
};

// Estimated width in units, rounded up, with a tenth to spare: the
// program widens a pull-down that turns out too narrow, but titles keep
// their place in the bar.
int text_units(const std::string& text) {
    int thousandths = 0;
    for (unsigned char c : text) thousandths += (c >= 32 && c < 127) ? kAdvance[c - 32] : kOtherAdvance;
    const int pixels = (thousandths * kEmPixels * 11 + 9999) / 10000;
    return (pixels + kPixelsPerUnit - 1) / kPixelsPerUnit;
}

void put_rect(std::string& out, int left, int top, int width, int height) {
    for (int v : {left, top, width, height}) put_u16(out, static_cast<uint32_t>(v) & 0xFFFF);
}

uint16_t item_id(const std::string& word, const Location& where) {
    const uint32_t id = parse_number(word, where);
    if (id == 0 || id > 0xFFFF) throw CompileError(where, "an item id lies between 1 and 65535");
    return static_cast<uint16_t>(id);
}

uint8_t shortcut_letter(const std::string& word, const Location& where) {
    const unsigned char c = word.size() == 1 ? static_cast<unsigned char>(word[0]) : 0;
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
        throw CompileError(where, "a shortcut is one letter or digit, not '" + word + "'");
    return static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}

Item read_item(const std::vector<std::string>& words, const Location& where) {
    Item item;
    item.where = where;
    if (words[0] == "separator") {
        if (words.size() != 2) throw CompileError(where, "'separator' takes its item id only");
        item.id = item_id(words[1], where);
        item.text.assign(1, '-');
        return item;
    }
    if (words.size() < 4 || words.size() > 5)
        throw CompileError(where, "an item is written 'item <id> <command> \"<text>\" [<letter>]'");
    item.id = item_id(words[1], where);
    if (words[2] != "-") item.command = parse_fourcc(words[2], where);
    item.text = unquote(words[3], where);
    if (item.text.empty()) throw CompileError(where, "the item text is empty");
    if (words.size() == 5) item.shortcut = shortcut_letter(words[4], where);
    return item;
}

std::vector<Menu> read_menus(const BlockHeader& header, Cursor& cursor) {
    std::vector<Menu> menus;
    std::vector<std::string> words;
    Location where;
    while (next_words(cursor, words, where)) {
        if (words[0] == "end") {
            if (words.size() != 1) throw CompileError(where, "'end' stands alone");
            if (menus.empty()) throw CompileError(header.where, "the menu bar has no pull-down");
            return menus;
        }
        if (words[0] == "pulldown") {
            if (words.size() != 2) throw CompileError(where, "a pull-down is written 'pulldown \"<title>\"'");
            if (!menus.empty() && menus.back().items.empty())
                throw CompileError(menus.back().where, "the pull-down has no items");
            menus.push_back(Menu{unquote(words[1], where), {}, where});
            if (menus.back().title.empty()) throw CompileError(where, "the pull-down's title is empty");
        } else if (words[0] == "item" || words[0] == "separator") {
            if (menus.empty()) throw CompileError(where, "an item needs a 'pulldown' above it");
            menus.back().items.push_back(read_item(words, where));
        } else {
            throw CompileError(where, "expected 'pulldown', 'item', 'separator' or 'end', found '" +
                                          words[0] + "'");
        }
    }
    throw CompileError(header.where, "the menu bar has no closing 'end'");
}

std::string assemble(const std::vector<Menu>& menus, const Location& where) {
    size_t itemCount = 0;
    for (const Menu& m : menus) itemCount += m.items.size();
    if (menus.size() > 0x7FFF) throw CompileError(where, "too many pull-downs");
    const size_t itemsAt = kHeaderSize + menus.size() * kMenuRecordSize;
    size_t textAt = itemsAt + itemCount * kItemRecordSize;
    if (textAt > kMaxItemOffset) throw CompileError(where, "the menu bar has too many items");

    std::string head(20, '\0');
    put_u16(head, 0xFFFF); // current menu: none yet
    put_u16(head, 0);      // current item
    put_u16(head, 0);
    put_u16(head, static_cast<uint32_t>(menus.size()));
    put_u32(head, 0);

    std::string records, items, texts;
    int left = kFirstTitleUnits;
    size_t nextItem = itemsAt;
    auto add_text = [&](const std::string& text) {
        const size_t at = textAt + texts.size();
        texts += text;
        texts.push_back('\0');
        return static_cast<uint32_t>(at);
    };
    for (const Menu& m : menus) {
        const int titleWidth = text_units(m.title) + 2 * kTitleGapUnits;
        int textWidth = 0, keyWidth = 0, height = 2 * kPadUnits;
        for (const Item& item : m.items) {
            const bool separator = item.text == "-";
            height += separator ? kSeparatorUnits : kRowUnits;
            if (separator) continue;
            textWidth = std::max(textWidth, text_units(item.text));
            if (item.shortcut) keyWidth = text_units(kWidestShortcut);
        }
        int width = kInsetUnits + textWidth + (keyWidth ? 3 * kInsetUnits + keyWidth : 0) + kInsetUnits + 1;
        width = std::max(width, titleWidth);

        put_u32(records, 0);
        put_rect(records, left, kBarUnits, width, height);
        put_u32(records, 0);
        put_rect(records, left, 0, titleWidth, kBarUnits);
        put_u32(records, add_text(m.title));
        put_u16(records, static_cast<uint32_t>(m.items.size()));
        put_u32(records, static_cast<uint32_t>(nextItem));
        for (const Item& item : m.items) {
            put_u16(items, item.id);
            items.push_back(static_cast<char>(item.shortcut));
            items.push_back('\0');
            put_u32(items, add_text(item.text));
        }
        nextItem += m.items.size() * kItemRecordSize;
        left += titleWidth;
    }
    return head + records + items + texts;
}

// Enters (MITM, command, id) into the name table. The same command name
// stands for items of several bars (every edit menu has its UNDO), so these
// entries are name-only; the set refuses an item id used twice.
void add_command_names(const std::vector<Menu>& menus, ResourceSet& out) {
    for (const Menu& m : menus)
        for (const Item& item : m.items)
            if (item.command) out.add_name(kTypeMenuItem, item.command, item.id, item.where);
}

} // namespace

void compile_menu(const BlockHeader& header, Cursor& cursor, const BuildInfo&, ResourceSet& out) {
    if (!header.rest.empty()) throw CompileError(header.where, "the header takes nothing after the name");
    if (header.id != kAutoId && (header.id < 1 || header.id > 0xFFFF))
        throw CompileError(header.where, "a menu bar id lies between 1 and 65535");
    const std::vector<Menu> menus = read_menus(header, cursor);
    std::string body = assemble(menus, header.where);
    out.add(Resource{kTypeMenuBar, header.id, header.name, std::move(body), header.where});
    add_command_names(menus, out);
}

} // namespace rescomp
