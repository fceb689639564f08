// Enciphering and deciphering whole stores: the result table, the round
// trip for every cipher, the header text that only keeps the name readable,
// and the agreement with the cipher framework's own whole-database
// conversion.
#include "source/dbase/store_keys.h"
#include "tests/stores/store_fixture.h"
#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/security/encrypt.h"

#include <algorithm>

namespace {

constexpr const char* kFile = "VaultrixData_100.PDB";

bool contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

using StoreCrypt = StoreTest;

struct RefusalCase {
    const char* what;
    FourCC cipherId;
    uint32_t flags;
    const char* local;       // local password, or null
    const char* headerOwner; // password whose digest the header holds, or null
    int16_t direction;
    bool own;
    const char* password;
    uint16_t expected;
};

// Each case writes a fresh store whose header carries the case's cipher id, flags and password
// record, then expects SAFE_StoreCrypt to return the case's code without touching a single byte of
// the file; the store is deleted after every case so the next one starts from nothing.
TEST_F(StoreCrypt, RefusalsLeaveTheFileAsItWas) {
    const RefusalCase cases[] = {
        {"deciphering a plain store", 0, 0, nullptr, nullptr, 0, false, "pw", 0xFFFE},
        {"enciphering an enciphered store", FCC("!BF!"), storeMode2, nullptr, "pw", 1, false, "pw",
         0xFFFE},
        {"a store that is not protected", 0, storeNotProtected, nullptr, nullptr, 1, false, "pw",
         0xFFFD},
        {"the global password on a local store, even when equal", FCC("!BF!"), storeMode2,
         "gleich", "gleich", 0, false, "gleich", 0xFFFB},
        {"deciphering with a wrong password", FCC("!AE!"), storeMode2, nullptr, "richtig", 0, false,
         "falsch", 0xFFFC},
        {"enciphering a local store under another password", 0, 0, "lokal", nullptr, 1, true,
         "anders", 0xFFFC},
    };
    for (const RefusalCase& c : cases) {
        StoreHeader head{};
        head.cipherId = c.cipherId;
        head.flags = c.flags;
        // The header owner's digest is written first; a local password overrides it, and without
        // one the length is forced to zero, which leaves a digest with length 0, the same shape
        // enciphering under the global password produces (see the checks on lockedHead below).
        if (c.headerOwner != nullptr) head.password = local_password(c.headerOwner);
        if (c.local != nullptr) head.password = local_password(c.local);
        else head.password.length = 0;
        make_store(kFile, head, kSampleText, sample_entries());
        const std::string before = read_host_file(app_path(kFile));
        // SAFE_StoreCrypt takes the direction (1 enciphers, 0 deciphers), the file, the cipher,
        // the password and whether that password is the store's own.
        EXPECT_EQ(SAFE_StoreCrypt(c.direction, kFile, kEncBlowfish, c.password, c.own), c.expected)
            << c.what;
        EXPECT_EQ(read_host_file(app_path(kFile)), before) << c.what;
        ASSERT_EQ(FILE_Delete(volDocuments, "!", kFile), 0);
    }
    // A store file that does not exist gives 0xFFFF, the code a failed run also returns in the
    // crash test.
    EXPECT_EQ(SAFE_StoreCrypt(1, "VaultrixData_404.PDB", kEncBlowfish, "pw", false), 0xFFFF);
}

// The ids as they are written into the header, spelled out by hand.
struct CipherCase {
    // frameworkId is what the caller passes in; stored is the four characters expected at the
    // start of record 0 once the store is enciphered.
    FourCC frameworkId;
    const char* stored;
};

// For each cipher the full cycle runs on one store: encipher, check the header and entries, try a
// second encipher, decipher, check the result, then delete the store before the next cipher.
TEST_F(StoreCrypt, EveryCipherEnciphersAllEntriesAndDeciphersThemExactly) {
    const CipherCase ciphers[] = {
        {kEncXor, "!XO!"}, {kEncMdc, "!MD!"}, {kEncBlowfish, "!BF!"}, {kEncAes, "!AE!"}};
    for (const CipherCase& cc : ciphers) {
        StoreHeader head{};
        head.icon = FCC("@i12");
        make_store(kFile, head, kSampleText, sample_entries());
        const std::vector<std::string> plain = records(kFile);
        ASSERT_EQ(plain.size(), 5u);

        ASSERT_EQ(SAFE_StoreCrypt(1, kFile, cc.frameworkId, "Passwort1", false), 0) << cc.stored;
        const std::vector<std::string> locked = records(kFile);
        ASSERT_EQ(locked.size(), plain.size());
        EXPECT_EQ(locked[0].substr(0, 4), cc.stored);
        const StoreHeader lockedHead = head_of(kFile);
        // A default header comes out with flags exactly storeMode2, and the icon survives
        // enciphering untouched.
        EXPECT_EQ(lockedHead.flags, storeMode2);
        EXPECT_EQ(lockedHead.icon, FCC("@i12"));
        // After enciphering under the global password, the header holds that password's 16-byte
        // digest with length 0, so deciphering can check the password without the store having a
        // local one.
        EXPECT_EQ(lockedHead.password.length, 0);
        const PasswordRecord pw = local_password("Passwort1");
        EXPECT_EQ(std::memcmp(lockedHead.password.digest, pw.digest, 16), 0) << cc.stored;
        // The name stays readable; caption, layout and labels do not.
        EXPECT_EQ(locked[0].substr(34, 18), "#NM#Meine Bank#BT#") << cc.stored;
        for (const char* hidden : {"Notizen", "LST3", "Konto", "IBAN", "#FM#"})
            EXPECT_FALSE(contains(locked[0], hidden)) << cc.stored << " shows " << hidden;
        // Enciphering keeps every record's size, the header included, so sizes are compared one by
        // one; every entry from record 1 on must also differ from its plain form.
        EXPECT_EQ(locked[0].size(), plain[0].size());
        for (size_t i = 1; i < plain.size(); ++i) {
            EXPECT_EQ(locked[i].size(), plain[i].size()) << cc.stored << " entry " << i;
            EXPECT_NE(locked[i], plain[i]) << cc.stored << " entry " << i;
        }
        // No 64-character run of 'x' from the sample entries may survive in record 3.
        EXPECT_FALSE(contains(locked[3], std::string(64, 'x'))) << cc.stored;
        EXPECT_EQ(file_mode(kFile), 0600u);

        // A second enciphering has nothing to do and changes nothing.
        EXPECT_EQ(SAFE_StoreCrypt(1, kFile, cc.frameworkId, "Passwort1", false), 0xFFFE);
        EXPECT_EQ(records(kFile), locked);

        // Deciphering passes cipher id 0 and still succeeds, so the cipher comes from the store's
        // own header.
        ASSERT_EQ(SAFE_StoreCrypt(0, kFile, 0, "Passwort1", false), 0) << cc.stored;
        const std::vector<std::string> open = records(kFile);
        ASSERT_EQ(open.size(), plain.size());
        for (size_t i = 1; i < plain.size(); ++i) EXPECT_EQ(open[i], plain[i]) << cc.stored << i;
        // Only the text after the fixed header part must match the original: the fixed part
        // differs, because flags stay storeMode2 rather than going back to the fresh header's
        // value.
        EXPECT_EQ(open[0].substr(kStoreHeadSize), plain[0].substr(kStoreHeadSize)) << cc.stored;
        const StoreHeader openHead = head_of(kFile);
        EXPECT_EQ(openHead.cipherId, 0u);
        EXPECT_EQ(openHead.flags, storeMode2);
        const uint8_t zero[16] = {};
        // With the global password the digest is zeroed again on deciphering; a local store keeps
        // its digest instead (next test but one).
        EXPECT_EQ(std::memcmp(openHead.password.digest, zero, 16), 0);
        EXPECT_EQ(SAFE_StoreCrypt(0, kFile, 0, "Passwort1", false), 0xFFFE);
        EXPECT_EQ(file_mode(kFile), 0600u);
        ASSERT_EQ(FILE_Delete(volDocuments, "!", kFile), 0);
    }
}

// The entries must come out exactly as the framework's whole-database
// operation makes them, piece keys and variant included.
TEST_F(StoreCrypt, EntriesMatchTheFrameworksWholeDatabaseConversion) {
    StoreHeader head{};
    make_store(kFile, head, kSampleText, sample_entries());
    // The copy is built from the same header and entries so that both conversions start from
    // identical bytes.
    make_store("Copy.PDB", head, kSampleText, sample_entries());
    ASSERT_EQ(SAFE_StoreCrypt(1, kFile, kEncBlowfish, "Vergleich", false), 0);

    uint32_t key[4];
    // The key is derived here the same way the store code is expected to derive it, including
    // kStoreKeyTag; any other derivation makes the entries differ.
    ASSERT_EQ(ENC_Digest(key, "Vergleich", 0, 1, kStoreKeyTag), 0);
    ResEntry* handle = nullptr;
    const void* table = RES_Get(&handle, FCC("BLOW"), 1);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(ENC_CryptRecords(true, volDocuments, "!", "Copy.PDB", 1, 0, kEncBlowfish,
                               kEncBlowfish, key, encFlagVariant, table, table, nullptr, 0),
              0);
    // The resource handle from RES_Get is released once the conversion has used the table.
    RES_Release(&handle);
    const std::vector<std::string> ours = records(kFile), theirs = records("Copy.PDB");
    ASSERT_EQ(ours.size(), theirs.size());
    // Record 0 is skipped because it is the store header, which SAFE_StoreCrypt treats its own
    // way.
    for (size_t i = 1; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << "entry " << i;
}

TEST_F(StoreCrypt, LocalPasswordStoreKeepsItsDigestWhenDeciphered) {
    StoreHeader head{};
    head.password = local_password("lokal");
    make_store(kFile, head, kSampleText, sample_entries());
    const std::vector<std::string> plain = records(kFile);
    ASSERT_EQ(SAFE_StoreCrypt(1, kFile, kEncAes, "lokal", true), 0);
    ASSERT_EQ(SAFE_StoreCrypt(0, kFile, 0, "lokal", true), 0);
    const StoreHeader after = head_of(kFile);
    // 5 is strlen("lokal"): a local store's record keeps its length and digest through a full
    // encipher and decipher cycle.
    EXPECT_EQ(after.password.length, 5);
    EXPECT_EQ(std::memcmp(after.password.digest, head.password.digest, 16), 0);
    const std::vector<std::string> open = records(kFile);
    for (size_t i = 1; i < plain.size(); ++i) EXPECT_EQ(open[i], plain[i]);
}

// The store is enciphered under the built-in header key; a different HeaderKey is then loaded from
// the settings file before deciphering.
TEST_F(StoreCrypt, StoresAcrossInstallationsNeedTheSameHeaderKey) {
    StoreHeader head{};
    make_store(kFile, head, kSampleText, sample_entries());
    ASSERT_EQ(SAFE_StoreCrypt(1, kFile, kEncBlowfish, "pw", false), 0);
    write_host_file(SAFE_SettingsPath(), "HeaderKey = 00112233445566778899aabbccddeeff\n");
    ASSERT_EQ(SAFE_SettingsLoad(), 0);
    // Deciphering still returns 0 and the name is still readable, but the rest of the header text
    // stays scrambled (no "#FM#LST3"), because it was enciphered under the other header key.
    ASSERT_EQ(SAFE_StoreCrypt(0, kFile, 0, "pw", false), 0);
    const std::vector<std::string> open = records(kFile);
    EXPECT_EQ(open[0].substr(34, 18), "#NM#Meine Bank#BT#");
    EXPECT_FALSE(contains(open[0], "#FM#LST3"));
}

} // namespace
