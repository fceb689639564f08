// The category editor: form ECat with one field per category name.
#include "source/safe/safe_category.h"

#include "source/safe/safe_main.h"
#include "vesk/common/debug.h"
#include "vesk/common/errors.h"
#include "vesk/plat_src/gui/dialog_popup.h"
#include "vesk/plat_src/gui/formman.h"

namespace {

// The fields of categories 0 to 15, in that order.
constexpr FourCC kNameFields[kCategoryCount] = {
    FCC("Cat1"), FCC("Cat2"), FCC("Cat3"), FCC("Cat4"), FCC("Cat5"), FCC("Cat6"),
    FCC("Cat7"), FCC("Cat8"), FCC("Cat9"), FCC("CatA"), FCC("CatB"), FCC("CatC"),
    FCC("CatD"), FCC("CatE"), FCC("CatF"), FCC("CatG"),
};

// The dialog copies a field's text back into a name slot up to the
// field's maximum length, so no field may take more than a slot holds.
void limit_fields(Form* form) {
    for (FourCC tag : kNameFields)
        if (FormObject* field = GUI_ObjectFind(form, tag))
            if (field->maximum <= 0 || field->maximum > kCategoryNameSize - 1)
                field->maximum = kCategoryNameSize - 1;
}

} // namespace

void SAFE_CategoryEditor() {
    Form* form = nullptr;
    if (GUI_FormOpen(&form, FCC("ECat"), 0, FCC("FORM")) != errNone) {
        DBG_Print(FCC("REPO"), 0, 0, -1, "SAFE_CategoryEditor: no form ECat\n");
        return;
    }
    limit_fields(form);
    // An emptied name stays empty for this run; the next start gives the
    // slot its default name again.
    char (*names)[kCategoryNameSize] = SAFE_Prefs().categoryNames;
    GUI_DialogPopup(form, {
                              {popText, kNameFields[0], names[0]},
                              {popText, kNameFields[1], names[1]},
                              {popText, kNameFields[2], names[2]},
                              {popText, kNameFields[3], names[3]},
                              {popText, kNameFields[4], names[4]},
                              {popText, kNameFields[5], names[5]},
                              {popText, kNameFields[6], names[6]},
                              {popText, kNameFields[7], names[7]},
                              {popText, kNameFields[8], names[8]},
                              {popText, kNameFields[9], names[9]},
                              {popText, kNameFields[10], names[10]},
                              {popText, kNameFields[11], names[11]},
                              {popText, kNameFields[12], names[12]},
                              {popText, kNameFields[13], names[13]},
                              {popText, kNameFields[14], names[14]},
                              {popText, kNameFields[15], names[15]},
                          });
    GUI_FormClose(&form);
}
