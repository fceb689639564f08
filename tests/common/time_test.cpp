/*
 * Tests the calendar, clock, alarm, formatting and system-information routines against the
 * headless host, whose virtual clock and local time the tests set directly. Calendar counts are
 * seconds since 1904-01-01 00:00 in an unsigned 32-bit value. The range therefore ends at
 * 2040-02-06 06:28:15, and the count wraps after it. Alarms are one-shot and reach the hook set
 * with TIM_SetAlarmHook when the host is pumped at or after their due time.
 */
#include "vesk/common/sysinfo.h"
#include "vesk/common/timeutil.h"
#include "vesk/plat_src/host/headless/headless.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace {

// One calendar check: the 1904-based count and its expected breakdown, with the day of week
// counted from Sunday as 0, like tm_wday.
struct Instant {
    uint32_t seconds;
    int16_t dayOfWeek, month, day, year, hour, minute, second;
};

// Counts and weekdays worked out independently of the code under test.
const Instant kInstants[] = {
    {0, 5, 1, 1, 1904, 0, 0, 0},
    {5097600, 1, 2, 29, 1904, 0, 0, 0},
    {2082844800, 4, 1, 1, 1970, 0, 0, 0},
    {3034672496, 2, 2, 29, 2000, 12, 34, 56},
    {3313958400, 1, 1, 5, 2009, 0, 0, 0},
    {0xFFFFFFFF, 1, 2, 6, 2040, 6, 28, 15},
};

// E.g. 5097600 s is exactly 59 days. After January's 31 days and February's first 28, that lands
// on February 29 of the leap year 1904.
TEST(Calendar, KnownInstantsBothWays) {
    for (const Instant& t : kInstants) {
        SCOPED_TRACE(t.seconds);
        int16_t dow, month, day, year, hour, minute, second;
        TIM_SecondsToDate(t.seconds, &dow, &month, &day, &year, &hour, &minute, &second);
        EXPECT_EQ(dow, t.dayOfWeek);
        EXPECT_EQ(month, t.month);
        EXPECT_EQ(day, t.day);
        EXPECT_EQ(year, t.year);
        EXPECT_EQ(hour, t.hour);
        EXPECT_EQ(minute, t.minute);
        EXPECT_EQ(second, t.second);
        EXPECT_EQ(TIM_DateToSeconds(t.month, t.day, t.year, t.hour, t.minute, t.second), t.seconds);
    }
}

TEST(Calendar, EveryDayOfTheRangeAgreesWithTheCLibrary) {
    // timegm/gmtime on the UTC calendar are an independent proleptic
    // Gregorian oracle; our count is theirs shifted by the 1904 epoch.
    const int64_t first = -static_cast<int64_t>(kSeconds1904To1970);
    const int64_t last = first + 0xFFFFFFFFll;
    // Starts 12345 s (03:25:45) into the first day and steps one day at a time up to the last
    // second the 32-bit count holds. Each day of the range is checked once, in both directions.
    for (int64_t unix = first + 12345; unix <= last; unix += 86400) {
        time_t t = static_cast<time_t>(unix);
        std::tm utc{};
        ASSERT_NE(gmtime_r(&t, &utc), nullptr);
        // Subtracting first turns the Unix time back into the 1904-based count.
        uint32_t seconds = static_cast<uint32_t>(unix - first);
        int16_t dow, month, day, year, hour, minute, second;
        TIM_SecondsToDate(seconds, &dow, &month, &day, &year, &hour, &minute, &second);
        ASSERT_EQ(year, utc.tm_year + 1900) << seconds;
        ASSERT_EQ(month, utc.tm_mon + 1) << seconds;
        ASSERT_EQ(day, utc.tm_mday) << seconds;
        ASSERT_EQ(dow, utc.tm_wday) << seconds;
        ASSERT_EQ(hour * 3600 + minute * 60 + second, 12345);
        ASSERT_EQ(TIM_DateToSeconds(month, day, year, hour, minute, second), seconds);
    }
}

