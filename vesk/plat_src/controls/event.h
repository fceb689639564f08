// One entry of the input queue, shared by the key-mapping module (which
// stores the queue) and the form manager (which fills and empties it).
#pragma once

#include "vesk/common/vesk_types.h"

// Where an event came from, which decides how the key map translates it.
constexpr int16_t eventSourceFinal = 0;  // a character or a finished FourCC
constexpr int16_t eventSourceCode = 1;   // a FourCC that still goes through the key map
constexpr int16_t eventSourceRawKey = 2; // a raw virtual key

struct Event {
    uint32_t type;   // a character code 1-255, or a FourCC; for raw keys the virtual key
    uint32_t param1; // for keys: the character or virtual key again
    uint32_t param2; // for keys: the host's key-message flags
    int16_t source;  // eventSourceFinal, Code or RawKey
};
