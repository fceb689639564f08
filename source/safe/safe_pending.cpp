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