TEST(Calendar, LeapYearsFollowTheGregorianRule) {
    auto days_between = [](int16_t m1, int16_t d1, int16_t y1, int16_t m2, int16_t d2, int16_t y2) {
        // The difference of two counts divided by 86400 is the number of whole days between the
        // dates, e.g. 2 from February 28 to March 1 in a leap year.
        return static_cast<uint32_t>(TIM_DateToSeconds(m2, d2, y2, 0, 0, 0) -
                                     TIM_DateToSeconds(m1, d1, y1, 0, 0, 0)) /
               86400u;
    };
    EXPECT_EQ(days_between(2, 28, 1904, 3, 1, 1904), 2u);
    EXPECT_EQ(days_between(2, 28, 2000, 3, 1, 2000), 2u) << "divisible by 400";
    EXPECT_EQ(days_between(2, 28, 2100, 3, 1, 2100), 1u) << "divisible by 100 only";
    EXPECT_EQ(days_between(2, 28, 2023, 3, 1, 2023), 1u);
    EXPECT_EQ(days_between(1, 1, 1904, 1, 1, 1905), 366u);
}

TEST(Calendar, CountWrapsAfterFebruary2040) {
    // 0xFFFFFFFF is 2040-02-06 06:28:15, so one second later the count wraps to 0, which reads
    // back as 1904.
    EXPECT_EQ(TIM_DateToSeconds(2, 6, 2040, 6, 28, 16), 0u);
    EXPECT_EQ(TIM_DateToSeconds(2, 6, 2040, 6, 28, 17), 1u);
    int16_t year = 0;
    TIM_SecondsToDate(TIM_DateToSeconds(2, 6, 2040, 6, 28, 16), nullptr, nullptr, nullptr, &year,
                      nullptr, nullptr, nullptr);
    EXPECT_EQ(year, 1904);
}

// Starts the virtual clock at tick 0 so that the 49-day wrap of the tick
// count cannot fall inside a test.
void restart_virtual_clock() {
    // 0u - ticks() wraps to the distance to the next 32-bit rollover: at tick 1000 the advance is
    // 4294966296, which lands on 0.
    HOST_Install(&HEADLESS());
    HEADLESS().advance(0u - HOST().ticks());
}

class Clock : public ::testing::Test {
  protected:
    void SetUp() override { restart_virtual_clock(); }
};

TEST_F(Clock, NowIsLocalTimeShiftedToThe1904Epoch) {
    // 1231113600 local seconds plus the 2082844800 seconds from 1904 to 1970 give 3313958400. 2500
    // ms later the count has grown by 2 whole seconds.
    HEADLESS().set_local_time(1231113600); // 2009-01-05 00:00
    EXPECT_EQ(TIM_Now(), 3313958400u);
    HEADLESS().advance(2500);
    EXPECT_EQ(TIM_Now(), 3313958402u);
    HEADLESS().set_local_time(3786912000); // 2090-01-01: beyond the 32-bit range
    // Beyond 32 bits the sum keeps only its low 32 bits rather than being clamped.
    EXPECT_EQ(TIM_Now(), static_cast<uint32_t>(3786912000ull + kSeconds1904To1970));
}

// Every test below runs in the C locale, whatever the machine says; the
// locale is read once, at the first formatting call.
class Formatting : public ::testing::Test {
  protected:
    void SetUp() override { setenv("LC_ALL", "C", 1); }
};

TEST_F(Formatting, LongDate) {
    char buf[16];
    TIM_FormatDate(buf, 1, 5, 2009, true);
    EXPECT_STREQ(buf, "Jan 5, 2009");
    TIM_FormatDate(buf, 12, 31, 1999, true);
    EXPECT_STREQ(buf, "Dec 31, 1999");
    TIM_FormatDate(buf, 13, 5, 2009, true);
    EXPECT_STREQ(buf, " 5, 2009") << "a month outside 1-12 has no name";
    std::memset(buf, '#', sizeof buf);
    // Extreme day and year values still end inside the 16-byte buffer: 14 characters and a NUL.
    TIM_FormatDate(buf, 9, -32768, -32768, true);
    EXPECT_EQ(std::strlen(buf), 14u);
}

