// The sync command: its dialogs, the automatic runs at start and exit, the
// run over every data store and the summary shown afterwards.
#include "source/safe/safe_sync.h"

#include "source/safe/safe_sync_internal.h"

#include "source/dbase/record_text.h"
#include "source/dbase/store.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_password.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/gui/alerts.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/dialog_popup.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/progress.h"
#include "vesk/vesk_src/utils/cardsync.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Records 0 of a store is its header: compared between copies, never merged.
constexpr uint16_t kStoreHeaderRecords = 1;
// The log field holds at most this many characters; a longer log shows
// its beginning.
constexpr size_t kLogShown = 29999;
// The button of the summary alerts that shows the log.
constexpr int32_t kButtonLog = 1;

// ---- Targets --------------------------------------------------------------

// The text of item index of a list control ("" when there is none).
std::string item_text(FormObject* list, int32_t index) {
    if (list == nullptr || index < 0 || index >= list->textCount || list->texts[index] == nullptr)
        return "";
    return list->texts[index];
}

// The list's entry whose volume number is code, "" when none is.
std::string entry_with_code(FormObject* list, int16_t code) {
    for (int16_t i = 0; list != nullptr && i < list->textCount; ++i) {
        const std::string text = item_text(list, i);
        if (!text.empty() && SYNC_TargetVolume(text.c_str()) == code) return text;
    }
    return "";
}

// The stored target of the automatic syncs as the platform offers it now,
// looked up in the main form's hidden work list; "" when it is not there.
std::string automatic_target(int16_t code) {
    if (code == 0) return "";
    Form* main = GUI_FormFind(static_cast<int32_t>(FCC("Main")));
    if (FormObject* list = main != nullptr ? GUI_ObjectFind(main, FCC("LTgt")) : nullptr) {
        SYNC_FillTargetList(main, FCC("LTgt"), 0, code);
        return entry_with_code(list, code);
    }
    // Without the main form the list is built without a control.
    NameList* entries = nullptr;
    int16_t selected = -1;
    std::string found;
    if (SYNC_BuildTargetList(&entries, code, &selected, nullptr) != errNone) return "";
    for (int16_t i = 0; i < NL_Count(entries) && found.empty(); ++i) {
        const char* text = nullptr;
        if (NL_Get(entries, i, &text, nullptr) == errNone && text != nullptr &&
            SYNC_TargetVolume(text) == code)
            found = text;
    }
    NL_Free(&entries);
    return found;
}

// Form Sync and ASyn refill their target list when volumes come or go.
int16_t target_form_handler(FourCC, Form* form, uintptr_t, void*, int16_t message, intptr_t,
                            intptr_t, intptr_t, intptr_t, intptr_t) {
    if (message != formMsgVolumes) return 0;
    FormObject* list = GUI_ObjectFind(form, FCC("lvol"));
    const std::string current = item_text(list, GUI_ControlGetValue(list));
    SYNC_FillTargetList(form, FCC("lvol"), FCC("tvol"), SYNC_TargetVolume(current.c_str()));
    return 1;
}

// What the target forms show and return.
struct TargetChoice {
    SyncChoice choice;
    uint8_t atStart;
    uint8_t atExit;
    std::string target;
};

bool set_check(Form* form, const char (&tag)[5], uint8_t on) {
    FormObject* o = GUI_ObjectFind(form, FCC(tag));
    if (o != nullptr) GUI_ControlSetValue(o, on ? 1 : 0);
    return o != nullptr;
}

uint8_t checked(Form* form, const char (&tag)[5]) {
    FormObject* o = GUI_ObjectFind(form, FCC(tag));
    return o != nullptr && GUI_ControlGetValue(o) != 0 ? 1 : 0;
}

// Runs form Sync or ASyn on c. True when it ended with OKAY; c then holds
// the chosen target (text and code), mode, force and, for ASyn, the two
// automatic flags.
bool run_target_form(FourCC formTag, TargetChoice* c) {
    Form* form = nullptr;
    if (GUI_FormOpen(&form, formTag, 0, FCC("FORM")) != errNone) return false;
    SYNC_FillTargetList(form, FCC("lvol"), FCC("tvol"), c->choice.target);
    int16_t mode = c->choice.mode;
    if (mode < syncModeAll || mode > syncModeNone) mode = syncModeSmart;
    set_check(form, "Forc", c->choice.force);
    set_check(form, "ASyn", c->atStart);
    set_check(form, "ESyn", c->atExit);
    const FourCC result = GUI_DialogPopup(
        form, {{popList16, FCC("lmod"), FCC("tmod"), &mode}, {popHandler, &target_form_handler}});
    const bool confirmed = result == FCC("OKAY");
    if (confirmed) {
        FormObject* list = GUI_ObjectFind(form, FCC("lvol"));
        c->target = item_text(list, GUI_ControlGetValue(list));
        c->choice.target = SYNC_TargetVolume(c->target.c_str());
        c->choice.mode = mode;
        c->choice.force = checked(form, "Forc");
        c->atStart = checked(form, "ASyn");
        c->atExit = checked(form, "ESyn");
    }
    GUI_FormClose(&form);
    return confirmed && !c->target.empty();
}

