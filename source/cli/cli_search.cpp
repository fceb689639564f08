// search: the Find dialog's search over every store, one line per entry.
#include "source/cli/cli.h"
#include "source/cli/cli_store.h"
#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/safe/safe_find.h"
#include "source/safe/safe_password.h"

#include <cstring>

namespace {

constexpr char kVerb[] = "search";

constexpr char kHelp[] =
    "usage: vaultrix-cli search [OPTIONS] TEXT\n"
    "\n"
    "Looks for TEXT (at most 50 characters; letters A-Z match without case)\n"
    "in the title and fields of every entry of every store, as the Find\n"
    "dialog does, and prints one line per entry found: the store's display\n"
    "name and the entry's title, separated by a tab. Enciphered stores are\n"
    "left out unless --ask-local is given.\n"
    "\n"
    "  --ask-local        ask the password of each enciphered store and search it\n"
    "  --json             one JSON array of objects instead\n"
    "  --password-stdin   read the passwords from standard input, one per line\n";

constexpr CliOption kOptions[] = {
    {"--ask-local", nullptr, false},
    {"--json", nullptr, false},
    {"--password-stdin", nullptr, false},
};

// number is the record index, which is the same entry number that show accepts and lists.
struct Hit {
    std::string store, file, title;
    int32_t number;
};

// The end of an entry's eleventh string: a match must lie before it, as in
// the Find dialog.
int32_t entry_end(const uint8_t* bytes, int32_t size, EntrySpan spans[kEntryStrings]) {
    // If the record yields fewer than kEntryStrings strings, the whole record counts as entry
    // text. Otherwise bytes after the last string are outside the searchable part.
    if (SAFE_EntrySpans(bytes, size, spans) < kEntryStrings) return size;
    return spans[kEntryStrings - 1].offset + spans[kEntryStrings - 1].length;
}

void search_entries(DbRef* db, const std::string& needle, const CliStore& store,
                    std::vector<Hit>* hits) {
    std::vector<uint8_t> bytes;
    const uint16_t records = DB_RecordCount(db);
    // Index 0 is skipped, so only entry records are searched.
    for (uint16_t index = 1; index < records; ++index) {
        const int32_t size = DB_RecordSize(db, index);
        if (size <= 0) continue;
        // The previous record's bytes are zeroed before assign reuses or replaces the buffer, so
        // no earlier entry stays in memory.
        if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
        bytes.assign(size_t(size), 0);
        if (DB_ReadRecord(db, index, 0, size, bytes.data()) != errNone) continue;
        // Only the first match in the record is tested. A negative result means the text was not
        // found anywhere in the record.
        const int32_t at = SAFE_FindText(bytes.data(), size,
                                         reinterpret_cast<const uint8_t*>(needle.data()),
                                         int32_t(needle.size()));
        if (at < 0) continue;
        EntrySpan spans[kEntryStrings];
        // A match that runs past the end of the entry's strings is not a hit.
        if (at + int32_t(needle.size()) > entry_end(bytes.data(), size, spans)) continue;
        // The title is string 0 of the entry, cut from the record by its span.
        const std::string title(reinterpret_cast<const char*>(bytes.data()) + spans[0].offset,
                                size_t(spans[0].length));
        hits->push_back({CLI_ToTerminal(store.name), store.file, CLI_ToTerminal(title), index});
    }
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
}

// Searches one store; an enciphered one only with askLocal and its
// password. False when a password was given and was wrong.
bool search_store(const CliStore& store, const std::string& needle, bool askLocal,
                  CliPasswords& passwords, std::vector<Hit>* hits, bool* stop,
                  std::string* problem) {
    DbRef* db = nullptr;
    // A store that cannot be opened is skipped and not reported as a problem.
    if (FILE_Open(&db, volDocuments, kStoreDir, store.file.c_str(), fileModeRead) != errNone)
        return true;
    StoreHeader head{};
    const bool readable = SAFE_HeaderRead(db, &head, nullptr, 0) == errNone;
    // An unreadable header is also skipped without a problem. A store with cipher id 0 is searched
    // straight from the disk file.
    if (!readable || head.cipherId == 0) {
        if (readable) search_entries(db, needle, store, hits);
        FILE_Close(&db);
        return true;
    }
    // The probe handle is closed before any password is asked for. Enciphered stores are skipped
    // unless --ask-local is given.
    FILE_Close(&db);
    if (!askLocal) return true;
    SecretText password;
    const std::string prompt = "Password for store '" + CLI_ToTerminal(store.name) + "': ";
    // When no password can be read, stop ends the whole search, so no later store is tried; the
    // reason goes into problems.
    if (!passwords.read(prompt, &password, problem)) {
        *stop = true;
        return false;
    }
    // openWith checks the password digest and, for an enciphered store, searches a deciphered
    // copy. The access object clears that copy when it goes out of scope at return.
    CliStoreAccess access("search");
    if (access.openWith(store, CliAccess::read, password.text) != kCliOk) {
        *problem = "wrong password for store '" + CLI_ToTerminal(store.name) + "'; not searched";
        return false;
    }
    search_entries(access.db(), needle, store, hits);
    return true;
}

void print_hits(const std::vector<Hit>& hits, bool json) {
    if (!json) {
        for (const Hit& h : hits) std::printf("%s\t%s\n", h.store.c_str(), h.title.c_str());
        return;
    }
    std::printf("[");
    for (size_t i = 0; i < hits.size(); ++i)
        std::printf("%s\n  {\"store\": %s, \"file\": %s, \"entry\": %d, \"title\": %s}",
                    i == 0 ? "" : ",", CLI_Json(hits[i].store).c_str(),
                    CLI_Json(hits[i].file).c_str(), int(hits[i].number),
                    CLI_Json(hits[i].title).c_str());
    std::printf("%s]\n", hits.empty() ? "" : "\n");
}

} // namespace

