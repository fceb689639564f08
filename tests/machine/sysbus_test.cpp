// Suspend, resume and session notifications from logind, played by this
// test on a private bus that stands in for the system bus.
#if defined(VESK_TEST_SDBUS)

#include "tests/machine/library_fixture.h"
#include "vesk/plat_src/controls/notify.h"
#include "vesk/plat_src/host/headless/headless.h"
#include "vesk/plat_src/machine/sysnotify.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<FourCC> heard;

int32_t listen(FourCC key, uint32_t, void*, uintptr_t) {
    heard.push_back(key);
    return 0;
}

const FourCC kKeys[] = {notifySuspend, notifyResume, notifyWake, notifyDoze};

class SystemBusTest : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        heard.clear();
        FILE* p =
            popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        ASSERT_NE(p, nullptr);
        char address[512] = {};
        char pid[32] = {};
        bool ok = std::fgets(address, sizeof address, p) && std::fgets(pid, sizeof pid, p);
        pclose(p);
        if (!ok) GTEST_SKIP() << "dbus-daemon is not available";
        address_ = address;
        address_.erase(address_.find_last_not_of("\n") + 1);
        daemon_ = std::atoi(pid);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
        for (FourCC k : kKeys)
            SYS_NotifyRegister(k, listen, nullptr);
    }
    void TearDown() override {
        SYS_NotifySourcesStop();
        for (FourCC k : kKeys)
            SYS_NotifyUnregister(k, listen);
        if (logind_) sd_bus_flush_close_unref(logind_);
        if (daemon_ > 0) kill(daemon_, SIGTERM);
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        LibraryTest::TearDown();
    }
    // Connects as logind (after the program has started, so that its session
    // query fails at once instead of waiting for an answer).
    bool become_logind() {
        if (sd_bus_new(&logind_) < 0 || sd_bus_set_address(logind_, address_.c_str()) < 0 ||
            sd_bus_set_bus_client(logind_, 1) < 0 || sd_bus_start(logind_) < 0)
            return false;
        return sd_bus_request_name(logind_, "org.freedesktop.login1", 0) >= 0;
    }
    void emit_sleep(int goingToSleep) {
        ASSERT_GE(sd_bus_emit_signal(logind_, "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                                     goingToSleep),
                  0);
        sd_bus_flush(logind_);
    }
    // Pumps the host until n notifications arrived; a wait of ten seconds
    // without them means they are not coming.
    void pump_until(size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (heard.size() < n && std::chrono::steady_clock::now() < deadline) {
            HEADLESS().pump();
            usleep(10000);
        }
    }
    std::string address_;
    int daemon_ = 0;
    sd_bus* logind_ = nullptr;
};

TEST_F(SystemBusTest, SleepAndResumeBecomeSuspendResumeAndWake) {
    ASSERT_EQ(SYS_NotifySourcesStart(), 0);
    if (!SYS_NotifyHasSystemBus())
        GTEST_SKIP() << "the library is built without system-bus support";
    ASSERT_TRUE(become_logind());
    emit_sleep(1);
    pump_until(1);
    emit_sleep(0);
    pump_until(3);
    EXPECT_EQ(heard, (std::vector<FourCC>{notifySuspend, notifyResume, notifyWake}));
}

// The same connection first signals going to sleep before it owns logind's
// name, then waking up as logind. The bus hands one sender's messages over
// in order, so once the genuine signal's notifications have arrived the
// foreign one would have been heard before them.
TEST_F(SystemBusTest, SignalsFromOtherSendersAreIgnored) {
    ASSERT_EQ(SYS_NotifySourcesStart(), 0);
    if (!SYS_NotifyHasSystemBus())
        GTEST_SKIP() << "the library is built without system-bus support";
    ASSERT_TRUE(sd_bus_new(&logind_) >= 0 && sd_bus_set_address(logind_, address_.c_str()) >= 0 &&
                sd_bus_set_bus_client(logind_, 1) >= 0 && sd_bus_start(logind_) >= 0);
    emit_sleep(1);
    ASSERT_GE(sd_bus_request_name(logind_, "org.freedesktop.login1", 0), 0);
    emit_sleep(0);
    pump_until(2);
    EXPECT_EQ(heard, (std::vector<FourCC>{notifyResume, notifyWake}));
}

} // namespace

#endif
