// The template chooser: form Temp lists the templates by name; user
// templates can be deleted from it, built-in ones cannot.
#include "source/dbase/template.h"

#include "source/dbase/record_text.h"
#include "vesk/plat_src/gui/alerts.h"
#include "vesk/plat_src/gui/controls.h"
#include "vesk/plat_src/gui/formman.h"

#include <string>

namespace {

// The name of template record index; "?" when it cannot be read.
std::string name_of(DbRef* db, uint16_t index) {
    char text[kTemplateNameMax + 1];
    const int32_t size = DB_RecordSize(db, index);
    if (size <= 0) return "?";
    // Only up to kTemplateNameMax bytes are read, so the terminator written at text[take] stays
    // inside the buffer even when the record is longer.
    const int32_t take = size < kTemplateNameMax ? size : kTemplateNameMax;
    if (DB_ReadRecord(db, index, 0, take, text) != errNone) return "?";
    text[take] = '\0';
    char name[kTemplateNameMax + 1];
    SAFE_TemplateName(text, name, sizeof name);
    return name;
}

// Writes one name per record, removes leftover items from an earlier and longer fill, then clamps
// the selection into range.
void fill(Form* form, FormObject* list, DbRef* db) {
    const uint16_t count = DB_RecordCount(db);
    for (uint16_t i = 0; i < count; ++i)
        GUI_ControlSetText(list, int16_t(i), name_of(db, i).c_str());
    while (list->textCount > count) GUI_ControlSetText(list, int16_t(list->textCount - 1), nullptr);
    // For example, with 3 records and a stored selection of 5 the selection becomes 2; with 0
    // records it ends as -1, and the trigger text is then left as it was.
    int32_t selected = GUI_ControlGetValue(list);
    if (selected >= count) selected = count - 1;
    if (selected < 0 && count > 0) selected = 0;
    GUI_ControlSetValue(list, selected);
    // With a trigger, only the trigger shows the selected name; without one, the list itself is
    // redrawn.
    if (FormObject* trigger = GUI_ObjectFind(form, FCC("Trig"))) {
        if (selected >= 0) GUI_ControlSetText(trigger, 0, list->texts[selected]);
    } else {
        GUI_ControlDraw(list);
    }
}

// Deletes the selected template when it is a user template and the user
// agrees (alert tDel); built-in templates get alert tStd.
void delete_selected(FormObject* list, DbRef* db) {
    const int32_t selected = GUI_ControlGetValue(list);
    // A position past the records or a failed attribute read makes the whole call do nothing.
    if (selected < 0 || selected >= DB_RecordCount(db)) return;
    uint16_t category = 0;
    if (DB_RecordGetAttr(db, uint16_t(selected), nullptr, &category) != errNone) return;
    if (category == kTemplateCategoryBuiltIn) {
        GUI_Alert(FCC("tStd"));
        return;
    }
    const std::string name = name_of(db, uint16_t(selected));
    // Only button 0 goes on to remove the record.
    if (GUI_AlertCustom(FCC("tDel"), 0, name.c_str()) != 0) return;
    // The list item is dropped along with the record, and the chooser loop refills the list right
    // after.
    if (DB_RemoveRecords(db, uint16_t(selected), 1, nullptr) == errNone)
        GUI_ControlSetText(list, int16_t(selected), nullptr);
}

} // namespace

int32_t SAFE_TemplateChoose(DbRef* templates) {
    Form* form = nullptr;
    if (GUI_FormOpen(&form, FCC("Temp"), 0, FCC("FORM")) != errNone) return -1;
    FormObject* list = GUI_ObjectFind(form, FCC("List"));
    int32_t chosen = -1;
    // A form without a List object returns -1 without running. Dele refills the list and runs the
    // form again, OKAY returns the selected position, and any other result returns -1.
    while (list != nullptr) {
        fill(form, list, templates);
        const FourCC result = GUI_FormRun(form);
        if (result == FCC("Dele")) {
            delete_selected(list, templates);
            continue;
        }
        if (result == FCC("OKAY")) chosen = GUI_ControlGetValue(list);
        break;
    }
    GUI_FormClose(&form);
    return chosen;
}

int16_t SAFE_TemplateSaveAsk(DbRef* store) {
    Form* form = nullptr;
    if (GUI_FormOpen(&form, FCC("Save"), 0, FCC("FORM")) != errNone) return -1;
    if (FormObject* field = GUI_ObjectFind(form, FCC("Name"))) GUI_ControlSetValue(field, 3);
    const FourCC result = GUI_FormRun(form);
    // The text is taken before the form is closed.
    FormObject* field = GUI_ObjectFind(form, FCC("Name"));
    std::string name = field != nullptr ? GUI_ControlText(field) : "";
    GUI_FormClose(&form);
    // Cancelling or entering an empty name saves nothing and returns -1; a longer name is cut to
    // kStoreNameEdit characters.
    if (result != FCC("OKAY") || name.empty()) return -1;
    if (name.size() > size_t(kStoreNameEdit)) name.resize(size_t(kStoreNameEdit));
    return SAFE_TemplateSave(store, name.c_str());
}
