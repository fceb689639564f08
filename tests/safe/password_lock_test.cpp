// The global password's lifecycle against real store files: locking and
// unlocking every store (checked with the independent Palm database reader
// and byte for byte against the plain original), the refusals that keep a
// store under its own password, the time-out on the virtual clock, and what
// SUSP, WAKE, DOZE and TIMR do.
#include "tests/safe/password_fixture.h"
#include "tests/support/pdb_oracle.h"
#include "tests/support/store_maker.h"

#include "source/dbase/record_store.h"
#include "source/dbase/store.h"
#include "source/safe/safe_settings.h"
#include "vesk/common/timeutil.h"
#include "vesk/plat_src/controls/notify.h"
#include "vesk/plat_src/security/encrypt.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace pwtest {
namespace {

// The files live in the app folder that app_host_path resolves. Each test builds its own stores
// there.
constexpr const char* kBank = "VaultrixData_1.PDB";
constexpr const char* kOpen = "VaultrixData_2.PDB";  // not protected
constexpr const char* kLocal = "VaultrixData_3.PDB"; // its own password
// Record 0 of each store holds this text. Once locked, its first 18 bytes, from the start through
// the first field, stay readable at offset 34.
constexpr const char* kHeaderText =
    "#NM#Meine Bank#BT#Notizen#FM#LST3#L1#Konto#L2#IBAN#L3#Ort#L4##L5##L6##L7##L8##L9##LA#";

// ---- The independent reader ---------------------------------------------------

// The records of a database file as Palm::PDB reads them, as bytes; empty
// (and a failure) when the reader refuses the file.
std::vector<std::string> oracle_records(const std::string& hostPath) {
    bool ok = false;
    // The dump prints one line per record, in the form "record ... data=<hex>". Any other line the
    // dump prints is skipped below.
    const std::string out = pdb_oracle("dump", hostPath, &ok, true);
    EXPECT_TRUE(ok) << out;
    std::vector<std::string> records;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find(" data=");
        if (line.rfind("record ", 0) != 0 || at == std::string::npos) continue;
        const std::string hex = line.substr(at + 6);
        std::string bytes;
        // Reads two hex digits per byte, so "data=4142" yields "AB". A trailing odd digit is
        // dropped.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        records.push_back(bytes);
    }
    return records;
}

// Reads a big-endian word: the bytes 00 00 00 02 at that offset give 2.
uint32_t be32_at(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
           uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
}

// True when every byte of the buffer is zero: a forgotten password leaves
// no characters behind its first NUL either.
bool wiped(const char* buffer, size_t size) {
    return std::all_of(buffer, buffer + size, [](char c) { return c == 0; });
}

class PasswordLock : public PasswordTest {
  protected:
    void SetUp() override {
        PasswordTest::SetUp();
        // The settings must load after the base setup has reset preferences and state, otherwise
        // the test stops here.
        ASSERT_EQ(SAFE_SettingsLoad(), 0);
    }

    std::string app_path(const char* name) const { return app_host_path(name); }

    // A store with the head and header text and some entries, one of them
    // longer than a cipher piece.
    void make_store(const char* file, const StoreHeader& head) {
        make_test_store(file, head, kHeaderText,
                        {"Girokonto#4711 0815#Berlin#PIN 1234#######",
                         "Depot#DE89 3704 0044 0532 0130 00########",
                         "Lang#" + std::string(5000, 'x') + "#ende#######"});
    }

    // Unpacks record 0 as the store header. When the reader returned nothing, the head stays
    // zeroed, so a cipherId of 0 alone does not tell a plain store from an unreadable one.
    // oracle_records flags the unreadable case as a failure on its own.
    StoreHeader head_of(const char* file) {
        const std::vector<std::string> recs = oracle_records(app_path(file));
        StoreHeader head{};
        if (!recs.empty())
            SAFE_HeadUnpack(reinterpret_cast<const uint8_t*>(recs[0].data()),
                            int32_t(recs[0].size()), &head);
        return head;
    }

