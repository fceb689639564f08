// The 1904-based local clock, date conversion and formatting, the one-shot
// alarm, and a few answers about the machine.
#pragma once

#include "vesk/common/vesk_types.h"

// Seconds from 1904-01-01 to 1970-01-01.
constexpr uint32_t kSeconds1904To1970 = 2082844800u;

// Current local wall-clock time in seconds since 1904-01-01 00:00.
uint32_t TIM_Now();
// Splits a count of seconds; any output may be null. Day of week 0 = Sunday.
void TIM_SecondsToDate(uint32_t seconds, int16_t* dayOfWeek, int16_t* month, int16_t* day,
                       int16_t* year, int16_t* hour, int16_t* minute, int16_t* second);
uint32_t TIM_DateToSeconds(int16_t month, int16_t day, int16_t year, int16_t hour,
                           int16_t minute, int16_t second);
// The time in the user's format without seconds; dst holds at least 9 bytes.
void TIM_FormatTime(char* dst, int16_t hour, int16_t minute);
// Long form "Jan 5, 2009" (at most 14 characters) or the short locale form
// with a two-digit year (at most 8 characters).
void TIM_FormatDate(char* dst, int16_t month, int16_t day, int16_t year, bool longForm);
// One pending alarm; 0, or 0xF100 when the host timer cannot be set.
Err TIM_SetAlarm(uint32_t alarmId, uint32_t reserved, uint32_t dueTime);
// The pending due time when alarmId is 0 or matches, else 0.
uint32_t TIM_GetAlarm(uint32_t alarmId, uint32_t reserved, uint32_t* pendingId);

void SYS_Sleep(uint32_t milliseconds);
// The computer's network name into dst (at least 34 bytes); non-zero on success.
int16_t SYS_ComputerName(char* dst);
uint32_t SYS_HostFeature(int16_t selector);
Err SYS_GetInfo(uint32_t* platform, uint32_t* osVersion, uint32_t* info1, uint32_t* info2,
                uint32_t* info3, uint32_t* flag);
