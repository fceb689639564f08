// Categories: the popup that lists them (main-screen filter and the details
// dialog) and the editor of their sixteen names.
#pragma once

#include "source/safe/safe_prefs.h"
#include "vesk/plat_src/gui/forms.h"

// Fills the popup list listTag of form and its trigger triggerTag.
// allTag / editTag: text resources of the first ("Alle (%hd)") and last
// ("Kategorien bearbeiten") items, or 0 for none. selected: the category to
// select (-1 = the "all" item). total: shown after the "all" item when not
// negative. counts (may be null): stores per category. map (may be null,
// kCategoryCount entries): receives the category of each list position
// after the "all" item; with a map the categories are sorted by name,
// category 0 last, and only those with stores (or the selected one) are
// listed. Always 0.
int16_t SAFE_CategoryPopup(Form* form, FourCC triggerTag, FourCC listTag, FourCC allTag,
                           FourCC editTag, int16_t selected, int16_t categoryCount, int16_t total,
                           const int16_t* counts, const char (*names)[kCategoryNameSize],
                           int16_t* map);

// Runs the category editor (form ECat) on the sixteen names of SafePrefs.
void SAFE_CategoryEditor();
