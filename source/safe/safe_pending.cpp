// The commands whose screens come in a later version. Each one tells the
// user so and notes it on the developer's channel; none pretends to work.
#include "source/safe/safe_pending.h"

#include "vesk/common/debug.h"
#include "vesk/common/errors.h"
#include "vesk/plat_src/gui/alerts.h"

void SAFE_NotAvailable(const char* feature) {
    DBG_Print(FCC("REPO"), 0, 0, -1, "Not available yet: %s\n", feature);
    GUI_AlertCustom(FCC("nAvl"), 0, feature);
}

int16_t SAFE_SyncRun(int16_t kind) {
    // The automatic runs at start and exit stay silent: the user did not ask.
    if (kind == 0) SAFE_NotAvailable("Die Synchronisation");
    return -1;
}

int16_t SAFE_AutoSyncDialog() {
    SAFE_NotAvailable("Die automatische Synchronisation");
    return 0;
}
