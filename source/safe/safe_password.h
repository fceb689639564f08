// Passwords: the digest kept in place of a password, the dialogs that ask
// for, change and verify passwords, random passwords, and the global
// password's lifecycle (unlocking deciphers every globally protected store,
// locking by time-out, suspend, power events or program end enciphers them).
#pragma once

#include "source/safe/safe_prefs.h"
#include "vesk/plat_src/gui/formman.h"

// Computes the verification digest of a password (at most 64 characters are
// used) into four 32-bit words in host byte order. Fails (non-zero) when the
// digest cannot be computed; there is no weaker fallback.
[[nodiscard]] Err SAFE_PasswordDigest(const char* password, uint32_t digest[4]);

// Asks for a password until one matches record (form PGlo when global,
// else PEnt; title, when not null, replaces the form's title). 0 when a
// matching password was entered (it is then the last entered password),
// -1 on cancel or empty input.
int16_t SAFE_PasswordAsk(const PasswordRecord* record, const char* title, bool global);

// Runs the change dialog (Pass, then Veri) on record, changing it in place
// only when a new password was entered and verified, or Dele was chosen.
// Always 0.
int16_t SAFE_PasswordChange(PasswordRecord* record);

// The event handler of form Pass: on the Rand button fills the Pass field
// with a random password. 1 when the event was the Rand button, else 0.
int16_t SAFE_RandomPassword(FourCC formTag, Form* form, uintptr_t context, void* pointer,
                            int16_t message, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                            intptr_t e);

// Fills out (n + 1 bytes) with n characters drawn uniformly from the
// random-password alphabet with the operating system's random source.
// False (out wiped) when the source fails.
bool SAFE_RandomPasswordText(char* out, int16_t n);

// Sets the selector's text to $POn when record is not null and has a
// password, else to $POf.
Err SAFE_SetPasswordLabel(Form* form, FourCC selector, const PasswordRecord* record);

// Asks for the global password when one exists and keeps it as the
// unlocked global password in buffer (64 bytes). 0 when unlocked or when no
// global password exists, -1 when cancelled.
int16_t SAFE_GlobalUnlock(char* buffer);

// Deciphers every store under the global password. Always 0.
int16_t SAFE_UnlockAllStores(const char* password);

// Enciphers every protected store with the preferred cipher; quiet shows
// no progress dialog; ownPassword as for SAFE_StoreCrypt. Always 0.
int16_t SAFE_LockAllStores(const char* password, bool quiet, bool ownPassword);

// The time-out check run after every main-screen event: 0 nothing happened
// or the password was re-entered, 1 locked (stores enciphered), 2 re-asking
// was cancelled.
int16_t SAFE_LockCheck();

// The password entered last in any password dialog (empty when none), and
// its wipe. The text is wiped where it is no longer needed and at shut-down.
// Its buffer holds kLastPasswordSize bytes (59 characters and a NUL).
constexpr int kLastPasswordSize = 60;
const char* SAFE_LastPassword();
void SAFE_LastPasswordWipe();

// The cipher that protected stores are enciphered with: the cipher
// framework's id at the SafePrefs cipher index, or $XO$ when that index
// names no cipher or the "none" entry (a locked store is never left plain).
FourCC SAFE_PreferredCipher();

// Forgets the unlocked global password (its text is wiped): locked.
void SAFE_GlobalForget();
// Makes password the unlocked global password (the time-out counts from
// now), as an unlock does; used when a store's password is adopted.
void SAFE_GlobalAdopt(const char* password);

// The alarm id of the wake timer armed on DOZE; TIMR reports its low 16
// bits.
constexpr uint32_t kWakeAlarmId = 0x5077; // "Pw"

// What a suspend does to passwords: the store open under its own password
// is enciphered again under it, the last entered password is wiped, and an
// unlocked global password enciphers every store, is forgotten and must be
// asked for again. The caller saves SafePrefs afterwards.
void SAFE_PasswordSuspend();

// The re-lock the main screen runs before each of its events: after a
// suspend, or after a wake while the global password is unlocked, the
// stores are enciphered (when still unlocked), the global password is asked
// for again and, when it is entered, the stores are deciphered. 0 when
// nothing was pending or the password was entered again; -1 when asking
// was cancelled (the stores stay enciphered; when the password is asked for
// at program start, the caller ends the program).
int16_t SAFE_RelockPending();

// The WAKE, DOZE and TIMR handlers (registered at start-up); they only set
// requests and arm or disarm the wake timer. Always 0.
int32_t SAFE_PasswordNotify(FourCC key, uint32_t parameter, void* userData, uintptr_t extra);

// What ends the program: an unlocked global password enciphers the stores
// (quietly) and every password text is wiped.
void SAFE_PasswordShutdown();