// ---- The run over the stores ---------------------------------------------

int16_t clamp16(int32_t n) { return static_cast<int16_t>(n > 0x7FFF ? 0x7FFF : n); }

// Synchronises one local store and adds its counts to t. The store is held
// for the whole of it, so that another of our programs cannot change it
// between the merge and the export. False when another program keeps it
// (logged and counted as an error; nothing of it is exported).
bool sync_one(SyncContext* ctx, const std::string& file, const char* name, SyncChoice* settings,
              SafeSyncRun* run, ProgressDialog* progress, SyncTotals* t) {
    const Err held = FILE_Hold(volDocuments, kStoreDir, file.c_str());
    if (held == errFileInUse) {
        char line[512] = "";
        STR_Printf(line, sizeof line, SAFE_SyncMainString("$Use").c_str(), name);
        SAFE_SyncLog(run, line);
        ++run->errors;
        return false;
    }
    uint16_t added = 0;
    uint16_t removed = 0;
    uint16_t updated = 0;
    // A windowless run takes no changed header: the answer "none" holds
    // from the start of every file.
    run->decision = run->unattended ? syncDecisionNone : syncDecisionAsk;
    const Err err = SYNC_SyncFile(
        ctx, volDocuments, kStoreDir, file.c_str(), &added, &removed, &updated, &t->processed,
        &t->skipped,
        {{syncTagDisplayName, name},
         {syncTagHeaderCount, kStoreHeaderRecords},
         {syncTagSort, &SAFE_SyncChanged},
         {syncTagHeader, &SAFE_SyncHeaderCheck},
         {syncTagHeaderData, run},
         {syncTagFilter, &SAFE_SyncPolicy},
         {syncTagFilterData, settings},
         {syncTagProgress, progress}});
    if (held == errNone) FILE_Release(volDocuments, kStoreDir, file.c_str());
    if (err == errNone) ++t->synchronised;
    t->added += added;
    t->removed += removed;
    return true;
}

// Shows the log in form SLog.
void show_log(const std::string& log) {
    Form* form = nullptr;
    if (GUI_FormOpen(&form, FCC("SLog"), 0, FCC("FORM")) != errNone) return;
    if (FormObject* note = GUI_ObjectFind(form, FCC("Note")))
        GUI_ControlSetText(note, 0, log.substr(0, kLogShown).c_str());
    GUI_FormRun(form);
    GUI_FormClose(&form);
}

// The summary alert of a run; its second button shows the log.
void show_summary(const SyncTotals& t, const SafeSyncRun& run) {
    int32_t answer;
    if (t.processed > 0 || t.imported > 0)
        answer = GUI_AlertCustom(FCC("Sync"), 0, t.exported, t.synchronised,
                                 static_cast<int16_t>(t.imported), clamp16(t.added),
                                 clamp16(t.removed), run.errors);
    else
        answer = GUI_AlertCustom(t.skipped > 0 ? FCC("Syn1") : FCC("Syn0"), 0, t.exported);
    if (answer == kButtonLog) show_log(run.log);
}

} // namespace

