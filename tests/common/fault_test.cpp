// The fault gate: which call of the armed kinds fails in each mode, that
// other kinds pass uncounted, and that kill mode ends the process at the
// chosen call and not before.
#include "vesk/common/fault.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The gate's answers to six write calls, as "1" (goes ahead) and "0".
std::string six_writes() {
    std::string out;
    for (int i = 0; i < 6; ++i) out += FAULT_Gate(faultWrite) ? '1' : '0';
    return out;
}

TEST(FaultGate, EachModeFailsTheCallsItShould) {
    struct Case {
        int32_t k;
        FaultMode mode;
        const char* answers;
    } cases[] = {
        {2, FaultMode::failOnce, "110111"},
        {2, FaultMode::failStopped, "110000"},
        {0, FaultMode::failOnce, "011111"},
        {0, FaultMode::failStopped, "000000"},
        {9, FaultMode::failStopped, "111111"},
        {-1, FaultMode::failStopped, "111111"},
        {1, FaultMode::off, "111111"},
    };
    for (const Case& c : cases) {
        FAULT_Arm(c.k, c.mode, faultFileCalls);
        EXPECT_EQ(six_writes(), c.answers) << "k=" << c.k << " mode " << int(c.mode);
        EXPECT_EQ(FAULT_Reached(), c.k >= 0 && c.k < 6 && c.mode != FaultMode::off) << c.k;
        FAULT_Disarm();
    }
    EXPECT_EQ(six_writes(), "111111") << "a disarmed gate lets everything through";
}

TEST(FaultGate, KindsOutsideTheMaskPassUncounted) {
    FAULT_Arm(1, FaultMode::failStopped, faultAlloc);
    EXPECT_TRUE(FAULT_Gate(faultWrite));
    EXPECT_TRUE(FAULT_Gate(faultRename));
    EXPECT_TRUE(FAULT_Gate(faultAlloc));
    EXPECT_EQ(FAULT_Calls(), 1);
    EXPECT_FALSE(FAULT_Gate(faultAlloc));
    EXPECT_TRUE(FAULT_Gate(faultFlush));
    EXPECT_EQ(FAULT_Calls(), 2);
    FAULT_Disarm();
}

TEST(FaultGate, KillModeEndsTheProcessAtTheChosenCall) {
    for (int32_t k : {0, 3}) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            FAULT_Arm(k, FaultMode::kill, faultFileCalls);
            // One byte down the pipe for every call that went ahead.
            for (int i = 0; i < 10; ++i)
                if (FAULT_Gate(i % 2 ? faultFlush : faultTruncate) && write(pipeFds[1], "x", 1) != 1)
                    _exit(1);
            _exit(0);
        }
        close(pipeFds[1]);
        std::string passed;
        char buf[16];
        for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) passed.append(buf, size_t(n));
        close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), kFaultKillStatus) << "k=" << k;
        EXPECT_EQ(passed.size(), size_t(k)) << "calls before the chosen one go ahead";
    }
}

} // namespace