int CLI_Search(int argc, char** argv) {
    CliArgs args;
    if (!CLI_ParseArgs(kVerb, argc, argv, kOptions, std::size(kOptions), &args)) return kCliUsage;
    if (args.help) return CLI_Help(kHelp);
    if (args.positional.size() != 1)
        return CLI_Fail(kVerb, kCliUsage, "needs TEXT (see vaultrix-cli search --help)");
    std::string needle;
    // The length limit applies to the text after conversion from the terminal encoding. Text that
    // cannot be converted is rejected like an empty or overlong one.
    if (!CLI_FromTerminal(args.positional[0], &needle) || needle.empty() ||
        needle.size() > size_t(kFindTextMax))
        return CLI_Fail(kVerb, kCliUsage, "TEXT must hold 1 to %d characters the program can store",
                        int(kFindTextMax));
    CliLibrary library;
    if (!library.start()) return CLI_Fail(kVerb, kCliFailed, "cannot start the library");
    // One reader serves every store, so with --password-stdin the lines are used in the order
    // CLI_StoreList gives the enciphered stores.
    CliPasswords passwords(args.has("--password-stdin"));
    std::vector<Hit> hits;
    std::vector<std::string> problems;
    bool stop = false;
    for (const CliStore& store : CLI_StoreList()) {
        std::string problem;
        if (!search_store(store, needle, args.has("--ask-local"), passwords, &hits, &stop, &problem))
            problems.push_back(problem);
        if (stop) break;
    }
    // Hits found so far are printed even when some stores failed. The failures then set the exit
    // status.
    print_hits(hits, args.has("--json"));
    if (problems.empty()) return kCliOk;
    std::string message;
    // Problems are joined with "; " into a single error message.
    for (const std::string& p : problems) message += (message.empty() ? "" : "; ") + p;
    return CLI_Fail(kVerb, kCliFailed, "%s", message.c_str());
}