    // Sets the global password and leaves it unlocked now.
    void unlock_global(const char* password) {
        // Sets the stored record, the in-memory text and the unlock time together. The time-out
        // counts from unlockTime, and the lock and unlock calls check the text against the record.
        SAFE_Prefs().globalPassword = record_for(password);
        std::strcpy(SAFE_State().globalPassword, password);
        SAFE_State().unlockTime = TIM_Now();
    }

    // The three stores: one under the global password, one not protected,
    // one under its own password "lokal" (plain while it is open).
    void make_three_stores() {
        make_store(kBank, StoreHeader{});
        StoreHeader open{};
        open.flags = storeNotProtected;
        make_store(kOpen, open);
        StoreHeader local{};
        local.password = record_for("lokal");
        make_store(kLocal, local);
    }
};

// ---- Locking and unlocking every store -------------------------------------------

TEST_F(PasswordLock, WholeCycleEnciphersEntriesAndRestoresEveryByte) {
    make_three_stores();
    const std::vector<std::string> plainBank = oracle_records(app_path(kBank));
    const std::vector<std::string> plainOpen = oracle_records(app_path(kOpen));
    const std::vector<std::string> plainLocal = oracle_records(app_path(kLocal));
    // Four records: the header plus the three entries.
    ASSERT_EQ(plainBank.size(), 4u);
    unlock_global("geheim");

    EXPECT_EQ(SAFE_LockAllStores("geheim", false, false), 0);
    const std::vector<std::string> locked = oracle_records(app_path(kBank));
    ASSERT_EQ(locked.size(), plainBank.size());
    // Starts at 1 to skip the header. Each enciphered entry must keep its exact length, including
    // the 5000-character one, and must no longer contain the account number.
    for (size_t i = 1; i < locked.size(); ++i) {
        EXPECT_EQ(locked[i].size(), plainBank[i].size()) << "record " << i;
        EXPECT_NE(locked[i], plainBank[i]) << "record " << i << " is still plain";
        EXPECT_EQ(locked[i].find("4711"), std::string::npos);
    }
    // Record 0: the stored cipher id of the preferred cipher (Blowfish by
    // default), the mode-2 flag, no local password but the digest of the
    // password, and the name still readable while the rest is not.
    const std::string& head = locked[0];
    EXPECT_EQ(head.substr(0, 4), "!BF!");
    // Bytes 8 to 11 hold the flags word, and only storeMode2 is set. Bytes 12 to 15 hold the local
    // password length and its pad, which stay zero under the global password.
    EXPECT_EQ(be32_at(head, 8), uint32_t{storeMode2});
    EXPECT_EQ(be32_at(head, 12), 0u) << "length and pad";
    uint32_t digest[4];
    ASSERT_EQ(SAFE_PasswordDigest("geheim", digest), 0);
    // The digest is stored big-endian from offset 16, while SAFE_PasswordDigest returns host-order
    // words, so be32_at makes the two comparable.
    for (int w = 0; w < 4; ++w) EXPECT_EQ(be32_at(head, 16 + 4 * w), digest[w]) << "word " << w;
    EXPECT_EQ(head.substr(34, 18), "#NM#Meine Bank#BT#");
    EXPECT_EQ(head.find("Notizen"), std::string::npos);
    EXPECT_EQ(oracle_records(app_path(kOpen)), plainOpen) << "a store that is not protected";
    EXPECT_EQ(oracle_records(app_path(kLocal)), plainLocal)
        << "a store under another password of its own";

    EXPECT_EQ(SAFE_UnlockAllStores("geheim"), 0);
    const std::vector<std::string> unlocked = oracle_records(app_path(kBank));
    ASSERT_EQ(unlocked.size(), plainBank.size());
    for (size_t i = 1; i < unlocked.size(); ++i) EXPECT_EQ(unlocked[i], plainBank[i]) << i;
    // Record 0 is the original but for the mode-2 flag, which stays.
    std::string expectedHead = plainBank[0];
    // Byte 11 is the lowest byte of the big-endian flags word at offset 8, where storeMode2 was
    // read above.
    expectedHead[11] = static_cast<char>(expectedHead[11] | storeMode2);
    EXPECT_EQ(unlocked[0], expectedHead);
}

