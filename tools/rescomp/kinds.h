// The registry of source block kinds. A source file is a sequence of
// blocks; each begins with a header line
//
//     <keyword> <id> <name> [more words]
//
// where <id> is a number or "auto" and <name> a four-character tag or "-"
// for none. The keyword selects the kind, whose compile function reads the
// rest of the header and any further lines the block owns, and adds the
// resources it produces. A new kind (forms, alerts, menu bars, bitmaps) is
// one compile function in its own file plus one row in the table in
// kinds.cpp.
#pragma once

#include "container.h"
#include "source.h"

#include <string>
#include <vector>

namespace rescomp {

// Settings that are the same for every block of one run.
struct BuildInfo {
    std::string buildDate; // "MM/DD/YY-HH:MM" of the build
};

struct BlockHeader {
    std::string keyword;
    int64_t id = kAutoId;
    uint32_t name = 0;
    std::vector<std::string> rest; // words after the name
    Location where;
};

using CompileFn = void (*)(const BlockHeader& header, Cursor& cursor, const BuildInfo& info,
                           ResourceSet& out);

struct BlockKind {
    const char* keyword;
    CompileFn compile;
};

// Every known kind.
const std::vector<BlockKind>& block_kinds();

// Compiles every block of one source file into `out`.
void compile_source(const SourceFile& file, const BuildInfo& info, ResourceSet& out);

// Compile functions of the text kinds (kind_text.cpp).
void compile_string(const BlockHeader& header, Cursor& cursor, const BuildInfo& info,
                    ResourceSet& out);
void compile_version(const BlockHeader& header, Cursor& cursor, const BuildInfo& info,
                     ResourceSet& out);
void compile_build_date(const BlockHeader& header, Cursor& cursor, const BuildInfo& info,
                        ResourceSet& out);
// Forms and alerts (kind_form.cpp).
void compile_form(const BlockHeader& header, Cursor& cursor, const BuildInfo& info,
                  ResourceSet& out);
void compile_alert(const BlockHeader& header, Cursor& cursor, const BuildInfo& info,
                   ResourceSet& out);

// Reads the text value of a block: either quoted words on the header line
// (joined without separators), or "<<MARK" followed by raw UTF-8 lines up
// to a line that is exactly MARK, joined with line feeds. The result is
// Windows-1252.
std::string read_text_value(const std::vector<std::string>& words, Cursor& cursor,
                            const Location& where);

} // namespace rescomp
