// Short sounds: the click and the alarm travel as WAVE resources 10000 and
// 10001 and are played from memory, synchronously; the standard beeps come
// from the host. A machine without sound output plays nothing and carries
// on.
#pragma once

#include "vesk/common/vesk_types.h"

// Sound numbers of SYS_PlaySound.
constexpr int16_t soundClick = 0;       // WAVE 10000 once; without it the default beep
constexpr int16_t soundInformation = 1; // information beep
constexpr int16_t soundError = 2;       // error beep
constexpr int16_t soundAlarm = 3;       // WAVE 10001 three times; without it the warning beep once
constexpr int16_t soundQuestion = 4;    // question beep

constexpr uint32_t kWaveClick = 10000;
constexpr uint32_t kWaveAlarm = 10001;

// Plays a sound (numbers outside 0-4 play nothing) and returns when it has
// ended. The click follows the click volume and the no-sound switch; the
// other sounds always play. Returns 0.
Err SYS_PlaySound(int16_t sound);

// The click's volume in percent: 0 silences it, 100 (the default) plays it
// as recorded, values between scale it; values outside 0-100 are clamped.
void SYS_SetClickVolume(int16_t percent);
int16_t SYS_GetClickVolume();

// When set, clicks are not played (the form manager's no-sound flag).
void SYS_SetNoSound(bool off);

// Scales the PCM samples of a RIFF WAVE image in place to percent of their
// loudness (8-bit unsigned and 16-bit signed samples). False when the image
// is not a PCM WAVE that can be scaled (it is then left as it is).
bool SYS_ScaleWave(void* wave, int32_t size, int16_t percent);