SyncStart safe_sync_all(const char* target, const SyncChoice* settings, int16_t kind,
                        SafeSyncRun* run, SyncTotals* t) {
    SAFE_SyncLog(run, SAFE_SyncMainString("$Sta"));
    char id[kSyncIdMax] = "";
    SYNC_GetDeviceId(id, volDocuments, kStoreDir, kSyncIdFile);
    if (id[0] == '\0') return SyncStart::noIdentity;
    SyncContext* ctx = nullptr;
    if (SYNC_Open(&ctx, volDocuments, kSyncFolder, id, kSyncTimeFile, target) != errNone)
        return SyncStart::noTarget;
    SyncChoice choice = *settings;
    const bool windowed = !run->unattended;
    ProgressDialog* progress = nullptr;
    if (windowed) {
        SYNC_SetProgressOps(GUI_DialogProgressSyncOps());
        GUI_DialogProgressOpen(&progress,
                               {{progTagTitleId, FCC("$Syn")}, {progTagFlags, progFlagCentre}});
    }
    const std::vector<std::string> stores = SAFE_StoreFiles(kStoreType);
    for (size_t k = 0; k < stores.size(); ++k) {
        char name[kStoreInfoNameSize] = "";
        SAFE_StoreInfo(volDocuments, kStoreDir, stores[k].c_str(), name, nullptr, nullptr,
                       nullptr, nullptr, nullptr);
        SAFE_SyncLog(run, SAFE_SyncMainString("$Fil") + stores[k] + SAFE_SyncMainString("$Nam") +
                              name + "\n");
        if (progress != nullptr)
            GUI_DialogProgressUpdate(progress, int32_t(stores.size()), int32_t(k), "%s", name);
        if (sync_one(ctx, stores[k], name, &choice, run, progress, t)) ++t->exported;
    }
    const std::string importing = SAFE_SyncMainString("$Imp");
    SAFE_SyncLog(run, importing + "\n");
    if (progress != nullptr) GUI_DialogProgressUpdate(progress, 1, 1, "%s", importing.c_str());
    run->decision = run->unattended ? (run->importNew ? syncDecisionAll : syncDecisionNone)
                                    : syncDecisionAsk;
    // The silent sync at exit only leaves this installation's copies.
    const FourCC dataType = kind == syncRunAtExit ? 0 : kStoreType;
    SYNC_Close(&ctx, volDocuments, kStoreDir, dataType, kStoreCreator, &SAFE_SyncNewStore,
               reinterpret_cast<uintptr_t>(run), &t->imported);
    if (windowed) {
        GUI_DialogProgressClose(&progress);
        SYNC_SetProgressOps(nullptr);
    }
    SAFE_SyncLog(run, SAFE_SyncMainString("$Fin"));
    return SyncStart::ran;
}

void SAFE_SyncLog(SafeSyncRun* run, const std::string& text) {
    run->log += text;
    if (run->logLine == nullptr) return;
    for (size_t end = run->log.find('\n', run->logSent); end != std::string::npos;
         end = run->log.find('\n', run->logSent)) {
        const std::string line = run->log.substr(run->logSent, end - run->logSent);
        run->logLine(line.c_str(), run->logUser);
        run->logSent = end + 1;
    }
}

int16_t SAFE_SyncStores(const char* target, int16_t, const SyncChoice* settings, int16_t kind) {
    SafeSyncRun run;
    SyncTotals t;
    const SyncStart started = safe_sync_all(target, settings, kind, &run, &t);
    if (started == SyncStart::noTarget) GUI_Alert(FCC("SyMT"));
    if (started != SyncStart::ran) return -1;
    const bool changed = t.added > 0 || t.removed > 0 || t.imported > 0;
    if (kind == syncRunManual || (kind == syncRunAtStart && changed)) show_summary(t, run);
    return changed ? 0 : -1;
}

int16_t SAFE_SyncRun(int16_t kind) {
    SafePrefs& prefs = SAFE_Prefs();
    TargetChoice c{};
    if (kind == syncRunManual) {
        c.choice = prefs.syncDialogChoice;
        c.atStart = prefs.syncAtStart;
        c.atExit = prefs.syncAtExit;
        if (!run_target_form(FCC("Sync"), &c)) return -1;
        prefs.syncDialogChoice = c.choice;
    } else {
        c.choice = prefs.autoSyncChoice;
        if (kind == syncRunAtExit && c.choice.mode == syncModeSmart) c.choice.mode = syncModeExit;
        c.target = automatic_target(c.choice.target);
        if (c.target.empty()) return -1;
    }
    // Protected stores go to the target enciphered: nothing leaves this
    // computer in the clear.
    SafeState& state = SAFE_State();
    if (state.globalPassword[0] != '\0') SAFE_LockAllStores(state.globalPassword, true, false);
    const int16_t result = SAFE_SyncStores(c.target.c_str(), c.choice.target, &c.choice, kind);
    if (state.globalPassword[0] != '\0') SAFE_UnlockAllStores(state.globalPassword);
    return result;
}

int16_t SAFE_AutoSyncDialog() {
    SafePrefs& prefs = SAFE_Prefs();
    TargetChoice c{};
    c.choice = prefs.autoSyncChoice;
    c.atStart = prefs.syncAtStart;
    c.atExit = prefs.syncAtExit;
    if (!run_target_form(FCC("ASyn"), &c)) return 0;
    prefs.autoSyncChoice = c.choice;
    prefs.syncAtStart = c.atStart;
    prefs.syncAtExit = c.atExit;
    return 0;
}
