// show: the titles of a store's entries, or the labels and fields of one.
#include "source/cli/cli.h"
#include "source/cli/cli_store.h"
#include "source/safe/safe_export_internal.h"

namespace {

constexpr char kVerb[] = "show";

constexpr char kHelp[] =
    "usage: vaultrix-cli show [OPTIONS] STORE [ENTRY]\n"
    "\n"
    "Without ENTRY lists the entries of STORE as number and title. With\n"
    "ENTRY (a number from 1, or a title) shows its title and the fields of\n"
    "the store's layout as label and value, separated by a tab. Fields\n"
    "whose label names a secret (Passwort, Password, PIN, Code, Schluessel)\n"
    "are shown as asterisks.\n"
    "\n"
    "STORE is a display name or a file name of the application folder.\n"
    "\n"
    "  --show-secrets     show secret fields in the clear\n"
    "  --json             JSON instead of lines\n"
    "  --password-stdin   read the store's password from standard input\n";

constexpr CliOption kOptions[] = {
    {"--show-secrets", nullptr, false},
    {"--json", nullptr, false},
    {"--password-stdin", nullptr, false},
};

// A fixed eight asterisks, so a masked field does not show the length of its value.
constexpr char kMask[] = "********";
// Buffer size for reading a label or the memo caption from the header text.
constexpr int32_t kLabelRead = 64;

// A field as shown: its number, label and value, all UTF-8.
struct ShownField {
    // The field's string index within the entry (1 to kEntryStrings - 1), printed as "number" in
    // the JSON form.
    int32_t number;
    std::string label, value;
    bool masked;
};

// The label of field n as the view shows it; a field without one is named
// by its number, the memo by the store's memo caption.
std::string label_of(const std::string& text, int32_t n) {
    char label[kLabelRead];
    SAFE_HeaderLabel(text.c_str(), n, label, sizeof label);
    // An empty label from the header falls back to the memo caption or to a numbered name. For
    // example, field 3 without a label becomes "Field 3".
    if (label[0] != '\0') return label;
    // Only the last labelled field, number kLabelCount, is the memo, and only it uses the caption
    // or "Memo".
    if (n == kLabelCount) {
        char caption[kLabelRead];
        SAFE_HeaderCaption(text.c_str(), caption, sizeof caption);
        if (caption[0] != '\0') return caption;
        return "Memo";
    }
    return "Field " + std::to_string(n);
}

int list_titles(CliStoreAccess& access, bool json) {
    DbRef* db = access.db();
    // Record 0 is not an entry, so a store with 6 records lists entries 1 to 5.
    const int32_t entries = int32_t(DB_RecordCount(db)) - 1;
    CliEntryTexts strings;
    if (json)
        std::printf("{\"store\": %s, \"file\": %s, \"entries\": [",
                    CLI_Json(CLI_ToTerminal(access.store().name)).c_str(),
                    CLI_Json(access.store().file).c_str());
    for (int32_t i = 1; i <= entries; ++i) {
        // An entry that cannot be read is left out of the listing, and the numbers of the others
        // keep their record index.
        if (!CLI_ReadEntry(db, uint16_t(i), strings.text)) continue;
        const std::string title = CLI_ToTerminal(strings[0]);
        if (json)
            std::printf("%s\n  {\"number\": %d, \"title\": %s}", i == 1 ? "" : ",", int(i),
                        CLI_Json(title).c_str());
        else
            std::printf("%d\t%s\n", int(i), title.c_str());
    }
    // The closing bracket starts a new line only when the store has entries.
    if (json) std::printf("%s]}\n", entries > 0 ? "\n" : "");
    return kCliOk;
}

void print_entry(const CliStoreAccess& access, const std::string& title,
                 std::vector<ShownField>& fields, bool json) {
    if (!json) {
        std::printf("Title\t%s\n", title.c_str());
        for (const ShownField& f : fields) std::printf("%s\t%s\n", f.label.c_str(), f.value.c_str());
        return;
    }
    // The JSON is built as one string so that it can be wiped after it has been written.
    std::string out = "{\"store\": " + CLI_Json(CLI_ToTerminal(access.store().name)) +
                      ", \"file\": " + CLI_Json(access.store().file) +
                      ", \"title\": " + CLI_Json(title) + ", \"fields\": [";
    for (size_t i = 0; i < fields.size(); ++i) {
        const ShownField& f = fields[i];
        out += (i == 0 ? "\n  " : ",\n  ");
        out += "{\"number\": " + std::to_string(f.number) + ", \"label\": " + CLI_Json(f.label) +
               ", \"value\": " + CLI_Json(f.value) + ", \"masked\": " +
               (f.masked ? "true" : "false") + "}";
    }
    out += fields.empty() ? "]}\n" : "\n]}\n";
    std::fputs(out.c_str(), stdout);
    // Clears the assembled text, which can hold unmasked secret values.
    CLI_WipeStrings(&out, 1);
}

int show_entry(CliStoreAccess& access, const std::string& arg, bool showSecrets, bool json) {
    // CLI_FindEntry has already printed its own error when it returns 0.
    const uint16_t index = CLI_FindEntry(kVerb, access.db(), arg);
    if (index == 0) return kCliFailed;
    CliLayoutForm layout;
    const bool viewOnly = (access.head().flags & storeViewOnly) != 0;
    SafeView view{};
    view.db = access.db();
    // A store whose layout has no form shows every field.
    view.form = layout.load(access.headerText().c_str(), viewOnly) ? layout.form() : nullptr;
    // Bit n of shown set means field n is displayed. Without a form, kExportShowsAll lets every
    // field through.
    const ExportShown shown = view.form != nullptr ? SAFE_ExportShown(&view) : kExportShowsAll;
    CliEntryTexts strings;
    if (!CLI_ReadEntry(access.db(), index, strings.text))
        return CLI_Fail(kVerb, kCliFailed, "cannot read entry %u", unsigned(index));
    std::vector<ShownField> fields;
    // Starts at 1 because string 0 is the title, which is printed on its own line.
    for (int32_t n = 1; n < kEntryStrings; ++n) {
        if (((shown >> n) & 1u) == 0) continue;
        const std::string label = label_of(access.headerText(), n);
        // Secret fields are masked only when they have a value, so an empty secret field shows as
        // empty rather than as asterisks.
        const bool masked = !showSecrets && CLI_LabelIsSecret(label) && !strings[n].empty();
        fields.push_back({n, CLI_ToTerminal(label),
                          masked ? std::string(kMask) : CLI_ToTerminal(strings[n]), masked});
    }
    std::string title = CLI_ToTerminal(strings[0]);
    print_entry(access, title, fields, json);
    // Values and the title are wiped after printing; labels are left as they are.
    for (ShownField& f : fields) CLI_WipeStrings(&f.value, 1);
    CLI_WipeStrings(&title, 1);
    return kCliOk;
}

} // namespace

int CLI_Show(int argc, char** argv) {
    CliArgs args;
    if (!CLI_ParseArgs(kVerb, argc, argv, kOptions, std::size(kOptions), &args)) return kCliUsage;
    if (args.help) return CLI_Help(kHelp);
    if (args.positional.empty() || args.positional.size() > 2)
        return CLI_Fail(kVerb, kCliUsage, "needs STORE [ENTRY] (see vaultrix-cli show --help)");
    CliLibrary library;
    if (!library.start()) return CLI_Fail(kVerb, kCliFailed, "cannot start the library");
    CliStoreAccess access(kVerb);
    // A nonzero status means openNamed failed and has already reported why.
    if (int status =
            access.openNamed(args.positional[0], CliAccess::read, args.has("--password-stdin")))
        return status;
    const bool json = args.has("--json");
    // With one operand the command lists titles; a second operand picks the entry to show.
    if (args.positional.size() == 1) return list_titles(access, json);
    return show_entry(access, args.positional[1], args.has("--show-secrets"), json);
}
