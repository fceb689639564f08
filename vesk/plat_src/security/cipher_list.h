// Filling a list control with the names of the ciphers offered.
#pragma once

#include "vesk/common/vesk_types.h"

struct FormObject;

// Sets items 0, 1, ... of the list to the display names of the ciphers that
// exclude (encExclude* flags) does not leave out, in list order; items the
// list had beyond them are removed. 0, errGuiBadParams for a null list, or
// the error of setting an item (the items set so far stay).
Err ENC_FillCipherList(FormObject* list, uint16_t exclude);
