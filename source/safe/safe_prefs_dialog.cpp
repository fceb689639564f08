// Placeholder until the preferences dialog lands: fails loudly.
#include "source/safe/safe_mainscreen.h"
#include "source/safe/safe_pending.h"

void SAFE_PrefsDialog(FourCC) { SAFE_NotAvailable("Der Einstellungsdialog"); }
