// The handheld's clock: seconds since 1904 of local wall-clock time, its
// calendar arithmetic, the user's time and date formats, and the one alarm.
#include "vesk/common/timeutil.h"

#include "vesk/common/errors.h"
#include "vesk/common/strings.h"
#include "vesk/plat_src/host/host.h"
#include "vesk/plat_src/host/text_convert.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// 1970-01-01 is this many days after 1904-01-01, which was a Friday.
constexpr int64_t kDays1904To1970 = kSeconds1904To1970 / kSecondsPerDay;
constexpr int kWeekday1904 = 5;

constexpr const char* kMonthAbbrev[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The alarm's host timer. Host timer ids share one space with the main
// window's timers, whose ids are small or begin with "TM".
constexpr uint32_t kAlarmTimerId = FCC("ALRM");
// The host's tick arithmetic is signed 32-bit, so a far alarm is reached in
// steps no longer than this and re-checked at each step.
constexpr int64_t kMaxTimerStepSeconds = 20 * kSecondsPerDay;

struct Alarm {
    bool pending = false;
    uint32_t id = 0;
    uint32_t due = 0;
};
Alarm alarm_state;
TimAlarmHook alarm_hook = nullptr;

// Days since 1970-01-01 of a proleptic Gregorian date. Works for any input
// without overflow; impossible dates simply count on.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2);
}

void put16(int16_t* out, int64_t value) {
    if (out) *out = static_cast<int16_t>(value);
}

// The user's locale for dates and times, read from the environment once.
// A private locale object leaves the process-wide C locale alone.
locale_t user_locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (!l) l = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}

// strftime in the user's locale, brought into the program's code page.
std::string host_format(const char* pattern, const std::tm& when) {
    char text[128];
    locale_t loc = user_locale();
    size_t n = loc ? strftime_l(text, sizeof text, pattern, &when, loc)
                   : std::strftime(text, sizeof text, pattern, &when);
    std::string out(text, n);
    const char* codeset = loc ? nl_langinfo_l(CODESET, loc) : "";
    if (codeset && std::strcmp(codeset, "UTF-8") == 0) out = utf8_to_cp1252(out);
    return out;
}

