/*
 * Tests the notification registry: registering callbacks for a key with a user pointer,
 * broadcasting, unregistering, and the timer and display entry points. Every handler appends
 * "who:KEY:parameter:extra" to calls, so a test can compare the exact order of calls. TearDown
 * unregisters every handler from the keys it uses, clears the application handler and checks that
 * the table is empty.
 */
#include "vesk/plat_src/controls/notify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every call any handler below receives, in order.
std::vector<std::string> calls;

// Unpacks the key high byte first into four characters, so notifyWake prints as WAKE.
std::string describe(const char* who, FourCC key, uint32_t parameter, uintptr_t extra) {
    char k[5] = {static_cast<char>(key >> 24), static_cast<char>(key >> 16),
                 static_cast<char>(key >> 8), static_cast<char>(key), 0};
    return std::string(who) + ":" + k + ":" + std::to_string(parameter) + ":" +
           std::to_string(extra);
}

// The user pointer gives the name, so two registrations of first can be told apart.
int32_t first(FourCC key, uint32_t parameter, void* user, uintptr_t extra) {
    calls.push_back(describe(static_cast<const char*>(user), key, parameter, extra));
    return 0;
}

int32_t second(FourCC key, uint32_t parameter, void*, uintptr_t extra) {
    calls.push_back(describe("second", key, parameter, extra));
    return 0;
}

uint32_t app(FourCC key, uint32_t parameter, uint32_t extra) {
    calls.push_back(describe("app", key, parameter, extra));
    return 0;
}

// Unregisters `second` for WAKE while a broadcast is running.
int32_t remover(FourCC key, uint32_t, void*, uintptr_t) {
    calls.push_back("remover");
    SYS_NotifyUnregister(key, second);
    return 0;
}

class NotifyTest : public testing::Test {
  protected:
    void SetUp() override { calls.clear(); }
    void TearDown() override {
        // The test that uses notifyDisplay unregisters it itself.
        for (FourCC key : {notifyWake, notifyDoze, notifySuspend, notifyTimer}) {
            SYS_NotifyUnregister(key, first);
            SYS_NotifyUnregister(key, second);
            SYS_NotifyUnregister(key, remover);
        }
        SYS_SetAppNotifyHandler(nullptr);
        EXPECT_EQ(SYS_NotifyCount(), 0);
    }
};

// The application handler is called first, then the WAKE entries in the order they were
// registered. The DOZE entry is skipped.
TEST_F(NotifyTest, BroadcastCallsTheApplicationFirstThenMatchingEntriesInOrder) {
    char a[] = "a";
    char b[] = "b";
    SYS_NotifyRegister(notifyWake, first, a);
    SYS_NotifyRegister(notifyDoze, second, nullptr);
    SYS_NotifyRegister(notifyWake, second, nullptr);
    SYS_NotifyRegister(notifyWake, first, b);
    SYS_SetAppNotifyHandler(app);

    EXPECT_EQ(SYS_NotifyBroadcast(notifyWake, 7, 9), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"app:WAKE:7:9", "a:WAKE:7:9", "second:WAKE:7:9",
                                               "b:WAKE:7:9"}));
}

// The application handler is still called, but with no registered entry for SUSP the result is
// errSysNoReceiver.
TEST_F(NotifyTest, BroadcastWithoutARegisteredCallbackFailsEvenWhenTheApplicationHears) {
    SYS_SetAppNotifyHandler(app);
    SYS_NotifyRegister(notifyDoze, second, nullptr);
    EXPECT_EQ(SYS_NotifyBroadcast(notifySuspend, 0, 0), errSysNoReceiver);
    EXPECT_EQ(calls, (std::vector<std::string>{"app:SUSP:0:0"}));
}

TEST_F(NotifyTest, UnregisteringTheOnlyHandlerEmptiesTheTable) {
    SYS_NotifyRegister(notifyTimer, second, nullptr);
    SYS_NotifyUnregister(notifyTimer, second);
    EXPECT_EQ(SYS_NotifyCount(), 0);
    EXPECT_EQ(SYS_NotifyBroadcast(notifyTimer, 1, 0), errSysNoReceiver);
    EXPECT_TRUE(calls.empty());
}

// Both WAKE entries for second go, while first for WAKE and second for DOZE stay, leaving 2.
TEST_F(NotifyTest, UnregisterRemovesEveryEntryOfKeyAndCallbackOnly) {
    char a[] = "a";
    SYS_NotifyRegister(notifyWake, second, nullptr);
    SYS_NotifyRegister(notifyWake, first, a);
    SYS_NotifyRegister(notifyWake, second, nullptr);
    SYS_NotifyRegister(notifyDoze, second, nullptr);
    SYS_NotifyUnregister(notifyWake, second);
    EXPECT_EQ(SYS_NotifyCount(), 2);
    SYS_NotifyBroadcast(notifyWake, 0, 0);
    SYS_NotifyBroadcast(notifyDoze, 0, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:WAKE:0:0", "second:DOZE:0:0"}));
}

// remover unregisters second during the broadcast, so second is never called and only remover's
// entry is left.
TEST_F(NotifyTest, AnEntryRemovedDuringABroadcastIsNotCalled) {
    SYS_NotifyRegister(notifyWake, remover, nullptr);
    SYS_NotifyRegister(notifyWake, second, nullptr);
    EXPECT_EQ(SYS_NotifyBroadcast(notifyWake, 0, 0), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"remover"}));
    EXPECT_EQ(SYS_NotifyCount(), 1);
}

// SYS_NotifyTimerFired(3) broadcasts TIMR with parameter 3 and extra 0. SYS_NotifyDisplayChanged
// broadcasts DISP with zeros.
TEST_F(NotifyTest, TimerAndDisplayEntryPointsBroadcastTheirKeys) {
    char t[] = "t";
    SYS_NotifyRegister(notifyTimer, first, t);
    SYS_NotifyRegister(notifyDisplay, second, nullptr);
    EXPECT_EQ(SYS_NotifyTimerFired(3), 0);
    EXPECT_EQ(SYS_NotifyDisplayChanged(), 0);
    SYS_NotifyUnregister(notifyDisplay, second);
    EXPECT_EQ(calls, (std::vector<std::string>{"t:TIMR:3:0", "second:DISP:0:0"}));
}

} // namespace
