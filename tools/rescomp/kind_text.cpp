// Text resources: strings (tSTR), the version text (tver) and the build
// date (DATE).
#include "cp1252.h"
#include "kinds.h"

namespace rescomp {

namespace {

constexpr uint32_t kTypeString = 0x74535452;  // 'tSTR'
constexpr uint32_t kTypeVersion = 0x74766572; // 'tver'
constexpr uint32_t kTypeDate = 0x44415445;    // 'DATE'

// Id, name and location come from the header, so an "auto" id stays kAutoId and a "-" name stays 0
// in the resource.
void add_resource(const BlockHeader& header, uint32_t type, std::string body, ResourceSet& out) {
    out.add(Resource{type, header.id, header.name, std::move(body), header.where});
}

} // namespace

std::string read_text_value(const std::vector<std::string>& words, Cursor& cursor,
                            const Location& where) {
    if (words.empty()) throw CompileError(where, "the text is missing");
    // Only a lone word of "<<" plus at least one more character starts a here-document. A bare
    // "<<" falls through to the quoted form, where unquote rejects it.
    if (words.size() == 1 && words[0].size() > 2 && words[0].compare(0, 2, "<<") == 0) {
        const std::string mark = words[0].substr(2);
        std::string text;
        bool first = true;
        while (!cursor.at_end()) {
            const std::string& line = cursor.take();
            // The closing line is consumed and left out of the text; a mark on the very next line
            // yields an empty text.
            if (line == mark) return text;
            if (!first) text.push_back('\n');
            // cursor.here() names the line just taken, so conversion errors point at that body
            // line rather than at the header.
            text += utf8_to_cp1252(line, cursor.here());
            first = false;
        }
        throw CompileError(where, "the text has no closing line '" + mark + "'");
    }
    std::string text;
    // Adjacent quoted words join with nothing between them, so "ab" "cd" gives abcd.
    for (const std::string& word : words) text += unquote(word, where);
    return text;
}

void compile_string(const BlockHeader& header, Cursor& cursor, const BuildInfo&,
                    ResourceSet& out) {
    std::string text = read_text_value(header.rest, cursor, header.where);
    // The stored body is the text plus a NUL terminator: a 5-byte text gives a 6-byte resource.
    text.push_back('\0');
    add_resource(header, kTypeString, std::move(text), out);
}

void compile_version(const BlockHeader& header, Cursor& cursor, const BuildInfo&,
                     ResourceSet& out) {
    std::string text = read_text_value(header.rest, cursor, header.where);
    text.push_back('\0');
    add_resource(header, kTypeVersion, std::move(text), out);
}

// The body is the date text, its NUL and a line feed: 16 bytes.
void compile_build_date(const BlockHeader& header, Cursor&, const BuildInfo& info,
                        ResourceSet& out) {
    // The date is shared by every block of the run through BuildInfo, and this kind takes no lines
    // from the cursor.
    if (!header.rest.empty()) throw CompileError(header.where, "'builddate' takes no text");
    std::string body = info.buildDate;
    body.push_back('\0');
    body.push_back('\n');
    add_resource(header, kTypeDate, std::move(body), out);
}

} // namespace rescomp
