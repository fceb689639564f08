// Forms and alerts (FORM, ALRT): a block of form attributes, then objects,
// each object a line with its four-letter kind followed by its attribute
// lines and "end"; the block ends with "end". Layout programs are written
// as their tokens ("Rect Parw 2 / Auto Auto Auto"); "floor" spells the
// round-down operator because "#" starts a comment. The compiler places
// FBeg after the form attributes, the title right after it, FEnd inside the
// last object and popup links after the objects.
#include "bytes.h"
#include "kinds.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace rescomp {

namespace {

// Each type value is the kind's four-letter text read as a big-endian number.
constexpr uint32_t kTypeForm = 0x464F524D;  // 'FORM'
constexpr uint32_t kTypeAlert = 0x414C5254; // 'ALRT'

// These words go into a layout program verbatim, each as a 4-byte token.
const char* const kNames[] = {"Auto", "AMin", "AMax", "AStd", "Rght", "Cntr", "Botm", "Midl",
                              "Rgt@", "Cen@", "Bot@", "Mid@", "Parl", "Part", "Parw", "Parr",
                              "Parh", "Parb", "Prvl", "Prvt", "Prvw", "Prvh", "Prvr", "Prvb",
                              "Fnth", "Scle", "Show", "Hide"};
// Each of these is followed in the source by a four-letter tag, and the pair is written as eight
// bytes.
const char* const kTagNames[] = {"Tagl", "Tagt", "Tagw", "Tagh", "Tagr", "Tagb"};

// Form attribute tags are grouped by how their value is written: as a layout program, a single
// four-letter code or number, or a colour.
const char* const kFormPrograms[] = {"Iden", "Rect", "Help", "Menu", "Tmid", "Tmvl"};
const char* const kFormFourCCs[] = {"Tagg", "Dflt", "Escp", "Hptg", "Mntg", "Kmtg", "Tmtg"};
const char* const kFormColours[] = {"BGCO", "FGCO", "FLCO", "FOCO", "FRCO", "TICO", "TXCO"};

const char* const kObjectPrograms[] = {"Iden", "Rect", "Cord", "Font", "Bmap",
                                       "Maxc", "Grup", "DMax", "DNob", "KDwn"};
const char* const kObjectFourCCs[] = {
    "Tagg", "TabU", "TabD", "TabL", "TabR", "Tbtg", "Imag", "Goto", "Lstg", "Popu", "Keyb",
    "Rtrn", "Scup", "Scdn", "Vlup", "Vldn", "CpTx", "CtTx", "PsTx", "UnTx", "SlTx", "HpTx",
    "CPck", "DPck", "TPck"};

// A linear string comparison against every entry in the list.
template <size_t N> bool listed(const char* const (&list)[N], const std::string& word) {
    return std::any_of(std::begin(list), std::end(list),
                       [&](const char* s) { return word == s; });
}

// Exactly four letters from A to Z. form_line uses this to recognise an object kind line.
bool is_upper_word(const std::string& w) {
    return w.size() == 4 && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The tokens of a layout program.
std::string program(const std::vector<std::string>& words, size_t from, size_t to,
                    const Location& where) {
    // Operators become char + "___", "floor" becomes "#___", and numbers become "#_" plus 16 bits.
    // For example, "Parw 2 / Auto" encodes as Parw, "#_" 0x0002, "/___", Auto.
    std::string out;
    for (size_t i = from; i < to; ++i) {
        const std::string& w = words[i];
        if (w == "floor") {
            out += "#___";
        } else if (w.size() == 1 && std::strchr("+-&|<>*/%?:", w[0])) {
            out += w + "___";
        } else if (!w.empty() && (std::isdigit(static_cast<unsigned char>(w[0])))) {
            const uint32_t n = parse_number(w, where);
            // A high byte of '_' (0x5F00–0x5FFF) would make the token begin "#__", as "floor"
            // does. 24415 would produce exactly "#___".
            if (n > 0xFFFF || (n >> 8) == '_')
                throw CompileError(where, "the number " + w + " cannot be written in a layout program");
            out += "#_";
            put_u16(out, n);
        } else if (listed(kNames, w)) {
            out += w;
        } else if (listed(kTagNames, w)) {
            // A tag word at the end of the range has no following tag to consume.
            if (i + 1 >= to) throw CompileError(where, "'" + w + "' needs a tag");
            out += w;
            put_u32(out, parse_fourcc(words[++i], where));
        } else {
            throw CompileError(where, "'" + w + "' is not part of the layout language");
        }
    }
    // A tag with no tokens fails here, as does a PLST whose "to" is directly after the tag or at
    // the end.
    if (out.empty()) throw CompileError(where, "the layout program is empty");
    return out;
}

uint32_t fourcc_or_number(const std::string& w, const Location& where) {
    if (!w.empty() && std::isdigit(static_cast<unsigned char>(w[0]))) return parse_number(w, where);
    return parse_fourcc(w, where);
}

// Words are unquoted and joined with nothing between them. "Text" "Hi" becomes "TextHi\0", padded
// to 8 bytes.
std::string text_item(const std::vector<std::string>& words, const Location& where) {
    std::string text;
    for (size_t i = 1; i < words.size(); ++i) text += unquote(words[i], where);
    // Checked after the loop; with fewer than two words the loop simply did not run.
    if (words.size() < 2) throw CompileError(where, "'" + words[0] + "' needs a text");
    std::string out = "Text" + text;
    out.push_back('\0');
    pad4(out);
    return out;
}

uint32_t colour_value(const std::vector<std::string>& words, const Location& where) {
    if (words.size() != 2) throw CompileError(where, "'" + words[0] + "' needs one colour 0xRRGGBB");
    const uint32_t v = parse_number(words[1], where);
    if (v > 0xFFFFFF) throw CompileError(where, "a colour has 24 bits");
    return v;
}

// One attribute line of an object.
std::string object_item(const std::vector<std::string>& words, const Location& where) {
    // The checks run in a fixed order: Text, program tags, code tags. Any other four-character tag
    // is taken as a bare flag.
    const std::string& tag = words[0];
    if (tag.size() != 4) throw CompileError(where, "'" + tag + "' is not a four-letter tag");
    if (tag == "Text") return text_item(words, where);
    if (listed(kObjectPrograms, tag)) return tag + program(words, 1, words.size(), where);
    if (listed(kObjectFourCCs, tag)) {
        if (words.size() != 2) throw CompileError(where, "'" + tag + "' needs one value");
        std::string out = tag;
        put_u32(out, fourcc_or_number(words[1], where));
        return out;
    }
    if (words.size() != 1) throw CompileError(where, "the flag '" + tag + "' takes no value");
    return tag;
}

// The parts are collected separately because their output order (attributes, FBeg, title, objects,
// links) differs from the order they appear in the source.
struct FormSource {
    std::string attributes;
    // A later TITL replaces an earlier one.
    std::string title;
    std::vector<std::string> objects; // complete object items without FEnd
    std::string links;
};

// Four zero bytes hold the length's place until assemble fills it in.
std::string read_object(const std::string& kind, Cursor& cursor, const Location& start) {
    std::string attrs;
    std::vector<std::string> words;
    Location where;
    while (next_words(cursor, words, where)) {
        // An upper-case kind line inside an object is not a nested object: object_item takes it as
        // a flag.
        if (words[0] == "end") return kind + std::string(4, '\0') + attrs;
        attrs += object_item(words, where);
    }
    // Reached when the input runs out before the object's "end".
    throw CompileError(start, "the object '" + kind + "' has no 'end'");
}

// The branch order matters. The TITL, colour, PLST and list tags are tested before is_upper_word,
// so upper-case tags such as TITL or BGCO never start an object.
void form_line(FormSource& src, const std::vector<std::string>& words, Cursor& cursor,
               const Location& where) {
    const std::string& tag = words[0];
    if (tag.size() != 4) throw CompileError(where, "'" + tag + "' is not a four-letter tag");
    if (tag == "TITL") {
        const std::string block = text_item(words, where);
        src.title = tag;
        put_u32(src.title, static_cast<uint32_t>(block.size()));
        src.title += block;
    } else if (listed(kFormColours, tag)) {
        char hex[8];
        // The buffer fits '#', six hex digits and the terminating NUL. 0x00FF80 is written as
        // "#00FF80".
        std::snprintf(hex, sizeof hex, "#%06X", colour_value(words, where));
        std::string block = std::string("Text") + hex;
        block.push_back('\0');
        pad4(block);
        src.attributes += tag;
        put_u32(src.attributes, static_cast<uint32_t>(block.size() + 4));
        src.attributes += block;
    } else if (tag == "PLST") {
        // The split is at the first "to". The words before it form the trigger program, and the
        // words after it form the list program.
        const auto to = std::find(words.begin(), words.end(), "to");
        if (to == words.end()) throw CompileError(where, "'PLST' is written 'PLST <trigger> to <list>'");
        const size_t split = static_cast<size_t>(to - words.begin());
        const std::string body = "Trig" + program(words, 1, split, where) + "List" +
                                 program(words, split + 1, words.size(), where);
        src.links += tag;
        put_u32(src.links, static_cast<uint32_t>(body.size()));
        src.links += body;
    } else if (listed(kFormPrograms, tag)) {
        src.attributes += tag + program(words, 1, words.size(), where);
    } else if (listed(kFormFourCCs, tag)) {
        if (words.size() != 2) throw CompileError(where, "'" + tag + "' needs one value");
        src.attributes += tag;
        put_u32(src.attributes, fourcc_or_number(words[1], where));
    } else if (is_upper_word(tag)) {
        if (words.size() != 1) throw CompileError(where, "an object line holds only its kind");
        src.objects.push_back(read_object(tag, cursor, where));
    } else {
        if (words.size() != 1) throw CompileError(where, "the flag '" + tag + "' takes no value");
        src.attributes += tag;
    }
}

// FBeg comes right after the form attributes, and the title follows it.
std::string assemble(const FormSource& src) {
    std::string body = src.attributes + "FBeg" + src.title;
    for (size_t i = 0; i < src.objects.size(); ++i) {
        std::string item = src.objects[i];
        // FEnd sits inside the last object, so that object's length covers it.
        if (i + 1 == src.objects.size()) item += "FEnd";
        std::string length;
        // The length excludes the kind and the length field itself. An object made of the kind,
        // its placeholder and one Tagg item is 16 bytes, so it records 8.
        put_u32(length, static_cast<uint32_t>(item.size() - 8));
        item.replace(4, 4, length);
        body += item;
    }
    // With no objects, FEnd follows the title directly.
    if (src.objects.empty()) body += "FEnd";
    body += src.links;
    return body;
}

void compile_form_kind(const BlockHeader& header, Cursor& cursor, ResourceSet& out,
                       uint32_t type, const char* typeText) {
    // The id is not range-checked here.
    if (!header.rest.empty()) throw CompileError(header.where, "the header takes nothing after the name");
    FormSource src;
    std::vector<std::string> words;
    Location where;
    while (next_words(cursor, words, where)) {
        if (words[0] == "end") {
            const std::string body = assemble(src);
            // The resource is the type text, the body length, then the body.
            std::string resource = typeText;
            put_u32(resource, static_cast<uint32_t>(body.size()));
            resource += body;
            out.add(Resource{type, header.id, header.name, std::move(resource), header.where});
            return;
        }
        form_line(src, words, cursor, where);
    }
    throw CompileError(header.where, "the block has no closing 'end'");
}

} // namespace

// Forms and alerts differ only in their type value and leading text.
void compile_form(const BlockHeader& header, Cursor& cursor, const BuildInfo&, ResourceSet& out) {
    compile_form_kind(header, cursor, out, kTypeForm, "FORM");
}

void compile_alert(const BlockHeader& header, Cursor& cursor, const BuildInfo&, ResourceSet& out) {
    compile_form_kind(header, cursor, out, kTypeAlert, "ALRT");
}

} // namespace rescomp
