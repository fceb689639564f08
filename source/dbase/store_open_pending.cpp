// The record view is not built yet: opening a store says so to the user and
// on the developer's channel, and leaves the store as it is. The record view
// replaces this file.
#include "source/dbase/store_open.h"

#include "source/safe/safe_pending.h"

int16_t SAFE_StoreOpen(const char*, bool, int16_t) {
    SAFE_NotAvailable("Das \xD6" "ffnen eines Datenspeichers");
    return -1;
}
