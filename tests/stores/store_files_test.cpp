// Store files as other installations and other readers see them: a store
// enciphered once and kept as a fixture must decipher here (the fixed
// values of every installation are pinned by it), and a whole cycle read
// by an independent Palm database reader.
#include "source/dbase/store_keys.h"
#include "tests/stores/store_fixture.h"
#include "tests/support/pdb_oracle.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

using StoreFiles = StoreTest;

// The fixtures were written once by this program: the header text
// below, icon @i07, three entries (one longer than a cipher piece),
// enciphered under "Fixture-Passwort" with Blowfish and with AES.
const char* const kFixtureText =
    "#NM#Fixture#BT#Notizen#FM#LST2#L1#Benutzer#L2#Passwort#L3##L4##L5##L6##L7##L8##L9##LA#";

std::vector<std::string> fixture_entries() {
    return {std::string("Bank\0" "4711\0" "Winter!\0", 18) + std::string(8, '\0'),
            std::string("Mail\0" "anna@example.org\0" "Sommer2009\0", 33) + std::string(8, '\0'),
            "Lang" + std::string(1, '\0') + std::string(2100, 'z') + std::string(1, '\0') + "Ende" +
                std::string(9, '\0')};
}

struct FixtureCase {
    const char* file;
    const char* storedId;
};

TEST_F(StoreFiles, FixturesWrittenByAnEarlierInstallationDecipherExactly) {
    const FixtureCase cases[] = {{"VaultrixData_1001.PDB", "!BF!"}, {"VaultrixData_1002.PDB", "!AE!"}};
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = read_host_file(test_source_dir() + "/tests/stores/data/" + c.file);
        ASSERT_FALSE(bytes.empty());
        write_host_file(app_path(c.file), bytes);

        std::vector<std::string> locked = records(c.file);
        const std::vector<std::string> want = fixture_entries();
        ASSERT_EQ(locked.size(), 4u);
        // Sizes worked out by hand: eleven strings and their NULs.
        EXPECT_EQ(want[0].size(), 26u);
        EXPECT_EQ(want[1].size(), 41u);
        EXPECT_EQ(want[2].size(), 2119u);
        EXPECT_EQ(locked[0].size(), 34u + std::strlen(kFixtureText) + 1);
        EXPECT_EQ(locked[0].substr(0, 12), std::string(c.storedId) + "@i07" + std::string("\0\0\0\x04", 4));
        EXPECT_EQ(locked[0].substr(12, 4), std::string(4, '\0')) << "no local password";
        // The digest of the password, big-endian in the file.
        uint32_t d[4];
        ASSERT_EQ(SAFE_PasswordDigest("Fixture-Passwort", d), 0);
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(uint8_t(locked[0][size_t(16 + 4 * w + b)]), uint8_t(d[w] >> (24 - 8 * b)));
        EXPECT_EQ(locked[0].substr(34, 15), "#NM#Fixture#BT#");
        EXPECT_EQ(locked[0].find("Notizen"), std::string::npos);
        for (size_t i = 1; i < 4; ++i) {
            EXPECT_EQ(locked[i].size(), want[i - 1].size());
            EXPECT_NE(locked[i], want[i - 1]);
        }

        EXPECT_EQ(SAFE_StoreCrypt(0, c.file, 0, "fixture-passwort", false), 0xFFFC);
        ASSERT_EQ(SAFE_StoreCrypt(0, c.file, 0, "Fixture-Passwort", false), 0);
        const std::vector<std::string> open = records(c.file);
        ASSERT_EQ(open.size(), 4u);
        EXPECT_EQ(open[0].substr(34), std::string(kFixtureText) + '\0');
        for (size_t i = 1; i < 4; ++i) EXPECT_EQ(open[i], want[i - 1]) << "entry " << i;
    }
}

std::string oracle_dump(const std::string& file, bool* ok) {
    return pdb_oracle("dump", file, ok, true);
}

// The data field of every "record" line of a dump, in hex.
std::vector<std::string> dumped_records(const std::string& dump) {
    std::vector<std::string> out;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("record ", 0) != 0) continue;
        const size_t at = line.find(" data=");
        out.push_back(at == std::string::npos ? "" : line.substr(at + 6));
    }
    return out;
}

TEST_F(StoreFiles, WholeCycleReadByAnIndependentReader) {
    const char* file = "VaultrixData_200.PDB";
    StoreHeader head{};
    head.icon = FCC("@i20");
    make_store(file, head, kSampleText, sample_entries());
    bool ok = false;
    const std::vector<std::string> plain = dumped_records(oracle_dump(app_path(file), &ok));
    ASSERT_TRUE(ok);
    ASSERT_EQ(plain.size(), 5u);

    ASSERT_EQ(SAFE_StoreCrypt(1, file, FCC("$BF$"), "Zyklus", false), 0);
    const std::string dump = oracle_dump(app_path(file), &ok);
    ASSERT_TRUE(ok) << dump;
    EXPECT_NE(dump.find("type=Data creator=VxRb"), std::string::npos) << dump;
    const std::vector<std::string> locked = dumped_records(dump);
    ASSERT_EQ(locked.size(), 5u);
    // Record 0: "!BF!", icon, flags 4, no local password, the digest, then
    // the name in the clear and the rest unreadable.
    uint32_t d[4];
    ASSERT_EQ(SAFE_PasswordDigest("Zyklus", d), 0);
    std::string digest;
    for (uint32_t w : d)
        for (int b = 0; b < 4; ++b) digest += char(w >> (24 - 8 * b));
    EXPECT_EQ(locked[0].substr(0, 68),
              hex(std::string("!BF!@i20\0\0\0\x04\0\0\0\0", 16) + digest + std::string("\0\0", 2)));
    EXPECT_EQ(locked[0].substr(68, 36), hex("#NM#Meine Bank#BT#"));
    EXPECT_EQ(locked[0].find(hex("Notizen")), std::string::npos);
    EXPECT_EQ(locked[0].size(), plain[0].size());
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(locked[i].size(), plain[i].size()) << i;
        EXPECT_NE(locked[i], plain[i]) << i;
    }

    ASSERT_EQ(SAFE_StoreCrypt(0, file, 0, "Zyklus", false), 0);
    const std::vector<std::string> open = dumped_records(oracle_dump(app_path(file), &ok));
    ASSERT_TRUE(ok);
    ASSERT_EQ(open.size(), 5u);
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(open[i], plain[i]) << i;
    // Record 0 differs from the plain original only in the mode-2 flag bit.
    std::string want0 = plain[0];
    want0[23] = '4';
    EXPECT_EQ(open[0], want0);
    EXPECT_EQ(file_mode(file), 0600u);
}

} // namespace
