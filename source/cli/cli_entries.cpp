// add, edit and rm: changing the entries of a store.
#include "source/cli/cli.h"
#include "source/cli/cli_store.h"
#include "source/dbase/record_store.h"
#include "source/safe/safe_export_internal.h"

#include <cstdlib>

namespace {

constexpr char kHelpAdd[] =
    "usage: vaultrix-cli add [OPTIONS] STORE TITLE\n"
    "\n"
    "Adds an entry titled TITLE to STORE; the entries are sorted by title\n"
    "afterwards. Fields not given stay empty.\n"
    "\n"
    "  --field N=VALUE    field N (1 to 10, or its label) gets VALUE; repeatable\n"
    "  --password-stdin   read the store's password from standard input\n";

constexpr char kHelpEdit[] =
    "usage: vaultrix-cli edit [OPTIONS] STORE ENTRY\n"
    "\n"
    "Changes the entry ENTRY (a number from 1, or a title) of STORE.\n"
    "\n"
    "  --title T          the new title\n"
    "  --field N=VALUE    field N (1 to 10, or its label) gets VALUE; repeatable\n"
    "  --password-stdin   read the store's password from standard input\n";

constexpr char kHelpRm[] =
    "usage: vaultrix-cli rm [OPTIONS] STORE ENTRY\n"
    "\n"
    "Removes the entry ENTRY (a number from 1, or a title) from STORE.\n"
    "\n"
    "  --password-stdin   read the store's password from standard input\n";

constexpr CliOption kOptions[] = {
    {"--field", nullptr, true},
    {"--title", nullptr, true},
    {"--password-stdin", nullptr, false},
};
constexpr CliOption kRmOptions[] = {{"--password-stdin", nullptr, false}};

// Size of the buffer each header label is read into.
constexpr int32_t kLabelRead = 64;

// What the layout lets an entry hold: the fields its form shows.
struct LayoutFacts {
    // These defaults are returned unchanged when the layout cannot be loaded: every field counts
    // as shown and the store as a list.
    ExportShown shown = kExportShowsAll;
    bool hasList = true;
};

LayoutFacts layout_facts(const CliStoreAccess& access) {
    LayoutFacts facts;
    CliLayoutForm layout;
    // Passes false for the second argument whatever the store head's flags are, unlike load_layout
    // in the export verbs.
    if (!layout.load(access.headerText().c_str(), false)) return facts;
    SafeView view{};
    view.db = access.db();
    view.form = layout.form();
    // shown is a bit mask: bit n set means field n is part of the layout, as tested in
    // apply_fields.
    facts.shown = SAFE_ExportShown(&view);
    facts.hasList = layout.hasList();
    return facts;
}

std::string without_colon(std::string label) {
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
    return label;
}

std::string fold_az(std::string text) {
    // Only ASCII A-Z is folded; other Windows-1252 letters must match exactly.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The field number a --field names: 1 to 10, or the label of one (a
// trailing colon ignored, A-Z folded). 0 when it names none.
int32_t field_number(const std::string& key, const std::string& headerText) {
    // One or two digits count as a number: "3" gives 3 and "10" gives 10, while "0" or "11" give 0
    // without trying the labels. "007" has three characters and is looked up as a label.
    if (!key.empty() && key.size() <= 2 && key.find_first_not_of("0123456789") == std::string::npos) {
        const int32_t n = std::atoi(key.c_str());
        return n >= 1 && n <= kLabelCount ? n : 0;
    }
    // key has already been converted to Windows-1252 by apply_fields, so it compares directly with
    // the labels read from the header.
    const std::string wanted = fold_az(without_colon(key));
    int32_t found = 0;
    for (int32_t n = 1; n <= kLabelCount; ++n) {
        char label[kLabelRead];
        SAFE_HeaderLabel(headerText.c_str(), n, label, sizeof label);
        if (label[0] != '\0' && fold_az(without_colon(label)) == wanted) {
            // Two labels matching the same key make it ambiguous; 0 is returned and reported as no
            // such field.
            if (found != 0) return 0;
            found = n;
        }
    }
    return found;
}

// Applies every --field to strings. A usage error is reported and false
// returned for a malformed one, a field the layout does not hold, or a
// value that is too long.
bool apply_fields(const char* verb, const CliArgs& args, const CliStoreAccess& access,
                  const LayoutFacts& facts, std::string strings[kEntryStrings]) {
    // The options are applied in the order given, so a later --field for the same number
    // overwrites an earlier one.
    for (const std::string& given : args.values("--field")) {
        const size_t eq = given.find('=');
        std::string key, value;
        // The split is at the first '=', so the value may itself hold '=': "2=a=b" gives key "2"
        // and value "a=b".
        if (eq == std::string::npos || !CLI_FromTerminal(given.substr(0, eq), &key) ||
            !CLI_FromTerminal(given.substr(eq + 1), &value)) {
            CLI_Fail(verb, kCliUsage, "--field needs N=VALUE in characters the program can store");
            return false;
        }
        const int32_t n = field_number(key, access.headerText());
        if (n == 0) {
            // The message echoes the key as typed, in UTF-8, not the converted one.
            CLI_Fail(verb, kCliUsage, "no field '%s' in this store", given.substr(0, eq).c_str());
            return false;
        }
        // A field with its bit clear is refused, e.g. --field 3 when bit 3 of shown is 0.
        if (((facts.shown >> n) & 1u) == 0) {
            CLI_Fail(verb, kCliUsage, "field %d is not part of this store's layout", int(n));
            return false;
        }
        // The length counts Windows-1252 bytes after conversion, one per character.
        if (value.size() > size_t(kFieldEdit)) {
            CLI_Fail(verb, kCliUsage, "field %d is longer than %d characters", int(n), int(kFieldEdit));
            return false;
        }
        // The old text of field n and the temporary value are cleared with explicit_bzero, which
        // the compiler may not drop as a dead store.
        explicit_bzero(strings[n].data(), strings[n].size());
        strings[n] = value;
        explicit_bzero(value.data(), value.size());
    }
    return true;
}

// The title from the command line: at most 31 characters; an empty one
// becomes a single blank, as the rename dialog makes it.
bool title_from(const char* verb, const std::string& arg, std::string* title) {
    if (!CLI_FromTerminal(arg, title)) {
        CLI_Fail(verb, kCliUsage, "the title holds a character the program cannot store");
        return false;
    }
    // The limit applies to the converted text, so a character taking two UTF-8 bytes still counts
    // once.
    if (title->size() > size_t(kTitleEdit)) {
        CLI_Fail(verb, kCliUsage, "the title is longer than %d characters", int(kTitleEdit));
        return false;
    }
    if (title->empty()) *title = " ";
    return true;
}

// Writes the new entry record at the end of the store. 0 or a database
// error.
Err append_entry(DbRef* db, const std::string strings[kEntryStrings]) {
    // texts points into strings, which must outlive SAFE_EntrySize and SAFE_EntryCompose.
    const char* texts[kEntryStrings];
    for (int32_t n = 0; n < kEntryStrings; ++n) texts[n] = strings[n].c_str();
    const int32_t size = SAFE_EntrySize(texts);
    std::vector<uint8_t> bytes(size_t(size), 0);
    SAFE_EntryCompose(texts, bytes.data(), size);
    // The record count is the index just past the last record, so the new record is inserted at
    // the end.
    const uint16_t index = DB_RecordCount(db);
    // The insert makes room for size bytes; the write that fills them runs only when the insert
    // succeeded.
    Err err = DB_InsertRecords(db, index, size, 1, nullptr);
    if (err == errNone) err = DB_WriteRecord(db, index, 0, size, bytes.data());
    // The composed bytes are cleared whether or not the write succeeded.
    explicit_bzero(bytes.data(), bytes.size());
    return err;
}

Err write_entry(DbRef* db, uint16_t index, const std::string strings[kEntryStrings]) {
    const char* texts[kEntryStrings];
    for (int32_t n = 0; n < kEntryStrings; ++n) texts[n] = strings[n].c_str();
    return SAFE_EntryWrite(db, index, texts);
}

// Starts the library and opens the store named by the first argument for a
// change: 0, or the exit status of a reported failure.
int open_for_change(const char* verb, const CliArgs& args, CliLibrary& library,
                    CliStoreAccess& access) {
    if (!library.start()) return CLI_Fail(verb, kCliFailed, "cannot start the library");
    return access.openNamed(args.positional[0], CliAccess::change, args.has("--password-stdin"));
}

// Called after beginChange: on an error the change is abandoned and the store reported unchanged;
// otherwise the commit's status becomes the exit status.
int finish(CliStoreAccess& access, const char* verb, Err err) {
    if (err != errNone) {
        access.abandonChange();
        return CLI_Fail(verb, kCliFailed, "cannot write store '%s' (error 0x%04X); unchanged",
                        CLI_ToTerminal(access.store().name).c_str(), unsigned(err));
    }
    return access.commitChange();
}

} // namespace

int CLI_Add(int argc, char** argv) {
    constexpr char verb[] = "add";
    CliArgs args;
    if (!CLI_ParseArgs(verb, argc, argv, kOptions, std::size(kOptions), &args)) return kCliUsage;
    if (args.help) return CLI_Help(kHelpAdd);
    // The title is positional for add, so --title is refused here along with a wrong argument
    // count.
    if (args.positional.size() != 2 || args.has("--title"))
        return CLI_Fail(verb, kCliUsage, "needs STORE TITLE (see vaultrix-cli add --help)");
    CliEntryTexts strings;
    // The title is checked before the library starts, so a bad title is a usage error and never
    // opens the store.
    if (!title_from(verb, args.positional[1], &strings[0])) return kCliUsage;
    CliLibrary library;
    CliStoreAccess access(verb);
    if (int status = open_for_change(verb, args, library, access)) return status;
    const LayoutFacts facts = layout_facts(access);
    // A page layout without an entry list holds one entry.
    if (!facts.hasList && DB_RecordCount(access.db()) > 1)
        return CLI_Fail(verb, kCliFailed, "store '%s' holds a single entry in its layout",
                        CLI_ToTerminal(access.store().name).c_str());
    // Fields are applied before beginChange, so a usage error returns with no change open.
    if (!apply_fields(verb, args, access, facts, strings.text)) return kCliUsage;
    if (int status = access.beginChange()) return status;
    Err err = append_entry(access.db(), strings.text);
    // The entry is appended at the end and then sorted by title into place.
    if (err == errNone) err = SAFE_EntriesSort(access.db());
    return finish(access, verb, err);
}

int CLI_Edit(int argc, char** argv) {
    constexpr char verb[] = "edit";
    CliArgs args;
    if (!CLI_ParseArgs(verb, argc, argv, kOptions, std::size(kOptions), &args)) return kCliUsage;
    if (args.help) return CLI_Help(kHelpEdit);
    if (args.positional.size() != 2)
        return CLI_Fail(verb, kCliUsage, "needs STORE ENTRY (see vaultrix-cli edit --help)");
    if (!args.has("--title") && !args.has("--field"))
        return CLI_Fail(verb, kCliUsage, "nothing to change: give --title or --field");
    std::string title;
    // The new title is converted and checked before the store is opened.
    if (args.has("--title") && !title_from(verb, *args.value("--title"), &title)) return kCliUsage;
    CliLibrary library;
    CliStoreAccess access(verb);
    if (int status = open_for_change(verb, args, library, access)) return status;
    const uint16_t index = CLI_FindEntry(verb, access.db(), args.positional[1]);
    // Index 0 means no entry was found; the verb returns kCliFailed and prints no message of its
    // own here.
    if (index == 0) return kCliFailed;
    CliEntryTexts strings;
    // The existing strings are read first, so fields not named in --field keep their text.
    if (!CLI_ReadEntry(access.db(), index, strings.text))
        return CLI_Fail(verb, kCliFailed, "cannot read entry %u", unsigned(index));
    if (!apply_fields(verb, args, access, layout_facts(access), strings.text)) return kCliUsage;
    // Compared before the assignment: a --title equal to the current title still writes the entry
    // but skips the sort.
    const bool renamed = args.has("--title") && title != strings[0];
    if (args.has("--title")) strings[0] = title;
    if (int status = access.beginChange()) return status;
    Err err = write_entry(access.db(), index, strings.text);
    if (err == errNone && renamed) err = SAFE_EntriesSort(access.db());
    return finish(access, verb, err);
}

int CLI_Rm(int argc, char** argv) {
    constexpr char verb[] = "rm";
    CliArgs args;
    if (!CLI_ParseArgs(verb, argc, argv, kRmOptions, std::size(kRmOptions), &args)) return kCliUsage;
    if (args.help) return CLI_Help(kHelpRm);
    if (args.positional.size() != 2)
        return CLI_Fail(verb, kCliUsage, "needs STORE ENTRY (see vaultrix-cli rm --help)");
    CliLibrary library;
    CliStoreAccess access(verb);
    if (int status = open_for_change(verb, args, library, access)) return status;
    const uint16_t index = CLI_FindEntry(verb, access.db(), args.positional[1]);
    if (index == 0) return kCliFailed;
    if (int status = access.beginChange()) return status;
    // The removal of the one record at index goes straight to finish, which commits it or abandons
    // the change on error.
    return finish(access, verb, DB_RemoveRecords(access.db(), index, 1, nullptr));
}
