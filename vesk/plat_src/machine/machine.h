// The machine layer's answers to the questions a handheld program puts to
// its operating system (screen size, colour depth, display scale), the
// program's own file path and a small in-place array sort.
#pragma once

#include "vesk/common/vesk_types.h"

// Result of SYS_SetDisplayMode for a display size the machine cannot take.
constexpr Err errSysDisplayMode = 0xF701;

// Feature selectors of SYS_GetFeature.
constexpr uint32_t sysFeatureDepth = 1;
constexpr uint32_t sysFeatureDisplaySize = 3;
constexpr uint32_t sysFeatureWindowWidth = 256;
constexpr uint32_t sysFeatureWindowHeight = 257;
constexpr uint32_t sysFeatureScale = 258;
constexpr uint32_t sysFeatureColour = 260;
constexpr uint32_t sysFeatureDisplaySizes = 263;
constexpr uint32_t sysFeatureTextScale = 267;
constexpr uint32_t sysFeaturePixelsPer25mm = 269;

// Window size for the feature answers: the graphics module installs a
// function that reports the main window's outer rectangle and returns
// false while there is no window.
using SysWindowSizeFn = bool (*)(int32_t* width, int32_t* height);

// Installs (null removes) the source of the window size. Without one, or
// while it reports no window, the features use 320 x 480.
void SYS_SetWindowSizeSource(SysWindowSizeFn fn);

// The 32-bit answer for a feature selector: 1 depth 24; 3 display size (1
// when the window is not square); 256/257 window width/height; 258 scale
// 256; 259 and 264 0x8000; 260 colour 1; 262, 263, 265 1; 267 text scale
// 512; 269 pixels per 25 mm, 42; everything else 0.
uint32_t SYS_GetFeature(uint32_t selector);

// Display sizes 1 and 2 are accepted without change (0); any other gives
// errSysDisplayMode.
Err SYS_SetDisplayMode(int32_t displaySize);

// Copies the program file's full path into buffer (at most size - 1
// characters and a NUL). Returns 0.
Err SYS_ProgramPath(char* buffer, int32_t size);

// Compare operation of SYS_SortArray: positive when a belongs after b.
using SysCompareFn = int32_t (*)(const void* a, const void* b, void* userData);

// Sorts count elements of elementSize bytes in place with an exchange sort:
// each pass compares every element with every later one and swaps them
// (byte by byte) when the compare result is positive; a pass without a swap
// ends the sort. Equal elements may change order.
void SYS_SortArray(void* array, int32_t count, int32_t elementSize, SysCompareFn compare,
                   void* userData);
