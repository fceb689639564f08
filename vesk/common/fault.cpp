/*
 * One process-wide gate record ties these calls together: FAULT_Arm resets and fills it,
 * FAULT_Gate counts and judges each call of the armed kinds, FAULT_Calls and FAULT_Reached read it
 * back, and FAULT_Disarm switches only the mode off.
 */
#include "vesk/common/fault.h"

#include <unistd.h>

namespace {

struct FaultGate {
    FaultMode mode = FaultMode::off;
    uint32_t mask = 0;
    int32_t target = -1;
    int32_t calls = 0;
    bool reached = false;
};

FaultGate gate;

} // namespace

void FAULT_Arm(int32_t k, FaultMode mode, uint32_t mask) {
    gate = FaultGate{};
    if (k < 0 || mode == FaultMode::off || mask == 0) return;
    gate.mode = mode;
    gate.mask = mask;
    gate.target = k;
}

void FAULT_Disarm() { gate.mode = FaultMode::off; }

bool FAULT_Gate(uint32_t kind) {
    if (gate.mode == FaultMode::off || (gate.mask & kind) == 0) return true;
    const int32_t call = gate.calls++;
    if (call < gate.target) return true;
    if (call == gate.target) {
        gate.reached = true;
        // Nothing may be flushed or unwound: the process stops where a
        // power cut would have stopped it.
        if (gate.mode == FaultMode::kill) _exit(kFaultKillStatus);
        return false;
    }
    // Past call k, failOnce lets calls through again while failStopped keeps refusing them.
    return gate.mode != FaultMode::failStopped;
}

int32_t FAULT_Calls() { return gate.calls; }

bool FAULT_Reached() { return gate.reached; }
