// The safe's side of synchronisation: the sync command and its dialogs, the
// automatic syncs at start and exit, the run over every data store, and the
// decisions the sync engine leaves to the safe (which headers are
// compatible, whether a changed header or a new store is taken, the overall
// policy), with the marks a sync leaves on the stores it changed or brought
// in and the log the user can read afterwards.
//
// Single-threaded; every question is a modal alert.
#pragma once

#include "source/safe/safe_prefs.h"
#include "vesk/plat_src/file/dbase.h"

#include <string>

// Where this installation keeps its sync files.
constexpr char kSyncFolder[] = "!/CARDSYNC/";    // the shared place on a plain target
constexpr char kSyncIdFile[] = "Vaultrix_SyncID"; // this installation's identity
constexpr char kSyncTimeFile[] = "Vaultrix_SyncTime";

// Run kinds of SAFE_SyncRun and SAFE_SyncStores.
constexpr int16_t syncRunManual = 0;
constexpr int16_t syncRunAtStart = 1;
constexpr int16_t syncRunAtExit = 2;

// Modes of a SyncChoice: take every change, let the engine decide, take
// nothing; the sync at exit turns "let the engine decide" into "take no
// files or folders of other devices".
constexpr int16_t syncModeAll = 0;
constexpr int16_t syncModeSmart = 1;
constexpr int16_t syncModeNone = 2;
constexpr int16_t syncModeExit = 3;

// A decision that holds for the rest of one file (header questions) or of
// the import step (new stores).
constexpr int16_t syncDecisionAsk = 0;
constexpr int16_t syncDecisionAll = 1;
constexpr int16_t syncDecisionNone = 2;

// Receives one line of a sync log (Windows-1252, without its line feed).
using SyncLogFn = void (*)(const char* line, void* user);

// What one run collects: the log text the user can read (Windows-1252),
// the remembered answer and the number of stores that could not be merged.
// A run without a window (unattended) asks nothing: a changed header is
// never taken, a store only other devices have is taken when importNew is
// set, and every line of the log also goes to logLine (when set).
struct SafeSyncRun {
    std::string log;
    int16_t decision = syncDecisionAsk;
    int16_t errors = 0;
    bool unattended = false;
    bool importNew = false;
    SyncLogFn logLine = nullptr;
    void* logUser = nullptr;
    size_t logSent = 0; // how much of log went to logLine
};

// Appends text to the run's log and hands every line it completes to the
// run's logLine.
void SAFE_SyncLog(SafeSyncRun* run, const std::string& text);

// Adds the sync folders of the settings (SyncFolder.N) as drives, so that
// they appear among the sync targets. A folder that does not exist, is not
// a folder or has an unusable label is left out with a line on the debug
// channel REPO. Adding them again changes nothing.
void SAFE_SyncAddFolders();

// A sync run: syncRunManual asks for target, mode and force in form Sync;
// the automatic runs use the stored automatic choice (at exit the smart
// mode takes nothing from other devices) and its stored target, and do
// nothing when that target is not there. Every protected store is
// enciphered under the unlocked global password while the run copies it,
// and deciphered again afterwards. 0 when entries were added or removed or
// stores imported; -1 otherwise, on cancel, or without a target.
int16_t SAFE_SyncRun(int16_t kind);

// Synchronises every store of the application folder with the target
// (a SyncTarget text; code is its volume number) under the settings,
// imports stores that only other devices have, and reports the outcome
// (manual runs always, a run at start only when it changed something).
// Missing target: alert SyMT. 0 when entries were added or removed or
// stores imported; -1 otherwise.
int16_t SAFE_SyncStores(const char* target, int16_t code, const SyncChoice* settings,
                        int16_t kind);

// A sync without a window or dialogs (the command-line tool): target names
// a sync target as the Sync form lists it (its label, or a drive as "E:"),
// or, when folder is set, that host folder is used as a drive target and
// target is ignored. mode is syncModeAll/Smart/None; importNew answers the
// question about stores only other devices have (true imports them); a
// changed header is never taken. Each log line goes to logLine. Returns the
// number of stores that could not be merged (0 = all merged), or -1 when
// the target is missing or unusable (the reason goes to logLine).
int16_t SAFE_SyncUnattended(const char* target, const char* folder, int16_t mode, bool importNew,
                            SyncLogFn logLine, void* user);

// The automatic-sync settings (form ASyn): target, mode, force, sync at
// start and at exit, kept in SafePrefs when confirmed. Always 0.
int16_t SAFE_AutoSyncDialog();

// The log text with this tag (an FSTR of the main form); "" when the main
// form is not open.
std::string SAFE_SyncMainString(const char* tag);

// ---- The decisions given to the engine ------------------------------------

// Header records of two copies of one store (a local, b remote; run is the
// SafeSyncRun). 1 when they may be merged (a changed header text of the
// other device's current copy is taken when the user agrees), 0 when
// password, encipherment, cipher or options differ (logged and counted for
// the local copy against the other device's).
uint32_t SAFE_SyncHeaderCheck(DbRef* a, DbRef* b, uint16_t ia, uint16_t ib, const char* file,
                              const char* user, FourCC pair, uintptr_t run);

// Records were merged into db: its entries are sorted when it is next
// opened. 0 or a database error.
Err SAFE_SyncChanged(DbRef* db, uint16_t headerCount, uintptr_t unused);

// A store that another device has and this one has not (file in folder of
// volume, from device). 0 imports it (marked as newly imported), -1 skips
// it. run is the SafeSyncRun; type is left alone.
int32_t SAFE_SyncNewStore(int16_t volume, const char* folder, const char* file,
                          const char* device, uint32_t reserved, uintptr_t run, FourCC* type);

// The overall policy for the engine's questions under settings (a
// SyncChoice): 0 (engine decides), ALLL, NONE or USER.
FourCC SAFE_SyncPolicy(FourCC query, DbRef* db1, int32_t index1, DbRef* db2, int32_t index2,
                       const char* file, const char* user, uintptr_t settings);
