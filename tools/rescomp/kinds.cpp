/*
 * Turns each block of a source file into resources by dispatching on the header keyword.
 * compile_source and every compile function share one Cursor. next_words yields a header line, and
 * parse_header checks its id and name. The chosen function then takes any further lines its block
 * owns from that cursor, so the loop resumes right after the block. An unknown keyword stops the
 * compile with a CompileError.
 */
#include "kinds.h"
#include "kind_bitmap.h"
#include "kind_menu.h"

namespace rescomp {

namespace {

BlockHeader parse_header(std::vector<std::string> words, const Location& where) {
    BlockHeader header;
    header.where = where;
    header.keyword = words[0];
    // words[0] is safe because next_words never yields an empty list; a header needs at least a
    // keyword, an id and a name.
    if (words.size() < 3)
        throw CompileError(where, "'" + words[0] + "' needs an id and a name (or '-')");
    // "auto" leaves id at kAutoId. A quoted id is rejected before parse_number so that the message
    // names the real mistake.
    if (words[1] != "auto") {
        if (is_quoted(words[1])) throw CompileError(where, "expected an id, found a text");
        header.id = parse_number(words[1], where);
    }
    if (words[2] != "-") header.name = parse_fourcc(words[2], where);
    header.rest.assign(words.begin() + 3, words.end());
    return header;
}

} // namespace

const std::vector<BlockKind>& block_kinds() {
    // Built once, on the first call, and shared by every later lookup.
    static const std::vector<BlockKind> kinds = {
        {"string", compile_string},
        {"version", compile_version},
        {"builddate", compile_build_date},
        {"form", compile_form},
        {"alert", compile_alert},
        {"bitmap", compile_bitmap},
        {"menu", compile_menu},
    };
    return kinds;
}

void compile_source(const SourceFile& file, const BuildInfo& info, ResourceSet& out) {
    Cursor cursor(file);
    std::vector<std::string> words;
    Location where;
    while (next_words(cursor, words, where)) {
        const BlockKind* kind = nullptr;
        for (const BlockKind& k : block_kinds())
            if (words[0] == k.keyword) kind = &k;
        if (!kind) throw CompileError(where, "unknown block kind '" + words[0] + "'");
        kind->compile(parse_header(std::move(words), where), cursor, info, out);
    }
}

} // namespace rescomp
