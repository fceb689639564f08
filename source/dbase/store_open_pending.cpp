// The record view is not built yet: opening a store says so loudly on the
// developer's channel and does nothing, so a new store is simply left in
// the application folder. The record view replaces this file.
#include "source/dbase/store_open.h"

#include "vesk/common/debug.h"

int16_t SAFE_StoreOpen(const char* file, bool) {
    DBG_Print(FCC("REPO"), 0, 0, -1, "SAFE_StoreOpen: the record view is not built yet (%s)\n",
              file != nullptr ? file : "");
    return -1;
}
