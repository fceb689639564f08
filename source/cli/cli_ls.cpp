// ls: the stores of the application folder, one line each.
#include "source/cli/cli.h"
#include "source/cli/cli_common.h"
#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/safe/safe_main.h"

#include <memory>

namespace {

constexpr char kVerb[] = "ls";

constexpr char kHelp[] =
    "usage: vaultrix-cli ls [--json]\n"
    "\n"
    "Lists the stores of the application folder, one per line, with tabs\n"
    "between: display name, file, layout, entries, protection, category.\n"
    "Protection is plain (not protected), global (global password),\n"
    "local (its own password) or enciphered (locked on disk).\n"
    "\n"
    "  --json   one JSON array of objects instead\n";

constexpr CliOption kOptions[] = {{"--json", nullptr, false}};

// The largest header text read per store; read_row uses it only to find the layout tag.
constexpr int32_t kHeaderTextMax = 8192;

// One output line of ls. categoryNumber and viewOnly appear only in the JSON form.
struct Row {
    std::string name, file, layout, protection, category;
    int32_t entries = 0;
    uint16_t categoryNumber = 0;
    bool viewOnly = false;
};

// The layout tag as text, or "-" when the header does not show it (its
// layout is enciphered with the rest of the header text).
std::string layout_of(const char* text) {
    char layout[kLayoutTagSize];
    if (SAFE_HeaderLayout(text, layout) != errNone) return "-";
    // Only the first four characters are checked. If any is not a digit, an ASCII letter or '!',
    // the tag is treated as unreadable, so stray bytes never reach the listing.
    for (int i = 0; i < 4; ++i) {
        const char c = layout[i];
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z') || c == '!';
        if (!plain) return "-";
    }
    return layout;
}

// The order of the tests matters: a nonzero cipher id gives "enciphered" whatever the flags say.
// Only then does the not-protected flag give "plain", and a password digest length tells "local"
// from "global".
const char* protection_of(const StoreHeader& head) {
    if (head.cipherId != 0) return "enciphered";
    if ((head.flags & storeNotProtected) != 0) return "plain";
    return head.password.length > 0 ? "local" : "global";
}

bool read_row(const CliStore& store, Row* row) {
    DbRef* db = nullptr;
    if (FILE_Open(&db, volDocuments, kStoreDir, store.file.c_str(), fileModeRead) != errNone)
        return false;
    StoreHeader head{};
    auto text = std::make_unique<char[]>(kHeaderTextMax);
    uint16_t category = 0;
    // A row needs both the header and the store's category. Without either one, read_row returns
    // false and the store is left out.
    const bool ok = SAFE_HeaderRead(db, &head, text.get(), kHeaderTextMax) == errNone &&
                    SAFE_StoreCategoryGet(db, &category, nullptr) == errNone;
    // Record 0 is not counted because entries are numbered from 1. The count is taken before the
    // file is closed, even when the row is later dropped.
    row->entries = int32_t(DB_RecordCount(db)) - 1;
    FILE_Close(&db);
    if (!ok) return false;
    row->name = CLI_ToTerminal(store.name);
    row->file = store.file;
    row->layout = layout_of(text.get());
    row->protection = protection_of(head);
    row->categoryNumber = category;
    // The modulo keeps any stored category number inside categoryNames.
    row->category = CLI_ToTerminal(SAFE_Prefs().categoryNames[category % kCategoryCount]);
    row->viewOnly = (head.flags & storeViewOnly) != 0;
    return true;
}

void print_json(const std::vector<Row>& rows) {
    std::printf("[");
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        std::printf("%s\n  {\"name\": %s, \"file\": %s, \"layout\": %s, \"entries\": %d, "
                    "\"protection\": %s, \"category\": %s, \"categoryNumber\": %u, "
                    "\"viewOnly\": %s}",
                    i == 0 ? "" : ",", CLI_Json(r.name).c_str(), CLI_Json(r.file).c_str(),
                    CLI_Json(r.layout).c_str(), int(r.entries), CLI_Json(r.protection).c_str(),
                    CLI_Json(r.category).c_str(), unsigned(r.categoryNumber),
                    r.viewOnly ? "true" : "false");
    }
    // With no rows the output is "[]". Otherwise the closing bracket gets its own line after the
    // last object.
    std::printf("%s]\n", rows.empty() ? "" : "\n");
}

} // namespace

int CLI_Ls(int argc, char** argv) {
    CliArgs args;
    if (!CLI_ParseArgs(kVerb, argc, argv, kOptions, std::size(kOptions), &args)) return kCliUsage;
    if (args.help) return CLI_Help(kHelp);
    if (!args.positional.empty())
        return CLI_Fail(kVerb, kCliUsage, "takes no arguments (see vaultrix-cli ls --help)");
    CliLibrary library;
    if (!library.start()) return CLI_Fail(kVerb, kCliFailed, "cannot start the library");
    std::vector<Row> rows;
    // A store that cannot be opened or read is skipped without any message, and the exit status
    // stays kCliOk.
    for (const CliStore& store : CLI_StoreList()) {
        Row row;
        if (read_row(store, &row)) rows.push_back(row);
    }
    if (args.has("--json")) {
        print_json(rows);
        return kCliOk;
    }
    for (const Row& r : rows)
        std::printf("%s\t%s\t%s\t%d\t%s\t%s\n", r.name.c_str(), r.file.c_str(), r.layout.c_str(),
                    int(r.entries), r.protection.c_str(), r.category.c_str());
    return kCliOk;
}
