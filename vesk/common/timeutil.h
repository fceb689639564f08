// The 1904-based local clock, date conversion and formatting, and the
// one-shot alarm. Dates are unsigned 32-bit seconds since 1904-01-01 00:00
// of local wall-clock time (no time zone is applied); the count wraps in
// February 2040. The questions about the machine live in sysinfo.h.
#pragma once

#include "vesk/common/vesk_types.h"

// Seconds from 1904-01-01 to 1970-01-01.
constexpr uint32_t kSeconds1904To1970 = 2082844800u;

// Current local wall-clock time in seconds since 1904-01-01 00:00 (the low
// 32 bits of the count).
uint32_t TIM_Now();
// Splits a count of seconds on the proleptic Gregorian calendar; any output
// may be null. Day of week 0 = Sunday; month 1-12.
void TIM_SecondsToDate(uint32_t seconds, int16_t* dayOfWeek, int16_t* month, int16_t* day,
                       int16_t* year, int16_t* hour, int16_t* minute, int16_t* second);
// The count of seconds for a calendar date and time, low 32 bits. Input is
// not checked: an impossible date gives an unspecified count.
uint32_t TIM_DateToSeconds(int16_t month, int16_t day, int16_t year, int16_t hour,
                           int16_t minute, int16_t second);
// The time of day in the user's locale without seconds, at most 8
// characters; dst holds at least 9 bytes.
void TIM_FormatTime(char* dst, int16_t hour, int16_t minute);
// Long form "Jan 5, 2009" (at most 14 characters; dst holds 15 bytes) or the
// user's short date form with a two-digit year (at most 8 characters; dst
// holds 9 bytes). A month outside 1-12 has an empty abbreviation.
void TIM_FormatDate(char* dst, int16_t month, int16_t day, int16_t year, bool longForm);

// Called when the pending alarm is due, with its id. The alarm is already
// forgotten when the hook runs, so the hook may set the next one.
using TimAlarmHook = void (*)(uint32_t alarmId);
// Installs the alarm hook (null: due alarms are only forgotten).
void TIM_SetAlarmHook(TimAlarmHook hook);
// Makes alarmId the one pending alarm, due at dueTime (seconds since 1904),
// replacing any earlier one. A due time already past fires at the next pump.
// 0, or 0xF100 when the host timer cannot be set (nothing is then pending).
Err TIM_SetAlarm(uint32_t alarmId, uint32_t reserved, uint32_t dueTime);
// The pending due time when alarmId is 0 or matches the pending alarm, else
// 0. pendingId (may be null) receives the pending id, or 0 with the result 0.
uint32_t TIM_GetAlarm(uint32_t alarmId, uint32_t reserved, uint32_t* pendingId);

// The two locale-independent steps of the formatting above, for callers
// that hold a host time pattern or a host date text of their own.
//
// Copies a strftime time pattern with its seconds field, and the separator
// just before it, removed ("%I:%M:%S %p" gives "%I:%M %p"). The pattern must
// already be expanded (no %T, %r, %X). At most size - 1 characters and a NUL.
void TIM_PatternWithoutSeconds(char* dst, int32_t size, const char* pattern);
// Reduces a host short date text to the handheld's form: the year's first
// two digits are deleted ("05.01.2009" gives "05.01.09"); if the result does
// not begin with a digit, "month/day/yy" is written instead. At most 8
// characters; dst holds 9 bytes.
void TIM_ShortDateFromText(char* dst, const char* hostText, int16_t month, int16_t day,
                           int16_t year);
