// The process protections around secrets: no core dumps, key memory kept
// out of swap, and every password buffer zero once the program is locked
// or has ended.
#include "tests/secrets/secrets_fixture.h"

#include "source/safe/safe_password.h"
#include "source/safe/safe_secret.h"
#include "vesk/plat_src/controls/keymap.h"
#include "vesk/plat_src/controls/prefs.h"
#include "vesk/plat_src/machine/harden.h"
#include "vesk/plat_src/machine/registry.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

namespace secrettest {
namespace {

// Runs fn in a child process and returns its exit code (-1 when it did
// not exit normally), so that changes to the process stay in the child.
int in_child(int (*fn)()) {
    const pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Exit code bits: 1 the hardening reported failure, 2 still dumpable, 4 a
// core size limit above 0 (soft or hard).
int harden_and_check() {
    int bad = SYS_HardenProcess() ? 0 : 1;
    if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) bad |= 2;
    struct rlimit core {};
    if (getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) bad |= 4;
    return bad;
}

TEST(Harden, ProcessIsUndumpableWithoutCoreFiles) {
    // The child starts dumpable, as every test program does.
    ASSERT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
    EXPECT_EQ(in_child(harden_and_check), 0);
}

// The kilobytes /proc/self/smaps reports as locked for the mapping holding
// address; -1 when no mapping holds it.
long locked_kb(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 &&
            line.find(':') > line.find(' ')) {
            inside = at >= from && at < to;
            continue;
        }
        if (inside && line.rfind("Locked:", 0) == 0) return std::stol(line.substr(7));
    }
    return -1;
}

bool memory_can_be_locked() {
    struct rlimit limit {};
    return getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur >= 64 * 1024;
}

TEST(Harden, LockedMemoryIsReportedLockedAndUnlockedAgain) {
    if (!memory_can_be_locked()) GTEST_SKIP() << "this system lets no memory be locked";
    // A mapping of its own, so that no other locked data shares it.
    const size_t size = 4 * size_t(sysconf(_SC_PAGESIZE));
    void* area = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    char* middle = static_cast<char*>(area) + size / 2;
    EXPECT_EQ(locked_kb(middle), 0);
    ASSERT_TRUE(SYS_LockMemory(middle, 10));
    // The page holding the ten bytes is locked, not less.
    EXPECT_GE(locked_kb(middle), long(sysconf(_SC_PAGESIZE) / 1024));
    SYS_UnlockMemory(middle, 10);
    EXPECT_EQ(locked_kb(middle), 0);
    munmap(area, size);
}

TEST(Harden, SecretAreaIsLockedAndHandsOutWipedBlocksLastInFirstOut) {
    if (!memory_can_be_locked()) GTEST_SKIP() << "this system lets no memory be locked";
    auto* first = static_cast<uint8_t*>(SYS_SecretTake(40));
    ASSERT_NE(first, nullptr);
    EXPECT_GT(locked_kb(first), 0);
    std::memset(first, 0xAB, 40);
    auto* second = static_cast<uint8_t*>(SYS_SecretTake(8));
    ASSERT_NE(second, nullptr);
    EXPECT_GE(second, first + 40) << "blocks do not overlap";
    SYS_SecretGive(second, 8);
    SYS_SecretGive(first, 40);
    // Given back, the bytes are zero; taken again, the same room comes back.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(first[i], 0) << i;
    void* again = SYS_SecretTake(40);
    EXPECT_EQ(again, first);
    SYS_SecretGive(again, 40);
    // More than the area holds is refused; the caller uses ordinary memory.
    EXPECT_EQ(SYS_SecretTake(kSecretAreaSize + 1), nullptr);
}

