// Opening a store in its layout: the record view. Declared here so that
// store creation can hand a new store over to it.
#pragma once

#include "vesk/common/vesk_types.h"

// Opens store file in the record view of its layout (isNew: the store was
// just created, no password is asked) with the entry at list position
// `position` selected (-1 none). 0, or -1 when it could not be opened.
int16_t SAFE_StoreOpen(const char* file, bool isNew, int16_t position = -1);