// The locale's time pattern with the composite conversions spelled out, so
// that the seconds field can be found.
std::string expanded_time_pattern() {
    locale_t loc = user_locale();
    const char* tfmt = loc ? nl_langinfo_l(T_FMT, loc) : nullptr;
    const char* ampm = loc ? nl_langinfo_l(T_FMT_AMPM, loc) : nullptr;
    if (!tfmt || !*tfmt) return "%H:%M:%S";
    if (!ampm || !*ampm || std::strstr(ampm, "%r")) ampm = "%I:%M:%S %p";
    std::string out;
    for (const char* p = tfmt; *p; ++p) {
        if (p[0] == '%' && p[1] != '\0') {
            char c = p[1];
            if (c == 'T' || c == 'X') {
                out += "%H:%M:%S";
            } else if (c == 'R') {
                out += "%H:%M";
            } else if (c == 'r') {
                out += ampm;
            } else {
                out += p[0];
                out += c;
            }
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::tm tm_for(int16_t month, int16_t day, int16_t year, int16_t hour, int16_t minute) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    int64_t days = days_from_civil(year, month, day);
    when.tm_wday = static_cast<int>(((days + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
    when.tm_yday = static_cast<int>(days - days_from_civil(year, 1, 1));
    return when;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

Err arm_alarm_timer();

void on_alarm_timer(uint32_t) {
    if (!alarm_state.pending) return;
    // A far alarm arrives in steps; only the last step is the real one.
    if (static_cast<int32_t>(alarm_state.due - TIM_Now()) > 0) {
        if (arm_alarm_timer() != 0) alarm_state = Alarm{};
        return;
    }
    uint32_t id = alarm_state.id;
    alarm_state = Alarm{};
    if (alarm_hook) alarm_hook(id);
}

Err arm_alarm_timer() {
    int64_t left = static_cast<int32_t>(alarm_state.due - TIM_Now());
    left = std::clamp<int64_t>(left, 0, kMaxTimerStepSeconds);
    uint32_t ms = static_cast<uint32_t>(left * 1000);
    return HOST().set_timer(kAlarmTimerId, ms, on_alarm_timer) ? errNone : errSysHostRefused;
}

} // namespace

uint32_t TIM_Now() {
    return static_cast<uint32_t>(static_cast<uint64_t>(HOST().local_time()) + kSeconds1904To1970);
}

void TIM_SecondsToDate(uint32_t seconds, int16_t* dayOfWeek, int16_t* month, int16_t* day,
                       int16_t* year, int16_t* hour, int16_t* minute, int16_t* second) {
    int64_t days = seconds / kSecondsPerDay;
    int64_t rest = seconds % kSecondsPerDay;
    int64_t y = 0, m = 0, d = 0;
    civil_from_days(days - kDays1904To1970, &y, &m, &d);
    put16(dayOfWeek, (days + kWeekday1904) % 7);
    put16(month, m);
    put16(day, d);
    put16(year, y);
    put16(hour, rest / 3600);
    put16(minute, rest / 60 % 60);
    put16(second, rest % 60);
}

uint32_t TIM_DateToSeconds(int16_t month, int16_t day, int16_t year, int16_t hour,
                           int16_t minute, int16_t second) {
    int64_t days = days_from_civil(year, month, day) + kDays1904To1970;
    int64_t total = days * kSecondsPerDay + hour * 3600LL + minute * 60LL + second;
    return static_cast<uint32_t>(static_cast<uint64_t>(total));
}

void TIM_PatternWithoutSeconds(char* dst, int32_t size, const char* pattern) {
    std::string out;
    size_t literalStart = 0; // where the text after the last conversion begins
    for (const char* p = pattern ? pattern : ""; *p;) {
        if (p[0] != '%' || p[1] == '\0') {
            out += *p++;
            continue;
        }
        const char* conv = p + 1;
        if ((*conv == 'E' || *conv == 'O') && conv[1] != '\0') ++conv;
        if (*conv == 'S') {
            out.resize(literalStart);
        } else {
            out.append(p, static_cast<size_t>(conv + 1 - p));
            literalStart = out.size();
        }
        p = conv + 1;
    }
    STR_CopyN(dst, out.c_str(), size);
}

void TIM_FormatTime(char* dst, int16_t hour, int16_t minute) {
    char pattern[64];
    TIM_PatternWithoutSeconds(pattern, sizeof pattern, expanded_time_pattern().c_str());
    std::string text = host_format(pattern, tm_for(1, 1, 2000, hour, minute));
    STR_CopyN(dst, text.c_str(), 9);
}

void TIM_ShortDateFromText(char* dst, const char* hostText, int16_t month, int16_t day,
                           int16_t year) {
    std::string text = hostText ? hostText : "";
    if (year >= 100) {
        char digits[8];
        STR_FromInt(digits, year);
        size_t len = std::strlen(digits);
        for (size_t pos = text.find(digits); pos != std::string::npos;
             pos = text.find(digits, pos + 1)) {
            bool alone = (pos == 0 || !is_digit(text[pos - 1])) &&
                         (pos + len >= text.size() || !is_digit(text[pos + len]));
            if (alone) {
                text.erase(pos, 2);
                break;
            }
        }
    }
    if (!text.empty() && is_digit(text[0])) {
        STR_CopyN(dst, text.c_str(), 9);
        return;
    }
    int yy = (year % 100 + 100) % 100;
    STR_Printf(dst, 9, "%hd/%hd/%c%c", month, day, '0' + yy / 10, '0' + yy % 10);
}

void TIM_FormatDate(char* dst, int16_t month, int16_t day, int16_t year, bool longForm) {
    if (longForm) {
        const char* name = (month >= 1 && month <= 12) ? kMonthAbbrev[month] : kMonthAbbrev[0];
        STR_Printf(dst, 15, "%s %hd, %hd", name, day, year);
        return;
    }
    std::string text = host_format("%x", tm_for(month, day, year, 0, 0));
    TIM_ShortDateFromText(dst, text.c_str(), month, day, year);
}

void TIM_SetAlarmHook(TimAlarmHook hook) { alarm_hook = hook; }

Err TIM_SetAlarm(uint32_t alarmId, uint32_t, uint32_t dueTime) {
    HOST().kill_timer(kAlarmTimerId);
    alarm_state = Alarm{true, alarmId, dueTime};
    Err err = arm_alarm_timer();
    if (err != errNone) alarm_state = Alarm{};
    return err;
}

uint32_t TIM_GetAlarm(uint32_t alarmId, uint32_t, uint32_t* pendingId) {
    bool match = alarm_state.pending && (alarmId == 0 || alarmId == alarm_state.id);
    if (pendingId) *pendingId = match ? alarm_state.id : 0;
    return match ? alarm_state.due : 0;
}
