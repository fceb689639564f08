// export and import: a store's entries as the program's CSV text, written
// and read by the same code as the record view's export and import.
#include "source/cli/cli.h"
#include "source/cli/cli_store.h"
#include "source/safe/safe_export_file.h"
#include "source/safe/safe_export_internal.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace {

// Help text printed by CLI_Help for "export --help"; it goes to standard output and the verb exits
// with kCliOk.
constexpr char kHelpExport[] =
    "usage: vaultrix-cli export [OPTIONS] STORE\n"
    "\n"
    "Writes every entry of STORE as the program's CSV text, exactly as the\n"
    "window's store export writes it: a header line with the store's name\n"
    "and labels, then one line per entry. The text holds every secret in the\n"
    "clear. The file is created readable by its owner only and appears\n"
    "complete or not at all.\n"
    "\n"
    "  -o, --output FILE  write FILE instead of standard output\n"
    "  --password-stdin   read the store's password from standard input\n";

constexpr char kHelpImport[] =
    "usage: vaultrix-cli import [OPTIONS] STORE FILE\n"
    "\n"
    "Adds the entries of FILE, CSV text as the program exports it (the first\n"
    "line is the header and is skipped), to STORE and sorts the entries.\n"
    "Either every entry is added or none.\n"
    "\n"
    "  --password-stdin   read the store's password from standard input\n";

// --output takes a value and may be given more than once; CLI_Export reads it with args.value,
// which yields only the last one given.
constexpr CliOption kExportOptions[] = {
    {"--output", "-o", true},
    {"--password-stdin", nullptr, false},
};
constexpr CliOption kImportOptions[] = {{"--password-stdin", nullptr, false}};

// A host file as the file layer names it: a complete host path as the
// directory (":/abs/dir/") and the plain name. False when path names a
// folder or cannot be made absolute.
bool host_file(const std::string& path, std::string* dir, std::string* name) {
    if (path.empty() || path.back() == '/') return false;
    std::string absolute = path;
    // A relative path is joined to the working directory, e.g. "out.csv" in /home/u becomes
    // "/home/u/out.csv"; "." and ".." inside the directory part are kept as given.
    if (absolute[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return false;
        absolute = std::string(cwd) + "/" + path;
    }
    // absolute always holds a slash here, so rfind never yields npos: "/home/u/out.csv" gives dir
    // ":/home/u/" and name "out.csv".
    const size_t slash = absolute.rfind('/');
    *dir = ":" + absolute.substr(0, slash + 1);
    *name = absolute.substr(slash + 1);
    // "." and ".." as the last part name folders, so they are refused like a trailing slash.
    return !name->empty() && *name != "." && *name != "..";
}

// The store's layout form, which decides what an entry's line holds.
bool load_layout(const char* verb, const CliStoreAccess& access, CliLayoutForm* layout) {
    // The layout comes from the store's header text; whether the store head carries storeViewOnly
    // is passed along as the second argument.
    if (layout->load(access.headerText().c_str(), (access.head().flags & storeViewOnly) != 0))
        return true;
    // The status CLI_Fail returns is dropped; the caller returns kCliFailed itself after a false
    // result.
    CLI_Fail(verb, kCliFailed, "store '%s' names no layout the program has",
             CLI_ToTerminal(access.store().name).c_str());
    return false;
}

int export_to(const char* verb, const SafeView& view, const std::string* output) {
    // Without --output the lines go straight to standard output. The lambda hands each write's
    // result back to SAFE_ExportLines, and written is also checked afterwards, so a short write
    // fails the verb even when err stays errNone.
    if (output == nullptr) {
        bool written = true;
        const Err err = SAFE_ExportLines(&view, -1, [&written](std::string_view line) {
            written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
            return written;
        });
        // fflush is checked as well, so buffered text that never reaches standard output is still
        // a failure.
        if (err != errNone || std::fflush(stdout) != 0 || !written)
            return CLI_Fail(verb, kCliFailed, "cannot write the export");
        return kCliOk;
    }
    std::string dir, name;
    // A bad output name is a usage error (status 2), not a failure (status 1).
    if (!host_file(*output, &dir, &name))
        return CLI_Fail(verb, kCliUsage, "'%s' is no file name", output->c_str());
    ExportFileWriter writer;
    // open, the line writes and commit each run only while err is still errNone, so commit is
    // never reached after an earlier error.
    Err err = writer.open(volDocuments, dir.c_str(), name.c_str());
    if (err == errNone)
        err = SAFE_ExportLines(&view, -1,
                               [&writer](std::string_view line) { return writer.write(line); });
    if (err == errNone) err = writer.commit();
    // The error is printed as four hex digits, e.g. an err of 513 prints as 0x0201.
    if (err != errNone)
        return CLI_Fail(verb, kCliFailed, "cannot write '%s' (error 0x%04X)", output->c_str(),
                        unsigned(err));
    return kCliOk;
}

// Whether text looks like our export at all: its header line is a row.
bool looks_like_ours(std::string_view text) {
    // Only the first row is parsed. It must read as a row with exactly kCsvValues values, or the
    // file is refused before the store is opened.
    size_t pos = 0;
    CsvRow row{};
    return SAFE_CsvReadRow(text, &pos, &row) && row.count == kCsvValues;
}

} // namespace

