// Placeholder until the category popup and editor land: fails loudly.
#include "source/safe/safe_category.h"

#include "source/safe/safe_pending.h"

int16_t SAFE_CategoryPopup(Form*, FourCC, FourCC, FourCC, FourCC, int16_t, int16_t, int16_t,
                           const int16_t*, const char (*)[kCategoryNameSize], int16_t*) {
    SAFE_NotAvailable("Die Kategorienliste");
    return 0;
}