TEST(Harden, SecretKeyLivesInTheLockedArea) {
    if (!memory_can_be_locked()) GTEST_SKIP() << "this system lets no memory be locked";
    const uint32_t* words = nullptr;
    {
        SecretKey key;
        words = key.words();
        key.words()[0] = 0x11223344;
        key.words()[3] = 0x55667788;
        ASSERT_GT(locked_kb(words), 0) << "not in the locked area";
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(words[i], 0u) << "wiped when the key went";
}

TEST(Harden, SecretTextLivesInTheLockedAreaAndIsWiped) {
    if (!memory_can_be_locked()) GTEST_SKIP() << "this system lets no memory be locked";
    const char* text = nullptr;
    {
        SecretText outer;
        outer.set("Kraken7Pfad");
        {
            // Nested, as a search inside an open store takes a second one.
            SecretText inner;
            inner.set("zweites");
            EXPECT_STREQ(outer.text, "Kraken7Pfad") << "the two do not overlap";
        }
        text = outer.text;
        ASSERT_GT(locked_kb(text), 0) << "not in the locked area";
    }
    EXPECT_TRUE(std::all_of(text, text + SecretText::kSize, [](char c) { return c == 0; }));
}

bool all_zero(const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// The unlocked global password lives in locked memory, and is zero once the
// program has locked it again and once it has ended.
TEST_F(SessionTest, UnlockedPasswordIsInLockedMemoryAndZeroAfterLockAndExit) {
    if (!memory_can_be_locked()) GTEST_SKIP() << "this system lets no memory be locked";
    install_templates();
    delete_stores();
    SafeState& state = SAFE_State();
    long lockedWhileUnlocked = -1;
    bool zeroAfterLock = false;
    pwtest::Script script;
    maintest::on_main(script, [](Form* main) { pwtest::click(main, "Pass"); });
    for (const char* dialog : {"Pass", "Veri"})
        script.on(dialog, [](Form*) {
            pwtest::type_text("Kraken7Pfad");
            pwtest::press_enter();
        });
    maintest::on_main(script, [&](Form*) {
        ASSERT_STREQ(state.globalPassword, "Kraken7Pfad");
        lockedWhileUnlocked = locked_kb(state.globalPassword);
        // The suspend path locks the stores and forgets the password.
        SAFE_PasswordSuspend();
        zeroAfterLock = all_zero(state.globalPassword, sizeof state.globalPassword);
        state.suspendRelockRequest = 0;
        SAFE_GlobalAdopt("Kraken7Pfad");
        maintest::close_window();
    });
    ASSERT_TRUE(run(script));
    stop();
    EXPECT_GT(lockedWhileUnlocked, 0) << "the page of the unlocked password is locked";
    EXPECT_GT(locked_kb(SAFE_LastPassword()), 0) << "so is the last entered password's";
    EXPECT_TRUE(zeroAfterLock);
    EXPECT_TRUE(all_zero(state.globalPassword, sizeof state.globalPassword));
    EXPECT_TRUE(all_zero(SAFE_LastPassword(), kLastPasswordSize));
}

} // namespace
} // namespace secrettest

namespace secrettest {
namespace {

// Every way the program makes a file or folder in the user's folders,
// under umask 022: each result is owner-only.
TEST_F(SessionTest, EveryCreationCallMakesOwnerOnlyFilesAndFolders) {
    struct Case {
        const char* what;
        std::function<Err()> make;
    };
    const Case cases[] = {
        {"folder", [] { return FILE_MakeDir(volDocuments, "!", "CARDSYNC"); }},
        {"file in a new folder",
         [] {
             FileRef* f = nullptr;
             const Err err = FILE_Open(&f, volDocuments, "!/CARDSYNC", "Saved_Data.csv",
                                       fileModeWrite);
             FILE_Close(&f);
             return err;
         }},
        {"key map", [] { return KEY_SetMap("KEY@Main OKAY 0000000D 00000000\n"); }},
        {"saved preferences",
         [] { return PREF_Save(&SAFE_Prefs(), sizeof(SafePrefs), kSafePrefsVersion); }},
        {"registry", [] { return SYS_RegWriteValue("Software\\Vaultrix\\Probe", "x", 2, 1); }},
        {"debug text", [] { return DBG_Print(FCC("TEXT"), 0, 0, -1, "probe\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.make(), 0);
        EXPECT_EQ(loose_modes(home.path()), std::vector<std::string>{});
    }
}

} // namespace
} // namespace secrettest
