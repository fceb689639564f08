// The global password's lifecycle: unlocking deciphers every store under
// it, locking (time-out, suspend, power events, program end) enciphers them
// again; and the platform notifications that ask for it.
#include "source/dbase/record_text.h"
#include "source/dbase/store.h"
#include "source/safe/safe_main.h"
#include "source/safe/safe_password.h"
#include "vesk/common/strings.h"
#include "vesk/common/timeutil.h"
#include "vesk/plat_src/controls/notify.h"
#include "vesk/plat_src/file/dbase.h"
#include "vesk/plat_src/gui/progress.h"
#include "vesk/plat_src/security/encrypt.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool global_password_set() { return SAFE_Prefs().globalPassword.length != 0; }
bool global_unlocked() { return SAFE_State().globalPassword[0] != '\0'; }

// Runs SAFE_StoreCrypt over every store, with the progress box titled by
// the text resource progressTitle unless quiet. Each store decides for
// itself whether the password and direction apply to it.
void crypt_all_stores(int16_t direction, FourCC cipherId, const char* password, bool ownPassword,
                      FourCC progressTitle, bool quiet) {
    const std::vector<std::string> stores = SAFE_StoreFiles(kStoreType);
    ProgressDialog* progress = nullptr;
    for (size_t i = 0; i < stores.size(); ++i) {
        if (!quiet && i == 0) GUI_DialogProgressOpen(&progress, {{progTagTitleId, progressTitle}});
        if (progress != nullptr)
            GUI_DialogProgressUpdate(progress, static_cast<int32_t>(i + 4), static_cast<int32_t>(i),
                                     "");
        SAFE_StoreCrypt(direction, stores[i].c_str(), cipherId, password, ownPassword);
    }
    GUI_DialogProgressClose(&progress);
}

bool lock_after_power_off() { return (SAFE_Prefs().passwordFlags & prefLockAfterPowerOff) != 0; }

} // namespace

FourCC SAFE_PreferredCipher() {
    FourCC id = 0;
    const int16_t index = static_cast<int16_t>(SAFE_Prefs().cipherIndex);
    if (ENC_CipherInfo(index, nullptr, &id, nullptr, nullptr, 0) != index + 1 || id == 0 ||
        id == kEncNone)
        return kEncXor;
    return id;
}

void SAFE_GlobalForget() {
    SafeState& state = SAFE_State();
    explicit_bzero(state.globalPassword, sizeof state.globalPassword);
}

int16_t SAFE_GlobalUnlock(char* buffer) {
    if (!global_password_set()) return 0;
    if (SAFE_PasswordAsk(&SAFE_Prefs().globalPassword, nullptr, true) != 0) return -1;
    SafeState& state = SAFE_State();
    if (buffer != nullptr) {
        explicit_bzero(buffer, sizeof state.globalPassword);
        STR_CopyN(buffer, SAFE_LastPassword(), sizeof state.globalPassword);
    }
    // The unlocked password lives in its buffer; no second copy is kept.
    SAFE_LastPasswordWipe();
    state.unlockTime = TIM_Now();
    state.wakeLockRequest = 0;
    return 0;
}

void SAFE_GlobalAdopt(const char* password) {
    SafeState& state = SAFE_State();
    SAFE_GlobalForget();
    STR_CopyN(state.globalPassword, password, sizeof state.globalPassword);
    state.unlockTime = TIM_Now();
    state.wakeLockRequest = 0;
}

int16_t SAFE_UnlockAllStores(const char* password) {
    if (password == nullptr || password[0] == '\0' || !global_password_set()) return 0;
    crypt_all_stores(0, 0, password, false, FCC("$DEC"), false);
    return 0;
}

int16_t SAFE_LockAllStores(const char* password, bool quiet, bool ownPassword) {
    if (password == nullptr || password[0] == '\0' || !global_password_set()) return 0;
    crypt_all_stores(1, SAFE_PreferredCipher(), password, ownPassword, FCC("$ENC"), quiet);
    return 0;
}

int16_t SAFE_LockCheck() {
    SafeState& state = SAFE_State();
    const SafePrefs& prefs = SAFE_Prefs();
    if (!global_unlocked()) return 0;
    if (!state.wakeLockRequest) {
        if (prefs.timeout == 0 || !(prefs.passwordFlags & prefTimeoutOn) || state.unlockTime == 0)
            return 0;
        // Compared in 64 bits so a time-out near the end of the clock's
        // range does not wrap round to "long ago".
        if (uint64_t{TIM_Now()} <= uint64_t{state.unlockTime} + prefs.timeout) return 0;
    }
    state.unlockTime = 0;
    state.wakeLockRequest = 0;
    if (prefs.passwordFlags & prefAskOnAccess) {
        SAFE_LockAllStores(state.globalPassword, false, false);
        SAFE_GlobalForget();
        return 1;
    }
    // Asked for at program start: the stores stay plain while the user
    // enters the password again.
    return SAFE_GlobalUnlock(state.globalPassword) == 0 ? 0 : 2;
}

void SAFE_PasswordSuspend() {
    SafeState& state = SAFE_State();
    if (state.storeOpen && state.localStoreFile[0] != '\0' && SAFE_LastPassword()[0] != '\0') {
        SAFE_StoreCrypt(1, state.localStoreFile, SAFE_PreferredCipher(), SAFE_LastPassword(), true);
        // The record view holds entries of a store that is now enciphered:
        // writing them back would put plain text into it.
        state.closeStoreRequest = 1;
    }
    SAFE_LastPasswordWipe();
    if (global_unlocked()) {
        SAFE_LockAllStores(state.globalPassword, true, false);
        SAFE_GlobalForget();
        state.unlockTime = 0;
        state.suspendRelockRequest = 1;
    }
}

int16_t SAFE_RelockPending() {
    SafeState& state = SAFE_State();
    const bool wake = state.wakeLockRequest && global_unlocked();
    if (!state.suspendRelockRequest && !wake) return 0;
    state.suspendRelockRequest = 0;
    state.wakeLockRequest = 0;
    if (global_unlocked()) {
        SAFE_LockAllStores(state.globalPassword, false, false);
        SAFE_GlobalForget();
    }
    if (SAFE_GlobalUnlock(state.globalPassword) != 0) return -1;
    SAFE_UnlockAllStores(state.globalPassword);
    return 0;
}

int32_t SAFE_PasswordNotify(FourCC key, uint32_t parameter, void*, uintptr_t) {
    SafeState& state = SAFE_State();
    if (key == notifyWake && lock_after_power_off()) {
        if (state.storeOpen) state.closeStoreRequest = 1;
        if (global_unlocked()) state.wakeLockRequest = 1;
    } else if (key == notifyDoze && lock_after_power_off()) {
        if ((state.storeOpen || global_unlocked()) && !state.passwordDialogOpen) {
            // This platform has no version code D050, which needed 3 seconds.
            if (TIM_SetAlarm(kWakeAlarmId, 0, TIM_Now() + 1) == 0) state.wakeTimerArmed = 1;
        }
    } else if (key == notifyTimer && parameter == (kWakeAlarmId & 0xFFFF)) {
        // The alarm is one-shot and already forgotten when it fires.
        state.wakeTimerArmed = 0;
    }
    return 0;
}

void SAFE_PasswordShutdown() {
    SafeState& state = SAFE_State();
    if (global_unlocked()) SAFE_LockAllStores(state.globalPassword, true, false);
    SAFE_GlobalForget();
    SAFE_LastPasswordWipe();
}
