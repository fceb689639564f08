// Placeholder until the category editor lands: fails loudly.
#include "source/safe/safe_category.h"

#include "source/safe/safe_pending.h"

void SAFE_CategoryEditor() { SAFE_NotAvailable("Der Kategorien-Editor"); }
