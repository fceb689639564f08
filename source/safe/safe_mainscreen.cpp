// The main screen: the file chooser run on form Main over the application
// folder, with the safe's filter (which files are stores, their display
// names and the category counts), describe (icon, status text and the mark
// of the last store) and action callback (buttons, menu commands, chosen
// stores, and the global password's re-lock and time-out around each).
#include "source/safe/safe_mainscreen.h"

#include "source/dbase/store.h"
#include "source/dbase/store_open.h"
#include "source/dbase/template.h"
#include "source/safe/safe_category.h"
#include "source/safe/safe_find.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_password.h"
#include "source/safe/safe_sync.h"

#include "vesk/common/strings.h"
#include "vesk/plat_src/file/fileio.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/gui/alerts.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"
#include "vesk/plat_src/gui/forms.h"
#include "vesk/plat_src/machine/machine.h"

#include <cstring>

namespace {

// 0x0100 sort by the extra data as text, 0x1000 drag the scroll bar,
// 0x4000 keys move within the page and turn pages at its edges.
constexpr uint32_t kChooserFlags = gfSortByExtraText | gfDragBar | gfPageMoves;
// The form's timer: the password time-out is checked at least this often.
constexpr int32_t kTickMs = 5000;

constexpr char kSyncTimePrefix[] = "Vaultrix_SyncTime";
constexpr int32_t kSyncTimePrefixLength = sizeof kSyncTimePrefix - 1;
// Status texts of the narrow display (without the entry count).
constexpr uint32_t kNarrowWindow = 160;
constexpr char kBullet = '\x95';

// Privacy modes of the platform: 0 show, 1 mask, 2 hide private stores.
// This platform has none, so private stores are listed like any other.
constexpr int16_t kPrivacyNone = -1;
int16_t privacy_mode() {
    return kPrivacyNone;
}

// The extra data handed to the chooser for the store being scanned; the
// chooser copies it at once.
MainRowExtra scanExtra;

// Whether the Pass selector shows a password, as last set; an import that
// adopts a global password changes the preference behind its back.
bool labelShowsPassword = false;

bool global_set() {
    return SAFE_Prefs().globalPassword.length != 0;
}
bool global_unlocked() {
    return SAFE_State().globalPassword[0] != '\0';
}
bool ask_on_access() {
    return (SAFE_Prefs().passwordFlags & prefAskOnAccess) != 0;
}

void set_password_label(Form* form) {
    SAFE_SetPasswordLabel(form, FCC("Pass"), &SAFE_Prefs().globalPassword);
    labelShowsPassword = global_set();
}

// The text resource `tag` formatted with a number, or copied.
void resource_text(char* out, int32_t size, FourCC tag, int32_t count = -1) {
    out[0] = '\0';
    const uint32_t id = RES_MapId(FCC("tSTR"), tag);
    if (count >= 0)
        RES_FormatString(out, size, id, static_cast<int16_t>(count));
    else
        RES_GetString(out, size, id);
}

// ---- Filter -------------------------------------------------------------

// Fills scanExtra from record 0 of the store and reads its category and
// private mark; an unchanged store is not opened again on a rescan. False
// when the file cannot be opened.
bool read_store(int16_t volume, const char* path, const char* name, uint16_t* category,
                bool* isPrivate) {
    std::memset(&scanExtra, 0, sizeof scanExtra);
    StoreListFacts facts{};
    const bool read = SAFE_StoreListing(volume, path, name, &facts);
    *category = facts.category;
    *isPrivate = facts.isPrivate;
    std::memcpy(scanExtra.name, facts.name, sizeof scanExtra.name);
    scanExtra.pageFlag = facts.pageFlag;
    return read;
}

// ---- Actions ------------------------------------------------------------

// Asks for the global password when it is asked for on access and is
// locked; entering it deciphers the stores under it. False when the user
// cancelled.
bool unlock_for_access() {
    if (!ask_on_access() || !global_set() || global_unlocked()) return true;
    SafeState& state = SAFE_State();
    if (SAFE_GlobalUnlock(state.globalPassword) != 0) return false;
    SAFE_UnlockAllStores(state.globalPassword);
    return true;
}

// The re-lock a suspend or wake asked for; a cancelled request ends the
// program when the password is asked for at start.
void relock_preamble(FourCC* result) {
    if (SAFE_RelockPending() != 0 && !ask_on_access() && global_set() && result != nullptr)
        *result = kMainResultQuit;
}

// What follows every case that answered 1: the label after an adopted
// password, then the time-out.
int16_t lock_epilogue(Form* form, FourCC* result) {
    bool redraw = false;
    if (form != nullptr && labelShowsPassword != global_set()) {
        set_password_label(form);
        redraw = true;
    }
    switch (SAFE_LockCheck()) {
    case 1:
        return gfRedraw;
    case 2:
        if (result != nullptr) *result = kMainResultQuit;
        return 1;
    default:
        if (redraw && form != nullptr) form->redrawRequest = 2;
        return 1;
    }
}

int16_t form_opened(Form* form, FourCC* result) {
    SAFE_TemplatesInstall();
    SAFE_ConvertOldStores();
    SAFE_GlobalForget();
    SafeState& state = SAFE_State();
    if (!ask_on_access() && global_set()) {
        if (SAFE_GlobalUnlock(state.globalPassword) != 0) {
            *result = kMainResultQuit;
            return 1;
        }
        SAFE_UnlockAllStores(state.globalPassword);
    }
    if (SAFE_Prefs().syncAtStart) SAFE_SyncRun(1);
    set_password_label(form);
    return 0;
}

int16_t form_closing(const FourCC* result) {
    SafeState& state = SAFE_State();
    if (global_unlocked() && global_set()) {
        SAFE_LockAllStores(state.globalPassword, false, false);
        // The stores are enciphered again: nothing is left to unlock, and
        // neither the sync at exit nor the shut-down walks them once more.
        SAFE_GlobalForget();
    }
    if (SAFE_Prefs().syncAtExit && (result == nullptr || *result != kMainResultQuit))
        SAFE_SyncRun(2);
    return 0;
}

int16_t category_chosen(Form* form) {
    FormObject* list = GUI_ObjectFind(form, FCC("LCat"));
    if (list == nullptr) return gfRescan;
    const int32_t item = GUI_ControlGetValue(list);
    const int32_t last = GUI_ControlItemCount(list) - 1;
    SafePrefs& prefs = SAFE_Prefs();
    if (item == last)
        SAFE_CategoryEditor();
    else if (item == 0)
        prefs.categoryFilter = -1;
    else if (item > 0 && item <= kCategoryCount)
        prefs.categoryFilter = SAFE_State().categoryMap[item - 1];
    return gfRescan;
}

int16_t change_global_password(Form* form) {
    if (!unlock_for_access()) return 0;
    SafePrefs& prefs = SAFE_Prefs();
    // The change dialog leaves a newly set password as the last entered one.
    SAFE_LastPasswordWipe();
    SAFE_PasswordChange(&prefs.globalPassword);
    set_password_label(form);
    if (!global_set())
        SAFE_GlobalForget();
    else if (SAFE_LastPassword()[0] != '\0')
        SAFE_GlobalAdopt(SAFE_LastPassword());
    SAFE_LastPasswordWipe();
    return 1;
}

int16_t control_selected(Form* form, FourCC tag) {
    switch (tag) {
    case FCC("LCat"):
        return category_chosen(form);
    case FCC("NewI"):
        return SAFE_StoreCreate(-1, 0, 0, nullptr, nullptr) == 0 ? gfRescan : 1;
    case FCC("Pass"):
        return change_global_password(form);
    default:
        return 0;
    }
}

int16_t menu_command(FourCC command) {
    switch (command) {
    case FCC("Sync"):
        SAFE_SyncRun(0);
        return gfRescan;
    case FCC("ASyn"):
        SAFE_AutoSyncDialog();
        return 0;
    case FCC("Find"):
        if (!unlock_for_access()) return 0;
        SAFE_FindDialog();
        return 1;
    case FCC("Pref"):
    case FCC("DPrf"):
        if (unlock_for_access()) SAFE_PrefsDialog(command);
        return 0;
    case FCC("Cate"):
        SAFE_CategoryEditor();
        return gfRescan;
    case FCC("Help"):
    case FCC("Abou"):
        GUI_ShowTextResource(command);
        return 0;
    default:
        return 0;
    }
}

bool push_selected(Form* form, FourCC tag) {
    FormObject* push = GUI_ObjectFind(form, tag);
    return push != nullptr && GUI_ControlGetValue(push) != 0;
}

int16_t delete_store(int16_t volume, const char* path, const char* name) {
    char shown[kStoreInfoNameSize] = "";
    SAFE_StoreInfo(volume, path, name, shown, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (GUI_AlertCustom(FCC("dDel"), 0, shown) != 0) return 1;
    FILE_Delete(volume, path, name);
    return gfRescan;
}

int16_t entry_chosen(Form* form, int16_t volume, const char* path, const char* name,
                     uint32_t flags) {
    // A masked store is listed without its name and cannot be worked on.
    if ((flags & gfEntryMasked) != 0) return 0;
    uint8_t global = 0;
    if (ask_on_access() && global_set() && !global_unlocked() &&
        SAFE_StoreInfo(volume, path, name, nullptr, nullptr, nullptr, nullptr, &global, nullptr) ==
            0 &&
        global != 0 && !unlock_for_access())
        return 0;
    if (push_selected(form, FCC("DelI"))) return delete_store(volume, path, name);
    if (push_selected(form, FCC("Deta"))) {
        bool changed = false;
        SAFE_StoreDetails(name, 0, nullptr, &changed);
        return changed ? gfRescan : gfRedraw;
    }
    STR_CopyN(SAFE_Prefs().lastStore, name, kLastStoreSize);
    SAFE_StoreOpen(name, false);
    return gfRescan;
}

// Selects the row of the last store and turns to its page.
void select_last_store(GetFileState* chooser) {
    const char* last = SAFE_Prefs().lastStore;
    if (last[0] == '\0') return;
    for (int32_t row = chooser->count - 1; row >= 0; --row) {
        const char* name = nullptr;
        if (!GUI_GetFileEntry(chooser, row, nullptr, nullptr, &name, nullptr, nullptr) ||
            STR_Compare(name, last) != 0)
            continue;
        chooser->selection = row;
        const int32_t rows = chooser->rowsPerPage > 0 ? chooser->rowsPerPage : 1;
        if (row < chooser->firstVisible || row >= chooser->firstVisible + rows)
            chooser->firstVisible = row / rows * rows;
        return;
    }
}

// Sizes the object again for its new texts (its anchored edge stays) and
// draws it at its new place. An object that is not on screen (the category
// list until it pops up) is only sized: erasing its rectangle would wipe
// the trigger it lies over.
void refit(Form* form, FourCC tag) {
    FormObject* obj = GUI_ObjectFind(form, tag);
    if (obj == nullptr) return;
    const bool shown = !(obj->flags & (objNotUsable | objHiddenByLayout));
    if (shown) GUI_ControlErase(obj);
    GUI_ObjectUpdateLayout(obj);
    if (shown) GUI_ControlDraw(obj);
}

void list_scanned(Form* form, GetFileState* chooser) {
    SafeState& state = SAFE_State();
    SafePrefs& prefs = SAFE_Prefs();
    SAFE_CategoryPopup(form, FCC("TCat"), FCC("LCat"), FCC("$All"), FCC("$Edi"),
                       prefs.categoryFilter, kCategoryCount, state.categoryCounts[kCategoryCount],
                       state.categoryCounts, prefs.categoryNames, state.categoryMap);
    refit(form, FCC("TCat"));
    refit(form, FCC("LCat"));
    select_last_store(chooser);
}

// The case of one call: 1 goes on through the lock epilogue, any other
// answer is the callback's result as it stands.
int16_t dispatch(Form* form, GetFileState* chooser, FourCC* result, int16_t code, intptr_t a,
                 intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
    switch (code) {
    case formMsgTick:
        return 1;
    case formMsgEnterLoop:
        return form_opened(form, result);
    case formMsgClosing:
        return form_closing(result);
    case formMsgControl:
        return control_selected(form, static_cast<FourCC>(a));
    case formMsgMenu:
        return menu_command(static_cast<FourCC>(a));
    case gfNoticeFile:
        return entry_chosen(form, static_cast<int16_t>(b), reinterpret_cast<const char*>(c),
                            reinterpret_cast<const char*>(d), static_cast<uint32_t>(e));
    case gfNoticeScanned:
        list_scanned(form, chooser);
        return 1;
    default:
        return 0;
    }
}

} // namespace

FourCC SAFE_MainRun() {
    SafeState& state = SAFE_State();
    // The chooser's buffers are one byte larger than the state keeps.
    char path[kGfPathSize];
    char name[kGfNameSize] = "";
    STR_CopyN(path, state.chooserPath, sizeof path);
    FourCC result = 0;
    GUI_DialogGetFile(FCC("Main"), &result, &state.volume, path, name,
                      {{gfTagFlags, kChooserFlags},
                       {gfTagTimer, kTickMs},
                       {gfTagType, kStoreType},
                       {gfTagCreator, kStoreCreator},
                       {gfTagDescribe, &SAFE_MainDescribe},
                       {gfTagFilter, &SAFE_MainFilter},
                       {gfTagAction, &SAFE_MainEvent}});
    STR_CopyN(state.chooserPath, path, sizeof state.chooserPath);
    STR_CopyN(state.chooserName, name, sizeof state.chooserName);
    return result;
}

int16_t SAFE_MainFilter(int32_t row, int16_t volume, const char* path, const char* name, uint32_t,
                        uintptr_t, uint32_t entryFlags, uint32_t, const void** extra,
                        int32_t* extraSize) {
    SafeState& state = SAFE_State();
    // Row 0 begins every scan, whatever file it is, so the counts are reset
    // before anything (even the sync time file) is looked at.
    if (row == 0 || row <= state.lastScanRow) {
        std::memset(state.categoryCounts, 0, sizeof state.categoryCounts);
    }
    state.lastScanRow = static_cast<int16_t>(row);
    if (STR_CompareN(name, kSyncTimePrefix, kSyncTimePrefixLength) == 0) return 0;
    if ((entryFlags & gfEntryDir) != 0) return 0;

    uint16_t category = 0;
    bool isPrivate = false;
    if (!read_store(volume, path, name, &category, &isPrivate)) return 0;
    if (isPrivate && privacy_mode() == 2) return 0;
    if (category >= kCategoryCount) category = 0;
    ++state.categoryCounts[category];
    ++state.categoryCounts[kCategoryCount];

    const int16_t filter = SAFE_Prefs().categoryFilter;
    if (filter != -1 && filter != static_cast<int16_t>(category)) return 0;
    *extra = &scanExtra;
    *extraSize = sizeof scanExtra;
    return isPrivate && privacy_mode() == 1 ? 2 : 1;
}

int16_t SAFE_MainDescribe(int32_t, int16_t volume, const char* path, char* name, uint32_t,
                          uintptr_t, uint32_t entryFlags, uint32_t, const void*, Surface*,
                          DrawState*, const Rect*, bool, uint32_t* icon, char* description,
                          int16_t descriptionSize) {
    *icon = FCC("@FIL");
    description[0] = '\0';
    char shown[kStoreInfoNameSize] = "";
    FourCC storeIcon = 0, cipherId = 0;
    uint8_t viewOnly = 0, global = 0;
    int32_t entries = 0;
    if (SAFE_StoreInfo(volume, path, name, shown, &storeIcon, &cipherId, &viewOnly, &global,
                       &entries) == 0xFFFF) {
        // The row stays, so that the user sees the store is there but
        // cannot be read; a store held by a writer just shows nothing.
        if (SAFE_StoreDamaged(volume, path, name))
            resource_text(description, descriptionSize, FCC("$Dmg"));
        return 0;
    }
    *icon = storeIcon;
    const bool isLast = STR_Compare(name, SAFE_Prefs().lastStore) == 0;
    if ((entryFlags & gfEntryMasked) == 0) STR_CopyN(name, shown, kFileListNameMax);

    if (global != 0 && global_set() && !global_unlocked())
        resource_text(description, descriptionSize, FCC("$Glb"));
    else if (cipherId != 0)
        resource_text(description, descriptionSize, FCC("$Loc"));
    else if (entries <= 0)
        resource_text(description, descriptionSize, FCC("$Emp"));
    else if (SYS_GetFeature(256) <= kNarrowWindow)
        resource_text(description, descriptionSize, viewOnly ? FCC("$R/O") : FCC("$R/W"));
    else
        resource_text(description, descriptionSize, viewOnly ? FCC("$RO2") : FCC("$RW2"), entries);

    if (isLast) {
        const char mark[3] = {' ', kBullet, '\0'};
        STR_CatN(name, mark, kFileListNameMax);
    }
    return 0;
}

int16_t SAFE_MainEvent(FourCC, Form* form, GetFileState* state, FourCC* result, int16_t code,
                       intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e, intptr_t) {
    relock_preamble(result);
    const int16_t answer = dispatch(form, state, result, code, a, b, c, d, e);
    if (answer != 1) return answer;
    return lock_epilogue(form, result);
}