TEST_F(Formatting, ShortDateAndTimeInTheCLocale) {
    char buf[16];
    TIM_FormatDate(buf, 1, 5, 2009, false);
    EXPECT_STREQ(buf, "01/05/09");
    TIM_FormatTime(buf, 23, 59);
    EXPECT_STREQ(buf, "23:59");
    TIM_FormatTime(buf, 7, 5);
    EXPECT_STREQ(buf, "07:05");
    // In the C locale the host reports 24-hour time, and hours and minutes are zero-padded to two
    // digits.
    EXPECT_EQ(SYS_HostFeature(sysFeature24HourTime), 1u);
}

TEST(ShortDate, HostTextsReduceToTwoDigitYears) {
    struct Case {
        const char* host;
        int16_t month, day, year;
        const char* expected;
    };
    // Each host text is a sample rendering of the given date. Its four-digit year is cut to two
    // digits and the rest of its layout kept, with trailing text such as " r." dropped. A text
    // with a month name, or an empty one, falls back to m/d/yy without leading zeros, as in
    // "1/5/09".
    const Case cases[] = {
        {"05.01.2009", 1, 5, 2009, "05.01.09"},
        {"2009/01/05", 1, 5, 2009, "09/01/05"},
        {"01/05/09", 1, 5, 2009, "01/05/09"},
        {"20.12.2020", 12, 20, 2020, "20.12.20"},
        {"12/20/2020", 12, 20, 2020, "12/20/20"},
        {"5. 1. 2009", 1, 5, 2009, "5. 1. 09"},
        {"05.01.2009 r.", 1, 5, 2009, "05.01.09"},
        {"Jan 5 2009", 1, 5, 2009, "1/5/09"},
        {"", 11, 30, 2005, "11/30/05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        TIM_ShortDateFromText(buf, c.host, c.month, c.day, c.year);
        EXPECT_STREQ(buf, c.expected);
    }
}

TEST(TimePattern, SecondsAndTheirSeparatorAreRemoved) {
    struct Case {
        const char* pattern;
        const char* expected;
    };
    // Removes the seconds field, plain or with the O modifier, together with the separator before
    // it. A pattern without seconds passes through unchanged, and an empty one stays empty.
    const Case cases[] = {
        {"%H:%M:%S", "%H:%M"},       {"%I:%M:%S %p", "%I:%M %p"}, {"%H.%M.%S", "%H.%M"},
        {"%p %I:%M:%S", "%p %I:%M"}, {"%H:%M", "%H:%M"},          {"%OH:%OM:%OS", "%OH:%OM"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char buf[32];
        TIM_PatternWithoutSeconds(buf, sizeof buf, c.pattern);
        EXPECT_STREQ(buf, c.expected) << c.pattern;
    }
}

// Ids of the alarms delivered to the hook, in order; Alarm::SetUp clears it.
std::vector<uint32_t> fired;
void record_alarm(uint32_t id) { fired.push_back(id); }

class Alarm : public ::testing::Test {
  protected:
    void SetUp() override {
        restart_virtual_clock();
        HEADLESS().set_local_time(1231113600);
        fired.clear();
        TIM_SetAlarmHook(record_alarm);
    }
    void TearDown() override {
        // Let a leftover alarm fire now so that it cannot reach the next test.
        if (TIM_GetAlarm(0, 0, nullptr) != 0) {
            ASSERT_EQ(TIM_SetAlarm(0, 0, TIM_Now()), 0);
            HOST().pump();
        }
        TIM_SetAlarmHook(nullptr);
        // Puts the headless host back in case a test installed another one.
        HOST_Install(&HEADLESS());
    }
    // Advancing the virtual clock alone runs nothing; pump() delivers whatever has become due.
    static void wait(uint32_t ms) {
        HEADLESS().advance(ms);
        HOST().pump();
    }
};

TEST_F(Alarm, FiresAtItsDueTimeAndIsThenForgotten) {
    uint32_t due = TIM_Now() + 5;
    ASSERT_EQ(TIM_SetAlarm(7, 0, due), 0);
    uint32_t pending = 0;
    // Id 0 matches any pending alarm and reports its id through the pointer. A wrong id returns 0
    // and writes 0.
    EXPECT_EQ(TIM_GetAlarm(0, 0, &pending), due);
    EXPECT_EQ(pending, 7u);
    EXPECT_EQ(TIM_GetAlarm(7, 0, nullptr), due);
    EXPECT_EQ(TIM_GetAlarm(8, 0, &pending), 0u);
    EXPECT_EQ(pending, 0u);

    // 4999 ms is one millisecond short of the 5-second due time.
    wait(4999);
    EXPECT_TRUE(fired.empty());
    wait(1);
    EXPECT_EQ(fired, std::vector<uint32_t>{7});
    EXPECT_EQ(TIM_GetAlarm(0, 0, nullptr), 0u);
    wait(60000);
    EXPECT_EQ(fired.size(), 1u) << "one-shot";
}

TEST_F(Alarm, ANewAlarmReplacesThePendingOne) {
    ASSERT_EQ(TIM_SetAlarm(1, 0, TIM_Now() + 5), 0);
    ASSERT_EQ(TIM_SetAlarm(2, 0, TIM_Now() + 10), 0);
    // At 6 s the replaced alarm 1 would have been due, yet nothing fires; alarm 2 fires at 10 s.
    wait(6000);
    EXPECT_TRUE(fired.empty());
    wait(4000);
    EXPECT_EQ(fired, std::vector<uint32_t>{2});
}

TEST_F(Alarm, AnAlarmDueInThePastFiresAtTheNextPump) {
    ASSERT_EQ(TIM_SetAlarm(3, 0, TIM_Now() - 100), 0);
    // No time needs to pass: an alarm that is already overdue fires at the first pump.
    HOST().pump();
    EXPECT_EQ(fired, std::vector<uint32_t>{3});
}

TEST_F(Alarm, AFarAlarmNeitherFiresEarlyNorGetsLost) {
    const uint32_t thirtyDays = 30u * 86400u;
    uint32_t due = TIM_Now() + thirtyDays;
    ASSERT_EQ(TIM_SetAlarm(4, 0, due), 0);
    HOST().pump();
    EXPECT_TRUE(fired.empty());
    // Waits 29 days in one-day steps of 86,400,000 ms, and then the 30th day reaches the due time.
    for (int day = 1; day < 30; ++day) wait(86400u * 1000u);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(TIM_GetAlarm(4, 0, nullptr), due);
    wait(86400u * 1000u);
    EXPECT_EQ(fired, std::vector<uint32_t>{4});
}

uint32_t chained_due = 0;
// Sets alarm 6 while alarm 5 is being delivered, so a new alarm is set from inside the hook.
void set_next_alarm(uint32_t id) {
    fired.push_back(id);
    if (id == 5) (void)TIM_SetAlarm(6, 0, chained_due);
}

TEST_F(Alarm, TheHookMaySetTheNextAlarm) {
    TIM_SetAlarmHook(set_next_alarm);
    chained_due = TIM_Now() + 2;
    ASSERT_EQ(TIM_SetAlarm(5, 0, TIM_Now() + 1), 0);
    // After 1 s alarm 5 has fired, and alarm 6, due 2 s after the start, is pending.
    wait(1000);
    EXPECT_EQ(TIM_GetAlarm(6, 0, nullptr), chained_due);
    wait(1000);
    EXPECT_EQ(fired, (std::vector<uint32_t>{5, 6}));
}

class RefusingHost : public HeadlessHost {
  public:
    // A host whose timer requests always fail.
    bool set_timer(uint32_t, uint32_t, HostTimerFn) override { return false; }
};

TEST_F(Alarm, HostRefusingTheTimerIsReportedAndNothingIsPending) {
    RefusingHost refusing;
    HOST_Install(&refusing);
    // The host's refusal comes back as the error 0xF100, and no alarm is left pending.
    EXPECT_EQ(TIM_SetAlarm(9, 0, TIM_Now() + 5), 0xF100);
    EXPECT_EQ(TIM_GetAlarm(0, 0, nullptr), 0u);
    // refusing lives on the stack, so the headless host must be reinstalled before refusing goes
    // out of scope.
    HOST_Install(&HEADLESS());
}

TEST(SystemInfo, HostFeatures) {
    EXPECT_EQ(SYS_HostFeature(sysFeaturePlatform), FCC("WIND"));
    utsname info{};
    ASSERT_EQ(uname(&info), 0);
    unsigned major = 0, minor = 0;
    ASSERT_GE(std::sscanf(info.release, "%u.%u", &major, &minor), 1);
    if (minor > 15) minor = 15;
    // The OS version packs the uname release as major * 16 + minor, with the minor capped at 15,
    // shifted left 20 bits: release 5.15 gives 95 << 20.
    EXPECT_EQ(SYS_HostFeature(sysFeatureOsVersion), (major * 16 + minor) << 20);
    // Selectors the host does not know, -1 included, give 0.
    EXPECT_EQ(SYS_HostFeature(1), 0u);
    EXPECT_EQ(SYS_HostFeature(5), 0u);
    EXPECT_EQ(SYS_HostFeature(-1), 0u);

    uint32_t platform = 0, version = 0, info1 = 9, info2 = 9, info3 = 9, flag = 9;
    // GetInfo fills platform and version, zeroes the other four outputs, and accepts null for any
    // of them.
    EXPECT_EQ(SYS_GetInfo(&platform, &version, &info1, &info2, &info3, &flag), 0);
    EXPECT_EQ(platform, FCC("WIND"));
    EXPECT_EQ(version, SYS_HostFeature(sysFeatureOsVersion));
    EXPECT_EQ(info1 | info2 | info3 | flag, 0u);
    EXPECT_EQ(SYS_GetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(SystemInfo, ComputerNameIsTheHostName) {
    char host[256] = {};
    // Passing one byte less than the buffer keeps its last byte zero, so host stays terminated
    // even if the name is cut.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    char name[34];
    std::memset(name, '#', sizeof name);
    // name holds 33 characters and a NUL, so longer host names are cut to 33.
    EXPECT_NE(SYS_ComputerName(name), 0);
    EXPECT_EQ(std::string(name), std::string(host).substr(0, 33));
}

int pumped = 0;
void count_pump(uint32_t) { ++pumped; }

TEST(SystemInfo, PumpRunsWhatIsPendingAndOtherwiseSleeps) {
    HOST_Install(&HEADLESS());
    uint32_t before = HOST().ticks();
    // With nothing pending, the pump sleeps 100 ms on the virtual clock.
    SYS_PumpMessages();
    EXPECT_EQ(HOST().ticks() - before, 100u) << "idle: sleeps 100 ms";

    pumped = 0;
    // A timer set with 0 as its second argument is run by the next pump, and the pump does not
    // sleep.
    ASSERT_TRUE(HOST().set_timer(0x7E570001, 0, count_pump));
    before = HOST().ticks();
    SYS_PumpMessages();
    EXPECT_EQ(pumped, 1);
    EXPECT_EQ(HOST().ticks(), before) << "busy: no sleep";

    before = HOST().ticks();
    // SYS_Sleep advances the virtual clock by exactly the requested milliseconds.
    SYS_Sleep(250);
    EXPECT_EQ(HOST().ticks() - before, 250u);
}

TEST(SystemInfo, DispatchRunsWhatIsPendingAndNeverSleeps) {
    HOST_Install(&HEADLESS());
    uint32_t before = HOST().ticks();
    // Returns false when nothing was pending and true when it ran something; in neither case does
    // the clock advance.
    EXPECT_FALSE(SYS_DispatchMessages());
    EXPECT_EQ(HOST().ticks(), before) << "idle: returns at once";

    pumped = 0;
    ASSERT_TRUE(HOST().set_timer(0x7E570002, 0, count_pump));
    EXPECT_TRUE(SYS_DispatchMessages());
    EXPECT_EQ(pumped, 1);
    EXPECT_EQ(HOST().ticks(), before);
}

} // namespace
