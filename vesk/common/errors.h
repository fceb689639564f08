// Error codes of the runtime core. Each module adds its own family codes in
// its own header; the family base doubles as the module's globals key.
#pragma once

#include "vesk/common/vesk_types.h"

constexpr Err errNone = 0;
constexpr Err errFail = 0xFFFF;

// Interface framework
constexpr Err errGuiBadParams = 0xF001;
// Platform services
constexpr Err errSysHostRefused = 0xF100;
// Memory
constexpr Err errMemNotStarted = 0xF202;
constexpr Err errMemNoMemory = 0xF204;
// Lists and registries
constexpr Err errListNoGlobals = 0xF403;
constexpr Err errListIndex = 0xF401;
// Text and fonts
constexpr Err errTextBadParams = 0xF501;

// Module globals keys
constexpr uint16_t keyForms = 0xF000;
constexpr uint16_t keyMemory = 0xF200;
constexpr uint16_t keyText = 0xF500;
constexpr uint16_t keyFiles = 0xF600;
constexpr uint16_t keyProgress = 0xF601;
constexpr uint16_t keyGraphics = 0xF700;
constexpr uint16_t keyDebug = 0xF800;
constexpr uint16_t keyKeys = 0xFA00;
