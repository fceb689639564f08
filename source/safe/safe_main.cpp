#include "source/safe/safe_main.h"

#include "source/safe/safe_clipboard.h"
#include "source/safe/safe_mainscreen.h"
#include "source/safe/safe_password.h"
#include "source/safe/safe_settings.h"
#include "source/safe/safe_sync.h"

#include "vesk/common/debug.h"
#include "vesk/common/memory.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/controls/input.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/controls/notify.h"
#include "vesk/plat_src/controls/prefs.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/graphics/graphics.h"
#include "vesk/plat_src/machine/harden.h"
#include "vesk/plat_src/machine/machine.h"
#include "vesk/plat_src/machine/sound.h"
#include "vesk/plat_src/machine/sysnotify.h"
#include "vesk/plat_src/text/fonts.h"

#include <cstring>

namespace {

SafePrefs prefs;
SafeState state;
// Set once SafePrefs holds what was loaded (or the defaults) in this run.
// Until then the block may be zero or left over from an earlier run, and
// saving it would overwrite the user's password digest and settings.
bool prefsReady = false;

void save_prefs() {
    if (prefsReady) PREF_Save(&prefs, sizeof prefs, kSafePrefsVersion);
}

// The library modules in their start order. Shut-down stops them in its own
// fixed order (stopOrder), which is not simply the reverse.
struct Module {
    const char* name;
    Err (*start)();
    void (*stop)();
    int stopOrder;
};

Err start_memory() { return MEM_Init(); }
Err start_files() { return FILE_Init(); }
void stop_files() { FILE_Shutdown(); }

// The single-instance lock lives in the program's own folder.
Err start_graphics() {
    char folder[kFileHostPathMax];
    if (FILE_BuildHostPath(0, "!", nullptr, folder, sizeof folder) == 0)
        GFX_SetInstanceFolder(folder);
    return GFX_Start();
}

// Key mappings come with the platform's notification sources (sleep,
// session lock, mounted drives), which report through the same table.
Err start_keys() {
    Err err = KEY_Start();
    if (err == 0) SYS_NotifySourcesStart();
    return err;
}
void stop_keys() {
    SYS_NotifySourcesStop();
    KEY_Stop();
}

const Module kModules[] = {
    {"memory", start_memory, MEM_Shutdown, 9},  {"files", start_files, stop_files, 2},
    {"debug", DBG_Start, DBG_Stop, 5},          {"graphics", start_graphics, GFX_Stop, 4},
    {"text", TXT_Start, TXT_Stop, 3},           {"input", GUI_InputStart, GUI_InputStop, 1},
    {"keys", start_keys, stop_keys, 0},
};

// Only modules that started are stopped; a failed start stops the rest.
bool started[sizeof kModules / sizeof kModules[0]];

void stop_modules() {
    for (int order = 0; order <= 9; ++order)
        for (size_t i = 0; i < sizeof kModules / sizeof kModules[0]; ++i)
            if (started[i] && kModules[i].stopOrder == order) {
                started[i] = false;
                kModules[i].stop();
            }
}

uint32_t app_notify(FourCC key, uint32_t parameter, uint32_t extra) {
    return SAFE_OnSuspend(key, parameter, extra);
}

constexpr FourCC kLockNotifications[] = {notifyWake, notifyDoze, notifyTimer};

} // namespace

SafePrefs& SAFE_Prefs() { return prefs; }
SafeState& SAFE_State() { return state; }

Err SAFE_Init() {
    prefsReady = false;
    for (size_t i = 0; i < sizeof kModules / sizeof kModules[0]; ++i) {
        Err err = kModules[i].start();
        if (err != 0) {
            SAFE_Shutdown();
            return err;
        }
        started[i] = true;
    }
    std::memset(&state, 0, sizeof state);
    // The unlocked global password and the last entered password live in
    // these records: they must never reach the swap file.
    SYS_LockMemory(&state, sizeof state);
    SYS_LockMemory(SAFE_LastPassword(), kLastPasswordSize);
    int32_t width = static_cast<int32_t>(SYS_GetFeature(256));
    SAFE_PrefsDefaults(&prefs, width);
    if (PREF_Load(&prefs, sizeof prefs, kSafePrefsVersion) != 0)
        SAFE_PrefsDefaults(&prefs, width);
    else
        SAFE_PrefsClamp(&prefs);
    prefsReady = true;
    SAFE_SettingsLoad();
    SAFE_SyncAddFolders();

    FNT_SetOption(1, prefs.fontOption);
    if (prefs.textSize != 0) FNT_SetOption(2, prefs.textSize);
    SYS_SetClickVolume(prefs.clickSound);

    SAFE_DefaultCategoryNames(prefs);
    if (!prefs.rememberCategory) prefs.categoryFilter = -1;
    // This platform has no privacy mode ("none", -1): nothing to apply.

    SYS_SetAppNotifyHandler(app_notify);
    for (FourCC key : kLockNotifications) SYS_NotifyRegister(key, SAFE_PasswordNotify, nullptr);
    return 0;
}

Err SAFE_Shutdown() {
    SAFE_ClipboardClearNow();
    for (FourCC key : kLockNotifications) SYS_NotifyUnregister(key, SAFE_PasswordNotify);
    SYS_SetAppNotifyHandler(nullptr);
    // The stores under an unlocked global password are enciphered again and
    // no password text outlives the program.
    SAFE_PasswordShutdown();
    // A start that failed before the preferences were loaded has nothing
    // of its own to save.
    if (prefsReady) {
        prefs.screenFlag = SYS_GetFeature(3) == 1 ? 1 : 0;
        save_prefs();
    }
    prefsReady = false;
    stop_modules();
    return 0;
}

uint32_t SAFE_OnSuspend(FourCC notification, uint32_t, uint32_t) {
    // What is open is enciphered again before the machine sleeps, and the
    // preferences are saved so that nothing is lost if it stays off.
    if (notification == notifySuspend) {
        SAFE_PasswordSuspend();
        save_prefs();
    }
    return 0;
}

uint32_t SAFE_Main(FourCC, uint32_t, uint32_t) {
    if (SAFE_Init() != 0) return 0;
    state.volume = 0;
    char start[kFileDirMax] = "";
    if (FILE_PathJoin(state.volume, start, "!") != 0) STR_Copy(start, "!");
    STR_CopyN(state.chooserPath, start, sizeof state.chooserPath);
    // The program ends when the main form closes, however it closed.
    SAFE_MainRun();
    SAFE_Shutdown();
    return 0;
}

void SAFE_DefaultCategoryNames(SafePrefs& prefs) {
    const uint32_t unfiled = RES_MapId(FCC("tSTR"), FCC("$Unf"));
    const uint32_t numbered = RES_MapId(FCC("tSTR"), FCC("$Cat"));
    for (int slot = 0; slot < kCategoryCount; ++slot) {
        char* name = prefs.categoryNames[slot];
        name[kCategoryNameSize - 1] = '\0';
        if (name[0] != '\0') continue;
        if (slot == 0)
            RES_GetString(name, kCategoryNameSize, unfiled);
        else
            RES_FormatString(name, kCategoryNameSize, numbered, static_cast<char>('A' + slot - 1));
    }
}
