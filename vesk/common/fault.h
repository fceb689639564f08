// The fault gate: makes the library's write-type file calls and its
// allocations fail, or ends the process, at a chosen call, so that tests can
// show that every write path leaves its files old or new, never torn.
//
// Every gated call (FILE_Write and FILE_WriteByte, FILE_Flush, FILE_Rename,
// FILE_Truncate, FILE_Delete, MEM_Alloc and through it MEM_Realloc) asks
// FAULT_Gate first. While the gate is armed it counts the calls of the
// armed kinds from 0; the call numbered k then
//   - fails (faultFailOnce: only that call; later calls go ahead),
//   - fails with every later call of the armed kinds (faultFailStopped: as
//     if the machine had stopped), or
//   - ends the process at once with _exit(kFaultKillStatus) (faultKill: for
//     a forked child whose parent then inspects the files).
// A failing call does nothing and returns its usual failure value.
// Process-wide; not reset by any module's start or stop. Unarmed (the
// default) it lets everything through and counts nothing.
#pragma once

#include <cstdint>

// Kinds of gated calls (a bit mask).
constexpr uint32_t faultWrite = 0x01;
constexpr uint32_t faultFlush = 0x02;
constexpr uint32_t faultRename = 0x04;
constexpr uint32_t faultTruncate = 0x08;
constexpr uint32_t faultDelete = 0x10;
constexpr uint32_t faultAlloc = 0x20;
constexpr uint32_t faultFileCalls = faultWrite | faultFlush | faultRename | faultTruncate | faultDelete;
constexpr uint32_t faultEveryCall = faultFileCalls | faultAlloc;

enum class FaultMode : uint8_t { off, failOnce, failStopped, kill };

// Exit status of a process ended by the gate in faultKill mode.
constexpr int kFaultKillStatus = 86;

// Arms the gate: call number k (counting from 0) of the kinds in mask meets
// the mode's fault. A negative k or FaultMode::off disarms it.
void FAULT_Arm(int32_t k, FaultMode mode, uint32_t mask);

// Disarms the gate; the counters stay readable until the next FAULT_Arm.
void FAULT_Disarm();

// Called by each gated operation before it changes anything: true when it
// may go ahead, false when it must fail. Never returns in faultKill mode at
// call k.
bool FAULT_Gate(uint32_t kind);

// Number of calls of the armed kinds seen since FAULT_Arm.
int32_t FAULT_Calls();

// True when call k was reached since FAULT_Arm (its fault happened).
bool FAULT_Reached();