int CLI_Export(int argc, char** argv) {
    constexpr char verb[] = "export";
    CliArgs args;
    if (!CLI_ParseArgs(verb, argc, argv, kExportOptions, std::size(kExportOptions), &args))
        return kCliUsage;
    if (args.help) return CLI_Help(kHelpExport);
    if (args.positional.size() != 1)
        return CLI_Fail(verb, kCliUsage, "needs STORE (see vaultrix-cli export --help)");
    CliLibrary library;
    if (!library.start()) return CLI_Fail(verb, kCliFailed, "cannot start the library");
    CliStoreAccess access(verb);
    // openNamed returns 0 on success, otherwise a nonzero status that is returned as the verb's
    // exit status. The store is opened only for reading.
    if (int status =
            access.openNamed(args.positional[0], CliAccess::read, args.has("--password-stdin")))
        return status;
    CliLayoutForm layout;
    if (!load_layout(verb, access, &layout)) return kCliFailed;
    SafeView view{};
    view.db = access.db();
    view.form = layout.form();
    return export_to(verb, view, args.value("--output"));
}

// The file is read and checked before the store is opened, so a file that is not the program's CSV
// never opens the store with change access.
int CLI_Import(int argc, char** argv) {
    constexpr char verb[] = "import";
    CliArgs args;
    if (!CLI_ParseArgs(verb, argc, argv, kImportOptions, std::size(kImportOptions), &args))
        return kCliUsage;
    if (args.help) return CLI_Help(kHelpImport);
    if (args.positional.size() != 2)
        return CLI_Fail(verb, kCliUsage, "needs STORE FILE (see vaultrix-cli import --help)");
    const std::string& path = args.positional[1];
    std::string dir, name;
    // The path is checked before the library starts, so a bad name is a usage error and starts
    // nothing.
    if (!host_file(path, &dir, &name))
        return CLI_Fail(verb, kCliUsage, "'%s' is no file name", path.c_str());
    CliLibrary library;
    if (!library.start()) return CLI_Fail(verb, kCliFailed, "cannot start the library");
    std::string bytes;
    const ImportRead read = SAFE_ImportFileRead(volDocuments, dir.c_str(), name.c_str(), &bytes);
    if (read == ImportRead::tooLarge)
        return CLI_Fail(verb, kCliFailed, "'%s' is larger than %d bytes", path.c_str(),
                        int(kImportLimit));
    if (read != ImportRead::done) return CLI_Fail(verb, kCliFailed, "cannot read '%s'", path.c_str());
    const std::string_view text = SAFE_CsvText(bytes.data(), bytes.size());
    if (!looks_like_ours(text)) {
        // bytes holds every secret in the clear and is wiped on each path after a successful read:
        // a foreign file, a failed open or check, and after the import.
        SAFE_ExportWipe(&bytes);
        return CLI_Fail(verb, kCliFailed, "'%s' is not CSV text as the program exports it",
                        path.c_str());
    }
    CliStoreAccess access(verb);
    CliLayoutForm layout;
    int status =
        access.openNamed(args.positional[0], CliAccess::change, args.has("--password-stdin"));
    if (status == kCliOk && !load_layout(verb, access, &layout)) status = kCliFailed;
    // The record view imports only into a list of entries.
    if (status == kCliOk && !layout.hasList())
        status = CLI_Fail(verb, kCliFailed, "store '%s' holds a single entry in its layout",
                          CLI_ToTerminal(access.store().name).c_str());
    if (status == kCliOk) status = access.beginChange();
    if (status != kCliOk) {
        SAFE_ExportWipe(&bytes);
        return status;
    }
    SafeView view{};
    view.db = access.db();
    view.form = layout.form();
    ImportOutcome outcome{};
    // first is the offset of the first entry line, past the header that the help text says is
    // skipped.
    const size_t first = SAFE_CsvFirstRow(text);
    const Err err = SAFE_ImportLines(access.db(), text, first, SAFE_ExportShown(&view), &outcome);
    // If text follows the header but nothing was added, the import counts as failed, e.g. a header
    // plus three unreadable lines. When first reaches the end of text, nothing follows the header
    // and zero added is not an error.
    const bool rowsIgnored = outcome.added == 0 && first < text.size();
    SAFE_ExportWipe(&bytes);
    if (err != errNone || rowsIgnored) {
        // The change is dropped on an error or when every row was ignored, so the store stays as
        // it was.
        access.abandonChange();
        if (rowsIgnored)
            return CLI_Fail(verb, kCliFailed, "'%s' holds no entry line the program can read",
                            path.c_str());
        return CLI_Fail(verb, kCliFailed, "cannot add the entries (error 0x%04X); store unchanged",
                        unsigned(err));
    }
    // commitChange returns 0 or the status of its own failure.
    if (int committed = access.commitChange()) return committed;
    // A full store is reported only after the commit: the entries added so far stay, yet the exit
    // status is kCliFailed.
    if (outcome.storeFull)
        return CLI_Fail(verb, kCliFailed, "store is full: only %d entries were imported",
                        int(outcome.added));
    std::printf("%d entries imported\n", int(outcome.added));
    return kCliOk;
}
