// The sync without a window (the command-line tool) and the sync folders of
// the settings, which both the window and the tool offer as targets.
#include "source/safe/safe_settings.h"
#include "source/safe/safe_sync.h"
#include "source/safe/safe_sync_internal.h"
#include "vesk/common/debug.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/vesk_src/utils/cardsync.h"

#include <string>

namespace {

// The label of a folder given for one run whose path cannot be shown as
// one (a control character in it).
constexpr char kFolderLabelFallback[] = "Ordner";

void say(SyncLogFn logLine, void* user, const std::string& line) {
    if (logLine != nullptr) logLine(line.c_str(), user);
}

std::string first_line(const std::string& entry) { return entry.substr(0, entry.find('\n')); }

// True when want names the drive of code as "E:" or "E:/" (either case).
bool names_drive(const std::string& want, int16_t code) {
    if (code > kSyncVolDriveBase - 'A' || code < kSyncVolDriveBase - 'Z') return false;
    if (want.size() < 2 || want.size() > 3 || want[1] != ':') return false;
    if (want.size() == 3 && want[2] != '/') return false;
    const char letter = static_cast<char>(want[0] & ~0x20);
    return code == kSyncVolDriveBase - letter;
}

// The target list entry that target names (its label, or its drive), or
// the one with code wantCode when that is not 0; "" when none does.
std::string find_target(const std::string& target, int16_t wantCode) {
    NameList* entries = nullptr;
    if (SYNC_BuildTargetList(&entries, 0, nullptr, nullptr) != errNone) return "";
    std::string found;
    for (int16_t i = 0; i < NL_Count(entries) && found.empty(); ++i) {
        const char* text = nullptr;
        if (NL_Get(entries, i, &text, nullptr) != errNone || text == nullptr) continue;
        const int16_t code = SYNC_TargetVolume(text);
        const bool match = wantCode != 0 ? code == wantCode
                                         : first_line(text) == target || names_drive(target, code);
        if (match) found = text;
    }
    NL_Free(&entries);
    return found;
}

bool label_usable(const std::string& label) {
    for (char c : label)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
    return !label.empty() && label.size() < 64;
}

// The target entry of a host folder used for this run, made a drive first.
std::string folder_target(const char* folder, SyncLogFn logLine, void* user) {
    const std::string label = label_usable(folder) ? folder : kFolderLabelFallback;
    char letter = 0;
    if (FILE_AddFolderDrive(label.c_str(), folder, &letter) != errNone) {
        say(logLine, user, std::string("Ordner kann nicht als Sync-Ziel dienen: ") + folder);
        return "";
    }
    return find_target("", static_cast<int16_t>(kSyncVolDriveBase - letter));
}

const char* folder_refusal(Err err) {
    if (err == errFileDirNotFound) return "kein vorhandener Ordner";
    if (err == errFileBadName) return "Name oder Pfad nicht verwendbar";
    if (err == errFileHostRefused) return "kein Laufwerksbuchstabe frei";
    return "nicht genug Speicher";
}

} // namespace

void SAFE_SyncAddFolders() {
    for (const SyncFolderSetting& folder : SAFE_SettingsSyncFolders()) {
        const Err err = FILE_AddFolderDrive(folder.label.c_str(), folder.path.c_str(), nullptr);
        if (err != errNone)
            DBG_Print(FCC("REPO"), 0, 0, -1, "Sync folder '%s' left out: %s\n",
                      folder.path.c_str(), folder_refusal(err));
    }
}

int16_t SAFE_SyncUnattended(const char* target, const char* folder, int16_t mode, bool importNew,
                            SyncLogFn logLine, void* user) {
    if (mode != syncModeAll && mode != syncModeSmart && mode != syncModeNone) {
        say(logLine, user, "Unbekannter Sync-Modus");
        return -1;
    }
    SAFE_SyncAddFolders();
    std::string entry;
    if (folder != nullptr && folder[0] != '\0') {
        entry = folder_target(folder, logLine, user);
        if (entry.empty()) return -1;
    } else {
        entry = target != nullptr && target[0] != '\0' ? find_target(target, 0) : "";
        if (entry.empty()) {
            say(logLine, user, std::string("Sync-Ziel nicht gefunden: ") + (target ? target : ""));
            return -1;
        }
    }
    SafeSyncRun run;
    run.unattended = true;
    run.importNew = importNew;
    run.logLine = logLine;
    run.logUser = user;
    const SyncChoice choice{SYNC_TargetVolume(entry.c_str()), mode, 0};
    SyncTotals totals;
    switch (safe_sync_all(entry.c_str(), &choice, syncRunManual, &run, &totals)) {
    case SyncStart::noIdentity:
        say(logLine, user, "Die Sync-Kennung dieser Installation kann nicht gelesen werden.");
        return -1;
    case SyncStart::noTarget:
        say(logLine, user, "Synchronisation Fehler: das Ziel ist nicht vorhanden oder nicht "
                           "beschreibbar: " + first_line(entry));
        return -1;
    case SyncStart::ran:
        break;
    }
    return run.errors;
}
