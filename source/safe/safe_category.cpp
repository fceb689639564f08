// The category popup: the sixteen categories as the items of a popup list,
// with an "all" item in front and an "edit" item at the end when asked for.
#include "source/safe/safe_category.h"

#include "vesk/plat_src/file/resource.h"
#include "vesk/plat_src/gui/controls.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kItemSize = kCategoryNameSize + 16;

struct Item {
    char text[kItemSize];
    int16_t category;
};

// Whether the category items at positions `earlier` and `later` change
// places: by text, byte by byte, except that the unfiled category always
// goes behind every other.
bool goes_before(const Item& later, const Item& earlier) {
    if (later.category == 0) return false;
    if (earlier.category == 0) return true;
    return std::strcmp(later.text, earlier.text) < 0;
}

// The text resource `tag` (a name of the string table), or "" when missing.
void resource_text(FourCC tag, char* out, int32_t size) {
    out[0] = '\0';
    RES_GetString(out, size, RES_MapId(FCC("tSTR"), tag));
}

} // namespace

int16_t SAFE_CategoryPopup(Form* form, FourCC triggerTag, FourCC listTag, FourCC allTag,
                           FourCC editTag, int16_t selected, int16_t categoryCount, int16_t total,
                           const int16_t* counts, const char (*names)[kCategoryNameSize],
                           int16_t* map) {
    FormObject* list = GUI_ObjectFind(form, listTag);
    if (list == nullptr) return 0;
    while (list->textCount > 0) GUI_ControlSetText(list, int16_t(list->textCount - 1), nullptr);
    if (categoryCount > kCategoryCount) categoryCount = kCategoryCount;

    int16_t position = 0; // list position of the next item
    if (allTag != 0) {
        char text[kItemSize];
        resource_text(allTag, text, sizeof text);
        if (char* cut = std::strstr(text, " (%hd)")) *cut = '\0';
        if (total >= 0) {
            const size_t used = std::strlen(text);
            std::snprintf(text + used, sizeof text - used, " (%d)", int{total});
        }
        GUI_ControlSetText(list, position++, text);
    }

    Item items[kCategoryCount];
    int16_t n = 0;
    for (int16_t j = 0; j < categoryCount; ++j) {
        const char* name = names[j];
        const int16_t count = counts != nullptr ? counts[j] : 0;
        bool listed;
        if (counts == nullptr)
            listed = j == 0 || name[0] != '\0';
        else if (map != nullptr)
            listed = count > 0 || j == selected;
        else
            listed = true;
        if (!listed) continue;
        Item& item = items[n++];
        item.category = j;
        if (count > 0)
            std::snprintf(item.text, sizeof item.text, "%.*s (%d)", kCategoryNameSize - 1, name,
                          int{count});
        else
            std::snprintf(item.text, sizeof item.text, "%.*s", kCategoryNameSize - 1, name);
    }
    if (map != nullptr) {
        for (int16_t i = 0; i < n; ++i)
            for (int16_t k = int16_t(i + 1); k < n; ++k)
                if (goes_before(items[k], items[i])) {
                    const Item swap = items[i];
                    items[i] = items[k];
                    items[k] = swap;
                }
        for (int16_t i = 0; i < kCategoryCount; ++i) map[i] = i < n ? items[i].category : -1;
    }

    int16_t chosen = selected < 0 && allTag != 0 ? 0 : -1;
    for (int16_t i = 0; i < n; ++i) {
        if (items[i].category == selected) chosen = position;
        GUI_ControlSetText(list, position++, items[i].text);
    }
    if (editTag != 0) {
        char text[kItemSize];
        resource_text(editTag, text, sizeof text);
        GUI_ControlSetText(list, position++, text);
    }

    GUI_ControlSetValue(list, chosen);
    if (FormObject* trigger = GUI_ObjectFind(form, triggerTag))
        GUI_ControlSetText(trigger, 0, chosen >= 0 ? list->texts[chosen] : "");
    return 0;
}
