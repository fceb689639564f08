// Answers about the machine, taken from the operating system.
#include "vesk/common/sysinfo.h"

#include "vesk/common/strings.h"
#include "vesk/common/timeutil.h"
#include "vesk/plat_src/host/host.h"
#include "vesk/plat_src/host/text_convert.h"

#include <sys/utsname.h>
#include <unistd.h>

namespace {

// 33 characters and the NUL that STR_CopyN writes.
constexpr int32_t kComputerNameSize = 34;
constexpr uint32_t kIdleSleepMs = 100;

// "6.1.0-18-amd64" gives 6 and 1.
uint32_t os_version() {
    utsname info{};
    // A failed uname reports version 0.
    if (uname(&info) != 0) return 0;
    const char* p = info.release;
    uint32_t major = static_cast<uint32_t>(STR_ToInt(p));
    while (*p >= '0' && *p <= '9') ++p;
    uint32_t minor = *p == '.' ? static_cast<uint32_t>(STR_ToInt(p + 1)) : 0;
    // The clamps keep major * 16 + minor within 12 bits, so shifting by 20 cannot overflow; "6.1"
    // gives 97 << 20, which is 0x06100000.
    if (minor > 15) minor = 15;
    if (major > 255) major = 255;
    return (major * 16 + minor) << 20;
}

} // namespace

void SYS_Sleep(uint32_t milliseconds) { HOST().sleep(milliseconds); }

int16_t SYS_ComputerName(char* dst) {
    char name[256] = {};
    // The zeroed buffer, passed one byte short, keeps a NUL at the end even when the name is cut;
    // an empty name counts as failure.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        dst[0] = '\0';
        return 0;
    }
    // The UTF-8 host name is brought into the program's code page before it is cut to 33
    // characters.
    STR_CopyN(dst, utf8_to_cp1252(name).c_str(), kComputerNameSize);
    return 1;
}

uint32_t SYS_HostFeature(int16_t selector) {
    switch (selector) {
    case sysFeaturePlatform:
        return FCC("WIND");
    case sysFeatureOsVersion:
        return os_version();
    case sysFeature24HourTime: {
        char text[9];
        TIM_FormatTime(text, 23, 59);
        // A 12-hour clock renders 23:59 starting with '1', so a leading '2' means 24-hour display.
        return text[0] == '2' ? 1 : 0;
    }
    default:
        return 0;
    }
}

Err SYS_GetInfo(uint32_t* platform, uint32_t* osVersion, uint32_t* info1, uint32_t* info2,
                uint32_t* info3, uint32_t* flag) {
    if (platform) *platform = SYS_HostFeature(sysFeaturePlatform);
    if (osVersion) *osVersion = SYS_HostFeature(sysFeatureOsVersion);
    // Selectors 1, 2, 3 and 5 reach the default case of SYS_HostFeature, so these outputs and flag
    // are 0.
    if (info1) *info1 = SYS_HostFeature(1);
    if (info2) *info2 = SYS_HostFeature(2);
    if (info3) *info3 = SYS_HostFeature(3);
    if (flag) *flag = SYS_HostFeature(5) == 1 ? 1 : 0;
    return 0;
}

void SYS_PumpMessages() {
    // Only a pump that handled nothing is followed by the idle sleep.
    if (!SYS_DispatchMessages()) HOST().sleep(kIdleSleepMs);
}

bool SYS_DispatchMessages() { return HOST().pump(); }