TEST_F(PasswordLock, PreferredCipherIndexDecidesTheCipher) {
    struct Case {
        uint16_t index;
        const char* stored;
    };
    // Index 0 ("- None -") would mark a store locked while it stays plain.
    const Case cases[] = {{0, "!XO!"}, {1, "!XO!"}, {2, "!MD!"}, {3, "!BF!"}, {4, "!AE!"}, {9, "!XO!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        make_store(kBank, StoreHeader{});
        unlock_global("geheim");
        SAFE_Prefs().cipherIndex = c.index;
        SAFE_LockAllStores("geheim", true, false);
        EXPECT_EQ(oracle_records(app_path(kBank))[0].substr(0, 4), c.stored);
        // Deleting the file makes each case start again from a freshly made plain store.
        FILE_Delete(volDocuments, "!", kBank);
    }
}

TEST_F(PasswordLock, GlobalPasswordNeverDeciphersAStoreWithItsOwn) {
    // The store's own password equals the global one, and still the global
    // unlock leaves it enciphered.
    StoreHeader local{};
    local.password = record_for("gleich");
    make_store(kLocal, local);
    // Locks the store under its own password "gleich" with Blowfish. That password equals the
    // global one set next.
    ASSERT_EQ(SAFE_StoreCrypt(1, kLocal, kEncBlowfish, "gleich", true), 0);
    const std::vector<std::string> locked = oracle_records(app_path(kLocal));
    unlock_global("gleich");
    SAFE_UnlockAllStores("gleich");
    EXPECT_EQ(oracle_records(app_path(kLocal)), locked);
    // With false as the last argument the call is refused for a store that has its own password.
    // The call with true further down deciphers such a store.
    EXPECT_EQ(SAFE_StoreCrypt(0, kLocal, 0, "gleich", false), storeCryptLocalRefused);
}

TEST_F(PasswordLock, AnotherPasswordDoesNotUnlockAStore) {
    make_store(kBank, StoreHeader{});
    unlock_global("geheim");
    SAFE_LockAllStores("geheim", true, false);
    const std::vector<std::string> locked = oracle_records(app_path(kBank));
    // Replaces both the record and the text with "anders". The store still carries the digest of
    // "geheim" and must not change.
    unlock_global("anders");
    SAFE_UnlockAllStores("anders");
    EXPECT_EQ(oracle_records(app_path(kBank)), locked);
}

TEST_F(PasswordLock, NothingHappensWithoutAGlobalPasswordOrText) {
    make_store(kBank, StoreHeader{});
    const std::vector<std::string> plain = oracle_records(app_path(kBank));
    // Only the record is missing here. The second call has the record but empty text, and in both
    // cases every byte stays as it was.
    SAFE_LockAllStores("geheim", true, false); // no global password set
    EXPECT_EQ(oracle_records(app_path(kBank)), plain);
    SAFE_Prefs().globalPassword = record_for("geheim");
    SAFE_LockAllStores("", true, false);
    EXPECT_EQ(oracle_records(app_path(kBank)), plain);
}

// ---- Unlocking --------------------------------------------------------------------

TEST_F(PasswordLock, GlobalUnlockKeepsTheTextAndTheTime) {
    SAFE_Prefs().globalPassword = record_for("geheim");
    SAFE_State().wakeLockRequest = 1;
    // Moving the clock on makes TIM_Now() differ from the zeroed unlockTime, which proves the
    // unlock stamps the time afresh.
    HEADLESS().advance(5000);
    Script script;
    script.on("PGlo", [](Form*) {
        type_text("geheim");
        press_enter();
    });
    // The script must start before the blocking call. Its timer fires from the pump inside the
    // dialog's modal loop and types the answer there.
    script.start();
    EXPECT_EQ(SAFE_GlobalUnlock(SAFE_State().globalPassword), 0);
    EXPECT_STREQ(SAFE_State().globalPassword, "geheim");
    EXPECT_EQ(SAFE_State().unlockTime, TIM_Now());
    EXPECT_EQ(SAFE_State().wakeLockRequest, 0);
    // The global text lives only in SAFE_State; the last-password buffer stays empty.
    EXPECT_STREQ(SAFE_LastPassword(), "") << "no second copy of the global password";
}

TEST_F(PasswordLock, GlobalUnlockWithoutAGlobalPasswordAsksNothing) {
    char buffer[64] = "unchanged";
    // With no global password record set, the call returns 0 at once and leaves the caller's
    // buffer untouched.
    EXPECT_EQ(SAFE_GlobalUnlock(buffer), 0);
    EXPECT_STREQ(buffer, "unchanged");
}

TEST_F(PasswordLock, GlobalUnlockCancelledLeavesItLocked) {
    SAFE_Prefs().globalPassword = record_for("geheim");
    Script script;
    script.on("PGlo", [](Form* f) { click(f, "CANC"); });
    script.start();
    // A cancelled dialog returns -1, and the text stays empty because SetUp zeroed the state.
    EXPECT_EQ(SAFE_GlobalUnlock(SAFE_State().globalPassword), -1);
    EXPECT_STREQ(SAFE_State().globalPassword, "");
}

// ---- The time-out --------------------------------------------------------------------

TEST_F(PasswordLock, TimeOutLocksTheStoresWhenAskingOnAccess) {
    make_store(kBank, StoreHeader{});
    SAFE_Prefs().passwordFlags = prefAskOnAccess | prefTimeoutOn;
    SAFE_Prefs().timeout = 600;
    unlock_global("geheim");
    HEADLESS().advance(600 * 1000);
    // The check uses strictly more than the time-out: at exactly 600 seconds nothing happens, and
    // one more second locks.
    EXPECT_EQ(SAFE_LockCheck(), 0) << "600 seconds are not more than the time-out";
    EXPECT_EQ(head_of(kBank).cipherId, 0u);
    HEADLESS().advance(1000);
    // 1 means it locked: the stores are enciphered, the text is zeroed over its whole buffer, and
    // unlockTime goes back to 0.
    EXPECT_EQ(SAFE_LockCheck(), 1);
    EXPECT_EQ(head_of(kBank).cipherId, FCC("!BF!"));
    EXPECT_TRUE(wiped(SAFE_State().globalPassword, sizeof SAFE_State().globalPassword))
        << "locked, and no trace of the text left";
    EXPECT_EQ(SAFE_State().unlockTime, 0u);
    EXPECT_EQ(SAFE_LockCheck(), 0) << "nothing more to do while locked";
}

TEST_F(PasswordLock, TimeOutAsksAgainWhenAskingAtStart) {
    make_store(kBank, StoreHeader{});
    // Without prefAskOnAccess, the time-out asks for the password instead of enciphering. An
    // accepted answer returns 0 and restarts the time-out; a cancelled one returns 2.
    SAFE_Prefs().passwordFlags = prefTimeoutOn;
    SAFE_Prefs().timeout = 600;
    unlock_global("geheim");
    HEADLESS().advance(601 * 1000);
    Script script;
    script.on("PGlo", [](Form*) {
        type_text("geheim");
        press_enter();
    });
    script.start();
    EXPECT_EQ(SAFE_LockCheck(), 0);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(head_of(kBank).cipherId, 0u) << "stores stay plain while asking again";
    EXPECT_STREQ(SAFE_State().globalPassword, "geheim");
    EXPECT_EQ(SAFE_State().unlockTime, TIM_Now()) << "the time-out starts again";

    HEADLESS().advance(601 * 1000);
    Script cancel;
    cancel.on("PGlo", [](Form* f) { click(f, "CANC"); });
    cancel.start();
    EXPECT_EQ(SAFE_LockCheck(), 2);
}

TEST_F(PasswordLock, NoTimeOutWhenItIsOffOrZeroOrNeverUnlocked) {
    struct Case {
        const char* name;
        uint8_t flags;
        uint32_t timeout;
        bool unlockTimeKnown;
    };
    const Case cases[] = {
        {"time-out preference off", prefAskOnAccess, 600, true},
        {"time-out of 0", prefAskOnAccess | prefTimeoutOn, 0, true},
        {"no unlock time", prefAskOnAccess | prefTimeoutOn, 600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SAFE_Prefs().passwordFlags = c.flags;
        SAFE_Prefs().timeout = c.timeout;
        unlock_global("geheim");
        // An unlockTime of 0 stands for "never unlocked". Even after 100000 seconds, that case and
        // the two switched-off cases neither lock nor clear the text.
        if (!c.unlockTimeKnown) SAFE_State().unlockTime = 0;
        HEADLESS().advance(100000 * 1000);
        EXPECT_EQ(SAFE_LockCheck(), 0);
        EXPECT_STREQ(SAFE_State().globalPassword, "geheim");
    }
}

TEST_F(PasswordLock, WakeRequestLocksAtOnce) {
    make_store(kBank, StoreHeader{});
    SAFE_Prefs().passwordFlags = prefAskOnAccess; // time-out off
    unlock_global("geheim");
    // A wake request locks at once, with no time-out involved, and is cleared by the lock.
    SAFE_State().wakeLockRequest = 1;
    EXPECT_EQ(SAFE_LockCheck(), 1);
    EXPECT_EQ(SAFE_State().wakeLockRequest, 0);
    EXPECT_EQ(head_of(kBank).cipherId, FCC("!BF!"));
}

// ---- Notifications ------------------------------------------------------------------

TEST_F(PasswordLock, SuspendEnciphersEverythingOpenAndAsksAgain) {
    make_three_stores();
    unlock_global("geheim");
    // The record view has the local store open after asking for its password.
    Script script;
    script.on("PEnt", [](Form*) {
        type_text("lokal");
        press_enter();
    });
    script.start();
    const PasswordRecord local = record_for("lokal");
    // Asking for the local password leaves "lokal" as the last password. The suspend below uses it
    // to encipher the open local store under that store's own password.
    ASSERT_EQ(SAFE_PasswordAsk(&local, nullptr, false), 0);
    SAFE_State().storeOpen = 1;
    std::strcpy(SAFE_State().localStoreFile, kLocal);
    const std::vector<std::string> plainOpen = oracle_records(app_path(kOpen));

    // The suspend hook enciphers the global stores and the open local store, then wipes both
    // texts: the global buffer and the first 60 bytes of the last password. It sets the requests
    // to ask again and to close the store. The unprotected store stays byte for byte the same.
    EXPECT_EQ(SAFE_OnSuspend(notifySuspend, 0, 0), 0u);
    EXPECT_EQ(head_of(kBank).cipherId, FCC("!BF!")) << "under the global password";
    const StoreHeader localHead = head_of(kLocal);
    EXPECT_EQ(localHead.cipherId, FCC("!BF!")) << "under its own password";
    EXPECT_TRUE(std::memcmp(localHead.password.digest, local.digest, 16) == 0);
    EXPECT_EQ(oracle_records(app_path(kOpen)), plainOpen);
    EXPECT_TRUE(wiped(SAFE_State().globalPassword, sizeof SAFE_State().globalPassword));
    EXPECT_TRUE(wiped(SAFE_LastPassword(), 60));
    EXPECT_EQ(SAFE_State().suspendRelockRequest, 1);
    EXPECT_EQ(SAFE_State().closeStoreRequest, 1);

    // The stores decipher again under their passwords.
    EXPECT_EQ(SAFE_StoreCrypt(0, kBank, 0, "geheim", false), 0);
    EXPECT_EQ(SAFE_StoreCrypt(0, kLocal, 0, "lokal", true), 0);
}

TEST_F(PasswordLock, AfterASuspendTheNextEventAsksAgain) {
    make_store(kBank, StoreHeader{});
    unlock_global("geheim");
    SAFE_OnSuspend(notifySuspend, 0, 0);
    ASSERT_EQ(head_of(kBank).cipherId, FCC("!BF!"));

    // Cancelled: the stores stay enciphered and the request is gone.
    Script cancel;
    cancel.on("PGlo", [](Form* f) { click(f, "CANC"); });
    cancel.start();
    // Cancelling the dialog returns -1 and leaves the stores enciphered. The request is used up,
    // so the second call returns 0 without opening the dialog again.
    EXPECT_EQ(SAFE_RelockPending(), -1);
    EXPECT_EQ(head_of(kBank).cipherId, FCC("!BF!"));
    EXPECT_EQ(SAFE_RelockPending(), 0) << "asked once per request";

    // Unlocked once more and suspended again; this time it is entered.
    SAFE_StoreCrypt(0, kBank, 0, "geheim", false);
    unlock_global("geheim");
    SAFE_OnSuspend(notifySuspend, 0, 0);
    Script again;
    again.on("PGlo", [](Form*) {
        type_text("geheim");
        press_enter();
    });
    again.start();
    EXPECT_EQ(SAFE_RelockPending(), 0);
    EXPECT_TRUE(again.finished());
    EXPECT_EQ(head_of(kBank).cipherId, 0u) << "deciphered again";
    EXPECT_STREQ(SAFE_State().globalPassword, "geheim");
}

TEST_F(PasswordLock, AWakeRequestLocksAndAsksAgain) {
    make_store(kBank, StoreHeader{});
    SAFE_Prefs().passwordFlags = prefLockAfterPowerOff;
    unlock_global("geheim");
    SAFE_PasswordNotify(notifyWake, 0, nullptr, 0);
    bool lockedWhileAsking = false;
    Script script;
    // This probe runs while the dialog is waiting for input. It records whether the store was
    // already enciphered and the text already cleared before the question was asked.
    script.on("PGlo", [&](Form* f) {
        lockedWhileAsking = head_of(kBank).cipherId == FCC("!BF!") &&
                            SAFE_State().globalPassword[0] == '\0';
        click(f, "CANC");
    });
    script.start();
    EXPECT_EQ(SAFE_RelockPending(), -1);
    EXPECT_TRUE(lockedWhileAsking);
    EXPECT_EQ(SAFE_State().wakeLockRequest, 0);
}

TEST_F(PasswordLock, SuspendWithNothingUnlockedChangesNoStore) {
    make_store(kBank, StoreHeader{});
    SAFE_Prefs().globalPassword = record_for("geheim");
    const std::vector<std::string> plain = oracle_records(app_path(kBank));
    SAFE_OnSuspend(notifySuspend, 0, 0);
    EXPECT_EQ(oracle_records(app_path(kBank)), plain);
    // With no text in memory nothing counts as unlocked, so no relock request is made.
    EXPECT_EQ(SAFE_State().suspendRelockRequest, 0);
}

TEST_F(PasswordLock, OtherNotificationsAreNotTheSuspendHook) {
    make_store(kBank, StoreHeader{});
    unlock_global("geheim");
    // SAFE_OnSuspend acts only on notifySuspend. For these four keys it returns 0 and leaves both
    // the stores and the text alone.
    for (FourCC key : {notifyWake, notifyDoze, notifyResume, notifyTimer})
        EXPECT_EQ(SAFE_OnSuspend(key, 0, 0), 0u);
    EXPECT_EQ(head_of(kBank).cipherId, 0u);
    EXPECT_STREQ(SAFE_State().globalPassword, "geheim");
}

// The inputs are the notification key, the power-off preference, an open store, unlocked text and
// an open password dialog. The outputs are the three flags that SAFE_PasswordNotify is expected to
// set.
struct PowerCase {
    const char* name;
    FourCC key;
    bool lockAfterPowerOff;
    bool storeOpen;
    bool unlocked;
    bool dialogOpen;
    // expected
    bool wakeLock;
    bool closeStore;
    bool timerArmed;
};

// In these rows, WAKE requests a lock when unlocked and a store close when a store is open. DOZE
// arms the wake timer when unlocked or when a store is open, but not while a password dialog is
// open. With the preference off, or when locked with nothing open, nothing happens.
const PowerCase kPowerCases[] = {
    {"WAKE, unlocked", notifyWake, true, false, true, false, true, false, false},
    {"WAKE, store open", notifyWake, true, true, false, false, false, true, false},
    {"WAKE, preference off", notifyWake, false, true, true, false, false, false, false},
    {"WAKE, locked and nothing open", notifyWake, true, false, false, false, false, false, false},
    {"DOZE, unlocked", notifyDoze, true, false, true, false, false, false, true},
    {"DOZE, store open", notifyDoze, true, true, false, false, false, false, true},
    {"DOZE, password being typed", notifyDoze, true, false, true, true, false, false, false},
    {"DOZE, preference off", notifyDoze, false, false, true, false, false, false, false},
    {"DOZE, locked and nothing open", notifyDoze, true, false, false, false, false, false, false},
};

TEST_F(PasswordLock, WakeAndDozeFollowThePowerOffPreference) {
    for (const PowerCase& c : kPowerCases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a zeroed state, so flags from the previous row cannot leak into it.
        std::memset(&SAFE_State(), 0, sizeof(SafeState));
        // An unrelated alarm, id 1, is due 1000 later. When the wake timer is armed, the query
        // reports kWakeAlarmId due one unit from now; otherwise it still reports alarm 1.
        TIM_SetAlarm(1, 0, TIM_Now() + 1000); // some other alarm
        SAFE_Prefs().passwordFlags = c.lockAfterPowerOff ? prefLockAfterPowerOff : 0;
        SAFE_Prefs().globalPassword = record_for("geheim");
        if (c.unlocked) std::strcpy(SAFE_State().globalPassword, "geheim");
        SAFE_State().storeOpen = c.storeOpen;
        SAFE_State().passwordDialogOpen = c.dialogOpen;
        EXPECT_EQ(SAFE_PasswordNotify(c.key, 0, nullptr, 0), 0);
        EXPECT_EQ(SAFE_State().wakeLockRequest != 0, c.wakeLock);
        EXPECT_EQ(SAFE_State().closeStoreRequest != 0, c.closeStore);
        EXPECT_EQ(SAFE_State().wakeTimerArmed != 0, c.timerArmed);
        uint32_t pending = 0;
        const uint32_t due = TIM_GetAlarm(0, 0, &pending);
        if (c.timerArmed) {
            EXPECT_EQ(pending, kWakeAlarmId);
            EXPECT_EQ(due, TIM_Now() + 1);
        } else {
            EXPECT_EQ(pending, 1u) << "the wake timer was not armed";
        }
    }
}

TEST_F(PasswordLock, WakeTimerFiringDisarmsIt) {
    SAFE_Prefs().passwordFlags = prefLockAfterPowerOff;
    unlock_global("geheim");
    SAFE_PasswordNotify(notifyDoze, 0, nullptr, 0);
    ASSERT_EQ(SAFE_State().wakeTimerArmed, 1);
    // Another timer's notification leaves it armed; the wake timer's own
    // (the low 16 bits of its alarm id) disarms it.
    SAFE_PasswordNotify(notifyTimer, 0x1234, nullptr, 0);
    EXPECT_EQ(SAFE_State().wakeTimerArmed, 1);
    // The notification carries only the low 16 bits of the alarm id. A matching value disarms the
    // timer, while 0x1234 leaves it armed.
    SAFE_PasswordNotify(notifyTimer, kWakeAlarmId & 0xFFFF, nullptr, 0);
    EXPECT_EQ(SAFE_State().wakeTimerArmed, 0);
}

TEST_F(PasswordLock, ShutdownLocksAndWipes) {
    make_store(kBank, StoreHeader{});
    unlock_global("geheim");
    // Shutdown enciphers the unlocked store and empties both the global text and the last-password
    // buffer.
    SAFE_PasswordShutdown();
    EXPECT_EQ(head_of(kBank).cipherId, FCC("!BF!"));
    EXPECT_STREQ(SAFE_State().globalPassword, "");
    EXPECT_STREQ(SAFE_LastPassword(), "");
}

} // namespace
} // namespace pwtest
